// Plain records and enumerations shared by every part of the program, and
// the fixed table of the languages it offers.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

class TIniFile;

// A rectangle in PDF page coordinates: points, origin at the bottom left.
struct TPdfRectangle {
  double Left = 0;
  double Top = 0;
  double Right = 0;
  double Bottom = 0;
};

// One text line or text block of a page, in device pixels of the main view
// (y downwards), with its source text and translation.
struct TTextRect {
  double Left = 0;
  double Top = 0;
  double Right = 0;
  double Bottom = 0;
  float FontSize = 0;        // largest rounded-up character size; <= 1 means unknown
  std::string Text;          // UTF-8; lines end with CR where the page had a break
  std::string TargetText;    // UTF-8 translation, empty until translated
  double Area = 0;           // accumulated extent used to choose a font size
  int32_t MaxLength = 0;     // largest byte length of the merged line texts
  int32_t Count = 0;         // lines merged into the block
  TPdfRectangle PdfRect;     // the same box in page coordinates, once written
};
using TArrayPdfRect = std::vector<TTextRect>;

// A set of small integers 0..255.
using TIntSet = std::bitset<256>;

// One OCR result box. Carried between the OCR routines; nothing fills it.
struct TIteratorResult {
  TIntSet Seqs;
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  std::string Text;
  std::string Target;
  float Conf = 0;
  int32_t LineHeight = 0;
  float Area = 0;
};
using TIteratorResultArray = std::vector<TIteratorResult>;

enum TTranslationEngine : int {
  teDefault = 0,  // the local translation server
  teGoogle = 1,
  teDeepL = 2,
  teOpenAI = 3,
  teGemini = 4,
  teClaude = 5,
  teOllama = 6,
};
inline constexpr int EngineCount = 7;

// Captions of the engine list, in enumeration order.
inline constexpr std::array<const char*, EngineCount> EngineCaptions = {
    "기본 번역엔진", "구글 번역", "DeepL (무료/유료)", "ChatGPT", "Gemini", "Claude", "Ollama"};

// The two languages of one request, in the form the receiving engine needs.
struct TLanguagePair {
  std::string Source;
  std::string Target;
};

// The local translation server translates English into Korean only. The
// languages are in the form the local engine receives them: the English
// names of the language table.
inline constexpr const char* LocalEngineEnglishOnly = "기본 번역엔진은 영어만 번역 가능합니다.";
inline bool LocalEngineReads(const std::string& Source) { return Source == "English"; }
inline bool LocalEngineWrites(const std::string& Target) { return Target == "Korean"; }

struct TTranslationLanguage {
  const char* Name;     // Korean display name, also the stored form
  const char* Google;   // two-letter code
  const char* English;  // English name
};

inline constexpr int LanguageCount = 19;
inline constexpr std::array<TTranslationLanguage, LanguageCount> Languages = {{
    {"한국어", "ko", "Korean"},
    {"영어", "en", "English"},
    {"일본어", "ja", "Japan"},
    {"중국어", "zh", "Chinese"},
    {"베트남어", "vi", "Vietnamese"},
    {"인도네시아어", "id", "Indonesian"},
    {"아랍어", "ar", "Arabic"},
    {"뱅갈어", "bn", "Bengali"},
    {"독일어", "de", "German"},
    {"스페인어", "es", "Spanish"},
    {"프랑스어", "fr", "French"},
    {"힌디어", "hi", "Hindi"},
    {"이탈리아어", "it", "Italian"},
    {"말레이시아어", "ms", "Malay"},
    {"네덜란드어", "nl", "Dutch"},
    {"포르투갈어", "pt", "Portuguese"},
    {"러시아어", "ru", "Russian"},
    {"태국어", "th", "Thai"},
    {"터키어", "tr", "Turkish"},
}};

// The text scale of the page creator for a target language by its row of
// Languages (1.0 for a row outside the table).
inline double LanguageScaleOf(int Index) {
  switch (Index) {
    case 1:   // English
    case 6:   // Arabic
    case 17:  // Thai
      return 0.8;
    case 7:  // Bengali
      return 0.55;
    default:
      return 1.0;
  }
}

using TStringArray = std::vector<std::string>;

// The two process-wide settings stores over "Config.ini" and "Models.ini".
// The main window creates them at start-up and frees them at shutdown.
extern TIniFile* ConfigIni;
extern TIniFile* ModelsIni;

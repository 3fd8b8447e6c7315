// Every section, key and default of "Config.ini", in one place, so that the
// two look-alike sections "Tranlation" (engine keys, models, languages) and
// "Translation" (switches) are never confused. Read a key through the typed
// helpers below; keys whose default depends on the window take it from the
// caller.
#pragma once

#include <string>

#include "core/globaltypes.h"
#include "core/inifile.h"

struct StrKey {
  const char* Section;
  const char* Key;
  const char* Default;
};
struct IntKey {
  const char* Section;
  const char* Key;
  int Default;
};
struct BoolKey {
  const char* Section;
  const char* Key;
  bool Default;
};
struct FloatKey {
  const char* Section;
  const char* Key;
  double Default;
};

namespace cfg {

// Section "General"
inline constexpr IntKey Left{"General", "Left", 402};
inline constexpr IntKey Top{"General", "Top", 122};
inline constexpr IntKey Width{"General", "Width", 1126};
inline constexpr IntKey Height{"General", "Height", 682};
inline constexpr BoolKey Toolbar{"General", "Toolbar", true};
inline constexpr BoolKey Bookmark{"General", "Bookmark", true};
inline constexpr BoolKey BothSrcTgt{"General", "BothSrcTgt", true};
inline constexpr IntKey TreeviewWidth{"General", "TreeviewWidth", 232};
inline constexpr IntKey LLMPanelWidth{"General", "LLMPanelWidth", 318};
inline constexpr StrKey FontName{"General", "FontName", "Tahoma"};
inline constexpr IntKey FontSize{"General", "FontSize", 8};
// NanumGothic comes with the Nanum fonts package (fonts-nanum), which the
// build copies into "fonts/" beside the program.
inline constexpr StrKey PdfFont{"General", "PdfFont", "NanumGothic"};
inline constexpr BoolKey RunServer{"General", "RunServer", false};
inline constexpr BoolKey LastRecentFile{"General", "LastRecentFile", false};
inline constexpr StrKey RecentFile{"General", "RecentFile", ""};
// Default: the program folder with its trailing separator (see LastPathDefault()).
inline constexpr StrKey LastPath{"General", "LastPath", ""};

// Section "Tranlation" (sic): engine, languages, addresses, keys, models
inline constexpr StrKey Engine{"Tranlation", "Engine", "Google"};
inline constexpr StrKey SourceLang{"Tranlation", "SourceLang", "영어"};
inline constexpr StrKey TargetLang{"Tranlation", "TargetLang", "한국어"};
inline constexpr StrKey DefaultEngine{"Tranlation", "DefaultEngine", "http://127.0.0.1:5000/"};
inline constexpr StrKey DeepLAPIKey{"Tranlation", "DeepLAPIKey", ""};
inline constexpr StrKey OpenAIAPIKey{"Tranlation", "OpenAIAPIKey", ""};
inline constexpr StrKey OpenAIModel{"Tranlation", "OpenAIModel", "gpt-5-nano"};
inline constexpr StrKey Gemini{"Tranlation", "Gemini", ""};
inline constexpr StrKey GeminiModel{"Tranlation", "GeminiModel", "gemini-2.5-flash"};
inline constexpr StrKey Claude{"Tranlation", "Claude", ""};
inline constexpr StrKey ClaudeModel{"Tranlation", "ClaudeModel", "claude-sonnet-4-20250514"};
inline constexpr StrKey Ollama{"Tranlation", "Ollama", "http://localhost:11434"};
inline constexpr StrKey OllamaModel{"Tranlation", "OllamaModel", "gemma3:4b"};

// Section "Translation": switches
inline constexpr BoolKey DeepLPro{"Translation", "DeepLPro", true};
inline constexpr BoolKey Glossary{"Translation", "Glossary", false};
inline constexpr BoolKey Table{"Translation", "Table", false};
inline constexpr BoolKey NoServer{"Translation", "NoServer", false};
inline constexpr BoolKey ImmediateTranslate{"Translation", "ImmediateTranslate", false};
inline constexpr BoolKey ShowSourceText{"Translation", "ShowSourceText", false};
inline constexpr BoolKey ShowTragetText{"Translation", "ShowTragetText", false};

// Section "OCR"
inline constexpr StrKey OcrLang{"OCR", "Lang", "eng+kor"};
inline constexpr StrKey TessDataEn{"OCR", "TessDataEn", "eng"};
inline constexpr StrKey TessDataKo{"OCR", "TessDataKo", "kor"};
inline constexpr StrKey TessDataEnKo{"OCR", "TessDataEnKo", "kor+eng"};

// Section "LLM"
inline constexpr IntKey MaxPage{"LLM", "MaxPage", 20};

// Section "Layout"
inline constexpr FloatKey Confidence{"Layout", "Confidence", 0.4};

// Section "TransResult": the floating result window
inline constexpr StrKey ResultFontName{"TransResult", "FontName", "맑은 고딕"};
inline constexpr IntKey ResultFontSize{"TransResult", "FontSize", 12};
// The same key as the settings dialog's font button reads it to preset its
// font dialog: 10 there.
inline constexpr IntKey ResultFontSizeFontDialog{"TransResult", "FontSize", 10};
inline constexpr IntKey ResultLeft{"TransResult", "Left", 20};
inline constexpr IntKey ResultTop{"TransResult", "Top", 400};
inline constexpr IntKey ResultWidth{"TransResult", "Width", 478};
inline constexpr IntKey ResultHeight{"TransResult", "Height", 151};
inline constexpr IntKey ResultTransparent{"TransResult", "Transparent", 170};

// Section "Endpoints" (not shown in the settings dialog): the base addresses
// of the cloud services, so that they can be pointed elsewhere.
inline constexpr StrKey EndpointGoogle{"Endpoints", "Google", "https://translate.googleapis.com/"};
inline constexpr StrKey EndpointDeepLFree{"Endpoints", "DeepLFree", "https://api-free.deepl.com/"};
inline constexpr StrKey EndpointDeepLPro{"Endpoints", "DeepLPro", "https://api.deepl.com/"};
inline constexpr StrKey EndpointOpenAI{"Endpoints", "OpenAI", "https://api.openai.com/"};
inline constexpr StrKey EndpointGemini{"Endpoints", "Gemini", "https://generativelanguage.googleapis.com/"};
inline constexpr StrKey EndpointClaude{"Endpoints", "Claude", "https://api.anthropic.com/"};

}  // namespace cfg

// Typed reads and writes of a key on a store. The overloads taking a default
// serve the keys whose default is the caller's current state.
inline std::string Read(const TIniFile& ini, const StrKey& k) {
  return ini.ReadString(k.Section, k.Key, k.Default);
}
inline std::string Read(const TIniFile& ini, const StrKey& k, const std::string& def) {
  return ini.ReadString(k.Section, k.Key, def);
}
inline int Read(const TIniFile& ini, const IntKey& k) { return ini.ReadInteger(k.Section, k.Key, k.Default); }
inline int Read(const TIniFile& ini, const IntKey& k, int def) { return ini.ReadInteger(k.Section, k.Key, def); }
inline bool Read(const TIniFile& ini, const BoolKey& k) { return ini.ReadBool(k.Section, k.Key, k.Default); }
inline double Read(const TIniFile& ini, const FloatKey& k) { return ini.ReadFloat(k.Section, k.Key, k.Default); }

// The same through a store that may not exist: without one every key reads
// its default.
inline std::string Read(const TIniFile* ini, const StrKey& k) { return ini ? Read(*ini, k) : k.Default; }
inline int Read(const TIniFile* ini, const IntKey& k) { return ini ? Read(*ini, k) : k.Default; }
inline bool Read(const TIniFile* ini, const BoolKey& k) { return ini ? Read(*ini, k) : k.Default; }
inline double Read(const TIniFile* ini, const FloatKey& k) { return ini ? Read(*ini, k) : k.Default; }

inline void Write(TIniFile& ini, const StrKey& k, const std::string& v) { ini.WriteString(k.Section, k.Key, v); }
inline void Write(TIniFile& ini, const IntKey& k, int v) { ini.WriteInteger(k.Section, k.Key, v); }
inline void Write(TIniFile& ini, const BoolKey& k, bool v) { ini.WriteBool(k.Section, k.Key, v); }

// The same writes for shutdown and destructors, where nothing may raise:
// false when the file could not be written (Error, when given, says why).
inline bool TryWrite(TIniFile& ini, const StrKey& k, const std::string& v, std::string* Error = nullptr) noexcept {
  return ini.TryWriteString(k.Section, k.Key, v, Error);
}
inline bool TryWrite(TIniFile& ini, const IntKey& k, int v, std::string* Error = nullptr) noexcept {
  return ini.TryWriteInteger(k.Section, k.Key, v, Error);
}
inline bool TryWrite(TIniFile& ini, const BoolKey& k, bool v, std::string* Error = nullptr) noexcept {
  return ini.TryWriteBool(k.Section, k.Key, v, Error);
}

// A base address with its trailing "/", ready for a path to be appended.
std::string WithTrailingSlash(const std::string& base);
// The endpoint's base address from the "Endpoints" section, with its "/".
std::string EndpointBase(const TIniFile* ini, const StrKey& k);

// The base addresses of the cloud services, each with its final "/": the
// public hosts unless the "Endpoints" section points them elsewhere.
struct TEndpoints {
  std::string Google = cfg::EndpointGoogle.Default;
  std::string DeepLFree = cfg::EndpointDeepLFree.Default;
  std::string DeepLPro = cfg::EndpointDeepLPro.Default;
  std::string OpenAI = cfg::EndpointOpenAI.Default;
  std::string Gemini = cfg::EndpointGemini.Default;
  std::string Claude = cfg::EndpointClaude.Default;
};
TEndpoints ReadEndpoints(const TIniFile* ini);

// What a translator needs of one engine's settings: the server address, API
// key and model it uses, the local engine's glossary switch and DeepL's
// paid-endpoint switch. Keys an engine does not use stay empty or false.
struct TEngineInfo {
  std::string Server;   // local server or Ollama base address
  std::string APIKey;   // DeepL, OpenAI, Gemini, Claude
  std::string Model;    // OpenAI, Gemini, Claude, Ollama
  bool Glossary = false;
  bool DeepLPro = false;
  TTranslationEngine Engine = teDefault;
  TEndpoints Endpoints;  // where the cloud services are reached
};
TEngineInfo ReadEngineSettings(const TIniFile* ini, TTranslationEngine engine);

// What the settings dialog reads from and writes to "Config.ini", without
// the dialog: the stored values (with their defaults), the lists its combo
// boxes offer, and the write on OK, which reports what changed so that the
// main window re-reads only that.
#pragma once

#include <string>
#include <vector>

class TIniFile;

// The 27 values the dialog edits.
struct TSettingsValues {
  bool LastRecentFile = false;
  std::string PdfFont;
  std::string MainFontName;
  int MainFontSize = 8;       // 8..72
  std::string ResultFontName;
  int ResultFontSize = 12;    // 8..72
  int ResultTransparent = 170;  // 0..255
  bool ShowSourceText = false;
  bool ShowTargetText = false;
  bool ImmediateTranslate = false;
  bool Table = false;
  std::string DeepLAPIKey;
  bool DeepLPro = true;
  std::string OpenAIAPIKey;
  std::string OpenAIModel;
  std::string DefaultEngine;
  bool Glossary = false;
  std::string GeminiKey;
  std::string GeminiModel;
  std::string ClaudeKey;
  std::string ClaudeModel;
  std::string OllamaURL;
  std::string OllamaModel;
  std::string SourceLang;
  std::string TargetLang;
  bool RunServer = false;
  bool NoServer = false;

  bool operator==(const TSettingsValues&) const = default;
};

// The range of the font-size and transparency spin boxes.
inline constexpr int FontSizeMin = 8, FontSizeMax = 72;
inline constexpr int TransparentMin = 0, TransparentMax = 255;

// The stored values, each with its default; numbers limited to their range.
TSettingsValues ReadSettings(const TIniFile& config);
// Writes the 27 keys in the dialog's order.
void WriteSettings(TIniFile& config, const TSettingsValues& values);

// What the main window and the result window must apply again after OK.
struct TSettingsChanges {
  bool MainFont = false;        // [General] FontName, FontSize
  bool PdfFont = false;         // [General] PdfFont: the font of translated pages
  bool Languages = false;       // [Tranlation] SourceLang, TargetLang
  bool ShowSourceText = false;  // the translated view's hover switch
  bool ResultWindow = false;    // [TransResult] FontName, FontSize, Transparent
  std::vector<std::string> Keys;  // "Section/Key" of every changed value
  bool Any() const { return !Keys.empty(); }
};
TSettingsChanges CompareSettings(const TSettingsValues& before, const TSettingsValues& after);

// The built-in model lists.
extern const std::vector<std::string> BuiltInGPTModels;
extern const std::vector<std::string> BuiltInGeminiModels;
extern const std::vector<std::string> BuiltInClaudeModels;
extern const std::vector<std::string> BuiltInOllamaModels;
// The key names of a "Models.ini" section when it has two or more,
// otherwise the built-in list.
std::vector<std::string> ModelList(const TIniFile* models, const std::string& section,
                                   const std::vector<std::string>& builtIn);
// The "*.ttf" files (any letter case) directly in the folder, by name,
// without their last four characters.
std::vector<std::string> PdfFontNames(const std::string& fontsDir);
// The Korean names of the language table, in table order.
std::vector<std::string> LanguageNames();
// Adds Value to a list-only list when it is not among the items, so that the
// stored value is shown and written back as it is.
void EnsureItem(std::vector<std::string>& items, const std::string& value);

// The dialog's data: the values read, the lists offered (with every stored
// value among its list's items), and the write on OK.
class TSettingsModel {
 public:
  // FontsDir: the "fonts" folder beside the program.
  TSettingsModel(TIniFile& config, const TIniFile* models, const std::string& fontsDir);

  TSettingsValues Values;  // edited by the dialog
  std::vector<std::string> PdfFonts, GPTModels, GeminiModels, ClaudeModels, OllamaModels, SourceLanguages,
      TargetLanguages;

  const TSettingsValues& Stored() const { return FStored; }
  // Writes Values and returns what differs from the values read.
  TSettingsChanges Save();

 private:
  TIniFile& FConfig;
  TSettingsValues FStored;
};

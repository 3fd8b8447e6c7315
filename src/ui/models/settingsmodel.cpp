/*
 * Reads, compares and writes the settings dialog's values through one table, ForEachKey, which
 * pairs each configuration key with a member pointer of TSettingsValues. ReadSettings,
 * WriteSettings and CompareSettings all walk that table, so an entry added there reaches all
 * three. TSettingsModel reads the values once and keeps a copy as the stored state. It builds the
 * combo lists from the models file, the fonts folder and the language table, and on Save writes
 * everything and reports the difference from that copy.
 */
#include "ui/models/settingsmodel.h"

#include <algorithm>
#include <filesystem>

#include "core/globaltypes.h"
#include "core/inifile.h"
#include "core/settings.h"

const std::vector<std::string> BuiltInGPTModels = {"gpt-5-nano", "gpt-5-mini", "gpt-4.1", "gpt-5"};
const std::vector<std::string> BuiltInGeminiModels = {"gemini-2.5-flash-lite", "gemini-2.5-flash",
                                                      "gemini-2.5-pro"};
const std::vector<std::string> BuiltInClaudeModels = {"claude-sonnet-4-20250514", "claude-opus-4-20250514"};
const std::vector<std::string> BuiltInOllamaModels = {
    "gpt-oss:20b", "deepseek-r1:1.5b", "deepseek-r1:7b", "deepseek-r1:8b", "gemma3:270m",
    "gemma3:1b",   "gemma3:4b",        "gemma3:12b",     "qwen3:1.7b",     "qwen3:4b",
    "qwen3:8b",    "qwen3:14b",        "llama3.1:8b"};

namespace {

// Every value with its key, in the order the dialog writes them.
template <typename F>
void ForEachKey(F&& f) {
  using V = TSettingsValues;
  // The order here is both the order keys are written and the order of Keys in a change report.
  f(cfg::LastRecentFile, &V::LastRecentFile);
  f(cfg::PdfFont, &V::PdfFont);
  f(cfg::FontName, &V::MainFontName);
  f(cfg::FontSize, &V::MainFontSize);
  f(cfg::ResultFontName, &V::ResultFontName);
  f(cfg::ResultFontSize, &V::ResultFontSize);
  f(cfg::ResultTransparent, &V::ResultTransparent);
  f(cfg::ShowSourceText, &V::ShowSourceText);
  f(cfg::ShowTragetText, &V::ShowTargetText);
  f(cfg::ImmediateTranslate, &V::ImmediateTranslate);
  f(cfg::DeepLAPIKey, &V::DeepLAPIKey);
  f(cfg::DeepLPro, &V::DeepLPro);
  f(cfg::OpenAIAPIKey, &V::OpenAIAPIKey);
  f(cfg::OpenAIModel, &V::OpenAIModel);
  f(cfg::DefaultEngine, &V::DefaultEngine);
  f(cfg::Glossary, &V::Glossary);
  f(cfg::Table, &V::Table);
  f(cfg::Gemini, &V::GeminiKey);
  f(cfg::GeminiModel, &V::GeminiModel);
  f(cfg::Claude, &V::ClaudeKey);
  f(cfg::ClaudeModel, &V::ClaudeModel);
  f(cfg::Ollama, &V::OllamaURL);
  f(cfg::OllamaModel, &V::OllamaModel);
  f(cfg::SourceLang, &V::SourceLang);
  f(cfg::TargetLang, &V::TargetLang);
  f(cfg::RunServer, &V::RunServer);
  f(cfg::NoServer, &V::NoServer);
}

}  // namespace

TSettingsValues ReadSettings(const TIniFile& c) {
  TSettingsValues v;
  ForEachKey([&](const auto& key, auto member) { v.*member = Read(c, key); });
  // Numbers outside their range are clamped: a stored font size of 100 becomes 72, a transparency
  // of -5 becomes 0.
  v.MainFontSize = std::clamp(v.MainFontSize, FontSizeMin, FontSizeMax);
  v.ResultFontSize = std::clamp(v.ResultFontSize, FontSizeMin, FontSizeMax);
  v.ResultTransparent = std::clamp(v.ResultTransparent, TransparentMin, TransparentMax);
  return v;
}

void WriteSettings(TIniFile& config, const TSettingsValues& values) {
  ForEachKey([&](const auto& key, auto member) { Write(config, key, values.*member); });
}

TSettingsChanges CompareSettings(const TSettingsValues& before, const TSettingsValues& after) {
  TSettingsChanges c;
  ForEachKey([&](const auto& key, auto member) {
    // Each changed key is named by its section and key joined with a slash.
    if (before.*member != after.*member) c.Keys.push_back(std::string(key.Section) + "/" + key.Key);
  });
  // The flags group keys by what must be applied again; a change to any other key shows only in
  // Keys.
  c.MainFont = before.MainFontName != after.MainFontName || before.MainFontSize != after.MainFontSize;
  c.PdfFont = before.PdfFont != after.PdfFont;
  c.Languages = before.SourceLang != after.SourceLang || before.TargetLang != after.TargetLang;
  c.ShowSourceText = before.ShowSourceText != after.ShowSourceText;
  c.ResultWindow = before.ResultFontName != after.ResultFontName || before.ResultFontSize != after.ResultFontSize ||
                   before.ResultTransparent != after.ResultTransparent;
  return c;
}

std::vector<std::string> ModelList(const TIniFile* models, const std::string& section,
                                   const std::vector<std::string>& builtIn) {
  if (!models) return builtIn;
  std::vector<std::string> keys = models->ReadSection(section);
  // A section with a single key counts as absent: only two or more keys replace the built-in list,
  // and a null models file also gives the built-in list.
  return keys.size() >= 2 ? keys : builtIn;
}

std::vector<std::string> PdfFontNames(const std::string& fontsDir) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code overloads make a missing or unreadable folder give an empty list instead of
  // throwing.
  for (const auto& entry : std::filesystem::directory_iterator(fontsDir, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    std::string name = entry.path().filename().string();
    if (name.size() < 4) continue;
    // Only the last four characters are lowered, so Font.TTF and Font.ttf both yield Font; the
    // names are then sorted bytewise.
    std::string ext = name.substr(name.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return std::tolower(ch); });
    if (ext == ".ttf") names.push_back(name.substr(0, name.size() - 4));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> LanguageNames() {
  std::vector<std::string> names;
  for (const TTranslationLanguage& l : Languages) names.push_back(l.Name);
  return names;
}

void EnsureItem(std::vector<std::string>& items, const std::string& value) {
  if (std::find(items.begin(), items.end(), value) == items.end()) items.push_back(value);
}

TSettingsModel::TSettingsModel(TIniFile& config, const TIniFile* models, const std::string& fontsDir)
    : Values(ReadSettings(config)), FConfig(config), FStored(Values) {
  PdfFonts = PdfFontNames(fontsDir);
  GPTModels = ModelList(models, "ChatGPT", BuiltInGPTModels);
  GeminiModels = ModelList(models, "Gemini", BuiltInGeminiModels);
  ClaudeModels = ModelList(models, "Claude", BuiltInClaudeModels);
  OllamaModels = ModelList(models, "Ollama", BuiltInOllamaModels);
  SourceLanguages = TargetLanguages = LanguageNames();
  // A stored value that a list-only list lacks is offered as it is, so that
  // OK never replaces it with another item.
  EnsureItem(PdfFonts, Values.PdfFont);
  EnsureItem(GPTModels, Values.OpenAIModel);
  EnsureItem(GeminiModels, Values.GeminiModel);
  EnsureItem(ClaudeModels, Values.ClaudeModel);
  EnsureItem(SourceLanguages, Values.SourceLang);
  EnsureItem(TargetLanguages, Values.TargetLang);
}

TSettingsChanges TSettingsModel::Save() {
  WriteSettings(FConfig, Values);
  TSettingsChanges changes = CompareSettings(FStored, Values);
  // The written values become the new baseline, so a second Save reports only later edits.
  FStored = Values;
  return changes;
}

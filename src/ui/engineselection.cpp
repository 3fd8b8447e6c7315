/*
 * Turns the choice held in CheckedEngine, SourceIndex and TargetIndex into what a translation
 * request needs. GetEngineInfo reads the chosen engine's key, model, server or glossary from the
 * settings store, and SelectedLanguage and TargetLangCode give language names in the form each
 * engine expects. The stored-name pair converts between engine numbers and the names kept in the
 * settings file. A null store makes every key read its default through Store.
 */
#include "engineselection.h"

#include "inifile.h"
#include "programdir.h"
#include "settings.h"

namespace {

const TIniFile& Store(const TIniFile* ini) {
  // Without a store every key reads its default.
  static const TIniFile empty("");
  return ini ? *ini : empty;
}

// Guards each Languages lookup; an index outside 0..LanguageCount−1 yields an empty string.
bool ValidLanguage(int index) { return index >= 0 && index < LanguageCount; }

// Upper-cases ASCII letters only and leaves other bytes as they are; "en" becomes "EN".
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

struct StoredName {
  const char* Name;
  TTranslationEngine Engine;
};
// teDefault has no entry, so it is read and written as "Default" through the fallbacks of the two
// lookups.
constexpr StoredName kStoredNames[] = {
    {"Google", teGoogle}, {"DeepL Pro", teDeepL}, {"ChatGPT", teOpenAI},
    {"Gemini", teGemini}, {"Claude", teClaude},   {"Ollama", teOllama},
};

}  // namespace

// Only the fields the checked engine uses are filled; the rest keep TEngineInfo's defaults, and
// Google needs nothing from the store.
TEngineInfo TEngineSelection::GetEngineInfo(const TIniFile* ini) const {
  const TIniFile& s = Store(ini);
  TEngineInfo info;
  switch (CheckedEngine) {
    case teDefault:
      info.Engine = teDefault;
      info.Server = Read(s, cfg::DefaultEngine);
      info.Glossary = Read(s, cfg::Glossary);
      break;
    case teGoogle:
      info.Engine = teGoogle;
      break;
    case teDeepL:
      info.Engine = teDeepL;
      info.APIKey = Read(s, cfg::DeepLAPIKey);
      info.DeepLPro = Read(s, cfg::DeepLPro);
      break;
    case teOpenAI:
      info.Engine = teOpenAI;
      info.APIKey = Read(s, cfg::OpenAIAPIKey);
      info.Model = Read(s, cfg::OpenAIModel);
      break;
    case teGemini:
      info.Engine = teGemini;
      info.APIKey = Read(s, cfg::Gemini);
      info.Model = Read(s, cfg::GeminiModel);
      break;
    case teClaude:
      info.Engine = teClaude;
      info.APIKey = Read(s, cfg::Claude);
      info.Model = Read(s, cfg::ClaudeModel);
      break;
    case teOllama:
      info.Engine = teOllama;
      info.Server = Read(s, cfg::Ollama);
      info.Model = Read(s, cfg::OllamaModel);
      break;
    default:
      break;  // nothing checked: the local engine with nothing filled in
  }
  return info;
}

TLanguagePair TEngineSelection::SelectedLanguage() const {
  TLanguagePair pair;
  // Google gets the Google code, DeepL the same code upper-cased, and every other engine the
  // English name.
  auto form = [this](int index) -> std::string {
    if (!ValidLanguage(index)) return {};
    const TTranslationLanguage& lang = Languages[static_cast<size_t>(index)];
    if (CheckedEngine == teGoogle) return lang.Google;
    if (CheckedEngine == teDeepL) return Upper(lang.Google);
    return lang.English;
  };
  pair.Source = form(SourceIndex);
  pair.Target = form(TargetIndex);
  return pair;
}

std::string TEngineSelection::TargetLangCode() const {
  if (!ValidLanguage(TargetIndex)) return {};
  return Languages[static_cast<size_t>(TargetIndex)].Google;
}

// Keyed on the raw target index, so the case numbers must follow the order of Languages.
double TEngineSelection::LanguageScale() const {
  switch (TargetIndex) {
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

std::string TEngineSelection::GetFontName(const TIniFile* ini) {
  return ProgramDir() + "fonts/" + Read(Store(ini), cfg::PdfFont) + ".ttf";
}

// Exact, case-sensitive match; an unknown name gives teDefault.
int TEngineSelection::EngineFromStoredName(const std::string& name) {
  for (const StoredName& s : kStoredNames)
    if (name == s.Name) return s.Engine;
  return teDefault;
}

// Any number not in the table, such as −1 for no engine, gives "Default".
std::string TEngineSelection::StoredNameOf(int engine) {
  for (const StoredName& s : kStoredNames)
    if (engine == s.Engine) return s.Name;
  return "Default";
}

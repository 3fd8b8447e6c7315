/*
 * Turns the window's raw choice into what translation code needs: engine settings from the INI
 * store, language names in the form each engine expects, and the PDF font path. That choice is an
 * engine index plus two list indexes. kStoredNames maps the engine names kept in settings to
 * engine values in both directions. An unknown name or engine value falls back to the default.
 */
#include "ui/models/engineselection.h"

#include "core/inifile.h"
#include "core/programdir.h"
#include "core/settings.h"

namespace {

// Checked before Languages is indexed, so an index of -1 (no selection) yields an empty string.
bool ValidLanguage(int index) { return index >= 0 && index < LanguageCount; }

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

struct StoredName {
  const char* Name;
  TTranslationEngine Engine;
};
constexpr StoredName kStoredNames[] = {
    {"Google", teGoogle}, {"DeepL Pro", teDeepL}, {"ChatGPT", teOpenAI},
    {"Gemini", teGemini}, {"Claude", teClaude},   {"Ollama", teOllama},
};

}  // namespace

TEngineInfo TEngineSelection::GetEngineInfo(const TIniFile* ini) const {
  // Nothing checked: the local engine with nothing filled in.
  if (CheckedEngine < 0 || CheckedEngine >= EngineCount) return {};
  return ReadEngineSettings(ini, static_cast<TTranslationEngine>(CheckedEngine));
}

TLanguagePair TEngineSelection::SelectedLanguage() const {
  TLanguagePair pair;
  auto form = [this](int index) -> std::string {
    if (!ValidLanguage(index)) return {};
    const TTranslationLanguage& lang = Languages[static_cast<size_t>(index)];
    if (CheckedEngine == teGoogle) return lang.Google;
    // DeepL gets the Google code uppercased, so "en" becomes "EN". Every other engine gets the
    // English language name.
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

double TEngineSelection::LanguageScale() const { return LanguageScaleOf(TargetIndex); }

std::string TEngineSelection::GetFontName(const TIniFile* ini) {
  // The font name from settings is placed in the program's fonts folder with ".ttf" appended.
  return ProgramDir() + "fonts/" + Read(ini, cfg::PdfFont) + ".ttf";
}

int TEngineSelection::EngineFromStoredName(const std::string& name) {
  for (const StoredName& s : kStoredNames)
    if (name == s.Name) return s.Engine;
  return teDefault;
}

std::string TEngineSelection::StoredNameOf(int engine) {
  for (const StoredName& s : kStoredNames)
    if (engine == s.Engine) return s.Name;
  // Engines missing from the table are stored as "Default", which EngineFromStoredName reads back
  // as teDefault.
  return "Default";
}

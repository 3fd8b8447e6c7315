// The user's choice of translation engine and languages, as the main window's
// controls hold it, and the queries every translation command asks of it.
// The window feeds the checked engine item and the two list indexes in; the
// queries read the settings store at the moment of the call.
#pragma once

#include <string>

#include "core/globaltypes.h"
#include "core/settings.h"

class TEngineSelection {
 public:
  // The engine whose menu item is checked; -1 when none is.
  int CheckedEngine = teGoogle;
  // Item indexes of the source and target language lists; -1 = no selection.
  int SourceIndex = 1;
  int TargetIndex = 0;

  TEngineInfo GetEngineInfo(const TIniFile* ini) const;
  TLanguagePair SelectedLanguage() const;
  std::string TargetLangCode() const;
  double LanguageScale() const;
  // Full name of the TrueType file written into PDF pages.
  static std::string GetFontName(const TIniFile* ini);

  // The stored "Engine" name and the engine it selects.
  static int EngineFromStoredName(const std::string& name);
  static std::string StoredNameOf(int engine);
};

// The choice of translation engine and languages: the engine menu items and
// the tool bar's engine list kept in step, and the queries every command
// that translates asks at the moment of use.
#pragma once

#include <string>

#include "ui/commands/commandcontext.h"
#include "ui/models/engineselection.h"

class QAction;

class TEngineCommands : public TCommandGroup {
 public:
  // The engine menu items, in the order of the engines.
  static const char* const EngineItemNames[EngineCount];

  using TCommandGroup::TCommandGroup;
  void Bind() override;

  void cbxEngineChange();
  void EngineItemClick(int engine);
  QAction* EngineItem(int engine) const;

  TEngineSelection Selection() const;
  TEngineInfo GetEngineInfo() const;
  TLanguagePair SelectedLanguage() const;
  std::string TargetLangCode() const;
  double LanguageScale() const;
  std::string GetFontName() const;
};

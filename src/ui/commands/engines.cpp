/*
 * Keeps the engine menu items and the tool bar's engine list on the same engine, and answers
 * questions about the current choice. A user pick in the list checks the menu item at the same
 * index. A menu click sets the list's index, which Qt does not report as activated, so the two
 * handlers never call each other in a loop. Every query builds a fresh Selection from the widgets,
 * so callers see the choice as it is when they ask.
 */
#include "ui/commands/engines.h"

#include <QAction>
#include <QComboBox>

#include "ui/dialogs/dialogs.h"
#include "ui/menus.h"

// Each name's position is its engine number and also its index in cbxEngine.
const char* const TEngineCommands::EngineItemNames[EngineCount] = {
    "mnuEngineDefault", "mnuEngineGoogle", "mnuEngineDeepL", "mnuEngineOpenAI",
    "mnuEngineGemini",  "mnuEngineClaude", "mnuEngineOllama"};

void TEngineCommands::Bind() {
  for (int e = 0; e < EngineCount; ++e) Ctx.BindItem(EngineItemNames[e], [this, e] { EngineItemClick(e); });
  QObject::connect(Ctx.Ui.cbxEngine, &QComboBox::activated, Ctx.Ui.cbxEngine,
                   [this] { RunCommand([this] { cbxEngineChange(); }); });
}

QAction* TEngineCommands::EngineItem(int engine) const {
  return engine >= 0 && engine < EngineCount ? Ctx.Menus.Action(EngineItemNames[engine]) : nullptr;
}

void TEngineCommands::cbxEngineChange() {
  int i = Ctx.Ui.cbxEngine->currentIndex();
  if (i < 0 || i >= EngineCount) return;
  EngineItem(i)->setChecked(true);
}

void TEngineCommands::EngineItemClick(int engine) { Ctx.Ui.cbxEngine->setCurrentIndex(engine); }

// CheckedEngine is the first checked item, or -1 when none is checked; the languages are list
// indices.
TEngineSelection TEngineCommands::Selection() const {
  TEngineSelection s;
  s.CheckedEngine = -1;
  for (int e = 0; e < EngineCount; ++e)
    if (EngineItem(e)->isChecked()) {
      s.CheckedEngine = e;
      break;
    }
  s.SourceIndex = Ctx.Ui.cbxSourceLang->currentIndex();
  s.TargetIndex = Ctx.Ui.cbxTargetLang->currentIndex();
  return s;
}

TEngineInfo TEngineCommands::GetEngineInfo() const { return Selection().GetEngineInfo(Ctx.Config()); }
TLanguagePair TEngineCommands::SelectedLanguage() const { return Selection().SelectedLanguage(); }
std::string TEngineCommands::TargetLangCode() const { return Selection().TargetLangCode(); }
double TEngineCommands::LanguageScale() const { return Selection().LanguageScale(); }
std::string TEngineCommands::GetFontName() const { return TEngineSelection::GetFontName(Ctx.Config()); }

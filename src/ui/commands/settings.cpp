/*
 * Runs the settings dialog and applies to the window only the groups it reports as changed: the
 * main font, the two language boxes, the source-text menu check, the result window's look, and the
 * font of the per-page translated document. Each apply step reads the settings store again and
 * does nothing without one.
 */
#include "ui/commands/settings.h"

#include <QAction>
#include <QComboBox>
#include <QMainWindow>
#include <filesystem>

#include "core/inifile.h"
#include "core/settings.h"
#include "ui/commands/engines.h"
#include "ui/dialogs/setup.h"
#include "ui/dialogs/transresult.h"
#include "ui/menus.h"

namespace {

// findText gives -1 for a name not in the box, and the current row then stays as it is.
void SelectByName(QComboBox* combo, const std::string& name) {
  const int row = combo->findText(QString::fromStdString(name));
  if (row >= 0) combo->setCurrentIndex(row);
}

}  // namespace

void TSettingsCommands::Bind() { Ctx.BindItem("mnuConfigration", [this] { mnuConfigrationClick(); }); }

void TSettingsCommands::mnuConfigrationClick() {
  TIniFile* config = Ctx.Config();
  if (!config) return;
  if (std::optional<TSettingsChanges> changes = TfrmSetup::Execute(*config, ModelsIni, Ctx.Ui.Window))
    ApplySettingsChanges(*changes);
}

void TSettingsCommands::ApplySettingsChanges(const TSettingsChanges& changes) {
  const TIniFile* config = Ctx.Config();
  if (!config) return;
  if (changes.MainFont) ApplyMainFont();
  if (changes.Languages) ApplyLanguages();
  if (changes.ShowSourceText) Ctx.Menus.Action("mnuViewSourceText")->setChecked(Read(*config, cfg::ShowSourceText));
  if (changes.ResultWindow && Ctx.Ui.ResultWindow) Ctx.Ui.ResultWindow->ApplyAppearance();
  // The per-page translated document writes the pages that follow in the
  // new font, the font their text is measured with.
  TPdf& pages = Ctx.Docs.PdfKR;
  // The font is loaded only into an open per-page document and only when the path names an
  // existing regular file; the error_code overload makes a failing check read as false instead of
  // throwing.
  if (changes.PdfFont && pages.Active()) {
    const std::string font = Ctx.Groups.Engines->GetFontName();
    std::error_code ec;
    if (std::filesystem::is_regular_file(font, ec)) pages.LoadFont(font);
  }
}

void TSettingsCommands::ApplyMainFont() {
  const TIniFile* config = Ctx.Config();
  if (!config) return;
  QFont f(QString::fromStdString(Read(*config, cfg::FontName)));
  const int size = Read(*config, cfg::FontSize);
  // A size of zero or less keeps the default point size of the named font.
  if (size > 0) f.setPointSize(size);
  Ctx.Ui.Window->setFont(f);
}

void TSettingsCommands::ApplyLanguages() {
  const TIniFile* config = Ctx.Config();
  if (!config) return;
  SelectByName(Ctx.Ui.cbxSourceLang, Read(*config, cfg::SourceLang));
  SelectByName(Ctx.Ui.cbxTargetLang, Read(*config, cfg::TargetLang));
}

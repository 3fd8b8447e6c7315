// The settings dialog ("환경설정"): every setting of "Config.ini" that the
// user edits, on two tabs. OK writes its keys and reports what changed;
// Cancel and the close box write nothing.
#pragma once

#include <QDialog>
#include <QFont>
#include <functional>
#include <optional>
#include <string>

#include "ui/models/settingsmodel.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;

class TfrmSetup : public QDialog {
  Q_OBJECT
 public:
  // Config: the settings store; Models: "Models.ini" (may be null);
  // FontsDir: the folder of the PDF fonts (empty: "fonts" beside the program).
  TfrmSetup(TIniFile& config, const TIniFile* models, const std::string& fontsDir = {}, QWidget* parent = nullptr);

  // Shows the dialog modally: what OK changed, or nothing after Cancel.
  static std::optional<TSettingsChanges> Execute(TIniFile& config, const TIniFile* models, QWidget* parent);

  // What the last OK changed.
  const TSettingsChanges& Changes() const { return FChanges; }
  const TSettingsModel& Model() const { return FModel; }

  // The font dialog of the two "..." buttons: true when the user confirms,
  // with the chosen font. Tests replace it.
  std::function<bool(QFont&)> ChooseFont;

  QTabWidget* PageControl1 = nullptr;
  QWidget* TabGeneral = nullptr;
  QWidget* TabTranslation = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

  QCheckBox* chkLastRecentFile = nullptr;
  QComboBox* cbxPdfFont = nullptr;
  QLineEdit* ledDefaultEngine = nullptr;
  QCheckBox* chkRunServer = nullptr;
  QCheckBox* chkNoServer = nullptr;
  QLineEdit* edMainFontName = nullptr;
  QPushButton* btnMainFontName = nullptr;
  QSpinBox* seMainFontSize = nullptr;
  QCheckBox* chkShowTargetText = nullptr;
  QCheckBox* chkShowSourceText = nullptr;
  QCheckBox* chkImmediateTranslate = nullptr;
  QLineEdit* edFontName = nullptr;
  QPushButton* btnFontName = nullptr;
  QSpinBox* seFontSize = nullptr;
  QSpinBox* seTransparent = nullptr;

  QLineEdit* ledDeepLKey = nullptr;
  QCheckBox* chkDeepLPro = nullptr;
  QLineEdit* ledOpenAIKey = nullptr;
  QComboBox* cbxGPTModel = nullptr;
  QLineEdit* ledGeminiKey = nullptr;
  QComboBox* cbxGeminiModel = nullptr;
  QLineEdit* ledClaudeKey = nullptr;
  QComboBox* cbxClaudeModel = nullptr;
  QLineEdit* ledOllamaURL = nullptr;
  QComboBox* cbxOllamaModel = nullptr;
  QCheckBox* chkTable = nullptr;
  QCheckBox* chkGlossary = nullptr;
  QComboBox* cbxSourceLang = nullptr;
  QComboBox* cbxTargetLang = nullptr;

 public slots:
  void btnOKClick();
  void edFontNameButtonClick();
  void edMainFontNameButtonClick();

 private:
  void BuildGeneralTab();
  void BuildTranslationTab();
  void ReadConfig();
  TSettingsValues ControlValues() const;

  TIniFile& FConfig;
  TSettingsModel FModel;
  TSettingsChanges FChanges;
};

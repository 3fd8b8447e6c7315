/*
 * Builds the settings dialog on two tabs and fills its controls from the settings model's values.
 * On OK it collects the controls back, saves through the model and keeps the changes Save reports.
 * The model is built from the config, the optional models file and the fonts folder, and it
 * supplies both the combo box lists and the current values. ReadConfig and ControlValues mirror
 * each other field by field. The two "..." buttons seed ChooseFont from the config store, not from
 * the edits. Execute runs the dialog on the stack and returns the changes only when it is
 * accepted.
 */
#include "ui/dialogs/setup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/programdir.h"
#include "core/settings.h"
#include "ui/qtext.h"

namespace {

// Turns Qt text into a std::string with QString::toStdString, which encodes as UTF-8.
std::string S(const QString& s) { return s.toStdString(); }

// Fills a combo with the listed items in order. Only an editable combo accepts text outside the
// list.
QComboBox* ListCombo(QWidget* parent, const std::vector<std::string>& items, bool editable = false) {
  auto* combo = new QComboBox(parent);
  combo->setEditable(editable);
  for (const std::string& item : items) combo->addItem(Q(item));
  return combo;
}

// Selects the item with that text (every stored value is among the items).
void SetComboText(QComboBox* combo, const std::string& text) {
  // An editable combo takes the text as it is, even when no item matches it.
  if (combo->isEditable()) {
    combo->setCurrentText(Q(text));
    return;
  }
  // findText gives -1 for a text not in the list. That leaves no current item, and currentText is
  // then empty.
  combo->setCurrentIndex(combo->findText(Q(text)));
}

QLineEdit* KeyEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setEchoMode(QLineEdit::Password);  // API keys stay masked
  return edit;
}

// The range also clamps later setValue calls. A stored value outside it is shown, and saved on OK,
// as the nearest bound.
QSpinBox* Spin(QWidget* parent, int min, int max) {
  auto* spin = new QSpinBox(parent);
  spin->setRange(min, max);
  return spin;
}

// An edit with a "..." button beside it.
QWidget* EditWithButton(QWidget* parent, QLineEdit*& edit, QPushButton*& button) {
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  // Zero margins keep the edit flush with the form's other fields.
  row->setContentsMargins(0, 0, 0, 0);
  edit = new QLineEdit(box);
  button = new QPushButton(QStringLiteral("..."), box);
  button->setFixedWidth(32);
  row->addWidget(edit, 1);
  row->addWidget(button);
  return box;
}

}  // namespace

TfrmSetup::TfrmSetup(TIniFile& config, const TIniFile* models, const std::string& fontsDir, QWidget* parent)
    : QDialog(parent), FConfig(config), FModel(config, models, fontsDir.empty() ? ProgramPath("fonts") : fontsDir) {
  setWindowTitle(QStringLiteral("환경설정"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  resize(485, 545);
  // By default, ChooseFont opens Qt's font dialog over this one and changes the font only when the
  // user confirms.
  ChooseFont = [this](QFont& font) {
    bool ok = false;
    QFont chosen = QFontDialog::getFont(&ok, font, this);
    if (ok) font = chosen;
    return ok;
  };

  auto* layout = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  TabGeneral = new QWidget(PageControl1);
  TabTranslation = new QWidget(PageControl1);
  PageControl1->addTab(TabGeneral, QStringLiteral("일반"));
  PageControl1->addTab(TabTranslation, QStringLiteral("번역"));
  layout->addWidget(PageControl1, 1);
  // The tabs must be built before the connects and ReadConfig below, which use the pointers these
  // calls set.
  BuildGeneralTab();
  BuildTranslationTab();

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  btnOK = new QPushButton(QStringLiteral("확인"), this);
  btnOK->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("취소"), this);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons);
  // OK goes through btnOKClick so the values are saved before accept. Cancel rejects without
  // touching the config.
  connect(btnOK, &QPushButton::clicked, this, &TfrmSetup::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnFontName, &QPushButton::clicked, this, &TfrmSetup::edFontNameButtonClick);
  connect(btnMainFontName, &QPushButton::clicked, this, &TfrmSetup::edMainFontNameButtonClick);

  // Controls are filled only after both tabs exist. The general tab is then shown first.
  ReadConfig();
  PageControl1->setCurrentIndex(0);
}

void TfrmSetup::BuildGeneralTab() {
  auto* tab = new QVBoxLayout(TabGeneral);

  auto* general = new QGroupBox(QStringLiteral("일반"), TabGeneral);
  auto* g = new QFormLayout(general);
  chkLastRecentFile = new QCheckBox(QStringLiteral("재시작시 가장 최근 작업 파일 열기"), general);
  g->addRow(chkLastRecentFile);
  // Not editable, so only a font from the model's list can be chosen.
  cbxPdfFont = ListCombo(general, FModel.PdfFonts);
  g->addRow(QStringLiteral("PDF 글꼴"), cbxPdfFont);
  tab->addWidget(general);

  auto* server = new QGroupBox(QStringLiteral("서버"), TabGeneral);
  auto* s = new QFormLayout(server);
  ledDefaultEngine = new QLineEdit(server);
  s->addRow(QStringLiteral("서버 URL"), ledDefaultEngine);
  chkRunServer = new QCheckBox(QStringLiteral("프로그램 시작 시 번역 서버도 같이 구동 "), server);
  chkNoServer = new QCheckBox(QStringLiteral("번역 서버를 사용하지 않음"), server);
  s->addRow(chkRunServer);
  s->addRow(chkNoServer);
  tab->addWidget(server);

  auto* screen = new QGroupBox(QStringLiteral("화면"), TabGeneral);
  auto* v = new QFormLayout(screen);
  v->addRow(QStringLiteral("글꼴명"), EditWithButton(screen, edMainFontName, btnMainFontName));
  seMainFontSize = Spin(screen, FontSizeMin, FontSizeMax);
  v->addRow(QStringLiteral("글꼴크기"), seMainFontSize);
  chkShowTargetText = new QCheckBox(QStringLiteral("PDF 뷰어에서 마우스 이동시 번역된 텍스트를 보여줌"), screen);
  chkShowSourceText = new QCheckBox(QStringLiteral("번역PDF 뷰어에서 마우스 이동시 원문 텍스트를 보여줌"), screen);
  chkImmediateTranslate = new QCheckBox(QStringLiteral("PDF에서 문장 선택시 즉시 번역"), screen);
  v->addRow(chkShowTargetText);
  v->addRow(chkShowSourceText);
  v->addRow(chkImmediateTranslate);
  tab->addWidget(screen);

  auto* result = new QGroupBox(QStringLiteral("번역결과 창"), TabGeneral);
  auto* r = new QFormLayout(result);
  r->addRow(QStringLiteral("글꼴명"), EditWithButton(result, edFontName, btnFontName));
  seFontSize = Spin(result, FontSizeMin, FontSizeMax);
  r->addRow(QStringLiteral("글꼴크기"), seFontSize);
  // The label beside the spin states what the two ends of the scale mean.
  seTransparent = Spin(result, TransparentMin, TransparentMax);
  auto* transparent = new QWidget(result);
  auto* t = new QHBoxLayout(transparent);
  t->setContentsMargins(0, 0, 0, 0);
  t->addWidget(seTransparent);
  t->addWidget(new QLabel(QStringLiteral("(0: 완전 투명, 255: 불투명)"), transparent), 1);
  r->addRow(QStringLiteral("투명도"), transparent);
  tab->addWidget(result);
  tab->addStretch(1);
}

void TfrmSetup::BuildTranslationTab() {
  auto* tab = new QVBoxLayout(TabTranslation);

  auto* engines = new QGroupBox(QStringLiteral("번역 엔진"), TabTranslation);
  auto* e = new QFormLayout(engines);
  ledDeepLKey = KeyEdit(engines);
  e->addRow(QStringLiteral("DeepL Key"), ledDeepLKey);
  chkDeepLPro = new QCheckBox(QStringLiteral("DeepL 번역 시 Pro(유료 버전) 사용"), engines);
  e->addRow(chkDeepLPro);
  ledOpenAIKey = KeyEdit(engines);
  e->addRow(QStringLiteral("ChatGPT Key"), ledOpenAIKey);
  cbxGPTModel = ListCombo(engines, FModel.GPTModels);
  e->addRow(QStringLiteral("ChatGPT 모델"), cbxGPTModel);
  ledGeminiKey = KeyEdit(engines);
  e->addRow(QStringLiteral("Gemini Key"), ledGeminiKey);
  cbxGeminiModel = ListCombo(engines, FModel.GeminiModels);
  e->addRow(QStringLiteral("Gemini 모델"), cbxGeminiModel);
  ledClaudeKey = KeyEdit(engines);
  e->addRow(QStringLiteral("Claude Key"), ledClaudeKey);
  cbxClaudeModel = ListCombo(engines, FModel.ClaudeModels);
  e->addRow(QStringLiteral("Claude 모델"), cbxClaudeModel);
  ledOllamaURL = new QLineEdit(engines);
  e->addRow(QStringLiteral("Ollama URL"), ledOllamaURL);
  // The Ollama model combo alone is editable, so a typed model name outside the list is saved as
  // typed.
  cbxOllamaModel = ListCombo(engines, FModel.OllamaModels, true);
  e->addRow(QStringLiteral("Ollama 모델"), cbxOllamaModel);
  tab->addWidget(engines);

  auto* translation = new QGroupBox(QStringLiteral("번역"), TabTranslation);
  auto* t = new QVBoxLayout(translation);
  chkTable = new QCheckBox(QStringLiteral("표 안에 있는 텍스트 번역"), translation);
  chkGlossary = new QCheckBox(QStringLiteral("번역 시 용어집을 이용해 번역(기본 번역 엔진인 경우만)"), translation);
  t->addWidget(chkTable);
  t->addWidget(chkGlossary);
  tab->addWidget(translation);

  auto* languages = new QGroupBox(QStringLiteral("번역 언어"), TabTranslation);
  auto* l = new QHBoxLayout(languages);
  cbxSourceLang = ListCombo(languages, FModel.SourceLanguages);
  cbxTargetLang = ListCombo(languages, FModel.TargetLanguages);
  l->addWidget(new QLabel(QStringLiteral("소스 언어"), languages));
  l->addWidget(cbxSourceLang, 1);
  l->addWidget(new QLabel(QStringLiteral("=>"), languages));
  l->addWidget(new QLabel(QStringLiteral("목표 언어"), languages));
  l->addWidget(cbxTargetLang, 1);
  tab->addWidget(languages);
  tab->addStretch(1);
}

void TfrmSetup::ReadConfig() {
  // Sets every control from FModel.Values. The order of the calls does not matter.
  const TSettingsValues& v = FModel.Values;
  chkLastRecentFile->setChecked(v.LastRecentFile);
  SetComboText(cbxPdfFont, v.PdfFont);
  edMainFontName->setText(Q(v.MainFontName));
  seMainFontSize->setValue(v.MainFontSize);
  edFontName->setText(Q(v.ResultFontName));
  seFontSize->setValue(v.ResultFontSize);
  seTransparent->setValue(v.ResultTransparent);
  chkShowSourceText->setChecked(v.ShowSourceText);
  chkShowTargetText->setChecked(v.ShowTargetText);
  chkImmediateTranslate->setChecked(v.ImmediateTranslate);
  chkTable->setChecked(v.Table);
  ledDeepLKey->setText(Q(v.DeepLAPIKey));
  chkDeepLPro->setChecked(v.DeepLPro);
  ledOpenAIKey->setText(Q(v.OpenAIAPIKey));
  SetComboText(cbxGPTModel, v.OpenAIModel);
  ledDefaultEngine->setText(Q(v.DefaultEngine));
  chkGlossary->setChecked(v.Glossary);
  ledGeminiKey->setText(Q(v.GeminiKey));
  SetComboText(cbxGeminiModel, v.GeminiModel);
  ledClaudeKey->setText(Q(v.ClaudeKey));
  SetComboText(cbxClaudeModel, v.ClaudeModel);
  ledOllamaURL->setText(Q(v.OllamaURL));
  SetComboText(cbxOllamaModel, v.OllamaModel);
  SetComboText(cbxSourceLang, v.SourceLang);
  SetComboText(cbxTargetLang, v.TargetLang);
  chkRunServer->setChecked(v.RunServer);
  chkNoServer->setChecked(v.NoServer);
  // The dialog is drawn in the main window's font.
  QFont f(Q(v.MainFontName));
  // The size comes from the same values, so the dialog uses the stored main font name and size.
  f.setPointSize(v.MainFontSize);
  setFont(f);
}

// Starts from a default TSettingsValues. A field that ReadConfig shows but that is left out here
// would go back to its default on OK.
TSettingsValues TfrmSetup::ControlValues() const {
  TSettingsValues v;
  v.LastRecentFile = chkLastRecentFile->isChecked();
  // A non-editable combo with no current item yields an empty string here, for example when the
  // stored PDF font was not in the list.
  v.PdfFont = S(cbxPdfFont->currentText());
  v.MainFontName = S(edMainFontName->text());
  v.MainFontSize = seMainFontSize->value();
  v.ResultFontName = S(edFontName->text());
  v.ResultFontSize = seFontSize->value();
  v.ResultTransparent = seTransparent->value();
  v.ShowSourceText = chkShowSourceText->isChecked();
  v.ShowTargetText = chkShowTargetText->isChecked();
  v.ImmediateTranslate = chkImmediateTranslate->isChecked();
  v.Table = chkTable->isChecked();
  v.DeepLAPIKey = S(ledDeepLKey->text());
  v.DeepLPro = chkDeepLPro->isChecked();
  v.OpenAIAPIKey = S(ledOpenAIKey->text());
  v.OpenAIModel = S(cbxGPTModel->currentText());
  v.DefaultEngine = S(ledDefaultEngine->text());
  v.Glossary = chkGlossary->isChecked();
  v.GeminiKey = S(ledGeminiKey->text());
  v.GeminiModel = S(cbxGeminiModel->currentText());
  v.ClaudeKey = S(ledClaudeKey->text());
  v.ClaudeModel = S(cbxClaudeModel->currentText());
  v.OllamaURL = S(ledOllamaURL->text());
  v.OllamaModel = S(cbxOllamaModel->currentText());
  v.SourceLang = S(cbxSourceLang->currentText());
  v.TargetLang = S(cbxTargetLang->currentText());
  v.RunServer = chkRunServer->isChecked();
  v.NoServer = chkNoServer->isChecked();
  return v;
}

void TfrmSetup::btnOKClick() {
  // Values are replaced before Save so the model writes the edited ones. Save's result is kept for
  // Changes(), which Execute reads after exec returns.
  FModel.Values = ControlValues();
  FChanges = FModel.Save();
  accept();
}

void TfrmSetup::edFontNameButtonClick() {
  // Seeds from the stored config rather than the edit, so a name typed but not yet saved is not
  // the font dialog's starting font.
  QFont font(Q(Read(FConfig, cfg::ResultFontName)));
  // std::max(1, ...) keeps a stored size of zero or less from reaching setPointSize, which ignores
  // sizes below 1.
  font.setPointSize(std::max(1, Read(FConfig, cfg::ResultFontSizeFontDialog)));
  // A cleared ChooseFont or a cancelled font dialog leaves the edits as they were.
  if (!ChooseFont || !ChooseFont(font)) return;
  edFontName->setText(font.family());
  // The spin clamps the chosen size to FontSizeMin..FontSizeMax.
  seFontSize->setValue(font.pointSize());
}

void TfrmSetup::edMainFontNameButtonClick() {
  QFont font(Q(Read(FConfig, cfg::FontName)));
  font.setPointSize(std::max(1, Read(FConfig, cfg::FontSize)));
  if (!ChooseFont || !ChooseFont(font)) return;
  edMainFontName->setText(font.family());
  seMainFontSize->setValue(font.pointSize());
}

std::optional<TSettingsChanges> TfrmSetup::Execute(TIniFile& config, const TIniFile* models, QWidget* parent) {
  // Uses the default fonts folder (empty fontsDir), and the dialog lives on the stack only for
  // this call.
  TfrmSetup dlg(config, models, {}, parent);
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  // Changes are copied out before dlg is destroyed at return.
  return dlg.Changes();
}

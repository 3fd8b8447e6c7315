#include "ui/mainfrm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QShortcutEvent>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <filesystem>

#include "core/filenames.h"
#include "core/inifile.h"
#include "core/programdir.h"
#include "core/settings.h"
#include "ocr/tesseractocr.h"
#include "platform/pdfpass.h"
#include "ui/commands/documents.h"
#include "ui/commands/engines.h"
#include "ui/commands/interaction.h"
#include "ui/commands/llmcommands.h"
#include "ui/commands/navigation.h"
#include "ui/commands/ocr.h"
#include "ui/commands/printing.h"
#include "ui/commands/screenocr.h"
#include "ui/commands/search.h"
#include "ui/commands/server.h"
#include "ui/commands/settings.h"
#include "ui/commands/tools.h"
#include "ui/commands/translation.h"
#include "ui/commands/view.h"
#include "ui/dialogs/about.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/progress.h"
#include "ui/dialogs/transresult.h"
#include "ui/globalhotkey.h"
#include "ui/menus.h"
#include "ui/models/zoomlayout.h"
#include "ui/qtext.h"
#include "ui/quitsignals.h"
#include "ui/widgets/pdfviewer.h"
#include "ui/widgets/scrollbox.h"
#include "ui/widgets/splitterbar.h"
#include "ui/widgets/statuspanels.h"

TfrmMain* frmMain = nullptr;

// --- Creation ---

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) {
  if (!frmMain) frmMain = this;
  SetDialogParent(this);
  setObjectName("frmMain");
  setAcceptDrops(true);
  resize(1126, 682);
  move(402, 122);
  FUi.Window = this;
  FMenus = std::make_unique<TMenus>(this);
  FUi.PopupMenu = FMenus->Popup();
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  BuildToolbar();
  BuildTabs();
  layout->addWidget(FUi.PanelToolbar);
  layout->addWidget(FUi.PageControl1, 1);
  setCentralWidget(central);
  FStatus = std::make_unique<TStatusPanels>(statusBar());
  FJobs.SetActionRunner([](const std::function<void()>& action) { RunCommand(action); });
  FUi.Progress = new TfrmProgress(FJobs, this);
  frmProgress = FUi.Progress;
  CreateCommandGroups();
  // The window sees keys before the focused control, and wheel turns that
  // no control used.
  qApp->installEventFilter(this);
  // A pass over a page that takes long runs beside the window, which
  // answers meanwhile: it repaints, and Esc, Cancel or closing stop the
  // pass; other input waits for no one and is dropped (HeldDuringPass).
  if (frmMain == this)
    SetPdfPassWait([this](const std::function<bool()>& finished) { FJobs.WaitUntil(finished, StopPdfPasses); });
  FormCreate();
}

TfrmMain::~TfrmMain() {
  // The server this run started goes first; a signal that comes meanwhile
  // only asks for what is being done already.
  FServer->Shutdown();
  FQuitSignals.reset();
  if (frmMain == this) SetPdfPassWait({});
  qApp->removeEventFilter(this);
  FHotkey1.reset();
  FScreenOCR->SetEngine(nullptr);
  // A running recognition ends while everything it reports to still exists.
  FOcr->Shutdown();
  // The result window writes its settings while the store still exists.
  delete FUi.ResultWindow;
  FUi.ResultWindow = nullptr;
  frmResult = nullptr;
  FormDestroy();
  // The views let go of their documents before the documents go.
  FDocs.PdfView->SetDocument(nullptr);
  FDocs.PdfViewKR->SetDocument(nullptr);
  FDocs.PdfViewSrc->SetDocument(nullptr);
  if (frmProgress == FUi.Progress) frmProgress = nullptr;
  delete FUi.Progress;
  FUi.Progress = nullptr;
  if (frmMain == this) frmMain = nullptr;
  SetDialogParent(nullptr);
  if (FQuitting) ReportShutdownWritesOnStandardError(false);
}

template <class TGroup>
TGroup* TfrmMain::AddGroup() {
  auto group = std::make_unique<TGroup>(*FContext);
  TGroup* p = group.get();
  FGroups.push_back(std::move(group));
  return p;
}

// Each group gets the one context; the groups that others call are entered
// in it before any group binds.
void TfrmMain::CreateCommandGroups() {
  FContext.reset(new TCommandContext{FDocs, FUi, *FMenus, *FStatus, FJobs, {}});
  FDocuments = AddGroup<TDocumentCommands>();
  FView = AddGroup<TViewCommands>();
  FNavigation = AddGroup<TNavigationCommands>();
  FInteraction = AddGroup<TViewInteraction>();
  FEngines = AddGroup<TEngineCommands>();
  FTranslation = AddGroup<TTranslationCommands>();
  FLLM = AddGroup<TLLMCommands>();
  FTools = AddGroup<TToolCommands>();
  FScreenOCR = AddGroup<TScreenOCRCommands>();
  FSearch = AddGroup<TSearchCommands>();
  FPrinting = AddGroup<TPrintCommands>();
  FServer = AddGroup<TServerCommands>();
  FSettings = AddGroup<TSettingsCommands>();
  FOcr = AddGroup<TOcrCommands>();
  FContext->Groups = {FDocuments, FView, FNavigation, FInteraction, FEngines, FTranslation, FSearch, FOcr};
  for (const auto& group : FGroups) group->Bind();
  FMenus->Bind("mnuClose", [this] { mnuCloseClick(); });
  FMenus->Bind("mnuAbout", [this] { mnuAboutClick(); });
  FMenus->Bind("mnuDonation", [this] { mnuDonationClick(); });
  FMenus->Bind("mnuHelp", [this] { mnuHelpClick(); });
}

TTesseractOCR5* TfrmMain::Tesseract() { return FOcr->Engine(); }

QAction* TfrmMain::Action(const std::string& name) const { return FMenus->Action(name); }

QMenu* TfrmMain::Menu(const std::string& name) const { return FMenus->Menu(name); }

void TfrmMain::BuildToolbar() {
  QWidget* bar = FUi.PanelToolbar = new QWidget(this);
  bar->setObjectName("PanelToolbar");
  bar->setFixedHeight(28);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(2, 1, 2, 1);
  row->setSpacing(2);
  // Buttons with a text show it; the others show the icon. Those of the
  // open document are switched with it.
  auto button = [&](QToolButton*& b, const char* name, const char* hint, QStyle::StandardPixmap icon,
                    const char* text, bool document) {
    b = new QToolButton(bar);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setToolTip(Q(hint));
    b->setFocusPolicy(Qt::NoFocus);
    if (*text) {
      b->setText(Q(text));
      b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    } else {
      b->setIcon(style()->standardIcon(icon));
    }
    if (document) FUi.DocumentControls.push_back(b);
    row->addWidget(b);
  };
  TControls& u = FUi;
  button(u.SpeedButtonOpenPdf, "SpeedButtonOpenPdf", "PDF 파일 열기", QStyle::SP_DialogOpenButton, "", false);
  button(u.SpeedButtonTranslate, "SpeedButtonTranslate", "현재 페이지 번역하기", QStyle::SP_CustomBase, "번역",
         true);
  button(u.SpeedButtonTranslateSelected, "SpeedButtonTranslateSelected", "선택한 텍스트 번역",
         QStyle::SP_CustomBase, "선택", true);
  button(u.SpeedButtonTranslatePDF, "SpeedButtonTranslatePDF", "PDF 문서 번역", QStyle::SP_CustomBase, "문서",
         true);
  button(u.SpeedButtonPrint, "SpeedButtonPrint", "페이지 인쇄", QStyle::SP_FileDialogDetailedView, "", true);
  u.SpeedButtonPrint->setEnabled(false);
  button(u.SpeedButtonFirstPage, "SpeedButtonFirstPage", "첫 페이지", QStyle::SP_MediaSkipBackward, "", true);
  button(u.SpeedButtonPreviousPage, "SpeedButtonPreviousPage", "이전 페이지", QStyle::SP_MediaSeekBackward, "",
         true);
  button(u.SpeedButtonPageNumber, "SpeedButtonPageNumber", "페이지 선택", QStyle::SP_CustomBase, "0 of 0",
         true);
  u.SpeedButtonPageNumber->setFixedWidth(80);
  button(u.SpeedButtonNextPage, "SpeedButtonNextPage", "다음 페이지", QStyle::SP_MediaSeekForward, "", true);
  button(u.SpeedButtonLastPage, "SpeedButtonLastPage", "마지막 페이지", QStyle::SP_MediaSkipForward, "", true);
  button(u.SpeedButtonZoomOut, "SpeedButtonZoomOut", "축소", QStyle::SP_CustomBase, "－", true);
  button(u.SpeedButtonZoomIn, "SpeedButtonZoomIn", "확대", QStyle::SP_CustomBase, "＋", true);

  u.ComboBoxZoom = new QComboBox(bar);
  u.ComboBoxZoom->setObjectName("ComboBoxZoom");
  u.ComboBoxZoom->setToolTip(Q("페이지 확대/축소"));
  for (const char* c : ZoomCaptions) u.ComboBoxZoom->addItem(Q(c));
  u.ComboBoxZoom->setCurrentIndex(ZoomActualSize);
  u.ComboBoxZoom->setMaxVisibleItems(12);
  u.ComboBoxZoom->setFocusPolicy(Qt::ClickFocus);
  u.DocumentControls.push_back(u.ComboBoxZoom);
  row->addWidget(u.ComboBoxZoom);

  u.EditSearch = new QLineEdit(bar);
  u.EditSearch->setObjectName("EditSearch");
  u.EditSearch->setToolTip(Q("Text to search"));
  u.EditSearch->setFocusPolicy(Qt::ClickFocus);
  u.EditSearch->setFixedWidth(140);
  row->addWidget(u.EditSearch);
  button(u.SpeedButtonSearch, "SpeedButtonSearch", "검색", QStyle::SP_FileDialogContentsView, "", true);

  u.cbxEngine = new QComboBox(bar);
  u.cbxEngine->setObjectName("cbxEngine");
  u.cbxEngine->setToolTip(Q("번역엔진 선택"));
  for (const char* c : EngineCaptions) u.cbxEngine->addItem(Q(c));
  u.cbxEngine->setCurrentIndex(teGoogle);
  u.cbxEngine->setFocusPolicy(Qt::ClickFocus);
  row->addWidget(u.cbxEngine);

  u.cbxSourceLang = new QComboBox(bar);
  u.cbxSourceLang->setObjectName("cbxSourceLang");
  row->addWidget(u.cbxSourceLang);
  u.Label1 = new QLabel(Q("=>"), bar);
  u.Label1->setObjectName("Label1");
  row->addWidget(u.Label1);
  u.cbxTargetLang = new QComboBox(bar);
  u.cbxTargetLang->setObjectName("cbxTargetLang");
  row->addWidget(u.cbxTargetLang);
  row->addStretch(1);
}

void TfrmMain::BuildTabs() {
  TControls& u = FUi;
  u.PageControl1 = new QTabWidget(this);
  u.PageControl1->setObjectName("PageControl1");

  // First tab: bookmarks, the source view, the language-model panel.
  u.TabPDF = new QWidget;
  u.TabPDF->setObjectName("TabPDF");
  auto* row = new QHBoxLayout(u.TabPDF);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  QTreeWidget* tree = u.TreeViewBookmarks = new QTreeWidget(u.TabPDF);
  tree->setObjectName("TreeViewBookmarks");
  tree->setHeaderHidden(true);
  tree->setFixedWidth(232);
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree->setRootIsDecorated(true);
  // Hot-track: the entry under the mouse is highlighted; each entry's
  // tool tip is its title.
  tree->setMouseTracking(true);
  tree->viewport()->setAttribute(Qt::WA_Hover);
  QFont tf(Q("Courier New"));
  tf.setPixelSize(13);
  tree->setFont(tf);
  row->addWidget(tree);

  u.ScrollBox = new TScrollBox(u.TabPDF);
  u.ScrollBox->setObjectName("ScrollBox");
  row->addWidget(u.ScrollBox, 1);
  FDocs.PdfView = new TPdfViewer(u.ScrollBox->Content());
  FDocs.PdfView->setObjectName("PdfView");
  FDocs.PdfView->SetDocument(&FDocs.Pdf);
  FDocs.PdfView->hide();

  u.SplitterLLM = new TSplitterBar(u.TabPDF);
  u.SplitterLLM->setObjectName("SplitterLLM");
  u.SplitterLLM->setFixedWidth(5);
  u.SplitterLLM->hide();
  row->addWidget(u.SplitterLLM);
  u.plLLM = new QWidget(u.TabPDF);
  u.plLLM->setObjectName("plLLM");
  u.plLLM->setFixedWidth(318);
  auto* llm = new QVBoxLayout(u.plLLM);
  llm->setContentsMargins(0, 0, 0, 0);
  u.mmQuestion = new QPlainTextEdit(u.plLLM);
  u.mmQuestion->setObjectName("mmQuestion");
  u.mmQuestion->setFixedHeight(82);
  u.mmQuestion->hide();
  u.mmAnswer = new QTextEdit(u.plLLM);
  u.mmAnswer->setObjectName("mmAnswer");
  u.mmAnswer->setReadOnly(true);
  llm->addWidget(u.mmQuestion, 0, Qt::AlignTop);  // at the top also while the answer is hidden
  llm->addWidget(u.mmAnswer, 1);
  u.plLLM->hide();
  row->addWidget(u.plLLM);

  // Second tab: the translated view with the source pane beside it.
  u.TabPDFKR = new QWidget;
  u.TabPDFKR->setObjectName("TabPDFKR");
  auto* kr = new QVBoxLayout(u.TabPDFKR);
  kr->setContentsMargins(0, 0, 0, 0);
  u.ScrollBoxKR = new TScrollBox(u.TabPDFKR);
  u.ScrollBoxKR->setObjectName("ScrollBoxKR");
  kr->addWidget(u.ScrollBoxKR);
  FDocs.PdfViewKR = new TPdfViewer(u.ScrollBoxKR->Content());
  FDocs.PdfViewKR->setObjectName("PdfViewKR");
  FDocs.PdfViewKR->SetDocument(&FDocs.PdfKR);
  FDocs.PdfViewSrc = new TPdfViewer(u.ScrollBoxKR->Content());
  FDocs.PdfViewSrc->setObjectName("PdfViewSrc");
  FDocs.PdfViewSrc->SetDocument(&FDocs.Pdf);
  FDocs.PdfViewSrc->hide();
  u.PdfSplitter = new TSplitterBar(u.ScrollBoxKR->Content());
  u.PdfSplitter->setObjectName("PdfSplitter");
  u.PdfSplitter->resize(5, 0);
  QPalette pal = u.PdfSplitter->palette();
  pal.setColor(QPalette::Window, QColor(0xA6, 0xCA, 0xF0));  // sky blue
  u.PdfSplitter->setPalette(pal);
  u.PdfSplitter->hide();

  // Third tab: text.
  u.TabText = new QWidget;
  u.TabText->setObjectName("TabText");
  auto* tl = new QVBoxLayout(u.TabText);
  tl->setContentsMargins(0, 0, 0, 0);
  u.Memo1 = new QPlainTextEdit(u.TabText);
  u.Memo1->setObjectName("Memo1");
  QFont mf(Q("Tahoma"));
  mf.setPixelSize(16);
  u.Memo1->setFont(mf);
  u.Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  tl->addWidget(u.Memo1);

  u.PageControl1->addTab(u.TabPDF, Q("PDF"));
  u.PageControl1->addTab(u.TabPDFKR, Q("번역 PDF"));
  u.PageControl1->addTab(u.TabText, Q("텍스트"));
}

// --- Start-up and shutdown ---

void TfrmMain::FormCreate() {
  FConfigIni = std::make_unique<TIniFile>(ProgramPath("Config.ini"));
  FModelsIni = std::make_unique<TIniFile>(ProgramPath("Models.ini"));
  ConfigIni = FConfigIni.get();
  ModelsIni = FModelsIni.get();
  FDocs.FOpenedIni = std::make_unique<TOpenedFiles>(ProgramPath("OpenedFiles.ini"));
  for (const TTranslationLanguage& l : Languages) FUi.cbxSourceLang->addItem(Q(l.Name));
  for (const TTranslationLanguage& l : Languages) FUi.cbxTargetLang->addItem(Q(l.Name));
  FUi.cbxSourceLang->setCurrentIndex(1);
  FUi.cbxTargetLang->setCurrentIndex(0);
  ReadConfig();
  FUi.ResultWindow = new TfrmResult(this);
  frmResult = FUi.ResultWindow;
  FUi.PageControl1->setCurrentIndex(0);
  UpdateControlStates();
  FDocs.HistoryFiles = std::make_unique<THistoryFiles>(ProgramPath("History.ini"));
  FDocuments->RebuildRecentFilesMenu();
  setWindowTitle(Q(AppTitle));
  FHotkey1 = std::make_unique<TGlobalHotKey>('c', [this] { FScreenOCR->WMHotKey(); });
  // Ended from outside (logout, kill): as by the exit command, and the
  // server goes at once, whatever may still keep the window open a while.
  FQuitSignals = std::make_unique<TQuitSignals>([this] { RunCommand([this] { QuitOnSignal(); }); });
}

void TfrmMain::FormDestroy() {
  // The program is quitting: a settings file that cannot be written is
  // reported once, never raised out of the window's destruction.
  RunShutdownWrite([this] { WriteConfig(); });
  // A window made after this one has put its own stores in place.
  if (ConfigIni == FConfigIni.get()) ConfigIni = nullptr;
  if (ModelsIni == FModelsIni.get()) ModelsIni = nullptr;
  FConfigIni.reset();
  FModelsIni.reset();
  FDocs.FOpenedIni.reset();
}

void TfrmMain::ReadConfig() {
  const TIniFile& c = *ConfigIni;
  TControls& u = FUi;
  move(Read(c, cfg::Left, x()), Read(c, cfg::Top, y()));
  resize(Read(c, cfg::Width, width()), Read(c, cfg::Height, height()));
  Action("mnuToolbar")->setChecked(Read(c, cfg::Toolbar));
  u.plLLM->setFixedWidth(std::max(0, Read(c, cfg::LLMPanelWidth, u.plLLM->width())));
  Action("mnuBookmark")->setChecked(Read(c, cfg::Bookmark));
  Action("mnuBothSrcTgt")->setChecked(Read(c, cfg::BothSrcTgt));
  FDocs.PdfViewSrc->setVisible(Action("mnuBothSrcTgt")->isChecked());
  Action("mnuViewSourceText")->setChecked(Read(c, cfg::ShowSourceText));
  u.TreeViewBookmarks->setFixedWidth(std::max(0, Read(c, cfg::TreeviewWidth, u.TreeViewBookmarks->width())));
  int engine = TEngineSelection::EngineFromStoredName(Read(c, cfg::Engine));
  FEngines->EngineItem(engine)->setChecked(true);
  u.cbxEngine->setCurrentIndex(engine);
  FSettings->ApplyMainFont();
  u.PanelToolbar->setVisible(Action("mnuToolbar")->isChecked());
  // A stored name that is not in the list keeps the current row, so the
  // lists never lose their selection.
  FSettings->ApplyLanguages();
  std::string ocr = Read(c, cfg::OcrLang);
  if (ocr == "english") Action("mnuOCREng")->setChecked(true);
  else if (ocr == "korean") Action("mnuOCRKor")->setChecked(true);
  else Action("mnuOCRKorEng")->setChecked(true);
}

void TfrmMain::WriteConfig() {
  if (!ConfigIni) return;
  TIniFile& c = *ConfigIni;
  // Every key is tried; the first failure is reported once the rest are
  // written.
  std::string error;
  auto firstError = [&error] { return error.empty() ? &error : nullptr; };
  int checked = -1;
  for (int e = teGoogle; e < EngineCount && checked < 0; ++e)
    if (FEngines->EngineItem(e)->isChecked()) checked = e;
  TryWrite(c, cfg::Engine, TEngineSelection::StoredNameOf(checked), firstError());
  TryWrite(c, cfg::SourceLang, FUi.cbxSourceLang->currentText().toStdString(), firstError());
  TryWrite(c, cfg::TargetLang, FUi.cbxTargetLang->currentText().toStdString(), firstError());
  TryWrite(c, cfg::Left, x(), firstError());
  TryWrite(c, cfg::Top, y(), firstError());
  TryWrite(c, cfg::Width, width(), firstError());
  TryWrite(c, cfg::Height, height(), firstError());
  TryWrite(c, cfg::Toolbar, Action("mnuToolbar")->isChecked(), firstError());
  TryWrite(c, cfg::Bookmark, Action("mnuBookmark")->isChecked(), firstError());
  TryWrite(c, cfg::TreeviewWidth, FUi.TreeViewBookmarks->width(), firstError());
  TryWrite(c, cfg::BothSrcTgt, Action("mnuBothSrcTgt")->isChecked(), firstError());
  TryWrite(c, cfg::LLMPanelWidth, FUi.plLLM->width(), firstError());
  if (FDocs.PdfView->Active() && !FDocs.FPdfName.empty() && FDocs.FOpenedIni)
    FDocs.FOpenedIni->TryWritePage(FDocs.FPdfName, FDocs.PdfView->PageNumber(), firstError());
  if (!error.empty()) ReportShutdownWriteFailure(error);
}

void TfrmMain::UpdateControlStates() { FContext->UpdateControlStates(); }

void TfrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (FShown) return;
  FShown = true;
  RunCommand([this] { FormShow(); });
}

void TfrmMain::ReportUnreadableSettings() {
  std::string text;
  for (const std::string* error : {&FConfigIni->ReadError(), &FModelsIni->ReadError(),
                                   &FDocs.FOpenedIni->Ini().ReadError(), &FDocs.HistoryFiles->ReadError()})
    if (!error->empty()) text += *error + "\r\n";
  if (text.empty()) return;
  Dialogs().MessageBox(TMsgKind::Warning, text + "기본 설정으로 시작하며, 읽을 수 없는 파일은 바꾸지 않습니다.");
}

void TfrmMain::FormShow() {
  ReportUnreadableSettings();
  FView->SetBookmarkPaneVisible(Action("mnuBookmark")->isChecked());
  if (Read(*ConfigIni, cfg::LastRecentFile)) {
    std::string recent = Read(*ConfigIni, cfg::RecentFile);
    if (FileExists(recent)) {
      FDocuments->OpenPdf(recent);
    } else {
      int last = FDocs.HistoryFiles->GetLastItemIndex();
      std::string item = FDocs.HistoryFiles->GetItemValue(last);
      if (last >= 0 && !item.empty()) FDocuments->OpenPdf(item);
    }
  }
  FOcr->LoadOCREngine();
  FScreenOCR->SetEngine(FOcr->Engine());
  // The local translation server.
  RunCommand([this] { FServer->CheckServer(); });
}

// --- Window events ---

void TfrmMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  RunCommand([this] { FView->FormResize(); });
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event) {
  std::vector<std::string> files;
  for (const QUrl& u : event->mimeData()->urls())
    if (u.isLocalFile()) files.push_back(u.toLocalFile().toStdString());
  event->acceptProposedAction();
  RunCommand([this, files] { FDocuments->FormDropFiles(files); });
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (FQuitting && event->type() == QEvent::Show && watched->isWidgetType())
    DismissDialog(static_cast<QWidget*>(watched));
  if (PdfPassWaiting() && HeldDuringPass(watched, event)) return true;
  if (FNavigation->FilterWindowEvent(watched, event)) return true;
  return QMainWindow::eventFilter(watched, event);
}

// While a pass over a page runs beside the window, the documents it uses
// stay as they are: a command the input would start waits for no one, so
// the input is dropped; Esc stops the pass (and the run it belongs to).
// The program's exit stops them as Esc does and closes the window once
// they have ended. Input for a dialog (the progress window's Cancel) still
// goes.
bool TfrmMain::HeldDuringPass(QObject* watched, QEvent* event) {
  const QKeySequence exit = FMenus->Action("mnuClose")->shortcut();
  bool stop = false, quit = false;
  switch (event->type()) {
    case QEvent::KeyPress: {
      const auto* key = static_cast<QKeyEvent*>(event);
      quit = !exit.isEmpty() && QKeySequence(key->keyCombination()) == exit;
      stop = quit || key->key() == Qt::Key_Escape;
      break;
    }
    case QEvent::Shortcut:
      quit = static_cast<QShortcutEvent*>(event)->key() == exit;
      stop = quit;
      break;
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      break;
    default:
      return false;
  }
  if (stop) {
    StopPdfPasses();
    if (FJobs.Busy()) FJobs.Cancel();
  }
  // Once: the key comes to the window's handle and then to its widget.
  if (quit && !FExitAsked) {
    FExitAsked = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          FExitAsked = false;
          close();
        },
        Qt::QueuedConnection);
  }
  // Events come to a window's handle first, then to its widgets.
  const QWidget* window = nullptr;
  if (watched->isWidgetType()) {
    window = static_cast<QWidget*>(watched)->window();
  } else if (watched->isWindowType()) {
    for (const QWidget* w : QApplication::topLevelWidgets())
      if (w->windowHandle() == watched) window = w;
  }
  return !(window && window != this && qobject_cast<const QDialog*>(window));
}

// A running loop still uses the documents: the window closes once it
// stopped. A pass over a page that runs beside the window is stopped, and
// the window closes once it ended.
void TfrmMain::closeEvent(QCloseEvent* event) {
  if (FJobs.Busy()) {
    event->ignore();
    FJobs.RunWhenIdle([this] { close(); });
    return;
  }
  if (PdfPassWaiting()) {
    event->ignore();
    StopPdfPasses();
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
    return;
  }
  QMainWindow::closeEvent(event);
}

void TfrmMain::DismissDialog(QWidget* dialog) {
  if (!qobject_cast<QDialog*>(dialog) || !dialog->isWindow()) return;
  // Once the code that opened it waits for its answer.
  QPointer<QWidget> d(dialog);
  QMetaObject::invokeMethod(
      dialog,
      [d] {
        if (d && d->isVisible()) d->close();
      },
      Qt::QueuedConnection);
}

void TfrmMain::QuitOnSignal() {
  FServer->Shutdown();
  FQuitting = true;
  // The settings written as the windows go must not ask for an answer.
  ReportShutdownWritesOnStandardError(true);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) DismissDialog(w);
  close();
}

// --- Small commands ---

void TfrmMain::mnuCloseClick() { close(); }

void TfrmMain::mnuAboutClick() {
  auto* about = new TfrmAbout(this);  // frees itself when closed
  about->exec();
}

void TfrmMain::mnuHelpClick() { Dialogs().OpenDocument(ProgramPath("readme.txt")); }

void TfrmMain::mnuDonationClick() { Dialogs().OpenDocument(DonationUrl); }

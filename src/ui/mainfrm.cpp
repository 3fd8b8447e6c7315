#include "ui/mainfrm.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>

#include "ui/dialogs/about.h"
#include "ui/dialogs/dialogs.h"
#include "ui/models/historyfiles.h"
#include "core/inifile.h"
#include "ui/models/openedfiles.h"
#include "ui/widgets/pdfviewer.h"
#include "core/programdir.h"
#include "ui/dialogs/progress.h"
#include "ui/dialogs/transresult.h"
#include "core/settings.h"
#include "ui/models/zoomlayout.h"

TfrmMain* frmMain = nullptr;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Q(const char* s) { return QString::fromUtf8(s); }

// Highlight colours, 0x00BBGGRR, drawn in mask mode.
constexpr TColor HighlightColor = 0xF0C080;
constexpr TColor SearchColor = 0x00E000;

enum Kind { kItem, kCheck, kRadio, kSep, kSub };
enum Flags { fNone = 0, fChecked = 1, fHidden = 2, fDisabled = 4 };

struct MenuDef {
  const char* Parent;  // "" for the menu bar
  const char* Name;
  const char* Caption;
  const char* Shortcut;
  Kind K;
  int F;
  int Tag;
};

// The main menu, top to bottom. Radio items form one group per submenu.
const MenuDef kMainMenu[] = {
    {"", "mnuFile", "파일(&F)", "", kSub, fNone, 0},
    {"mnuFile", "mnuOpen", "열기", "Ctrl+O", kItem, fNone, 0},
    {"mnuFile", "mnuRecentFiles", "최근 작업 파일", "", kSub, fNone, 0},
    {"mnuFile", "mnuConfigration", "환경설정", "", kItem, fNone, 0},
    {"mnuFile", "mnuPDFInformation", "PDF 정보", "", kItem, fNone, 0},
    {"mnuFile", "mnuSavePDF", "번역 PDF를 파일로 저장", "", kItem, fDisabled, 0},
    {"mnuFile", "mnuCloseFile", "파일 닫기", "", kItem, fNone, 0},
    {"mnuFile", "mnuFileConvert", "파일 변환", "", kSub, fNone, 0},
    {"mnuFileConvert", "mnuTextToPDF", "텍스트 파일을 PDF로", "", kItem, fNone, 0},
    {"mnuFileConvert", "mnuWordToPDF", "MS Word 파일을 PDF로", "", kItem, fHidden, 0},
    {"mnuFile", "mnuPrint", "인쇄", "Ctrl+P", kItem, fNone, 0},
    {"mnuFile", "", "", "", kSep, fNone, 0},
    {"mnuFile", "mnuClose", "끝내기", "Ctrl+Q", kItem, fNone, 0},

    {"", "mnuView", "보기(&V)", "", kSub, fNone, 0},
    {"mnuView", "mnuPageNavigation", "페이지 이동", "", kSub, fNone, 0},
    {"mnuPageNavigation", "mnuNavFirst", "첫 페이지", "", kItem, fNone, 0},
    {"mnuPageNavigation", "mnuNavPrev", "이전 페이지", "", kItem, fNone, 0},
    {"mnuPageNavigation", "mnuNavNext", "다음 페이지", "", kItem, fNone, 0},
    {"mnuPageNavigation", "mnuNavLast", "마지막 페이지", "", kItem, fNone, 0},
    {"mnuPageNavigation", "mnuGotoPage", "페이지 찾아가기", "", kItem, fNone, 0},
    {"mnuView", "mnuZoom", "확대/축소", "", kSub, fNone, 0},
    {"mnuZoom", "mnuZoom50", "50%", "", kItem, fNone, 0},
    {"mnuZoom", "mnuZoom75", "75%", "", kItem, fNone, 1},
    {"mnuZoom", "mnuZoom100", "100%", "", kItem, fNone, 2},
    {"mnuZoom", "mnuZoom125", "125%", "", kItem, fNone, 3},
    {"mnuZoom", "mnuZoom150", "150%", "", kItem, fNone, 4},
    {"mnuZoom", "mnuZoom200", "200%", "", kItem, fNone, 5},
    {"mnuZoom", "mnuZoom300", "300%", "", kItem, fNone, 6},
    {"mnuZoom", "mnuZoom400", "400%", "", kItem, fNone, 7},
    {"mnuZoom", "mnuZoomActual", "실제 크기에 맞춤", "", kItem, fNone, 8},
    {"mnuZoom", "mnuZoomFitPage", "페이지에 맞춤", "", kItem, fNone, 9},
    {"mnuZoom", "mnuZoomFitWidth", "페이지 너비에 맞춤", "", kItem, fNone, 10},
    {"mnuView", "mnuSearch", "찾기", "", kItem, fNone, 0},
    {"mnuView", "mnuBothSrcTgt", "원문/번역문 같이보기", "", kCheck, fChecked, 0},
    {"mnuView", "", "", "", kSep, fNone, 0},
    {"mnuView", "mnuToolbar", "도구 툴바 보이기", "", kCheck, fChecked, 0},
    {"mnuView", "mnuBookmark", "책갈피 보이기", "", kCheck, fChecked, 0},
    {"mnuView", "mnuFullScreen", "최대화면으로 보기", "Ctrl+Return; Ctrl+Enter", kItem, fNone, 0},

    {"", "mnuTranslation", "번역(&T)", "", kSub, fNone, 0},
    {"mnuTranslation", "mnuTranslatePage", "현재 페이지 번역", "F5", kItem, fNone, 0},
    {"mnuTranslation", "mnuTranslateSelText", "선택한 텍스트 번역", "Shift+F5", kItem, fNone, 0},
    {"mnuTranslation", "mnuTranslateDocument", "문서 번역", "F9", kItem, fNone, 0},
    {"mnuTranslation", "mnuTextOnly", "번역 텍스트만 보기", "", kItem, fDisabled, 0},
    {"mnuTranslation", "mnuEngine", "번역엔진", "", kSub, fNone, 0},
    {"mnuEngine", "mnuEngineDefault", "기본 번역엔진", "", kRadio, fNone, teDefault},
    {"mnuEngine", "mnuEngineGoogle", "구글 번역", "", kRadio, fChecked, teGoogle},
    {"mnuEngine", "mnuEngineDeepL", "DeepL (무료/유료)", "", kRadio, fNone, teDeepL},
    {"mnuEngine", "mnuEngineOpenAI", "ChatGPT", "", kRadio, fNone, teOpenAI},
    {"mnuEngine", "mnuEngineGemini", "Gemini", "", kRadio, fNone, teGemini},
    {"mnuEngine", "mnuEngineClaude", "Claude", "", kRadio, fNone, teClaude},
    {"mnuEngine", "mnuEngineOllama", "Ollama", "", kRadio, fNone, teOllama},

    {"", "mnuOCR", "OCR(&C)", "", kSub, fNone, 0},
    {"mnuOCR", "mnuOCRPage", "현재 페이지 OCR", "Ctrl+R", kItem, fNone, 0},
    {"mnuOCR", "mnuOCRDocument", "문서전체 OCR", "", kItem, fNone, 0},
    {"mnuOCR", "mnuOCRSelect", "선택 영역 OCR", "", kItem, fHidden, 0},
    {"mnuOCR", "mnuOCRScreen", "화면 OCR", "Ctrl+Shift+C", kItem, fHidden, 0},
    {"mnuOCR", "mnuOCRImage", "이미지 OCR", "", kItem, fHidden, 0},
    {"mnuOCR", "", "", "", kSep, fNone, 0},
    {"mnuOCR", "mnuOCRLang", "OCR 언어", "", kSub, fNone, 0},
    {"mnuOCRLang", "mnuOCREng", "영어", "", kRadio, fNone, 0},
    {"mnuOCRLang", "mnuOCRKor", "한국어", "", kRadio, fNone, 1},
    {"mnuOCRLang", "mnuOCRKorEng", "한국어+영어", "", kRadio, fChecked, 2},

    {"", "mnuLLM", "LLM(&L)", "", kSub, fNone, 0},
    {"mnuLLM", "mnuLLMPageSummary", "페이지 요약", "", kItem, fNone, 0},
    {"mnuLLM", "mnuLLMSummrize", "문서 요약", "", kItem, fNone, 0},
    {"mnuLLM", "mnuLLMExplain", "텍스트 설명", "", kItem, fNone, 0},
    {"mnuLLM", "mnuLLMAsk", "질문하기", "Ctrl+U", kItem, fNone, 0},

    {"", "mnuTools", "도구(&O)", "", kSub, fNone, 0},
    {"mnuTools", "mnuPageText", "페이지의 텍스트 추출", "", kItem, fNone, 0},
    {"mnuTools", "mnuPDFToText", "PDF의 모든 텍스트를 추출", "", kItem, fNone, 0},
    {"mnuTools", "mnuPDFToImage", "PDF을 이미지로 변환", "", kItem, fNone, 0},
    {"mnuTools", "mnuPDFMerge", "PDF 합치기", "", kItem, fNone, 0},
    {"mnuTools", "mnuImahe2PDF", "이미지를 PDF로 변환", "", kItem, fNone, 0},
    {"mnuTools", "mnuWordDictionary", "단어사전", "Ctrl+W", kItem, fHidden, 0},
    {"mnuTools", "", "", "", kSep, fNone, 0},
    {"mnuTools", "mnuAbout", "RAZ ar 프로그램에 대하여...", "", kItem, fNone, 0},
    {"mnuTools", "mnuDonation", "후원하기", "", kItem, fNone, 0},
    {"mnuTools", "", "", "", kSep, fNone, 0},
    {"mnuTools", "mnuHelp", "도움말", "", kItem, fNone, 0},
};

// The translated view's pop-up menu.
const MenuDef kPopupMenu[] = {
    {"", "mnuPopupMove", "이동", "", kSub, fNone, 0},
    {"mnuPopupMove", "mnuPopupFirst", "첫페이지", "", kItem, fNone, 0},
    {"mnuPopupMove", "mnuPopupPrev", "이전 페이지", "", kItem, fNone, 0},
    {"mnuPopupMove", "mnuPopupNext", "다음 페이지", "", kItem, fNone, 0},
    {"mnuPopupMove", "mnuPopupLast", "마지막 페이지", "", kItem, fNone, 0},
    {"", "mnuResultZoom", "확대/축소", "", kSub, fNone, 0},
    {"mnuResultZoom", "mnuPopupZoom25", "25%", "", kRadio, fNone, 0},
    {"mnuResultZoom", "mnuPopupZoom50", "50%", "", kRadio, fNone, 1},
    {"mnuResultZoom", "mnuPopupZoom75", "75%", "", kRadio, fNone, 2},
    {"mnuResultZoom", "mnuPopupZoom100", "100%", "", kRadio, fChecked, 3},
    {"mnuResultZoom", "mnuPopupZoom125", "125%", "", kRadio, fNone, 4},
    {"mnuResultZoom", "mnuPopupZoom150", "150%", "", kRadio, fNone, 5},
    {"mnuResultZoom", "mnuPopupZoom175", "175%", "", kRadio, fNone, 6},
    {"mnuResultZoom", "mnuPopupZoom200", "200%", "", kRadio, fNone, 7},
    {"mnuResultZoom", "mnuPopupZoom300", "300%", "", kRadio, fNone, 8},
    {"mnuResultZoom", "mnuPopupZoom400", "400%", "", kRadio, fNone, 9},
    {"", "mnuViewSourceText", "마우스 이동시 원문을 보여줌", "", kCheck, fChecked, 0},
};

const char* const kEngineItems[EngineCount] = {"mnuEngineDefault", "mnuEngineGoogle",
                                               "mnuEngineDeepL",   "mnuEngineOpenAI",
                                               "mnuEngineGemini",  "mnuEngineClaude",
                                               "mnuEngineOllama"};

std::string BareName(const std::string& fileName) {
  return std::filesystem::path(fileName).filename().string();
}

std::string LowerExt(const std::string& fileName) {
  std::string e = std::filesystem::path(fileName).extension().string();
  for (char& c : e)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return e;
}

bool FileExists(const std::string& fileName) {
  std::error_code ec;
  return !fileName.empty() && std::filesystem::is_regular_file(fileName, ec);
}

}  // namespace

// --- Creation ---

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) {
  if (!frmMain) frmMain = this;
  SetDialogParent(this);
  setObjectName("frmMain");
  setAcceptDrops(true);
  resize(1126, 682);
  move(402, 122);
  BuildMenus();
  BuildPopupMenu();
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  BuildToolbar();
  BuildTabs();
  layout->addWidget(PanelToolbar);
  layout->addWidget(PageControl1, 1);
  setCentralWidget(central);
  BuildStatusBar();
  // The window sees keys before the focused control.
  qApp->installEventFilter(this);
  FormCreate();
  BindTranslationCommands();
}

TfrmMain::~TfrmMain() {
  qApp->removeEventFilter(this);
  // The result window writes its settings while the store still exists.
  delete ResultWindow;
  ResultWindow = nullptr;
  FormDestroy();
  // The views let go of their documents before the documents go.
  PdfView->SetDocument(nullptr);
  PdfViewKR->SetDocument(nullptr);
  PdfViewSrc->SetDocument(nullptr);
  if (frmProgress && frmProgress->parent() == this) frmProgress = nullptr;
  if (frmMain == this) frmMain = nullptr;
  SetDialogParent(nullptr);
}

void TfrmMain::Bind(const std::string& name, std::function<void()> handler) {
  QAction* a = Action(name);
  if (!a) return;
  connect(a, &QAction::triggered, this, [handler] { RunCommand(handler); });
}

QAction* TfrmMain::Action(const std::string& name) const {
  auto it = FActions.find(name);
  return it == FActions.end() ? nullptr : it->second;
}

QMenu* TfrmMain::Menu(const std::string& name) const {
  auto it = FMenus.find(name);
  return it == FMenus.end() ? nullptr : it->second;
}

QAction* TfrmMain::EngineItem(int engine) const {
  return engine >= 0 && engine < EngineCount ? Action(kEngineItems[engine]) : nullptr;
}

static void BuildFromTable(QWidget* owner, QMenuBar* bar, QMenu* root, const MenuDef* defs, size_t n,
                           std::map<std::string, QAction*>& actions,
                           std::map<std::string, QMenu*>& menus, std::vector<std::string>& names) {
  std::map<std::string, QActionGroup*> groups;
  for (size_t i = 0; i < n; ++i) {
    const MenuDef& d = defs[i];
    QMenu* parent = *d.Parent ? menus.at(d.Parent) : root;
    QAction* a = nullptr;
    if (d.K == kSep) {
      parent->addSeparator();
      continue;
    }
    if (d.K == kSub) {
      QMenu* m = parent ? parent->addMenu(Q(d.Caption)) : bar->addMenu(Q(d.Caption));
      m->setObjectName(d.Name);
      menus[d.Name] = m;
      a = m->menuAction();
    } else {
      a = parent->addAction(Q(d.Caption));
      if (*d.Shortcut) a->setShortcuts(QKeySequence::listFromString(Q(d.Shortcut)));
      if (d.K == kCheck || d.K == kRadio) {
        a->setCheckable(true);
        a->setChecked(d.F & fChecked);
      }
      if (d.K == kRadio) {
        QActionGroup*& g = groups[d.Parent];
        if (!g) {
          g = new QActionGroup(owner);
          g->setExclusive(true);
        }
        g->addAction(a);
      }
    }
    a->setObjectName(d.Name);
    a->setData(d.Tag);
    if (d.F & fHidden) a->setVisible(false);
    if (d.F & fDisabled) a->setEnabled(false);
    actions[d.Name] = a;
    names.push_back(d.Name);
  }
}

void TfrmMain::BuildMenus() {
  BuildFromTable(this, menuBar(), nullptr, kMainMenu, std::size(kMainMenu), FActions, FMenus,
                 FActionNames);
  Bind("mnuOpen", [this] { mnuOpenClick(); });
  Bind("mnuCloseFile", [this] { mnuCloseFileClick(); });
  Bind("mnuClose", [this] { mnuCloseClick(); });
  Bind("mnuNavFirst", [this] { SpeedButtonFirstPageClick(); });
  Bind("mnuNavPrev", [this] { SpeedButtonPreviousPageClick(); });
  Bind("mnuNavNext", [this] { SpeedButtonNextPageClick(); });
  Bind("mnuNavLast", [this] { SpeedButtonLastPageClick(); });
  for (const MenuDef& d : kMainMenu)
    if (std::string(d.Parent) == "mnuZoom") {
      int tag = d.Tag;
      Bind(d.Name, [this, tag] { SelectZoom(tag); });
    }
  Bind("mnuBothSrcTgt", [this] {
    PdfViewSrc->setVisible(Action("mnuBothSrcTgt")->isChecked());
    PdfSplitter->setVisible(!PdfViewSrc->isHidden());
    CalcResultPdfSize();
  });
  Bind("mnuToolbar", [this] { PanelToolbar->setVisible(Action("mnuToolbar")->isChecked()); });
  Bind("mnuBookmark", [this] { SetBookmarkPaneVisible(Action("mnuBookmark")->isChecked()); });
  Bind("mnuFullScreen", [this] { FullScreen(true); });
  for (int e = 0; e < EngineCount; ++e) Bind(kEngineItems[e], [this, e] { EngineItemClick(e); });
  Bind("mnuAbout", [this] { mnuAboutClick(); });
  Bind("mnuDonation", [this] { mnuDonationClick(); });
  Bind("mnuHelp", [this] { mnuHelpClick(); });

  // Qt turns an invisible item off, shortcut included; hidden items answer
  // theirs here while every menu above them is enabled and the main menu is
  // on the window. The item's own disabling still holds: a trigger of an
  // item the program disabled does nothing.
  for (const MenuDef& d : kMainMenu) {
    if (!(d.F & fHidden) || !*d.Shortcut) continue;
    const std::string name = d.Name;
    for (const QKeySequence& key : QKeySequence::listFromString(Q(d.Shortcut))) {
      auto* shortcut = new QShortcut(key, this);
      shortcut->setContext(Qt::WindowShortcut);
      connect(shortcut, &QShortcut::activated, this, [this, name] {
        if (menuBar()->isHidden()) return;
        for (std::string n = name;;) {
          std::string parent;
          for (const MenuDef& p : kMainMenu)
            if (n == p.Name) parent = p.Parent;
          if (parent.empty()) break;
          if (!Action(parent)->isEnabled()) return;
          n = parent;
        }
        Action(name)->trigger();
      });
    }
  }
}

void TfrmMain::BuildPopupMenu() {
  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName("PopupMenu");
  BuildFromTable(this, nullptr, PopupMenu, kPopupMenu, std::size(kPopupMenu), FActions, FMenus,
                 FActionNames);
  Bind("mnuPopupFirst", [this] {
    if (PdfViewKR->Active()) PdfViewKR->SetPageNumber(1);
  });
  Bind("mnuPopupPrev", [this] {
    if (PdfViewKR->Active() && PdfViewKR->PageNumber() > 1)
      PdfViewKR->SetPageNumber(PdfViewKR->PageNumber() - 1);
  });
  Bind("mnuPopupNext", [this] {
    if (PdfViewKR->Active() && PdfViewKR->GetPageCount() > PdfViewKR->PageNumber())
      PdfViewKR->SetPageNumber(PdfViewKR->PageNumber() + 1);
  });
  Bind("mnuPopupLast", [this] {
    if (PdfViewKR->Active()) PdfViewKR->SetPageNumber(PdfViewKR->GetPageCount());
  });
  for (const MenuDef& d : kPopupMenu)
    if (std::string(d.Parent) == "mnuResultZoom") {
      int tag = d.Tag;
      Bind(d.Name, [this, tag] { mnuPopupZoom25Click(tag); });
    }
  Bind("mnuViewSourceText", [this] {
    bool on = Action("mnuViewSourceText")->isChecked();
    if (ConfigIni) Write(*ConfigIni, cfg::ShowSourceText, on);
    PdfViewKR->setProperty("showHint", on);
  });
}

void TfrmMain::BuildToolbar() {
  PanelToolbar = new QWidget(this);
  PanelToolbar->setObjectName("PanelToolbar");
  PanelToolbar->setFixedHeight(28);
  auto* row = new QHBoxLayout(PanelToolbar);
  row->setContentsMargins(2, 1, 2, 1);
  row->setSpacing(2);
  auto button = [&](QToolButton*& b, const char* name, const char* hint, QStyle::StandardPixmap icon,
                    const char* text, std::function<void()> handler) {
    b = new QToolButton(PanelToolbar);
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
    if (handler) connect(b, &QToolButton::clicked, this, [handler] { RunCommand(handler); });
    row->addWidget(b);
  };
  button(SpeedButtonOpenPdf, "SpeedButtonOpenPdf", "PDF 파일 열기", QStyle::SP_DialogOpenButton, "",
         [this] { mnuOpenClick(); });
  button(SpeedButtonTranslate, "SpeedButtonTranslate", "현재 페이지 번역하기", QStyle::SP_CustomBase,
         "번역", nullptr);
  button(SpeedButtonTranslateSelected, "SpeedButtonTranslateSelected", "선택한 텍스트 번역",
         QStyle::SP_CustomBase, "선택", nullptr);
  button(SpeedButtonTranslatePDF, "SpeedButtonTranslatePDF", "PDF 문서 번역", QStyle::SP_CustomBase,
         "문서", nullptr);
  button(SpeedButtonPrint, "SpeedButtonPrint", "페이지 인쇄", QStyle::SP_FileDialogDetailedView, "",
         nullptr);
  SpeedButtonPrint->setEnabled(false);
  button(SpeedButtonFirstPage, "SpeedButtonFirstPage", "첫 페이지", QStyle::SP_MediaSkipBackward, "",
         [this] { SpeedButtonFirstPageClick(); });
  button(SpeedButtonPreviousPage, "SpeedButtonPreviousPage", "이전 페이지", QStyle::SP_MediaSeekBackward,
         "", [this] { SpeedButtonPreviousPageClick(); });
  button(SpeedButtonPageNumber, "SpeedButtonPageNumber", "페이지 선택", QStyle::SP_CustomBase, "0 of 0",
         nullptr);
  SpeedButtonPageNumber->setFixedWidth(80);
  button(SpeedButtonNextPage, "SpeedButtonNextPage", "다음 페이지", QStyle::SP_MediaSeekForward, "",
         [this] { SpeedButtonNextPageClick(); });
  button(SpeedButtonLastPage, "SpeedButtonLastPage", "마지막 페이지", QStyle::SP_MediaSkipForward, "",
         [this] { SpeedButtonLastPageClick(); });
  button(SpeedButtonZoomOut, "SpeedButtonZoomOut", "축소", QStyle::SP_CustomBase, "－",
         [this] { SpeedButtonZoomOutClick(); });
  button(SpeedButtonZoomIn, "SpeedButtonZoomIn", "확대", QStyle::SP_CustomBase, "＋",
         [this] { SpeedButtonZoomInClick(); });

  ComboBoxZoom = new QComboBox(PanelToolbar);
  ComboBoxZoom->setObjectName("ComboBoxZoom");
  ComboBoxZoom->setToolTip(Q("페이지 확대/축소"));
  for (const char* c : ZoomCaptions) ComboBoxZoom->addItem(Q(c));
  ComboBoxZoom->setCurrentIndex(ZoomActualSize);
  ComboBoxZoom->setMaxVisibleItems(12);
  ComboBoxZoom->setFocusPolicy(Qt::ClickFocus);
  connect(ComboBoxZoom, &QComboBox::activated, this, [this] { RunCommand([this] { ComboBoxZoomChange(); }); });
  row->addWidget(ComboBoxZoom);

  EditSearch = new QLineEdit(PanelToolbar);
  EditSearch->setObjectName("EditSearch");
  EditSearch->setToolTip(Q("Text to search"));
  EditSearch->setFocusPolicy(Qt::ClickFocus);
  EditSearch->setFixedWidth(140);
  row->addWidget(EditSearch);
  button(SpeedButtonSearch, "SpeedButtonSearch", "검색", QStyle::SP_FileDialogContentsView, "", nullptr);

  cbxEngine = new QComboBox(PanelToolbar);
  cbxEngine->setObjectName("cbxEngine");
  cbxEngine->setToolTip(Q("번역엔진 선택"));
  for (const char* c : EngineCaptions) cbxEngine->addItem(Q(c));
  cbxEngine->setCurrentIndex(teGoogle);
  cbxEngine->setFocusPolicy(Qt::ClickFocus);
  connect(cbxEngine, &QComboBox::activated, this, [this] { RunCommand([this] { cbxEngineChange(); }); });
  row->addWidget(cbxEngine);

  cbxSourceLang = new QComboBox(PanelToolbar);
  cbxSourceLang->setObjectName("cbxSourceLang");
  row->addWidget(cbxSourceLang);
  Label1 = new QLabel(Q("=>"), PanelToolbar);
  Label1->setObjectName("Label1");
  row->addWidget(Label1);
  cbxTargetLang = new QComboBox(PanelToolbar);
  cbxTargetLang->setObjectName("cbxTargetLang");
  row->addWidget(cbxTargetLang);
  row->addStretch(1);
}

void TfrmMain::BuildTabs() {
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");

  // First tab: bookmarks, the source view, the language-model panel.
  TabPDF = new QWidget;
  TabPDF->setObjectName("TabPDF");
  auto* row = new QHBoxLayout(TabPDF);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  TreeViewBookmarks = new QTreeWidget(TabPDF);
  TreeViewBookmarks->setObjectName("TreeViewBookmarks");
  TreeViewBookmarks->setHeaderHidden(true);
  TreeViewBookmarks->setFixedWidth(232);
  TreeViewBookmarks->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeViewBookmarks->setRootIsDecorated(true);
  // Hot-track: the entry under the mouse is highlighted; each entry's
  // tool tip is its title.
  TreeViewBookmarks->setMouseTracking(true);
  TreeViewBookmarks->viewport()->setAttribute(Qt::WA_Hover);
  QFont tf(Q("Courier New"));
  tf.setPixelSize(13);
  TreeViewBookmarks->setFont(tf);
  connect(TreeViewBookmarks, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) {
    RunCommand([this, node] {
      // Children are loaded once, when a node first expands.
      if (node->childCount() > 0 || !Pdf.Active()) return;
      TBookmark b;
      b.Handle = node->data(0, Qt::UserRole).value<TBookmarkHandle>();
      AddBookmarks(node, Pdf.GetBookmarkChildren(b));
    });
  });
  row->addWidget(TreeViewBookmarks);

  ScrollBox = new TScrollBox(TabPDF);
  ScrollBox->setObjectName("ScrollBox");
  row->addWidget(ScrollBox, 1);
  PdfView = new TPdfViewer(ScrollBox->Content());
  PdfView->setObjectName("PdfView");
  PdfView->SetDocument(&Pdf);
  PdfView->hide();

  SplitterLLM = new TSplitterBar(TabPDF);
  SplitterLLM->setObjectName("SplitterLLM");
  SplitterLLM->setFixedWidth(5);
  SplitterLLM->hide();
  row->addWidget(SplitterLLM);
  plLLM = new QWidget(TabPDF);
  plLLM->setObjectName("plLLM");
  plLLM->setFixedWidth(318);
  auto* llm = new QVBoxLayout(plLLM);
  llm->setContentsMargins(0, 0, 0, 0);
  mmQuestion = new QPlainTextEdit(plLLM);
  mmQuestion->setObjectName("mmQuestion");
  mmQuestion->setFixedHeight(82);
  mmQuestion->hide();
  mmAnswer = new QTextEdit(plLLM);
  mmAnswer->setObjectName("mmAnswer");
  mmAnswer->setReadOnly(true);
  llm->addWidget(mmQuestion);
  llm->addWidget(mmAnswer, 1);
  plLLM->hide();
  row->addWidget(plLLM);

  // Second tab: the translated view with the source pane beside it.
  TabPDFKR = new QWidget;
  TabPDFKR->setObjectName("TabPDFKR");
  auto* kr = new QVBoxLayout(TabPDFKR);
  kr->setContentsMargins(0, 0, 0, 0);
  ScrollBoxKR = new TScrollBox(TabPDFKR);
  ScrollBoxKR->setObjectName("ScrollBoxKR");
  kr->addWidget(ScrollBoxKR);
  PdfViewKR = new TPdfViewer(ScrollBoxKR->Content());
  PdfViewKR->setObjectName("PdfViewKR");
  PdfViewKR->SetDocument(&PdfKR);
  PdfViewKR->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(PdfViewKR, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMenu->popup(PdfViewKR->mapToGlobal(p)); });
  PdfViewSrc = new TPdfViewer(ScrollBoxKR->Content());
  PdfViewSrc->setObjectName("PdfViewSrc");
  PdfViewSrc->SetDocument(&Pdf);
  PdfViewSrc->hide();
  PdfSplitter = new TSplitterBar(ScrollBoxKR->Content());
  PdfSplitter->setObjectName("PdfSplitter");
  PdfSplitter->resize(5, 0);
  QPalette pal = PdfSplitter->palette();
  pal.setColor(QPalette::Window, QColor(0xA6, 0xCA, 0xF0));  // sky blue
  PdfSplitter->setPalette(pal);
  PdfSplitter->hide();
  PdfSplitter->OnMoved = [this] { RunCommand([this] { PdfSplitterMoved(); }); };
  SplitterLLM->OnMoved = [this] { RunCommand([this] { SplitterLLMMoved(); }); };

  // Third tab: text.
  TabText = new QWidget;
  TabText->setObjectName("TabText");
  auto* tl = new QVBoxLayout(TabText);
  tl->setContentsMargins(0, 0, 0, 0);
  Memo1 = new QPlainTextEdit(TabText);
  Memo1->setObjectName("Memo1");
  QFont mf(Q("Tahoma"));
  mf.setPixelSize(16);
  Memo1->setFont(mf);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  tl->addWidget(Memo1);

  PageControl1->addTab(TabPDF, Q("PDF"));
  PageControl1->addTab(TabPDFKR, Q("번역 PDF"));
  PageControl1->addTab(TabText, Q("텍스트"));

  PdfView->OnPageChange = [this] { PdfViewPageChange(); };
  PdfView->OnPaint = [this](QPainter& p) { PdfViewPaint(p); };
  PdfViewKR->OnPageChange = [this] { PdfViewKRPageChange(); };
  // The source view follows its box (the window, the bookmark pane, the
  // language-model panel).
  ScrollBox->OnResize = [this] { RunCommand([this] { DoZoom(); }); };
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
    if (index == 1) RunCommand([this] { CalcResultPdfSize(); });
  });
}

void TfrmMain::BuildStatusBar() {
  static const int widths[5] = {400, 120, 100, 140, 200};
  for (int i = 0; i < 5; ++i) {
    StatusPanels[i] = new QLabel(statusBar());
    StatusPanels[i]->setObjectName(QString("StatusPanel%1").arg(i));
    StatusPanels[i]->setFixedWidth(widths[i]);
    statusBar()->addWidget(StatusPanels[i]);
  }
  statusBar()->setObjectName("StatusBar1");
}

QString TfrmMain::StatusText(int panel) const { return StatusPanels[panel]->text(); }

void TfrmMain::SetStatusText(int panel, const QString& text) { StatusPanels[panel]->setText(text); }

// --- Start-up and shutdown ---

void TfrmMain::FormCreate() {
  SelectionStart = SelectionEnd = SearchStart = SearchEnd = -1;
  FDocumentOCR = false;
  FServerProcess = nullptr;
  delete ConfigIni;
  delete ModelsIni;
  ConfigIni = new TIniFile(ProgramPath("Config.ini"));
  ModelsIni = new TIniFile(ProgramPath("Models.ini"));
  FOpenedIni = std::make_unique<TOpenedFiles>(ProgramPath("OpenedFiles.ini"));
  for (const TTranslationLanguage& l : Languages) cbxSourceLang->addItem(Q(l.Name));
  for (const TTranslationLanguage& l : Languages) cbxTargetLang->addItem(Q(l.Name));
  cbxSourceLang->setCurrentIndex(1);
  cbxTargetLang->setCurrentIndex(0);
  ReadConfig();
  PageControl1->setCurrentIndex(0);
  UpdateControlStates();
  HistoryFiles = std::make_unique<THistoryFiles>(ProgramPath("History.ini"));
  RebuildRecentFilesMenu();
  if (QScreen* monitor = screen()) FScreen = QImage(monitor->geometry().size(), QImage::Format_ARGB32);
  setWindowTitle(Q(AppTitle));
}

void TfrmMain::FormDestroy() {
  RunCommand([this] { WriteConfig(); });
  delete ConfigIni;
  ConfigIni = nullptr;
  delete ModelsIni;
  ModelsIni = nullptr;
  FOpenedIni.reset();
}

void TfrmMain::ReadConfig() {
  const TIniFile& c = *ConfigIni;
  move(Read(c, cfg::Left, x()), Read(c, cfg::Top, y()));
  resize(Read(c, cfg::Width, width()), Read(c, cfg::Height, height()));
  Action("mnuToolbar")->setChecked(Read(c, cfg::Toolbar));
  plLLM->setFixedWidth(std::max(0, Read(c, cfg::LLMPanelWidth, plLLM->width())));
  Action("mnuBookmark")->setChecked(Read(c, cfg::Bookmark));
  Action("mnuBothSrcTgt")->setChecked(Read(c, cfg::BothSrcTgt));
  PdfViewSrc->setVisible(Action("mnuBothSrcTgt")->isChecked());
  Action("mnuViewSourceText")->setChecked(Read(c, cfg::ShowSourceText));
  TreeViewBookmarks->setFixedWidth(std::max(0, Read(c, cfg::TreeviewWidth, TreeViewBookmarks->width())));
  int engine = TEngineSelection::EngineFromStoredName(Read(c, cfg::Engine));
  EngineItem(engine)->setChecked(true);
  cbxEngine->setCurrentIndex(engine);
  QFont f(Q(Read(c, cfg::FontName)));
  int size = Read(c, cfg::FontSize);
  if (size > 0) f.setPointSize(size);
  setFont(f);
  PanelToolbar->setVisible(Action("mnuToolbar")->isChecked());
  // A stored name that is not in the list keeps the current row, so the
  // lists never lose their selection.
  int s = cbxSourceLang->findText(Q(Read(c, cfg::SourceLang)));
  if (s >= 0) cbxSourceLang->setCurrentIndex(s);
  int t = cbxTargetLang->findText(Q(Read(c, cfg::TargetLang)));
  if (t >= 0) cbxTargetLang->setCurrentIndex(t);
  std::string ocr = Read(c, cfg::OcrLang);
  if (ocr == "english") Action("mnuOCREng")->setChecked(true);
  else if (ocr == "korean") Action("mnuOCRKor")->setChecked(true);
  else Action("mnuOCRKorEng")->setChecked(true);
}

void TfrmMain::WriteConfig() {
  if (!ConfigIni) return;
  TIniFile& c = *ConfigIni;
  int checked = -1;
  for (int e = teGoogle; e < EngineCount && checked < 0; ++e)
    if (EngineItem(e)->isChecked()) checked = e;
  Write(c, cfg::Engine, TEngineSelection::StoredNameOf(checked));
  Write(c, cfg::SourceLang, cbxSourceLang->currentText().toStdString());
  Write(c, cfg::TargetLang, cbxTargetLang->currentText().toStdString());
  Write(c, cfg::Left, x());
  Write(c, cfg::Top, y());
  Write(c, cfg::Width, width());
  Write(c, cfg::Height, height());
  Write(c, cfg::Toolbar, Action("mnuToolbar")->isChecked());
  Write(c, cfg::Bookmark, Action("mnuBookmark")->isChecked());
  Write(c, cfg::TreeviewWidth, TreeViewBookmarks->width());
  Write(c, cfg::BothSrcTgt, Action("mnuBothSrcTgt")->isChecked());
  Write(c, cfg::LLMPanelWidth, plLLM->width());
  if (PdfView->Active() && !FPdfName.empty() && FOpenedIni)
    FOpenedIni->WritePage(FPdfName, PdfView->PageNumber());
}

void TfrmMain::UpdateControlStates() {
  const bool a = PdfView->Active();
  for (const char* n : {"mnuTranslatePage", "mnuTranslateSelText", "mnuPrint", "mnuPDFToText",
                        "mnuPDFToImage", "mnuTranslateDocument", "mnuCloseFile", "mnuPDFInformation",
                        "mnuSearch", "mnuPageText", "mnuOCR"})
    Action(n)->setEnabled(a);
  for (const char* sub : {"mnuPageNavigation", "mnuZoom"})
    for (QAction* item : Menu(sub)->actions()) item->setEnabled(a);
  for (QWidget* w : std::initializer_list<QWidget*>{
           SpeedButtonTranslate, SpeedButtonFirstPage, SpeedButtonPreviousPage, SpeedButtonPageNumber,
           SpeedButtonNextPage, SpeedButtonLastPage, SpeedButtonZoomOut, SpeedButtonZoomIn,
           SpeedButtonTranslateSelected, ComboBoxZoom, SpeedButtonSearch, SpeedButtonPrint,
           SpeedButtonTranslatePDF})
    w->setEnabled(a);
}

void TfrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (FShown) return;
  FShown = true;
  RunCommand([this] { FormShow(); });
}

void TfrmMain::FormShow() {
  SetBookmarkPaneVisible(Action("mnuBookmark")->isChecked());
  if (Read(*ConfigIni, cfg::LastRecentFile)) {
    std::string recent = Read(*ConfigIni, cfg::RecentFile);
    if (FileExists(recent)) {
      OpenPdf(recent);
    } else {
      int last = HistoryFiles->GetLastItemIndex();
      std::string item = HistoryFiles->GetItemValue(last);
      if (last >= 0 && !item.empty()) OpenPdf(item);
    }
  }
}

// --- Opening and closing ---

void TfrmMain::ShowClosedState() {
  PdfView->SetActive(false);
  PdfViewSrc->SetActive(false);
  // The source pane stays as the side-by-side tick has it: only inactive.
  PdfView->hide();
  PdfView->Invalidate();
  UpdateControlStates();
  TreeViewBookmarks->clear();
  setWindowTitle(Q(AppTitle));
  for (int i = 0; i < 4; ++i) SetStatusText(i, QString());
  SpeedButtonPageNumber->setText(Q("0 of 0"));
  FLaidOutSize = QSizeF();
}

void TfrmMain::OpenPdf(const std::string& fileName) {
  // A running page loop still uses the open document: open once it stopped.
  if (LoopRunning()) {
    RunWhenIdle([this, fileName] { OpenPdf(fileName); });
    return;
  }
  // 1. Remember where the document now shown was left.
  if (PdfView->Active() && !FPdfName.empty()) FOpenedIni->WritePage(FPdfName, PdfView->PageNumber());

  // 2. Close the old document; views let go of its pages.
  PdfView->SetActive(false);
  PdfViewSrc->SetActive(false);
  if (PdfViewKR->Active() && PdfViewKR->PageNumber() > 1) PdfViewKR->SetPageNumber(1);
  Pdf.SetActive(false);
  Pdf.SetFileName(fileName);
  Pdf.SetPassword("");

  // 3.-4. Load, with one password prompt.
  bool opened = false;
  try {
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::ReadOnly))
      throw EPdfError(PdfCannotReadMessage(fileName));
    QByteArray bytes = file.readAll();
    file.close();
    Pdf.LoadDocument(bytes);
    PdfView->SetActive(true);
    if (Action("mnuBothSrcTgt")->isChecked()) PdfViewSrc->SetActive(true);
    opened = true;
  } catch (const std::exception& e) {
    if (PdfFault(e) == TPdfFault::Password) {
      std::string password;
      if (!Dialogs().InputQuery("Enter Password", "Password: ", password)) {
        ShowClosedState();
        Pdf.SetActive(false);
        Dialogs().MessageBox(TMsgKind::Error, "암호를 입력하지 않았습니다.");
        return;
      }
      Pdf.SetPassword(password);
      try {
        PdfView->SetActive(true);
        opened = true;
      } catch (...) {
        ShowClosedState();
        Pdf.SetActive(false);
        Dialogs().MessageBox(TMsgKind::Error, "암호로 인해 파일을 열 수 없습니다.");
        return;
      }
    } else {
      ShowClosedState();
      Pdf.SetActive(false);
      Dialogs().MessageBox(TMsgKind::Error, e.what());
      return;
    }
  }
  if (!opened) return;

  // 5.-6. Bookmarks.
  PdfView->show();
  TreeViewBookmarks->clear();
  AddBookmarks(nullptr, Pdf.GetBookmarks());
  if (TreeViewBookmarks->topLevelItemCount() > 0) {
    TreeViewBookmarks->expandAll();
    if (Action("mnuBookmark")->isChecked()) SetBookmarkPaneVisible(true);
  } else {
    TreeViewBookmarks->hide();
  }

  // 7. Layout and commands.
  FLaidOutSize = QSizeF();
  DoZoom();
  UpdateControlStates();

  // 8. Names.
  FPdfName = fileName;
  setWindowTitle(Q(std::string(AppTitle) + " - " + BareName(fileName)));
  SetStatusText(0, Q(BareName(fileName)));

  // 9. The translated pages belonged to the old document, and so did a
  // kept document translation: saved now, it would go out under the new
  // document's name.
  PdfViewKR->SetActive(false);
  PdfKR.SetActive(false);
  PdfNew.SetActive(false);

  // 10. Vertical offset of the view's origin on the page.
  TPdfRectangle origin = PdfView->View().DeviceToPage(TRect{0, 0, 0, 0});
  ShiftY = PdfView->GetPageHeight() - origin.Top;

  // 11. The page the document was left at.
  int page = FOpenedIni->PageToShow(fileName, PdfView->GetPageCount());
  if (page != PdfView->PageNumber()) PdfView->SetPageNumber(page);

  // 12. The most recent file.
  Write(*ConfigIni, cfg::RecentFile, fileName);
}

void TfrmMain::AddBookmarks(QTreeWidgetItem* node, const std::vector<TBookmark>& bookmarks) {
  TreeViewBookmarks->setUpdatesEnabled(false);
  for (const TBookmark& b : bookmarks) {
    auto* item = node ? new QTreeWidgetItem(node) : new QTreeWidgetItem(TreeViewBookmarks);
    item->setText(0, QString::fromStdU16String(b.Title));
    item->setToolTip(0, item->text(0));
    item->setData(0, Qt::UserRole, QVariant::fromValue(b.Handle));
    item->setIcon(0, style()->standardIcon(QStyle::SP_FileIcon));
    item->setChildIndicatorPolicy(Pdf.GetHasBookmarkChildren(b)
                                      ? QTreeWidgetItem::ShowIndicator
                                      : QTreeWidgetItem::DontShowIndicatorWhenChildless);
  }
  TreeViewBookmarks->setUpdatesEnabled(true);
}

void TfrmMain::mnuOpenClick() {
  TFileDialogOptions o;
  o.Title = "PDF 파일 열기";
  o.InitialDir = Read(*ConfigIni, cfg::LastPath, ProgramDir());
  o.Filter = "PDF file (*.pdf)|*.pdf";
  o.DefaultExt = ".pdf";
  std::string file;
  if (!Dialogs().OpenFileName(o, file)) return;
  if (LowerExt(file) != ".pdf") {
    Dialogs().MessageBox(TMsgKind::Information, "PDF 파일이 아닙니다.");
    return;
  }
  OpenChosenFile(file);
}

// A file chosen in the open dialog or dropped: shown on the first tab, put at
// the top of the recent files, and its folder remembered.
void TfrmMain::OpenChosenFile(const std::string& file) {
  OpenPdf(file);
  PageControl1->setCurrentIndex(0);
  HistoryFiles->UpdateList(file);
  RebuildRecentFilesMenu();
  Write(*ConfigIni, cfg::LastPath, std::filesystem::path(file).parent_path().string() + "/");
}

void TfrmMain::FormDropFiles(const std::vector<std::string>& fileNames) {
  if (fileNames.empty()) return;
  const std::string& file = fileNames.front();
  if (LowerExt(file) != ".pdf") {
    Dialogs().MessageBox(TMsgKind::Information, "PDF 파일만 드래그앤드롭을 지원합니다.");
    return;
  }
  OpenChosenFile(file);
}

void TfrmMain::HistoryFilesClickHistoryItem(int index, const std::string& fileName) {
  if (!FileExists(fileName)) {
    Dialogs().MessageBox(TMsgKind::Information, "파일이 존재하지 않습니다.");
    return;
  }
  OpenPdf(fileName);
  HistoryFiles->MarkUsed(index);
}

void TfrmMain::RebuildRecentFilesMenu() {
  QMenu* m = Menu("mnuRecentFiles");
  m->clear();
  for (int i : HistoryFiles->ExistingItems()) {
    std::string file = HistoryFiles->GetItemValue(i);
    QAction* a = m->addAction(Q(BareName(file)));
    a->setToolTip(Q(file));
    connect(a, &QAction::triggered, this,
            [this, i, file] { RunCommand([this, i, file] { HistoryFilesClickHistoryItem(i, file); }); });
  }
}

void TfrmMain::mnuCloseFileClick() {
  if (LoopRunning()) {
    RunWhenIdle([this] { mnuCloseFileClick(); });
    return;
  }
  Pdf.SetActive(false);
  // A kept document translation belonged to the closed document.
  PdfNew.SetActive(false);
  ShowClosedState();
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event) {
  std::vector<std::string> files;
  for (const QUrl& u : event->mimeData()->urls())
    if (u.isLocalFile()) files.push_back(u.toLocalFile().toStdString());
  event->acceptProposedAction();
  RunCommand([this, files] { FormDropFiles(files); });
}

// --- Zoom and layout ---

QSizeF TfrmMain::SourcePageSize() const {
  double w = PdfView->GetPageWidth(), h = PdfView->GetPageHeight();
  if (PdfView->Rotation() == ro90 || PdfView->Rotation() == ro270) std::swap(w, h);
  return QSizeF(w, h);
}

void TfrmMain::DoZoom() {
  if (!PdfView->Active() || FInZoom) return;
  FInZoom = true;
  ScrollBox->setUpdatesEnabled(false);
  try {
    QSizeF page = SourcePageSize();
    TBoxSize box{ScrollBox->width(), ScrollBox->height(), ScrollBox->ScrollBarExtent()};
    TViewPlacement p =
        PlaceSourceView(ComboBoxZoom->currentIndex(), page.width(), page.height(),
                        PdfView->View().PixelsPerInch(), box);
    FSourceBarH = p.HBarShown;
    FSourceBarV = p.VBarShown;
    ScrollBox->SetBars(p.HBarNeeded ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff,
                       p.VBarNeeded ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    if (p.FixedZoom)
      SetStatusText(3, QString::asprintf("%.f x %.f 픽셀", p.PixelWidth, p.PixelHeight));
    PdfView->show();
    ScrollBox->SetChildBounds(PdfView, p.Bounds);
    FLaidOutSize = page;
    FAppliedZoom = ComboBoxZoom->currentIndex();
    if (!PdfViewSrc->isHidden()) CalcResultPdfSize();
    ScrollBoxKR->SetBars(FSourceBarH ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff,
                         FSourceBarV ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  } catch (...) {
    ScrollBox->setUpdatesEnabled(true);
    FInZoom = false;
    throw;
  }
  ScrollBox->setUpdatesEnabled(true);
  FInZoom = false;
  ScrollBox->update();
  ScrollBoxKR->update();
  PdfView->update();
}

// While a page loop runs, the blocks it writes are placed with the view's
// scale as the loop set it: the user's zoom changes are turned away, and the
// list goes back to the zoom in use.
void TfrmMain::ComboBoxZoomChange() {
  if (LoopRunning()) {
    if (FAppliedZoom >= 0) ComboBoxZoom->setCurrentIndex(FAppliedZoom);
    return;
  }
  DoZoom();
}

void TfrmMain::SelectZoom(int index) {
  if (LoopRunning()) return;
  ComboBoxZoom->setCurrentIndex(index);
  ComboBoxZoomChange();
}

void TfrmMain::SpeedButtonZoomInClick() {
  if (LoopRunning()) return;
  ComboBoxZoom->setCurrentIndex(ZoomInIndex(ComboBoxZoom->currentIndex()));
  DoZoom();
}

void TfrmMain::SpeedButtonZoomOutClick() {
  if (LoopRunning()) return;
  ComboBoxZoom->setCurrentIndex(ZoomOutIndex(ComboBoxZoom->currentIndex()));
  DoZoom();
}

void TfrmMain::mnuPopupZoom25Click(int tag) {
  if (!PdfViewKR->Active() || LoopRunning()) return;
  QAction* item = nullptr;
  for (QAction* a : Menu("mnuResultZoom")->actions())
    if (a->data().toInt() == tag) item = a;
  if (item) item->setChecked(true);
  double w = PdfViewKR->GetPageWidth(), h = PdfViewKR->GetPageHeight();
  if (PdfViewKR->Rotation() == ro90 || PdfViewKR->Rotation() == ro270) std::swap(w, h);
  double z = ResultZoomFactor(tag);
  double ppi = PdfViewKR->View().PixelsPerInch();
  double pw = w * z * ppi / 72.0, ph = h * z * ppi / 72.0;
  int srcW = PdfViewSrc->isHidden() ? 0 : PdfViewSrc->width();
  // Drawing of the translated tab is suspended while the view moves, and
  // switched on again whatever happens.
  ScrollBoxKR->setUpdatesEnabled(false);
  try {
    ScrollBoxKR->SetBars(Qt::ScrollBarAsNeeded, Qt::ScrollBarAsNeeded);
    TBoxSize box{ScrollBoxKR->width(), ScrollBoxKR->height(), ScrollBoxKR->ScrollBarExtent()};
    bool hn = false, vn = false;
    BarsNeeded(srcW + 1 + RoundHalfEven(pw), RoundHalfEven(ph), box, true, true, hn, vn);
    int ch = box.Height - (hn ? box.ScrollBarExtent : 0);
    double top = std::max(0.0, (ch - ph) * 0.5);
    ScrollBoxKR->SetChildBounds(
        PdfViewKR, QRect(srcW + 1, RoundHalfEven(top), RoundHalfEven(pw), RoundHalfEven(ph)));
  } catch (...) {
    ScrollBoxKR->setUpdatesEnabled(true);
    throw;
  }
  ScrollBoxKR->setUpdatesEnabled(true);
  ScrollBoxKR->update();
  PdfViewKR->update();
}

void TfrmMain::CalcResultPdfSize() {
  if (!PdfKR.Active()) return;
  const QRect src = PdfView->geometry();
  if (!PdfViewSrc->isHidden()) {
    QRect pane(0, src.top(), src.width(), src.height());
    PdfViewSrc->setGeometry(pane);
    PdfViewKR->setGeometry(pane.width() + 1, pane.top(), src.width(), src.height());
    if (!PdfViewSrc->Active() && Pdf.Active()) PdfViewSrc->SetActive(true);
    if (PdfViewSrc->Active() && PdfView->Active() && PdfViewSrc->PageNumber() != PdfView->PageNumber())
      PdfViewSrc->SetPageNumber(PdfView->PageNumber());
    PdfSplitter->setGeometry(pane.width(), pane.top(), 5, pane.height());
    PdfSplitter->show();
    PdfSplitter->raise();
  } else {
    PdfViewSrc->setGeometry(src.left(), src.top(), 0, 0);
    PdfViewKR->setGeometry(src);
  }
  PdfViewKR->show();
  ScrollBoxKR->FitContent();
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  RunCommand([this] { FormResize(); });
}

void TfrmMain::FormResize() {
  // A hidden tab keeps its old size until it is shown again: while another
  // tab is in front, the first tab is given the page area now, so that the
  // source view (and the side-by-side layout taken from it) is laid out for
  // the window as it is.
  QWidget* page = PageControl1->currentWidget();
  if (page && page != TabPDF && TabPDF->geometry() != page->geometry()) {
    TabPDF->setGeometry(page->geometry());
    TabPDF->layout()->setGeometry(TabPDF->rect());
  }
  DoZoom();
  if (PageControl1->currentIndex() == 1) CalcResultPdfSize();
}

void TfrmMain::PdfSplitterMoved() {
  int paneWidth = PdfSplitter->x();
  PdfViewSrc->resize(paneWidth, PdfViewSrc->height());
  if (PdfViewSrc->isVisible() && PdfViewKR->isVisible()) {
    int available = PageControl1->width() - paneWidth;
    int w = std::max(PdfView->width(), available);
    if (w > 1.5 * PdfView->width()) w = static_cast<int>(std::ceil(1.5 * PdfView->width()));
    PdfViewKR->setGeometry(paneWidth + 1, PdfViewSrc->y(), w, PdfViewSrc->height());
  }
  ScrollBoxKR->FitContent();
}

void TfrmMain::SplitterLLMMoved() {
  // The panel's left edge follows the splitter: its width is what remains.
  int right = plLLM->geometry().right();
  plLLM->setFixedWidth(std::max(0, right - (SplitterLLM->x() + SplitterLLM->width()) + 1));
  DoZoom();
}

void TfrmMain::SetBookmarkPaneVisible(bool visible) { TreeViewBookmarks->setVisible(visible); }

void TfrmMain::FullScreen(bool value) {
  if (value) {
    PanelToolbar->hide();
    statusBar()->hide();
    showMaximized();
    menuBar()->hide();
  } else {
    PanelToolbar->show();
    statusBar()->show();
    showNormal();
    menuBar()->show();
  }
}

bool TfrmMain::IsFullScreenView() const { return menuBar()->isHidden(); }

void TfrmMain::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && IsFullScreenView()) RunCommand([this] { FullScreen(false); });
  QMainWindow::keyReleaseEvent(event);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyRelease && watched != this) {
    auto* w = qobject_cast<QWidget*>(watched);
    auto* k = static_cast<QKeyEvent*>(event);
    if (w && w->window() == this && k->key() == Qt::Key_Escape && IsFullScreenView()) {
      RunCommand([this] { FullScreen(false); });
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// --- Navigation and page change ---

// A running page loop owns the shown page: the page buttons, their menu
// items and keys do nothing until it has ended.

void TfrmMain::SpeedButtonFirstPageClick() {
  if (PdfView->Active() && !LoopRunning()) PdfView->SetPageNumber(1);
}

void TfrmMain::SpeedButtonPreviousPageClick() {
  if (PdfView->Active() && !LoopRunning() && PdfView->PageNumber() > 1)
    PdfView->SetPageNumber(PdfView->PageNumber() - 1);
}

void TfrmMain::SpeedButtonNextPageClick() {
  if (PdfView->Active() && !LoopRunning() && PdfView->GetPageCount() > PdfView->PageNumber())
    PdfView->SetPageNumber(PdfView->PageNumber() + 1);
}

void TfrmMain::SpeedButtonLastPageClick() {
  if (PdfView->Active() && !LoopRunning()) PdfView->SetPageNumber(PdfView->GetPageCount());
}

void TfrmMain::RelayoutIfPageSizeChanged() {
  if (!FLaidOutSize.isValid()) return;  // the opening lays the view out itself
  if (SourcePageSize() != FLaidOutSize) {
    DoZoom();
    if (!PdfViewSrc->isHidden()) CalcResultPdfSize();
  }
}

void TfrmMain::PdfViewPageChange() {
  Selecting = false;
  SelectionStart = SelectionEnd = SearchStart = SearchEnd = -1;
  PdfView->setToolTip(QString());
  FRects.clear();
  PdfView->Invalidate();
  RelayoutIfPageSizeChanged();
  const int page = PdfView->PageNumber(), count = PdfView->GetPageCount();
  SetStatusText(1, QString::asprintf("%d / %d 페이지", page, count));
  SetStatusText(2, QString::asprintf("%d 문자", PdfView->View().GetCharacterCount()));
  SetStatusText(3, QString::asprintf("%.1f x %.1f 밀리미터", PdfView->GetPageWidth() * 0.3528,
                                     PdfView->GetPageHeight() * 0.3528));
  SpeedButtonPageNumber->setText(QString("%1 of %2").arg(page).arg(count));
  ScrollBox->horizontalScrollBar()->setValue(0);
  ScrollBox->verticalScrollBar()->setValue(0);
  Action("mnuSavePDF")->setEnabled(false);
  Action("mnuTextOnly")->setEnabled(false);
  if (!PdfViewSrc->isHidden() && PdfViewSrc->Active() && PdfViewSrc->PageNumber() != page)
    PdfViewSrc->SetPageNumber(page);
  QApplication::restoreOverrideCursor();
}

void TfrmMain::PdfViewPaint(QPainter& painter) {
  PdfView->PaintSelection(painter, SelectionStart, SelectionEnd, HighlightColor);
  PdfView->PaintSelection(painter, SearchStart, SearchEnd, SearchColor);
}

void TfrmMain::PdfViewKRPageChange() {
  QApplication::restoreOverrideCursor();
  PdfViewKR->Invalidate();
}

// --- Engine and languages ---

void TfrmMain::cbxEngineChange() {
  int i = cbxEngine->currentIndex();
  if (i < 0 || i >= EngineCount) return;
  EngineItem(i)->setChecked(true);
}

void TfrmMain::EngineItemClick(int engine) { cbxEngine->setCurrentIndex(engine); }

TEngineSelection TfrmMain::Selection() const {
  TEngineSelection s;
  s.CheckedEngine = -1;
  for (int e = 0; e < EngineCount; ++e)
    if (EngineItem(e)->isChecked()) {
      s.CheckedEngine = e;
      break;
    }
  s.SourceIndex = cbxSourceLang->currentIndex();
  s.TargetIndex = cbxTargetLang->currentIndex();
  return s;
}

TEngineInfo TfrmMain::GetEngineInfo() const { return Selection().GetEngineInfo(ConfigIni); }
TLanguagePair TfrmMain::SelectedLanguage() const { return Selection().SelectedLanguage(); }
std::string TfrmMain::TargetLangCode() const { return Selection().TargetLangCode(); }
double TfrmMain::LanguageScale() const { return Selection().LanguageScale(); }
std::string TfrmMain::GetFontName() const { return TEngineSelection::GetFontName(ConfigIni); }

// --- Small commands ---

void TfrmMain::mnuCloseClick() { close(); }

void TfrmMain::mnuAboutClick() {
  auto* about = new TfrmAbout(this);  // frees itself when closed
  about->exec();
}

void TfrmMain::mnuHelpClick() { Dialogs().OpenDocument(ProgramPath("readme.txt")); }

void TfrmMain::mnuDonationClick() { Dialogs().OpenDocument(DonationUrl); }

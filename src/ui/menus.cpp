/*
 * Builds the main window's menu bar and the translated view's pop-up menu from two static tables,
 * and looks items up by name. Each table row becomes a submenu, separator, plain, checkable or
 * radio action. Rows are created in table order, so a row's parent must come earlier. Both tables
 * fill the same name maps, so names must be unique across them. The constructor builds both menus,
 * then adds window shortcuts for hidden items that have key bindings; Bind attaches handlers
 * afterwards.
 */
#include "ui/menus.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

#include "core/globaltypes.h"
#include "ui/dialogs/dialogs.h"
#include "ui/qtext.h"

namespace {


// kSub makes a submenu, kSep a separator, kCheck a checkable action, and kRadio a checkable action
// in its submenu's exclusive group.
enum Kind { kItem, kCheck, kRadio, kSep, kSub };
// fDocument: enabled only while a document is open.
enum Flags { fNone = 0, fChecked = 1, fHidden = 2, fDisabled = 4, fDocument = 8 };

// One table row; Name is the key used by Action, Menu, ItemsOf and the row's Parent field.
struct MenuDef {
  const char* Parent;  // "" for the menu bar
  const char* Name;
  const char* Caption;
  // Empty for none; several keys are separated by "; ", as in the full-screen row.
  const char* Shortcut;
  Kind K;
  // A bitwise OR of Flags values.
  int F;
  // Stored as the action's data, so handlers can tell radio or zoom items apart, e.g. mnuZoom125
  // carries 3.
  int Tag;
};

// The main menu, top to bottom. Radio items form one group per submenu.
const MenuDef kMainMenu[] = {
    {"", "mnuFile", "파일(&F)", "", kSub, fNone, 0},
    {"mnuFile", "mnuOpen", "열기", "Ctrl+O", kItem, fNone, 0},
    {"mnuFile", "mnuRecentFiles", "최근 작업 파일", "", kSub, fNone, 0},
    {"mnuFile", "mnuConfigration", "환경설정", "", kItem, fNone, 0},
    {"mnuFile", "mnuPDFInformation", "PDF 정보", "", kItem, fDocument, 0},
    {"mnuFile", "mnuSavePDF", "번역 PDF를 파일로 저장", "", kItem, fDisabled, 0},
    {"mnuFile", "mnuCloseFile", "파일 닫기", "", kItem, fDocument, 0},
    {"mnuFile", "mnuFileConvert", "파일 변환", "", kSub, fNone, 0},
    {"mnuFileConvert", "mnuTextToPDF", "텍스트 파일을 PDF로", "", kItem, fNone, 0},
    {"mnuFileConvert", "mnuWordToPDF", "MS Word 파일을 PDF로", "", kItem, fHidden, 0},
    {"mnuFile", "mnuPrint", "인쇄", "Ctrl+P", kItem, fDocument, 0},
    {"mnuFile", "", "", "", kSep, fNone, 0},
    {"mnuFile", "mnuClose", "끝내기", "Ctrl+Q", kItem, fNone, 0},

    {"", "mnuView", "보기(&V)", "", kSub, fNone, 0},
    {"mnuView", "mnuPageNavigation", "페이지 이동", "", kSub, fNone, 0},
    {"mnuPageNavigation", "mnuNavFirst", "첫 페이지", "", kItem, fDocument, 0},
    {"mnuPageNavigation", "mnuNavPrev", "이전 페이지", "", kItem, fDocument, 0},
    {"mnuPageNavigation", "mnuNavNext", "다음 페이지", "", kItem, fDocument, 0},
    {"mnuPageNavigation", "mnuNavLast", "마지막 페이지", "", kItem, fDocument, 0},
    {"mnuPageNavigation", "mnuGotoPage", "페이지 찾아가기", "", kItem, fDocument, 0},
    {"mnuView", "mnuZoom", "확대/축소", "", kSub, fNone, 0},
    {"mnuZoom", "mnuZoom50", "50%", "", kItem, fDocument, 0},
    {"mnuZoom", "mnuZoom75", "75%", "", kItem, fDocument, 1},
    {"mnuZoom", "mnuZoom100", "100%", "", kItem, fDocument, 2},
    {"mnuZoom", "mnuZoom125", "125%", "", kItem, fDocument, 3},
    {"mnuZoom", "mnuZoom150", "150%", "", kItem, fDocument, 4},
    {"mnuZoom", "mnuZoom200", "200%", "", kItem, fDocument, 5},
    {"mnuZoom", "mnuZoom300", "300%", "", kItem, fDocument, 6},
    {"mnuZoom", "mnuZoom400", "400%", "", kItem, fDocument, 7},
    {"mnuZoom", "mnuZoomActual", "실제 크기에 맞춤", "", kItem, fDocument, 8},
    {"mnuZoom", "mnuZoomFitPage", "페이지에 맞춤", "", kItem, fDocument, 9},
    {"mnuZoom", "mnuZoomFitWidth", "페이지 너비에 맞춤", "", kItem, fDocument, 10},
    {"mnuView", "mnuSearch", "찾기", "", kItem, fDocument, 0},
    {"mnuView", "mnuBothSrcTgt", "원문/번역문 같이보기", "", kCheck, fChecked, 0},
    {"mnuView", "", "", "", kSep, fNone, 0},
    {"mnuView", "mnuToolbar", "도구 툴바 보이기", "", kCheck, fChecked, 0},
    {"mnuView", "mnuBookmark", "책갈피 보이기", "", kCheck, fChecked, 0},
    {"mnuView", "mnuFullScreen", "최대화면으로 보기", "Ctrl+Return; Ctrl+Enter", kItem, fNone, 0},

    {"", "mnuTranslation", "번역(&T)", "", kSub, fNone, 0},
    {"mnuTranslation", "mnuTranslatePage", "현재 페이지 번역", "F5", kItem, fDocument, 0},
    {"mnuTranslation", "mnuTranslateSelText", "선택한 텍스트 번역", "Shift+F5", kItem, fDocument, 0},
    {"mnuTranslation", "mnuTranslateDocument", "문서 번역", "F9", kItem, fDocument, 0},
    {"mnuTranslation", "mnuTextOnly", "번역 텍스트만 보기", "", kItem, fDisabled, 0},
    {"mnuTranslation", "mnuEngine", "번역엔진", "", kSub, fNone, 0},
    {"mnuEngine", "mnuEngineDefault", "기본 번역엔진", "", kRadio, fNone, teDefault},
    {"mnuEngine", "mnuEngineGoogle", "구글 번역", "", kRadio, fChecked, teGoogle},
    {"mnuEngine", "mnuEngineDeepL", "DeepL (무료/유료)", "", kRadio, fNone, teDeepL},
    {"mnuEngine", "mnuEngineOpenAI", "ChatGPT", "", kRadio, fNone, teOpenAI},
    {"mnuEngine", "mnuEngineGemini", "Gemini", "", kRadio, fNone, teGemini},
    {"mnuEngine", "mnuEngineClaude", "Claude", "", kRadio, fNone, teClaude},
    {"mnuEngine", "mnuEngineOllama", "Ollama", "", kRadio, fNone, teOllama},

    {"", "mnuOCR", "OCR(&C)", "", kSub, fDocument, 0},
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
    {"mnuTools", "mnuPageText", "페이지의 텍스트 추출", "", kItem, fDocument, 0},
    {"mnuTools", "mnuPDFToText", "PDF의 모든 텍스트를 추출", "", kItem, fDocument, 0},
    {"mnuTools", "mnuPDFToImage", "PDF을 이미지로 변환", "", kItem, fDocument, 0},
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

// Holds references to the maps and lists of TMenus, so passing it by value still writes into the
// object's members.
struct TBuilt {
  std::map<std::string, QAction*>& Actions;
  std::map<std::string, QMenu*>& Menus;
  std::vector<std::string>& Names;
  std::vector<std::string>& DocumentItems;
};

// With root null, top-level submenus go onto bar; with root set, they go into root. Radio groups
// are local to one call, so each submenu in each table has its own group.
void BuildFromTable(QObject* owner, QMenuBar* bar, QMenu* root, const MenuDef* defs, size_t n, TBuilt out) {
  std::map<std::string, QActionGroup*> groups;
  for (size_t i = 0; i < n; ++i) {
    const MenuDef& d = defs[i];
    // An empty Parent means top level. at() throws std::out_of_range if the parent row has not
    // been built yet.
    QMenu* parent = *d.Parent ? out.Menus.at(d.Parent) : root;
    QAction* a = nullptr;
    if (d.K == kSep) {
      parent->addSeparator();
      continue;
    }
    if (d.K == kSub) {
      // parent is null only for top-level rows of the main table, where root is null.
      QMenu* m = parent ? parent->addMenu(Q(d.Caption)) : bar->addMenu(Q(d.Caption));
      m->setObjectName(d.Name);
      out.Menus[d.Name] = m;
      a = m->menuAction();
    } else {
      a = parent->addAction(Q(d.Caption));
      // listFromString turns "Ctrl+Return; Ctrl+Enter" into two key sequences, so either key
      // triggers the item.
      if (*d.Shortcut) a->setShortcuts(QKeySequence::listFromString(Q(d.Shortcut)));
      if (d.K == kCheck || d.K == kRadio) {
        a->setCheckable(true);
        // Radio rows marked fChecked set their group's initial choice, e.g. mnuOCRKorEng in the
        // OCR language group.
        a->setChecked(d.F & fChecked);
      }
      if (d.K == kRadio) {
        // The map default-inserts a null pointer on first use, so the first radio row of a submenu
        // creates its group. The window owns the group.
        QActionGroup*& g = groups[d.Parent];
        if (!g) {
          g = new QActionGroup(owner);
          g->setExclusive(true);
        }
        g->addAction(a);
      }
    }
    // For a submenu this names its menuAction, so Action() also finds submenus and can enable or
    // hide them as a whole.
    a->setObjectName(d.Name);
    a->setData(d.Tag);
    if (d.F & fHidden) a->setVisible(false);
    if (d.F & fDisabled) a->setEnabled(false);
    // fDocument only records the name here; it does not change the item's enabled state.
    if (d.F & fDocument) out.DocumentItems.push_back(d.Name);
    out.Actions[d.Name] = a;
    // Names gets submenus and items but never separators.
    out.Names.push_back(d.Name);
  }
}

}  // namespace

// The main table fills the menu bar first. Then the popup table is built under FPopup, which the
// window owns. Shortcuts for hidden items are set up last, once every action exists.
TMenus::TMenus(QMainWindow* window) : FWindow(window) {
  TBuilt out{FActions, FMenus, FNames, FDocumentItems};
  BuildFromTable(window, window->menuBar(), nullptr, kMainMenu, std::size(kMainMenu), out);
  FPopup = new QMenu(window);
  FPopup->setObjectName("PopupMenu");
  BuildFromTable(window, nullptr, FPopup, kPopupMenu, std::size(kPopupMenu), out);
  AnswerHiddenShortcuts();
}

// Returns null for an unknown name instead of inserting an entry.
QAction* TMenus::Action(const std::string& name) const {
  auto it = FActions.find(name);
  return it == FActions.end() ? nullptr : it->second;
}

QMenu* TMenus::Menu(const std::string& name) const {
  auto it = FMenus.find(name);
  return it == FMenus.end() ? nullptr : it->second;
}

// Scans both tables, skipping separators but keeping submenus. For example, "mnuOCRLang" gives
// (mnuOCREng,0), (mnuOCRKor,1), (mnuOCRKorEng,2). An empty name gives the top-level rows of both
// tables.
std::vector<std::pair<std::string, int>> TMenus::ItemsOf(const std::string& submenu) const {
  std::vector<std::pair<std::string, int>> items;
  for (const MenuDef& d : kMainMenu)
    if (submenu == d.Parent && d.K != kSep) items.emplace_back(d.Name, d.Tag);
  for (const MenuDef& d : kPopupMenu)
    if (submenu == d.Parent && d.K != kSep) items.emplace_back(d.Name, d.Tag);
  return items;
}

// An unknown name is ignored. Using the action as the connection context ends the connection when
// the action is destroyed.
void TMenus::Bind(const std::string& name, std::function<void()> handler) {
  QAction* a = Action(name);
  if (!a) return;
  QObject::connect(a, &QAction::triggered, a, [handler] { RunCommand(handler); });
}

// Qt turns an invisible item off, shortcut included; hidden items answer
// theirs here while every menu above them is enabled and the main menu is
// on the window. The item's own disabling still holds: a trigger of an item
// the program disabled does nothing.
void TMenus::AnswerHiddenShortcuts() {
  // Only the main table is scanned, so pop-up rows get no such shortcuts.
  for (const MenuDef& d : kMainMenu) {
    // Skips visible items, whose own shortcuts already work, and hidden items without a key.
    if (!(d.F & fHidden) || !*d.Shortcut) continue;
    const std::string name = d.Name;
    for (const QKeySequence& key : QKeySequence::listFromString(Q(d.Shortcut))) {
      // The window owns each shortcut, and Qt::WindowShortcut limits it to the window having
      // focus.
      auto* shortcut = new QShortcut(key, FWindow);
      shortcut->setContext(Qt::WindowShortcut);
      QObject::connect(shortcut, &QShortcut::activated, FWindow, [this, name] {
        // A hidden menu bar turns these shortcuts off as well.
        if (FWindow->menuBar()->isHidden()) return;
        // Walks up from the item through its parent rows, stopping when a row has an empty Parent.
        // For mnuOCRScreen it checks mnuOCR, which is a document-only submenu.
        for (std::string n = name;;) {
          std::string parent;
          for (const MenuDef& p : kMainMenu)
            if (n == p.Name) parent = p.Parent;
          if (parent.empty()) break;
          // Every parent row is a submenu, so Action(parent) is its menuAction and not null.
          if (!Action(parent)->isEnabled()) return;
          n = parent;
        }
        Action(name)->trigger();
      });
    }
  }
}

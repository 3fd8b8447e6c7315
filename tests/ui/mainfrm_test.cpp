// The main window on the offscreen platform, with scripted dialogs.
#include "ui/mainfrm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QScreen>
#include <QTest>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include "ui/commands/documents.h"
#include "ui/commands/engines.h"
#include "ui/commands/interaction.h"
#include "ui/commands/navigation.h"
#include "ui/commands/translation.h"
#include "ui/commands/view.h"
#include "ui/dialogs/transresult.h"
#include "ui/models/historyfiles.h"
#include "core/inifile.h"
#include "pdffixture.h"
#include "support/pdffixtures.h"
#include "ui/widgets/pdfviewer.h"
#include "ui/widgets/scrollbox.h"
#include "ui/widgets/splitterbar.h"
#include "ui/widgets/statuspanels.h"
#include "core/programdir.h"
#include "scripteddialogs.h"
#include "windowfixture.h"
#include "core/settings.h"
#include "server/processtree.h"
#include "support/ordinaryuser.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

// Lists the names directly inside a folder, without descending. The settings test compares this
// set before and after quitting to find any stray file.
std::set<std::string> FolderEntries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// The fixture adds helpers to WindowTest, which supplies dir, dialogs, window, Prepare and Start.
// Stop destroys the window, and the tests read the files written at shutdown only after it.
class MainWindow : public WindowTest {
 protected:
  void Stop() {
    window.reset();
  }
  // Writes a generated PDF into the test folder and returns its path. outline sets how many
  // top-level bookmarks it gets, and a non-empty password makes opening it ask for one.
  std::string Pdf(const std::string& name, std::vector<FixturePage> pages, int outline = 0,
                  const std::string& password = "") {
    std::string f = dir.File(name);
    WriteFixturePdf(f, pages, outline, password);
    return f;
  }
  // Each page is 612 by 792 points, unrotated, with the text "Page n". At 100 % such a page shows
  // as 816 by 1056 pixels, 4/3 of its size in points.
  static std::vector<FixturePage> Letters(int n) {
    std::vector<FixturePage> pages;
    for (int i = 0; i < n; ++i) pages.push_back({612, 792, 0, "Page " + std::to_string(i + 1)});
    return pages;
  }
  std::string Config() const { return ReadFileText(dir.File("Config.ini")); }
};

// --- Menus, tool bar, tabs, status bar ---

TEST_F(MainWindow, MenuTableCaptionsShortcutsAndHiddenItems) {
  TfrmMain& w = Start();
  QStringList top;
  for (QAction* a : w.menuBar()->actions()) top << a->text();
  // Each top menu caption carries its accelerator letter after "&".
  EXPECT_EQ(top, QStringList({"파일(&F)", "보기(&V)", "번역(&T)", "OCR(&C)", "LLM(&L)", "도구(&O)"}));

  struct Item {
    const char* Name;
    const char* Caption;
    const char* Shortcut;
    bool Visible;
  };
  // Each row gives the object name, caption, shortcut text and visibility. Items with Visible
  // false still exist and keep their shortcuts, as the next test uses.
  const Item items[] = {
      {"mnuOpen", "열기", "Ctrl+O", true},
      {"mnuRecentFiles", "최근 작업 파일", "", true},
      {"mnuConfigration", "환경설정", "", true},
      {"mnuPDFInformation", "PDF 정보", "", true},
      {"mnuSavePDF", "번역 PDF를 파일로 저장", "", true},
      {"mnuCloseFile", "파일 닫기", "", true},
      {"mnuTextToPDF", "텍스트 파일을 PDF로", "", true},
      {"mnuWordToPDF", "MS Word 파일을 PDF로", "", false},
      {"mnuPrint", "인쇄", "Ctrl+P", true},
      {"mnuClose", "끝내기", "Ctrl+Q", true},
      {"mnuGotoPage", "페이지 찾아가기", "", true},
      {"mnuSearch", "찾기", "", true},
      {"mnuBothSrcTgt", "원문/번역문 같이보기", "", true},
      {"mnuToolbar", "도구 툴바 보이기", "", true},
      {"mnuBookmark", "책갈피 보이기", "", true},
      {"mnuFullScreen", "최대화면으로 보기", "Ctrl+Return", true},
      {"mnuTranslatePage", "현재 페이지 번역", "F5", true},
      {"mnuTranslateSelText", "선택한 텍스트 번역", "Shift+F5", true},
      {"mnuTranslateDocument", "문서 번역", "F9", true},
      {"mnuTextOnly", "번역 텍스트만 보기", "", true},
      {"mnuEngineDeepL", "DeepL (무료/유료)", "", true},
      {"mnuOCRPage", "현재 페이지 OCR", "Ctrl+R", true},
      {"mnuOCRDocument", "문서전체 OCR", "", true},
      {"mnuOCRSelect", "선택 영역 OCR", "", false},
      {"mnuOCRScreen", "화면 OCR", "Ctrl+Shift+C", false},
      {"mnuOCRImage", "이미지 OCR", "", false},
      {"mnuOCRKorEng", "한국어+영어", "", true},
      {"mnuLLMAsk", "질문하기", "Ctrl+U", true},
      {"mnuImahe2PDF", "이미지를 PDF로 변환", "", true},
      {"mnuWordDictionary", "단어사전", "Ctrl+W", false},
      {"mnuAbout", "RAZ ar 프로그램에 대하여...", "", true},
      {"mnuDonation", "후원하기", "", true},
      {"mnuHelp", "도움말", "", true},
      {"mnuViewSourceText", "마우스 이동시 원문을 보여줌", "", true},
      {"mnuPopupFirst", "첫페이지", "", true},
  };
  for (const Item& it : items) {
    QAction* a = w.Action(it.Name);
    ASSERT_NE(a, nullptr) << it.Name;
    EXPECT_EQ(a->text(), QString::fromUtf8(it.Caption)) << it.Name;
    EXPECT_EQ(a->shortcut().toString(), QString::fromUtf8(it.Shortcut)) << it.Name;
    EXPECT_EQ(a->isVisible(), it.Visible) << it.Name;
  }
  // Item counts per menu (separators and submenus counted as entries).
  EXPECT_EQ(w.Menu("mnuFile")->actions().size(), 10);
  EXPECT_EQ(w.Menu("mnuZoom")->actions().size(), 11);
  EXPECT_EQ(w.Menu("mnuEngine")->actions().size(), 7);
  EXPECT_EQ(w.Menu("mnuResultZoom")->actions().size(), 10);
  EXPECT_EQ(w.Menu("mnuTools")->actions().size(), 11);
  EXPECT_EQ(w.Menu("mnuOCR")->actions().size(), 7);
  QStringList zoom;
  for (QAction* a : w.Menu("mnuZoom")->actions()) zoom << a->text();
  // The zoom menu and the zoom list hold the same entries in the same order, so an index means the
  // same zoom in both; index 8 is selected at start.
  for (int i = 0; i < w.Ui().ComboBoxZoom->count(); ++i) EXPECT_EQ(zoom[i], w.Ui().ComboBoxZoom->itemText(i));
  EXPECT_EQ(w.Ui().ComboBoxZoom->count(), 11);
  EXPECT_EQ(w.Ui().ComboBoxZoom->currentIndex(), 8);

  // Check and radio items as designed.
  for (const char* n : {"mnuBothSrcTgt", "mnuToolbar", "mnuBookmark", "mnuEngineGoogle", "mnuOCRKorEng",
                        "mnuPopupZoom100"})
    EXPECT_TRUE(w.Action(n)->isChecked()) << n;
  EXPECT_FALSE(w.Action("mnuViewSourceText")->isChecked());  // no setting: off
  // Ctrl+Enter on either key: the main one and the keypad's.
  EXPECT_EQ(w.Action("mnuFullScreen")->shortcuts(),
            QList<QKeySequence>({QKeySequence("Ctrl+Return"), QKeySequence("Ctrl+Enter")}));
}

// The window must be active for QTest key clicks to reach window-wide shortcuts.
TEST_F(MainWindow, HiddenItemsAndKeypadEnterAnswerTheirShortcuts) {
  std::string a = Pdf("a.pdf", Letters(1));
  TfrmMain& w = Start();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  // The hidden dictionary item: with nothing selected it says so.
  QTest::keyClick(&w, Qt::Key_W, Qt::ControlModifier);
  // Ctrl+W reaches the hidden dictionary item, which only reports when nothing is selected.
  EXPECT_EQ(dialogs.MessageTexts(), std::vector<std::string>{"선택한 텍스트가 없습니다."});
  // A disabled hidden item stays silent.
  w.Action("mnuWordDictionary")->setEnabled(false);
  QTest::keyClick(&w, Qt::Key_W, Qt::ControlModifier);
  EXPECT_EQ(dialogs.Messages.size(), 1u);
  w.Action("mnuWordDictionary")->setEnabled(true);
  // So does one in a disabled menu.
  w.Action("mnuTools")->setEnabled(false);
  QTest::keyClick(&w, Qt::Key_W, Qt::ControlModifier);
  EXPECT_EQ(dialogs.Messages.size(), 1u);
  w.Action("mnuTools")->setEnabled(true);
  // Enabled again, it answers once.
  QTest::keyClick(&w, Qt::Key_W, Qt::ControlModifier);
  EXPECT_EQ(dialogs.Messages.size(), 2u);
  w.Documents().OpenPdf(a);
  // The keypad Enter arrives as Key_Enter with KeypadModifier, which matches the second shortcut
  // of the full-screen item.
  QTest::keyClick(&w, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
  EXPECT_TRUE(w.View().IsFullScreenView());
  // While the main menu is removed its shortcuts are inert, hidden ones too.
  QTest::keyClick(&w, Qt::Key_W, Qt::ControlModifier);
  EXPECT_EQ(dialogs.Messages.size(), 2u);
  w.View().FullScreen(false);
  // Ctrl+Return, the first shortcut, turns full screen on again once the menu is back.
  QTest::keyClick(&w, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_TRUE(w.View().IsFullScreenView());
  w.View().FullScreen(false);
}

TEST_F(MainWindow, ToolbarTabsAndStatusBar) {
  TfrmMain& w = Start();
  const std::pair<QToolButton*, const char*> hints[] = {
      {w.Ui().SpeedButtonOpenPdf, "PDF 파일 열기"},      {w.Ui().SpeedButtonTranslate, "현재 페이지 번역하기"},
      {w.Ui().SpeedButtonTranslateSelected, "선택한 텍스트 번역"}, {w.Ui().SpeedButtonTranslatePDF, "PDF 문서 번역"},
      {w.Ui().SpeedButtonPrint, "페이지 인쇄"},          {w.Ui().SpeedButtonFirstPage, "첫 페이지"},
      {w.Ui().SpeedButtonPreviousPage, "이전 페이지"},   {w.Ui().SpeedButtonPageNumber, "페이지 선택"},
      {w.Ui().SpeedButtonNextPage, "다음 페이지"},       {w.Ui().SpeedButtonLastPage, "마지막 페이지"},
      {w.Ui().SpeedButtonZoomOut, "축소"},               {w.Ui().SpeedButtonZoomIn, "확대"},
      {w.Ui().SpeedButtonSearch, "검색"}};
  for (auto [b, hint] : hints) EXPECT_EQ(b->toolTip(), QString::fromUtf8(hint)) << hint;
  EXPECT_EQ(w.Ui().SpeedButtonPageNumber->text(), "0 of 0");
  EXPECT_EQ(w.Ui().ComboBoxZoom->toolTip(), "페이지 확대/축소");
  EXPECT_EQ(w.Ui().EditSearch->toolTip(), "Text to search");
  EXPECT_EQ(w.Ui().cbxEngine->toolTip(), "번역엔진 선택");
  // Seven engine entries, with the default engine at index 0 and DeepL at index 2.
  ASSERT_EQ(w.Ui().cbxEngine->count(), 7);
  EXPECT_EQ(w.Ui().cbxEngine->itemText(0), "기본 번역엔진");
  EXPECT_EQ(w.Ui().cbxEngine->itemText(2), "DeepL (무료/유료)");
  EXPECT_EQ(w.Ui().cbxSourceLang->count(), 19);
  EXPECT_EQ(w.Ui().cbxTargetLang->itemText(18), "터키어");
  EXPECT_EQ(w.Ui().Label1->text(), "=>");
  ASSERT_EQ(w.Ui().PageControl1->count(), 3);
  EXPECT_EQ(w.Ui().PageControl1->tabText(0), "PDF");
  EXPECT_EQ(w.Ui().PageControl1->tabText(1), "번역 PDF");
  EXPECT_EQ(w.Ui().PageControl1->tabText(2), "텍스트");
  // The widths of the five status panels in pixels, from first to last.
  const int widths[] = {400, 120, 100, 140, 200};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(w.Status().Panel(i)->width(), widths[i]);
  EXPECT_EQ(w.windowTitle(), "RAZ ar v1.6");
}

TEST_F(MainWindow, DocumentCommandsDisabledWithoutDocument) {
  TfrmMain& w = Start();
  // Document-bound actions and tool buttons start disabled, while opening, conversions, LLM,
  // engine choice and the view toggles below stay usable.
  for (const char* n : {"mnuTranslatePage", "mnuTranslateSelText", "mnuPrint", "mnuPDFToText",
                        "mnuPDFToImage", "mnuTranslateDocument", "mnuCloseFile", "mnuPDFInformation",
                        "mnuSearch", "mnuPageText", "mnuOCR", "mnuNavFirst", "mnuGotoPage", "mnuZoom50",
                        "mnuZoomFitWidth", "mnuSavePDF", "mnuTextOnly"})
    EXPECT_FALSE(w.Action(n)->isEnabled()) << n;
  for (QWidget* c : std::initializer_list<QWidget*>{
           w.Ui().SpeedButtonTranslate, w.Ui().SpeedButtonFirstPage, w.Ui().SpeedButtonPreviousPage,
           w.Ui().SpeedButtonPageNumber, w.Ui().SpeedButtonNextPage, w.Ui().SpeedButtonLastPage, w.Ui().SpeedButtonZoomOut,
           w.Ui().SpeedButtonZoomIn, w.Ui().SpeedButtonTranslateSelected, w.Ui().ComboBoxZoom, w.Ui().SpeedButtonSearch,
           w.Ui().SpeedButtonPrint, w.Ui().SpeedButtonTranslatePDF})
    EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
  for (const char* n : {"mnuOpen", "mnuRecentFiles", "mnuConfigration", "mnuFileConvert", "mnuTextToPDF",
                        "mnuPDFMerge", "mnuImahe2PDF", "mnuLLM", "mnuLLMAsk", "mnuEngineClaude",
                        "mnuBothSrcTgt", "mnuToolbar", "mnuBookmark", "mnuPageNavigation", "mnuZoom"})
    EXPECT_TRUE(w.Action(n)->isEnabled()) << n;
  EXPECT_TRUE(w.Ui().SpeedButtonOpenPdf->isEnabled());
  EXPECT_TRUE(w.Ui().cbxEngine->isEnabled());
}

// --- Settings ---

TEST_F(MainWindow, FirstStartUsesDefaultsAndShutdownWritesTheWindowKeys) {
  // Without a Config.ini the window takes the fixed default geometry, the Google engine and
  // English to Korean.
  TfrmMain& w = Start();
  EXPECT_EQ(w.pos(), QPoint(402, 122));
  EXPECT_EQ(w.size(), QSize(1126, 682));
  EXPECT_TRUE(w.Ui().PanelToolbar->isVisible());
  EXPECT_TRUE(w.Ui().TreeViewBookmarks->isVisible());
  EXPECT_FALSE(w.Docs().PdfViewSrc->isHidden());
  EXPECT_TRUE(w.Engines().EngineItem(teGoogle)->isChecked());
  EXPECT_EQ(w.Ui().cbxEngine->currentIndex(), 1);
  EXPECT_EQ(w.Ui().cbxSourceLang->currentText(), "영어");
  EXPECT_EQ(w.Ui().cbxTargetLang->currentText(), "한국어");
  EXPECT_TRUE(w.Action("mnuOCRKorEng")->isChecked());
  EXPECT_FALSE(w.Docs().PdfView->Active());
  Stop();
  // Section and key names are read exactly as the program writes them, and the view flags are
  // stored as the text "1".
  TIniFile c(dir.File("Config.ini"));
  EXPECT_EQ(c.ReadString("Tranlation", "Engine", "?"), "Google");
  EXPECT_EQ(c.ReadString("Tranlation", "SourceLang", "?"), "영어");
  EXPECT_EQ(c.ReadString("Tranlation", "TargetLang", "?"), "한국어");
  EXPECT_EQ(c.ReadInteger("General", "Left", 0), 402);
  EXPECT_EQ(c.ReadInteger("General", "Top", 0), 122);
  EXPECT_EQ(c.ReadInteger("General", "Width", 0), 1126);
  EXPECT_EQ(c.ReadInteger("General", "Height", 0), 682);
  EXPECT_EQ(c.ReadString("General", "Toolbar", "?"), "1");
  EXPECT_EQ(c.ReadString("General", "Bookmark", "?"), "1");
  EXPECT_EQ(c.ReadString("General", "BothSrcTgt", "?"), "1");
  EXPECT_EQ(c.ReadInteger("General", "TreeviewWidth", 0), 232);
  EXPECT_EQ(c.ReadInteger("General", "LLMPanelWidth", 0), 318);
  // Written elsewhere, not at shutdown.
  EXPECT_FALSE(c.ValueExists("Translation", "ShowSourceText"));
  EXPECT_FALSE(c.ValueExists("OCR", "Lang"));
  EXPECT_FALSE(c.SectionExists("Files"));
  EXPECT_EQ(ReadFileText(dir.File("OpenedFiles.ini")), "");
}

// Quitting with a settings file that cannot be written: the window goes
// without an exception, says so once, and leaves the files as they were.
TEST_F(MainWindow, UnwritableSettingsAtShutdownAreReportedOnce) {
  // No local server: its check would need a folder this user may write.
  const std::string settings = "[General]\nLeft=10\nTop=20\n[Tranlation]\nEngine=Claude\n[Translation]\nNoServer=1\n";
  // Prepare is set to do nothing for these runs.
  Prepare = [](TfrmMain&) {};
  struct Case {
    const char* Name;
    bool ReadOnlyFolder;  // else only Config.ini is read-only
    bool OpenDocument;
  } cases[] = {
      {"read-only file", false, false},
      {"read-only file, document open", false, true},
      {"read-only folder", true, false},
      {"read-only folder, document open", true, true},
  };
  // Both documents are made in the test folder before any permission change, not in the program
  // folder that becomes read-only.
  const std::string doc = Pdf("doc.pdf", Letters(3));
  const std::string other = Pdf("other.pdf", Letters(3));
  const auto readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const auto searchable = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  // The test folder gets read and search rights for everyone, so the app folder inside stays
  // reachable when the window runs as another user.
  fs::permissions(dir.Path(), readable | searchable, fs::perm_options::add);
  // The program's folder and its files belong to the user the window runs as.
  const bool root = geteuid() == 0;
  // The folder and files get another owner only when the test runs as root; otherwise they already
  // belong to the user running the test.
  auto own = [root](const fs::path& p) {
    if (root) {
      ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0) << p;
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path folder = dir.Path() / "app";
    // Each case starts from a fresh app folder. The previous case made it writable again, so
    // remove_all can empty it.
    fs::remove_all(folder);
    fs::create_directory(folder);
    WriteFileText((folder / "Config.ini").string(), settings);
    WriteFileText((folder / "OpenedFiles.ini").string(), "[Files]\n");
    for (const fs::path& p : {folder, folder / "Config.ini", folder / "OpenedFiles.ini"}) own(p);
    // Either only Config.ini or the whole folder loses its write bits for owner, group and others.
    const fs::path readOnly = c.ReadOnlyFolder ? folder : folder / "Config.ini";
    fs::permissions(readOnly, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // From here on the window looks for its settings in the app folder.
    SetProgramDir(folder.string());
    dialogs.Messages.clear();
    // The shutdown report is kept across windows, so it is reset for each case to count exactly
    // one message.
    ResetShutdownWriteReport();
    std::set<std::string> before;
    {
      // Start and Stop both happen inside this scope, so reading and writing the settings run as
      // the user TOrdinaryUser sets up.
      TOrdinaryUser user;
      Start();
      if (c.OpenDocument) {
        // Each opening says once what could not be stored (the page the
        // last document was left at, the recent file), and opens.
        for (const std::string& f : {doc, other}) {
          dialogs.Messages.clear();
          window->Documents().OpenPdf(f);
          EXPECT_TRUE(window->Docs().PdfView->Active());
          EXPECT_EQ(window->Docs().FPdfName, f);
          EXPECT_EQ(dialogs.Messages.size(), 1u);
          // The next-page click leaves each document at page 2. The page store, checked after the
          // quit, must hold 2 for both.
          window->Navigation().SpeedButtonNextPageClick();
        }
        dialogs.Messages.clear();
      }
      EXPECT_TRUE(dialogs.Messages.empty());
      // The result window's own settings go in the same quit and the same
      // one report.
      before = FolderEntries(folder);
      // Config.ini is read before Stop so the test can show the quit leaves it byte for byte.
      const std::string settingsBefore = ReadFileText((folder / "Config.ini").string());
      Stop();
      EXPECT_EQ(ReadFileText((folder / "Config.ini").string()), settingsBefore);
    }
    // One error message covers both the main window's and the result window's settings.
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Kind, TMsgKind::Error);
    EXPECT_NE(dialogs.Messages[0].Text.find("설정 파일을 저장할 수 없습니다"), std::string::npos)
        << dialogs.Messages[0].Text;
    // After the quit, only the page store's lock file may be new in the folder.
    for (const std::string& name : FolderEntries(folder))  // no temporary file left behind
      EXPECT_TRUE(before.count(name) || name == "OpenedFiles.ini.lock") << name;
    // The page store beside a read-only Config.ini is still written.
    if (c.OpenDocument && !c.ReadOnlyFolder) {
      TOpenedFiles pages((folder / "OpenedFiles.ini").string());
      EXPECT_EQ(pages.ReadPage(doc), 2);
      EXPECT_EQ(pages.ReadPage(other), 2);
    }
    // Write rights go back to the folder so the next case, and the removal of the temporary
    // folder, can delete it.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
  }
  ResetShutdownWriteReport();
}

// A settings file that exists but cannot be read (here the superuser's,
// left by a run as root in the user's program folder) is said at start; the
// run goes on with the defaults and leaves the file as it is; the quit
// names the real reason it could not be saved.
TEST_F(MainWindow, UnreadableSettingsAreSaidAtStartAndKept) {
  // The stored engine is not the default, so a start with Google shows the file went unread.
  const std::string settings = "[Tranlation]\nEngine=Claude\nDeepLAPIKey=secret\n[Translation]\nNoServer=1\n";
  const bool root = geteuid() == 0;
  const fs::path folder = dir.Path() / "app";
  Prepare = [&](TfrmMain& w) { ServerAlreadyAnswering(w, folder.string()); };
  fs::create_directory(folder);
  // Group and others may search the test folder but not list it, so the ordinary user can reach
  // the app folder by name.
  fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
  const fs::path config = folder / "Config.ini";
  WriteFileText(config.string(), settings);
  // As root, mode 0600 on a file root still owns keeps the ordinary user out. Otherwise mode 0200
  // makes the file write-only for its owner, so even the test's own user cannot read it.
  if (root) {
    // The folder is the user's, the settings file the superuser's own.
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    fs::permissions(config, fs::perms(0600));
  } else {
    fs::permissions(config, fs::perms(0200));
  }
  SetProgramDir(folder.string());
  ResetShutdownWriteReport();
  {
    TOrdinaryUser user;
    TfrmMain& w = Start();
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Kind, TMsgKind::Warning);
    // rfind at position 0 is a prefix test: the message must start with the path and an opening
    // parenthesis, and the reason follows.
    EXPECT_EQ(dialogs.Messages[0].Text.rfind("설정 파일을 읽을 수 없습니다: " + config.string() + " (", 0), 0u)
        << dialogs.Messages[0].Text;
    // The defaults: the Google engine, the local server's switch off.
    EXPECT_EQ(w.Ui().cbxEngine->currentIndex(), static_cast<int>(teGoogle));
    Stop();
  }
  // The second message comes from the quit and names the missing read permission as the reason.
  ASSERT_EQ(dialogs.Messages.size(), 2u);
  EXPECT_NE(dialogs.Messages[1].Text.find("읽을 권한이 없습니다"), std::string::npos) << dialogs.Messages[1].Text;
  // The unread file keeps its content; the defaults of this run are not written over it.
  EXPECT_EQ(ReadFileText(config.string()), settings);
  ResetShutdownWriteReport();
}

TEST_F(MainWindow, StoredSettingsAreApplied) {
  // Every stored key differs from its default, so each expectation shows that its key was applied.
  WriteFileText(dir.File("Config.ini"),
                "[General]\nLeft=10\nTop=20\nWidth=900\nHeight=600\nToolbar=0\nBookmark=0\n"
                "BothSrcTgt=0\nTreeviewWidth=150\n[Tranlation]\nEngine=deepl pro\nSourceLang=일본어\n"
                "TargetLang=태국어\n[Translation]\nShowSourceText=1\n[OCR]\nLang=korean\n");
  TfrmMain& w = Start();
  EXPECT_EQ(w.pos(), QPoint(10, 20));
  EXPECT_EQ(w.size(), QSize(900, 600));
  EXPECT_FALSE(w.Action("mnuToolbar")->isChecked());
  EXPECT_FALSE(w.Ui().PanelToolbar->isVisible());
  EXPECT_FALSE(w.Ui().TreeViewBookmarks->isVisible());
  EXPECT_TRUE(w.Docs().PdfViewSrc->isHidden());
  EXPECT_EQ(w.Ui().TreeViewBookmarks->width(), 150);
  // A name in another letter case is not a stored engine name.
  EXPECT_TRUE(w.Engines().EngineItem(teDefault)->isChecked());
  EXPECT_EQ(w.Ui().cbxEngine->currentIndex(), 0);
  // Index 2 of the source list and 17 of the target list are the stored languages. For the default
  // engine the target gives code "th" and the source gives "Japan".
  EXPECT_EQ(w.Ui().cbxSourceLang->currentIndex(), 2);
  EXPECT_EQ(w.Ui().cbxTargetLang->currentIndex(), 17);
  EXPECT_TRUE(w.Action("mnuViewSourceText")->isChecked());
  // OCR Lang "korean" checks the Korean-only OCR item instead of the default Korean+English.
  EXPECT_TRUE(w.Action("mnuOCRKor")->isChecked());
  EXPECT_EQ(w.Engines().TargetLangCode(), "th");
  EXPECT_EQ(w.Engines().SelectedLanguage().Source, "Japan");
}

TEST_F(MainWindow, EngineListAndMenuStayInStepAndSurviveRestart) {
  TfrmMain& w = Start();
  w.Ui().cbxEngine->setCurrentIndex(teClaude);
  // setCurrentIndex alone does not emit activated, so the signal is sent by hand, as a user's pick
  // would send it.
  emit w.Ui().cbxEngine->activated(teClaude);
  EXPECT_TRUE(w.Engines().EngineItem(teClaude)->isChecked());
  EXPECT_FALSE(w.Engines().EngineItem(teGoogle)->isChecked());
  EXPECT_EQ(w.Engines().GetEngineInfo().Engine, teClaude);
  EXPECT_EQ(w.Engines().GetEngineInfo().Model, "claude-sonnet-4-20250514");
  // Triggering a menu item moves the list to the same index, the other direction of the link.
  w.Engines().EngineItem(teGemini)->trigger();
  EXPECT_EQ(w.Ui().cbxEngine->currentIndex(), teGemini);
  EXPECT_TRUE(w.Engines().EngineItem(teGemini)->isChecked());
  // The checked item decides, not the list.
  w.Ui().cbxEngine->setCurrentIndex(teDeepL);
  EXPECT_EQ(w.Engines().GetEngineInfo().Engine, teGemini);
  // With Gemini checked the source is the English language name; DeepL below gives two-letter
  // upper-case codes.
  EXPECT_EQ(w.Engines().SelectedLanguage().Source, "English");
  w.Engines().EngineItem(teDeepL)->trigger();
  EXPECT_EQ(w.Engines().SelectedLanguage().Source, "EN");
  EXPECT_EQ(w.Engines().SelectedLanguage().Target, "KO");
  // Target index 7 gives the scale 0.55 and the font file below from the program folder.
  w.Ui().cbxTargetLang->setCurrentIndex(7);
  EXPECT_DOUBLE_EQ(w.Engines().LanguageScale(), 0.55);
  EXPECT_EQ(w.Engines().GetFontName(), dir.File("fonts/NanumGothic.ttf"));
  Stop();
  // After the restart the engine and target language come back from the Config.ini written by
  // Stop.
  TfrmMain& again = Start();
  EXPECT_TRUE(again.Engines().EngineItem(teDeepL)->isChecked());
  EXPECT_EQ(again.Ui().cbxEngine->currentIndex(), teDeepL);
  EXPECT_EQ(again.Ui().cbxTargetLang->currentText(), "뱅갈어");
}

TEST_F(MainWindow, ViewToggles) {
  TfrmMain& w = Start();
  w.Action("mnuToolbar")->trigger();
  EXPECT_FALSE(w.Ui().PanelToolbar->isVisible());
  w.Action("mnuBookmark")->trigger();
  EXPECT_FALSE(w.Ui().TreeViewBookmarks->isVisible());
  w.Action("mnuBothSrcTgt")->trigger();
  EXPECT_TRUE(w.Docs().PdfViewSrc->isHidden());
  EXPECT_TRUE(w.Ui().PdfSplitter->isHidden());
  w.Action("mnuViewSourceText")->trigger();
  // The source-text switch is stored as soon as it is triggered, before any quit.
  EXPECT_TRUE(TIniFile(dir.File("Config.ini")).ReadBool("Translation", "ShowSourceText", false));
  w.Action("mnuFullScreen")->trigger();
  EXPECT_TRUE(w.View().IsFullScreenView());
  // Full screen hides the toolbar, and leaving full screen shows it again.
  EXPECT_FALSE(w.Ui().PanelToolbar->isVisible());
  w.View().FullScreen(false);
  EXPECT_FALSE(w.View().IsFullScreenView());
  EXPECT_TRUE(w.Ui().PanelToolbar->isVisible());
  Stop();
  TIniFile c(dir.File("Config.ini"));
  // Leaving the full view showed the bar, but the stored value is the tick.
  EXPECT_EQ(c.ReadString("General", "Toolbar", "?"), "0");
  EXPECT_EQ(c.ReadString("General", "Bookmark", "?"), "0");
  EXPECT_EQ(c.ReadString("General", "BothSrcTgt", "?"), "0");
}

// Help and "후원하기" hand a file and a link to the desktop; where it cannot
// open them (no program set for that kind of file), that is said, naming them.
TEST_F(MainWindow, SmallCommandsGoThroughTheDesktop) {
  TfrmMain& w = Start();
  struct Case {
    const char* Action;
    std::string Opened;
    std::string Failure;
  } cases[] = {
      {"mnuHelp", dir.File("readme.txt"), "파일을 열 수 없습니다: " + dir.File("readme.txt")},
      {"mnuDonation", TfrmMain::DonationUrl, std::string("링크를 열 수 없습니다: ") + TfrmMain::DonationUrl},
  };
  // Each command runs twice: once the opening succeeds, and once the scripted desktop refuses it,
  // which must give exactly one warning naming the file or link.
  for (bool fails : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.Action) + (fails ? ", failing" : ""));
      dialogs.Opened.clear();
      dialogs.Messages.clear();
      dialogs.OpenFails = fails;
      w.Action(c.Action)->trigger();
      EXPECT_EQ(dialogs.Opened, std::vector<std::string>{c.Opened});
      EXPECT_EQ(dialogs.MessageTexts(), fails ? std::vector<std::string>{c.Failure} : std::vector<std::string>{});
      for (const auto& m : dialogs.Messages) EXPECT_EQ(m.Kind, TMsgKind::Warning);
    }
  }
}

// --- Opening, zoom, layout ---

TEST_F(MainWindow, LetterPageAtFixedZoomsAndRotatedPage) {
  std::string f = Pdf("mixed.pdf", {{612, 792, 0, "Letter"}, {612, 792, 90, "Turned"}});
  TfrmMain& w = Start();
  w.Documents().OpenPdf(f);
  ASSERT_TRUE(w.Docs().PdfView->Active());
  EXPECT_EQ(w.windowTitle(), "RAZ ar v1.6 - mixed.pdf");
  EXPECT_EQ(w.Status().Text(0), "mixed.pdf");
  EXPECT_EQ(w.Status().Text(1), "1 / 2 페이지");
  EXPECT_EQ(w.Ui().SpeedButtonPageNumber->text(), "1 of 2");
  // Zoom index 2 shows the letter page at 816 by 1056 and index 4 at 1224 by 1584, 1.5 times as
  // large; the fourth status panel follows both.
  w.View().SelectZoom(2);
  EXPECT_EQ(w.Docs().PdfView->size(), QSize(816, 1056));
  EXPECT_EQ(w.Status().Text(3), "816 x 1056 픽셀");
  w.View().SelectZoom(4);
  EXPECT_EQ(w.Docs().PdfView->size(), QSize(1224, 1584));
  EXPECT_EQ(w.Status().Text(3), "1224 x 1584 픽셀");
  w.View().SelectZoom(2);
  // The rotated page is laid out again in its own shape.
  w.Navigation().SpeedButtonNextPageClick();
  EXPECT_EQ(w.Docs().PdfView->PageNumber(), 2);
  // Turned by 90 degrees, the same 612 by 792 page swaps its sides: 1056 by 816.
  EXPECT_EQ(w.Docs().PdfView->size(), QSize(1056, 816));
  EXPECT_EQ(w.Status().Text(1), "2 / 2 페이지");
  // The view paints the page: not all white.
  QImage shot = w.Docs().PdfView->grab().toImage();
  EXPECT_EQ(shot.size(), QSize(1056, 816));
  bool dark = false;
  // Samples every second pixel in both directions and stops at the first one darker than mid-grey.
  for (int y = 0; y < shot.height() && !dark; y += 2)
    for (int x = 0; x < shot.width() && !dark; x += 2) dark = qGray(shot.pixel(x, y)) < 128;
  EXPECT_TRUE(dark);
}

TEST_F(MainWindow, FitModesFillTheScrollBoxAndBarsFollow) {
  std::string f = Pdf("letter.pdf", Letters(1));
  TfrmMain& w = Start();
  w.Documents().OpenPdf(f);
  const QSize box = w.Ui().ScrollBox->size();
  // Index 9 fits the whole page: one side meets the box, nothing runs past it, and neither scroll
  // bar shows.
  w.View().SelectZoom(9);
  QRect r = w.Docs().PdfView->geometry();
  EXPECT_TRUE(r.height() == box.height() || r.width() == box.width());
  EXPECT_LE(r.right(), box.width());
  EXPECT_LE(r.bottom(), box.height());
  EXPECT_EQ(w.Ui().ScrollBox->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(w.Ui().ScrollBox->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  // Index 10 fits the width. The vertical bar is forced on, so its extent is taken from the box
  // width.
  w.View().SelectZoom(10);
  int ext = w.Ui().ScrollBox->ScrollBarExtent();
  EXPECT_EQ(w.Docs().PdfView->width(), box.width() - ext);
  EXPECT_EQ(w.Ui().ScrollBox->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(w.Ui().ScrollBox->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(w.Ui().ScrollBoxKR->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_NE(w.Ui().ScrollBoxKR->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  // The fit modes leave the pixel status as it was.
  w.View().SelectZoom(2);
  w.View().SelectZoom(9);
  EXPECT_EQ(w.Status().Text(3), "816 x 1056 픽셀");
}

TEST_F(MainWindow, ZoomButtonsStepThroughTheList) {
  std::string f = Pdf("letter.pdf", Letters(1));
  TfrmMain& w = Start();
  w.Documents().OpenPdf(f);
  struct Case {
    int From;
    bool In;
    int To;
  };
  // Each case gives the start index, the direction and the index expected. Any step from indices
  // 8, 9 or 10 lands on 2, index 0 is the floor for zooming out, and zooming in from 7 goes to 8.
  const Case cases[] = {{7, true, 8}, {8, true, 2}, {9, false, 2}, {10, false, 2}, {0, false, 0}, {1, false, 0},
                        {3, true, 4}};
  for (const Case& c : cases) {
    w.Ui().ComboBoxZoom->setCurrentIndex(c.From);
    (c.In ? w.Ui().SpeedButtonZoomIn : w.Ui().SpeedButtonZoomOut)->click();
    EXPECT_EQ(w.Ui().ComboBoxZoom->currentIndex(), c.To) << c.From << (c.In ? " in" : " out");
  }
  w.Ui().ComboBoxZoom->setCurrentIndex(7);
  w.Ui().SpeedButtonZoomIn->click();
  EXPECT_EQ(w.Docs().PdfView->size(), QSize(816, 1056));  // "actual size" shows 100 %
}

TEST_F(MainWindow, BookmarksFillTheTreeOrHideIt) {
  std::string with = Pdf("outline.pdf", Letters(3), 3);
  std::string without = Pdf("plain.pdf", Letters(2));
  TfrmMain& w = Start();
  w.Documents().OpenPdf(with);
  ASSERT_EQ(w.Ui().TreeViewBookmarks->topLevelItemCount(), 3);
  EXPECT_EQ(w.Ui().TreeViewBookmarks->topLevelItem(0)->text(0), "Chapter 1");
  ASSERT_EQ(w.Ui().TreeViewBookmarks->topLevelItem(0)->childCount(), 1);  // expanded: children loaded
  EXPECT_EQ(w.Ui().TreeViewBookmarks->topLevelItem(0)->child(0)->text(0), "Section 1.1");
  EXPECT_TRUE(w.Ui().TreeViewBookmarks->isVisible());
  // A document without an outline empties the tree and hides it.
  w.Documents().OpenPdf(without);
  EXPECT_EQ(w.Ui().TreeViewBookmarks->topLevelItemCount(), 0);
  EXPECT_FALSE(w.Ui().TreeViewBookmarks->isVisible());
}

// An outline three levels deep: "Book One" > "Chapter 1.1" > "Section 1.1.1",
// and a second top entry without children.
static std::string ThreeLevelOutline(const std::string& fileName) {
  // Builds the PDF by hand: one page, and five object numbers reserved up front so the outline
  // entries can point to one another before any is written.
  TRawPdf pdf;
  int page = pdf.AddPage("BT /F1 24 Tf 72 700 Td (Deep) Tj ET");
  int root = pdf.Reserve(), book1 = pdf.Reserve(), book2 = pdf.Reserve(), chapter = pdf.Reserve(),
      section = pdf.Reserve();
  auto ref = [](int n) { return std::to_string(n) + " 0 R"; };
  // Every entry points to the single page with /Fit.
  std::string dest = " /Dest [" + ref(page) + " /Fit]";
  // In PDF a positive /Count marks an entry open. The root's 4 counts every entry below it, and
  // Book One's 2 counts the chapter and its section, so the tree must show them expanded.
  pdf.Set(root, "<< /Type /Outlines /First " + ref(book1) + " /Last " + ref(book2) + " /Count 4 >>");
  pdf.Set(book1, "<< /Title (Book One) /Parent " + ref(root) + " /Next " + ref(book2) + " /First " +
                     ref(chapter) + " /Last " + ref(chapter) + " /Count 2" + dest + " >>");
  pdf.Set(book2, "<< /Title (Book Two) /Parent " + ref(root) + " /Prev " + ref(book1) + dest + " >>");
  pdf.Set(chapter, "<< /Title (Chapter 1.1) /Parent " + ref(book1) + " /First " + ref(section) +
                       " /Last " + ref(section) + " /Count 1" + dest + " >>");
  pdf.Set(section, "<< /Title (Section 1.1.1) /Parent " + ref(chapter) + dest + " >>");
  pdf.SetCatalogExtra("/Outlines " + ref(root));
  WriteFileText(fileName, pdf.Bytes());
  return fileName;
}

TEST_F(MainWindow, WholeBookmarkTreeIsLoadedExpandedWithHotTrackAndTips) {
  std::string f = ThreeLevelOutline(dir.File("deep.pdf"));
  TfrmMain& w = Start();
  w.Documents().OpenPdf(f);
  QTreeWidget* tree = w.Ui().TreeViewBookmarks;
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "Book One");
  EXPECT_EQ(tree->topLevelItem(1)->text(0), "Book Two");
  QTreeWidgetItem* book = tree->topLevelItem(0);
  ASSERT_EQ(book->childCount(), 1);
  QTreeWidgetItem* chapter = book->child(0);
  EXPECT_EQ(chapter->text(0), "Chapter 1.1");
  ASSERT_EQ(chapter->childCount(), 1);  // the third level, loaded while expanding
  QTreeWidgetItem* section = chapter->child(0);
  EXPECT_EQ(section->text(0), "Section 1.1.1");
  EXPECT_TRUE(book->isExpanded());
  EXPECT_TRUE(chapter->isExpanded());
  EXPECT_EQ(tree->topLevelItem(1)->childCount(), 0);
  // At every level, each entry's tooltip equals its title.
  for (QTreeWidgetItem* item : {book, chapter, section, tree->topLevelItem(1)})
    EXPECT_EQ(item->toolTip(0), item->text(0));
  // Mouse tracking on the tree and hover on its viewport are checked as the hot-track setting.
  EXPECT_TRUE(tree->hasMouseTracking());
  EXPECT_TRUE(tree->viewport()->testAttribute(Qt::WA_Hover));
}

// What the window shows of the document "first.pdf" on page 2 of 3, with its
// one bookmark: a failed opening of another file must leave all of it.
static void ExpectFirstDocumentShown(TfrmMain& w, const std::string& first) {
  // Checks the document, file name, page 2 of 3, title, status, page button, single bookmark and
  // enabled commands together, so any part a failed opening reset would show.
  EXPECT_TRUE(w.Docs().PdfView->Active());
  EXPECT_TRUE(w.Docs().Pdf.Active());
  EXPECT_EQ(w.Docs().Pdf.FileName(), first);
  EXPECT_EQ(w.Docs().FPdfName, first);
  EXPECT_EQ(w.Docs().PdfView->PageNumber(), 2);
  EXPECT_EQ(w.windowTitle(), "RAZ ar v1.6 - first.pdf");
  EXPECT_EQ(w.Status().Text(0), "first.pdf");
  EXPECT_EQ(w.Status().Text(1), "2 / 3 페이지");
  EXPECT_EQ(w.Ui().SpeedButtonPageNumber->text(), "2 of 3");
  EXPECT_EQ(w.Ui().TreeViewBookmarks->topLevelItemCount(), 1);
  EXPECT_TRUE(w.Action("mnuCloseFile")->isEnabled());
  EXPECT_TRUE(w.Ui().SpeedButtonZoomIn->isEnabled());
}

TEST_F(MainWindow, PasswordPromptCancelWrongAndRight) {
  std::string first = Pdf("first.pdf", Letters(3), 1);
  std::string f = Pdf("secret.pdf", Letters(2), 0, "pw");
  TfrmMain& w = Start();
  w.Documents().OpenPdf(first);
  // Page 2 is set so that a failed opening that reset the view would be caught.
  w.Docs().PdfView->SetPageNumber(2);
  // Cancel: the message, and the document shown stays with its caption.
  w.Documents().OpenPdf(f);
  ASSERT_EQ(dialogs.Queries.size(), 1u);
  EXPECT_EQ(dialogs.Queries[0].Caption, "Enter Password");
  EXPECT_EQ(dialogs.Queries[0].Prompt, "Password: ");
  EXPECT_EQ(dialogs.Queries[0].Preset, "");
  EXPECT_EQ(dialogs.MessageTexts(), std::vector<std::string>{"암호를 입력하지 않았습니다."});
  EXPECT_EQ(dialogs.Messages[0].Kind, TMsgKind::Error);
  ExpectFirstDocumentShown(w, first);
  // Wrong: one prompt only, then the message.
  dialogs.InputAnswers = {std::string("nope")};
  // A wrong password is tried once: the prompt count rises by one only, and the error message
  // follows.
  w.Documents().OpenPdf(f);
  EXPECT_EQ(dialogs.Queries.size(), 2u);
  EXPECT_EQ(dialogs.Messages.back().Text, "암호로 인해 파일을 열 수 없습니다.");
  ExpectFirstDocumentShown(w, first);
  // Right.
  dialogs.InputAnswers = {std::string("pw")};
  w.Documents().OpenPdf(f);
  // The message count stays at 2, so the right password opens without a message.
  EXPECT_EQ(dialogs.Messages.size(), 2u);
  ASSERT_TRUE(w.Docs().PdfView->Active());
  EXPECT_EQ(w.windowTitle(), "RAZ ar v1.6 - secret.pdf");
  EXPECT_EQ(w.Docs().FPdfName, f);
  EXPECT_EQ(w.Status().Text(1), "1 / 2 페이지");
  EXPECT_TRUE(w.Action("mnuCloseFile")->isEnabled());
  // Going back to the first document finds the page it was left at.
  w.Documents().OpenPdf(first);
  EXPECT_EQ(w.Docs().PdfView->PageNumber(), 2);
}

TEST_F(MainWindow, AFileThatCannotBeOpenedLeavesTheWindowAsItWas) {
  std::string first = Pdf("first.pdf", Letters(3), 1);
  std::string secret = Pdf("secret.pdf", Letters(1), 0, "pw");
  std::string bad = dir.File("bad.pdf");
  WriteFileText(bad, "this is not a pdf");
  // A file whose page tree cannot be read: no page to show.
  TRawPdf noTree;
  for (int i = 1; i <= 3; ++i) noTree.AddPage(Helvetica(72, 700, 12, "P" + std::to_string(i)));
  // The page tree reference is set to null, so the file parses but has no page to show.
  noTree.SetPageTree("null");
  std::string damaged = dir.File("damaged.pdf");
  WriteFileText(damaged, noTree.Bytes());
  struct Case {
    const char* Name;
    std::string File;
    std::string Message;  // empty: any
  } cases[] = {
      {"not a PDF", bad, ""},
      {"missing", dir.File("missing.pdf"), "파일을 읽을 수 없습니다: " + dir.File("missing.pdf")},
      {"page tree cannot be read", damaged, PdfNoPagesMessage},
      {"password prompt cancelled", secret, "암호를 입력하지 않았습니다."},
  };
  TfrmMain& w = Start();
  // With no document open, the window stays without one.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("no document before: ") + c.Name);
    dialogs.Messages.clear();
    w.Documents().OpenPdf(c.File);
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Kind, TMsgKind::Error);
    if (c.Message.empty()) EXPECT_FALSE(dialogs.Messages[0].Text.empty());
    else EXPECT_EQ(dialogs.Messages[0].Text, c.Message);
    EXPECT_FALSE(w.Docs().PdfView->Active());
    EXPECT_EQ(w.windowTitle(), "RAZ ar v1.6");
    EXPECT_EQ(w.Status().Text(0), "");
    EXPECT_EQ(w.Ui().SpeedButtonPageNumber->text(), "0 of 0");
    EXPECT_FALSE(w.Action("mnuCloseFile")->isEnabled());
    EXPECT_FALSE(w.Action("mnuTranslateDocument")->isEnabled());
  }
  // With a document shown, it stays shown as it was, and it is the one
  // remembered as the most recent file.
  w.Documents().OpenPdf(first);
  w.Docs().PdfView->SetPageNumber(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    dialogs.Messages.clear();
    w.Documents().OpenPdf(c.File);
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    if (c.Message.empty()) EXPECT_FALSE(dialogs.Messages[0].Text.empty());
    else EXPECT_EQ(dialogs.Messages[0].Text, c.Message);
    ExpectFirstDocumentShown(w, first);
    EXPECT_EQ(Read(*ConfigIni, cfg::RecentFile), first);
  }
}

// A damaged page tree: it claims eight pages and holds four. The count it
// opened with stays, and a page that cannot be loaded is named.
TEST_F(MainWindow, PagesThatCannotBeLoadedAreNamedAndTheCountStays) {
  TRawPdf raw;
  std::string kids;
  for (int i = 1; i <= 8; ++i) {
    int page = raw.AddPage(Helvetica(72, 700, 12, "P" + std::to_string(i)));
    // All eight pages are created, but only the first four join /Kids, while /Count claims eight.
    if (i <= 4) kids += std::to_string(page) + " 0 R ";
  }
  raw.SetPageTree("<< /Type /Pages /Kids [" + kids + "] /Count 8 >>");
  std::string f = dir.File("short.pdf");
  WriteFileText(f, raw.Bytes());
  // It was left at page 7 last time.
  WriteFileText(dir.File("OpenedFiles.ini"), "[Files]\n" + f + "=7\n");
  TfrmMain& w = Start();
  w.Documents().OpenPdf(f);
  ASSERT_TRUE(w.Docs().PdfView->Active());
  EXPECT_EQ(dialogs.MessageTexts(), std::vector<std::string>{"7 페이지를 읽을 수 없습니다."});
  EXPECT_EQ(dialogs.Messages[0].Kind, TMsgKind::Warning);
  // The view falls back to page 1 and keeps the claimed count of 8.
  EXPECT_EQ(w.Docs().PdfView->PageNumber(), 1);
  EXPECT_EQ(w.Status().Text(1), "1 / 8 페이지");
  dialogs.Messages.clear();
  // Four clicks: pages 2, 3 and 4 load, then the fourth click asks for page 5, which fails with
  // one warning and leaves the view at 4.
  for (int i = 0; i < 4; ++i) w.Ui().SpeedButtonNextPage->click();
  EXPECT_EQ(dialogs.MessageTexts(), std::vector<std::string>{"5 페이지를 읽을 수 없습니다."});
  EXPECT_EQ(w.Docs().PdfView->PageNumber(), 4);
  EXPECT_EQ(w.Ui().SpeedButtonPageNumber->text(), "4 of 8");
  EXPECT_EQ(w.Status().Text(1), "4 / 8 페이지");
}

TEST_F(MainWindow, SideBySideSurvivesClosingAndFailedOpenings) {
  std::string a = Pdf("a.pdf", Letters(3));
  std::string tr = Pdf("tr.pdf", Letters(3));
  std::string bad = dir.File("bad.pdf");
  WriteFileText(bad, "not a pdf");
  TfrmMain& w = Start();
  ASSERT_TRUE(w.Action("mnuBothSrcTgt")->isChecked());
  // The translated view needs only an active translated document; its pages are the same letter
  // pages.
  auto translated = [&] {
    // Stands in for a page translation's result.
    w.Docs().PdfKR.SetFileName(tr);
    w.Docs().PdfKR.SetActive(true);
    w.Docs().PdfViewKR->SetActive(true);
  };
  // Shows the translated tab and lays it out explicitly. The source pane must sit at x 0 and the
  // translated one 1 pixel past the source's 816-pixel width, with the splitter at x 816.
  auto expectSideBySide = [&](const char* when) {
    SCOPED_TRACE(when);
    w.Ui().PageControl1->setCurrentIndex(1);
    QApplication::processEvents();
    w.View().CalcResultPdfSize();
    EXPECT_FALSE(w.Docs().PdfViewSrc->isHidden());
    EXPECT_TRUE(w.Docs().PdfViewSrc->Active());
    EXPECT_EQ(w.Docs().PdfViewSrc->geometry(), QRect(0, w.Docs().PdfView->y(), 816, 1056));
    EXPECT_EQ(w.Docs().PdfViewKR->geometry(), QRect(817, w.Docs().PdfView->y(), 816, 1056));
    EXPECT_FALSE(w.Ui().PdfSplitter->isHidden());
    EXPECT_EQ(w.Ui().PdfSplitter->x(), 816);
    w.Ui().PageControl1->setCurrentIndex(0);
  };
  w.Documents().OpenPdf(a);
  w.View().SelectZoom(2);
  translated();
  expectSideBySide("first opening");
  // Closing only deactivates the pane; the tick keeps deciding.
  w.Documents().mnuCloseFileClick();
  EXPECT_FALSE(w.Docs().PdfViewSrc->Active());
  EXPECT_FALSE(w.Docs().PdfViewSrc->isHidden());
  w.Documents().OpenPdf(a);
  translated();
  expectSideBySide("reopened after closing");
  // A failed opening leaves the document, its translated pages and the
  // translated view's page as they were.
  w.Docs().PdfViewKR->SetPageNumber(3);
  w.Documents().OpenPdf(bad);
  EXPECT_TRUE(w.Docs().PdfView->Active());
  ASSERT_TRUE(w.Docs().PdfViewKR->Active());
  EXPECT_EQ(w.Docs().PdfViewKR->PageNumber(), 3);
  expectSideBySide("after a failed opening");
  w.Documents().OpenPdf(a);
  translated();
  expectSideBySide("reopened after a failed opening");
}

TEST_F(MainWindow, ResizingWhileTheTranslatedTabIsShownLaysBothTabsOut) {
  std::string a = Pdf("a.pdf", Letters(1));
  std::string tr = Pdf("tr.pdf", Letters(1));
  TfrmMain& w = Start();
  w.Documents().OpenPdf(a);
  w.View().SelectZoom(10);  // fit width: the view follows the box's width
  QApplication::processEvents();
  w.Docs().PdfKR.SetFileName(tr);
  w.Docs().PdfKR.SetActive(true);
  w.Docs().PdfViewKR->SetActive(true);
  w.Ui().PageControl1->setCurrentIndex(1);
  QApplication::processEvents();
  const int before = w.Ui().ScrollBox->width();
  const int ext = w.Ui().ScrollBox->ScrollBarExtent();
  // The window grows by 200 pixels while the second tab is current.
  w.resize(w.width() + 200, w.height());
  QApplication::processEvents();
  EXPECT_EQ(w.Ui().PageControl1->currentIndex(), 1);
  // The hidden first tab took the new page area, and the views followed.
  EXPECT_EQ(w.Ui().ScrollBox->width(), before + 200);
  // Under fit width the view is the box width less the scroll-bar extent, so all 200 pixels reach
  // it.
  EXPECT_EQ(w.Docs().PdfView->width(), before + 200 - ext);
  EXPECT_EQ(w.Docs().PdfViewSrc->width(), w.Docs().PdfView->width());
  // The translated view starts one pixel to the right of the source view and has the same size.
  EXPECT_EQ(w.Docs().PdfViewKR->geometry(),
            QRect(w.Docs().PdfView->width() + 1, w.Docs().PdfView->y(), w.Docs().PdfView->width(), w.Docs().PdfView->height()));
  // Back on the first tab nothing moves again.
  const QRect laidOut = w.Docs().PdfView->geometry();
  w.Ui().PageControl1->setCurrentIndex(0);
  QApplication::processEvents();
  EXPECT_EQ(w.Docs().PdfView->geometry(), laidOut);
}

TEST_F(MainWindow, PopUpZoomSuspendsDrawingOfTheTranslatedTab) {
  std::string a = Pdf("a.pdf", Letters(1));
  std::string tr = Pdf("tr.pdf", Letters(1));
  TfrmMain& w = Start();
  w.Documents().OpenPdf(a);
  w.Docs().PdfKR.SetFileName(tr);
  w.Docs().PdfKR.SetActive(true);
  w.Docs().PdfViewKR->SetActive(true);
  w.Ui().PageControl1->setCurrentIndex(1);
  QApplication::processEvents();
  // Whether drawing was on while the translated view changed its size.
  struct Watch : QObject {
    QWidget* Box = nullptr;
    std::vector<bool> Seen;
    bool eventFilter(QObject*, QEvent* e) override {
      // For each resize or move of the translated view, records whether its scroll box was drawing
      // at that moment; returning false lets the event through.
      if (e->type() == QEvent::Resize || e->type() == QEvent::Move) Seen.push_back(Box->updatesEnabled());
      return false;
    }
  } watch;
  watch.Box = w.Ui().ScrollBoxKR;
  w.Docs().PdfViewKR->installEventFilter(&watch);
  w.Action("mnuPopupZoom200")->trigger();
  w.Docs().PdfViewKR->removeEventFilter(&watch);
  // 200 % doubles the 816 by 1056 of 100 %, giving 1632 by 2112.
  EXPECT_EQ(w.Docs().PdfViewKR->size(), QSize(1632, 2112));
  ASSERT_FALSE(watch.Seen.empty());
  // Every recorded change must have happened with drawing off, and drawing must be on again
  // afterwards.
  for (bool on : watch.Seen) EXPECT_FALSE(on);
  EXPECT_TRUE(w.Ui().ScrollBoxKR->updatesEnabled());
}


TEST_F(MainWindow, LastPageIsRememberedPerFile) {
  std::string a = Pdf("a.pdf", Letters(10));
  std::string b = Pdf("b.pdf", Letters(3));
  TfrmMain& w = Start();
  w.Documents().OpenPdf(a);
  w.Docs().PdfView->SetPageNumber(7);
  w.Documents().OpenPdf(b);
  // Opening b stores a's page 7 in OpenedFiles.ini, keyed by a's full path.
  EXPECT_EQ(TIniFile(dir.File("OpenedFiles.ini")).ReadInteger("Files", a, 0), 7);
  EXPECT_EQ(w.Docs().PdfView->PageNumber(), 1);
  w.Docs().PdfView->SetPageNumber(2);
  // Closing stores nothing: reopening b shows the page stored before.
  w.Documents().mnuCloseFileClick();
  EXPECT_EQ(w.windowTitle(), "RAZ ar v1.6");
  EXPECT_EQ(w.Ui().SpeedButtonPageNumber->text(), "0 of 0");
  w.Documents().OpenPdf(a);
  // Reopening a brings back page 7 of 10.
  EXPECT_EQ(w.Docs().PdfView->PageNumber(), 7);
  EXPECT_EQ(w.Status().Text(1), "7 / 10 페이지");
  w.Docs().PdfView->SetPageNumber(4);
  Stop();
  // Stop stores a's current page, 4, and records a as the recent file.
  EXPECT_EQ(TIniFile(dir.File("OpenedFiles.ini")).ReadInteger("Files", a, 0), 4);
  EXPECT_EQ(TIniFile(dir.File("Config.ini")).ReadString("General", "RecentFile", ""), a);
  // Bad stored values give page 1.
  for (const char* value : {"0", "-3", "abc", "11"}) {
    WriteFileText(dir.File("OpenedFiles.ini"), "[Files]\n" + a + "=" + value + "\n");
    TfrmMain& again = Start();
    again.Documents().OpenPdf(a);
    EXPECT_EQ(again.Docs().PdfView->PageNumber(), 1) << value;
    Stop();
  }
}

TEST_F(MainWindow, DropOpensOnlyTheFirstPdf) {
  std::string a = Pdf("a.pdf", Letters(2));
  std::string b = Pdf("b.pdf", Letters(2));
  std::string caps = Pdf("C.PDF", Letters(1));
  std::string text = dir.File("notes.txt");
  WriteFileText(text, "hello");
  TfrmMain& w = Start();
  // Of three PDFs dropped at once, only a is opened and enters the history.
  w.Documents().FormDropFiles({a, b, caps});
  EXPECT_EQ(w.Docs().FPdfName, a);
  EXPECT_EQ(w.Docs().HistoryFiles->Count(), 1);
  // The drop stores its folder, with a trailing slash, as LastPath.
  EXPECT_EQ(TIniFile(dir.File("Config.ini")).ReadString("General", "LastPath", ""), dir.Path().string() + "/");
  // The first dropped file decides: a text file in first place refuses the whole drop with an
  // information message, though b is a PDF.
  w.Documents().FormDropFiles({text, b});
  EXPECT_EQ(dialogs.MessageTexts(), std::vector<std::string>{"PDF 파일만 드래그앤드롭을 지원합니다."});
  EXPECT_EQ(dialogs.Messages[0].Kind, TMsgKind::Information);
  EXPECT_EQ(w.Docs().FPdfName, a);
  // The upper-case ".PDF" extension is accepted.
  w.Documents().FormDropFiles({caps});
  EXPECT_EQ(w.Docs().FPdfName, caps);
  EXPECT_EQ(w.Menu("mnuRecentFiles")->actions().size(), 2);
  // An empty drop does nothing and shows no message.
  w.Documents().FormDropFiles({});
  EXPECT_EQ(dialogs.Messages.size(), 1u);
}

TEST_F(MainWindow, OpenDialogRecentFilesAndRefusals) {
  std::string a = Pdf("a.pdf", Letters(2));
  TfrmMain& w = Start();
  // Two answers are queued for two triggers: the text file first, then the PDF.
  dialogs.FileAnswers = {dir.File("x.txt"), a};
  w.Action("mnuOpen")->trigger();
  EXPECT_EQ(dialogs.MessageTexts(), std::vector<std::string>{"PDF 파일이 아닙니다."});
  // After the first trigger there is one file dialog only: the refused file does not bring the
  // dialog back.
  ASSERT_EQ(dialogs.FileDialogs.size(), 1u);
  EXPECT_EQ(dialogs.FileDialogs[0].Title, "PDF 파일 열기");
  EXPECT_EQ(dialogs.FileDialogs[0].InitialDir, dir.Path().string() + "/");
  EXPECT_EQ(dialogs.FileDialogs[0].Filter, "PDF file (*.pdf)|*.pdf");
  // Opening from the text tab switches back to the first tab.
  w.Ui().PageControl1->setCurrentIndex(2);
  w.Action("mnuOpen")->trigger();
  EXPECT_EQ(w.Docs().FPdfName, a);
  EXPECT_EQ(w.Ui().PageControl1->currentIndex(), 0);
  ASSERT_EQ(w.Menu("mnuRecentFiles")->actions().size(), 1);
  // The recent menu shows only the file name.
  EXPECT_EQ(w.Menu("mnuRecentFiles")->actions()[0]->text(), "a.pdf");
  w.Documents().mnuCloseFileClick();
  w.Menu("mnuRecentFiles")->actions()[0]->trigger();
  EXPECT_TRUE(w.Docs().PdfView->Active());
  // A recent entry whose file is gone shows a message instead of opening.
  w.Documents().HistoryFilesClickHistoryItem(0, dir.File("gone.pdf"));
  EXPECT_EQ(dialogs.Messages.back().Text, "파일이 존재하지 않습니다.");
}

TEST_F(MainWindow, ReopensTheRecentFileAtFirstShowingOnly) {
  std::string a = Pdf("a.pdf", Letters(3));
  WriteFileText(dir.File("Config.ini"), "[General]\nLastRecentFile=1\nRecentFile=" + a + "\n");
  TfrmMain& w = Start();
  EXPECT_EQ(w.Docs().FPdfName, a);
  w.Docs().PdfView->SetPageNumber(3);
  // Hiding and showing the window again must not reopen the recent file, which would move the view
  // away from page 3.
  w.hide();
  w.show();
  QApplication::processEvents();
  EXPECT_EQ(w.Docs().PdfView->PageNumber(), 3);  // not reopened
  Stop();
  // A deleted recent file with an empty list: nothing opens, no message.
  WriteFileText(dir.File("Config.ini"), "[General]\nLastRecentFile=1\nRecentFile=" + dir.File("gone.pdf") + "\n");
  // A recent file that no longer exists is skipped without a message.
  TfrmMain& again = Start();
  EXPECT_FALSE(again.Docs().PdfView->Active());
  EXPECT_TRUE(dialogs.Messages.empty());
}

// However a document comes in, the page takes the keys at once: no click
// on it first.
TEST_F(MainWindow, OpenedDocumentHasTheKeyboardFocus) {
  const std::string a = Pdf("a.pdf", Letters(4));
  struct Case {
    const char* Name;
    bool AtStart;  // reopened as the window is shown
    std::function<void(TfrmMain&)> Open;
  } cases[] = {
      {"reopened at start", true, [](TfrmMain&) {}},
      {"open dialog from the text tab",
       false,
       [this, &a](TfrmMain& w) {
         w.Ui().PageControl1->setCurrentIndex(2);
         // Focus is placed in the text memo of the third tab first, so the opening has to move it.
         w.Ui().Memo1->setFocus();
         dialogs.FileAnswers = {a};
         w.Documents().mnuOpenClick();
       }},
      {"dropped", false, [&a](TfrmMain& w) { w.Documents().FormDropFiles({a}); }},
      {"recent files", false, [&a](TfrmMain& w) { w.Documents().HistoryFilesClickHistoryItem(0, a); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Only the first case stores a recent file; the others start with an empty Config.ini.
    WriteFileText(dir.File("Config.ini"),
                  c.AtStart ? "[General]\nLastRecentFile=1\nRecentFile=" + a + "\n" : std::string());
    TfrmMain& w = Start();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    c.Open(w);
    QApplication::processEvents();
    ASSERT_TRUE(w.Docs().PdfView->Active());
    ASSERT_EQ(QApplication::focusWidget(), w.Docs().PdfView);
    // Each key and the page it must reach in the four-page document: PageDown 1 to 2, Right to 3,
    // PageUp back to 2, End to 4, Home to 1.
    const std::pair<Qt::Key, int> keys[] = {
        {Qt::Key_PageDown, 2}, {Qt::Key_Right, 3}, {Qt::Key_PageUp, 2}, {Qt::Key_End, 4}, {Qt::Key_Home, 1}};
    for (auto [key, page] : keys) {
      // Keys go to whatever widget has focus, so a focus left elsewhere would leave the page
      // unchanged.
      QTest::keyClick(QApplication::focusWidget(), key);
      EXPECT_EQ(w.Docs().PdfView->PageNumber(), page) << QKeySequence(key).toString().toStdString();
    }
    Stop();
  }
  EXPECT_TRUE(dialogs.Messages.empty());
}

TEST_F(MainWindow, SideBySideLayoutOfTheTranslatedView) {
  std::string a = Pdf("a.pdf", Letters(2));
  std::string tr = Pdf("tr.pdf", Letters(2));
  TfrmMain& w = Start();
  w.Documents().OpenPdf(a);
  w.View().SelectZoom(2);
  // A translated document stands in for the page translation's result.
  w.Docs().PdfKR.SetFileName(tr);
  w.Docs().PdfKR.SetActive(true);
  w.Docs().PdfViewKR->SetActive(true);
  w.Ui().PageControl1->setCurrentIndex(1);
  w.View().CalcResultPdfSize();
  EXPECT_EQ(w.Docs().PdfViewSrc->geometry(), QRect(0, w.Docs().PdfView->y(), 816, 1056));
  EXPECT_EQ(w.Docs().PdfViewKR->geometry(), QRect(817, w.Docs().PdfView->y(), 816, 1056));
  EXPECT_TRUE(w.Docs().PdfViewSrc->Active());
  // The splitter is 5 pixels wide at x 816, so it covers x 816 to 820 and overlaps the translated
  // view from x 817.
  EXPECT_EQ(w.Ui().PdfSplitter->geometry(), QRect(816, w.Docs().PdfView->y(), 5, 1056));
  EXPECT_FALSE(w.Ui().PdfSplitter->isHidden());
  w.Docs().PdfView->SetPageNumber(2);
  // The source pane follows the main view's page number.
  EXPECT_EQ(w.Docs().PdfViewSrc->PageNumber(), 2);
  // Dragging the splitter left: the translated view grows, at most to 1.5
  // times the source view's width.
  w.Ui().PdfSplitter->move(100, w.Ui().PdfSplitter->y());
  w.View().PdfSplitterMoved();
  EXPECT_EQ(w.Docs().PdfViewSrc->width(), 100);
  EXPECT_EQ(w.Docs().PdfViewKR->x(), 101);
  // The translated width is the page control's width less 100, held between 816 and 1224, which is
  // 1.5 times 816.
  EXPECT_EQ(w.Docs().PdfViewKR->width(), std::min(std::max(816, w.Ui().PageControl1->width() - 100), 1224));
  w.Ui().PdfSplitter->move(10, w.Ui().PdfSplitter->y());
  // With the splitter at 10 in a 2400-pixel window the width would pass 1224, so the upper bound
  // applies.
  w.resize(2400, w.height());
  w.View().PdfSplitterMoved();
  EXPECT_EQ(w.Docs().PdfViewKR->width(), 1224);
  w.resize(1126, 682);
  w.View().CalcResultPdfSize();
  // Side by side off: the translated view takes the source view's place.
  w.Action("mnuBothSrcTgt")->trigger();
  EXPECT_EQ(w.Docs().PdfViewKR->geometry(), w.Docs().PdfView->geometry());
  // With side by side off, the source pane shrinks to 0 by 0.
  EXPECT_EQ(w.Docs().PdfViewSrc->size(), QSize(0, 0));
  // The pop-up zoom.
  w.Action("mnuPopupZoom50")->trigger();
  // The 50 % pop-up zoom halves 816 by 1056 to 408 by 528 and places the view at x 1.
  EXPECT_EQ(w.Docs().PdfViewKR->size(), QSize(408, 528));
  EXPECT_EQ(w.Docs().PdfViewKR->x(), 1);
  EXPECT_TRUE(w.Action("mnuPopupZoom50")->isChecked());
  // Opening another document drops the translated pages.
  w.Documents().OpenPdf(a);
  EXPECT_FALSE(w.Docs().PdfViewKR->Active());
}

TEST_F(MainWindow, MarksArePaintedOverTheCachedPage) {
  std::string a = Pdf("a.pdf", Letters(2));
  TfrmMain& w = Start();
  w.Documents().OpenPdf(a);
  w.View().SelectZoom(2);
  w.Docs().PdfView->grab();
  // The render count after the first grab is the baseline that the marks below must not raise.
  const int renders = w.Docs().PdfView->RenderCount();
  ASSERT_GT(renders, 0);
  // A hover mark: white paper takes the colour (mask mode).
  w.Docs().PdfView->PaintRect(QRect(600, 900, 20, 20), 0xF0C080);
  QImage marked = w.Docs().PdfView->grab().toImage();
  EXPECT_EQ(QColor(marked.pixel(610, 910)), QColor(128, 192, 240));
  EXPECT_EQ(QColor(marked.pixel(590, 890)), QColor(Qt::white));
  // The selection of the first characters, then the search hit.
  ASSERT_GT(w.Docs().PdfView->View().GetCharacterCount(), 3);
  TRect c = w.Docs().PdfView->View().GetCharacterRectangle(0);
  // A point just below the top of the first character's box, halfway across it.
  QPoint inside((c.Left + c.Right) / 2, c.Top + 1);
  // Start 2 with end 0: a selection given backwards still marks the characters.
  w.Docs().SelectionStart = 2;
  w.Docs().SelectionEnd = 0;
  QImage selected = w.Docs().PdfView->grab().toImage();
  QColor sel(selected.pixel(inside));
  EXPECT_TRUE(sel.red() <= 128 && sel.blue() <= 240 && sel != QColor(Qt::white));
  w.Docs().SelectionStart = w.Docs().SelectionEnd = -1;
  // A search hit on the first character paints it with no red at all.
  w.Docs().SearchStart = 0;
  w.Docs().SearchEnd = 0;
  QImage found = w.Docs().PdfView->grab().toImage();
  EXPECT_EQ(QColor(found.pixel(inside)).red(), 0);
  EXPECT_EQ(w.Docs().PdfView->RenderCount(), renders);  // no new rendering for any mark
  // A full repaint drops the hover mark.
  w.Docs().PdfView->Invalidate();
  EXPECT_EQ(QColor(w.Docs().PdfView->grab().toImage().pixel(610, 910)), QColor(Qt::white));
  // A page change clears selection and search.
  w.Navigation().SpeedButtonNextPageClick();
  EXPECT_EQ(w.Docs().SearchStart, -1);
  EXPECT_EQ(w.Docs().SelectionStart, -1);
  w.Docs().PdfView->grab();
  EXPECT_GT(w.Docs().PdfView->RenderCount(), renders);
}

TEST_F(MainWindow, SideBySideShowsTheSourcePageBesideAnEmptyTranslatedView) {
  std::string a = Pdf("two.pdf", Letters(2));
  TfrmMain& w = Start();
  w.Documents().OpenPdf(a);
  w.View().SelectZoom(0);  // 50 %: both pages fit the window
  // An empty translated page, as the page translation would append it.
  w.Docs().PdfKR.CreateDocument();
  w.Docs().PdfKR.AddPage(1, 612, 792);
  w.Docs().PdfViewKR->SetActive(true);
  w.Ui().PageControl1->setCurrentIndex(1);
  QApplication::processEvents();
  QImage shot = w.grab().toImage();
  // Setting RAZAR_SCREENSHOT to a path saves the window's picture there to look at by hand.
  if (const char* out = std::getenv("RAZAR_SCREENSHOT")) shot.save(QString::fromLocal8Bit(out));
  auto hasInk = [](const QImage& img) {
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (qGray(img.pixel(x, y)) < 128) return true;
    return false;
  };
  QImage source = w.Docs().PdfViewSrc->grab().toImage();
  QImage translated = w.Docs().PdfViewKR->grab().toImage();
  // At 50 % both panes are 408 by 528, and only the source pane holds dark pixels.
  EXPECT_EQ(source.size(), QSize(408, 528));
  EXPECT_EQ(translated.size(), QSize(408, 528));
  EXPECT_TRUE(hasInk(source));
  EXPECT_FALSE(hasInk(translated));
  // Both panes sit side by side in the translated tab.
  EXPECT_EQ(w.Docs().PdfViewKR->x(), w.Docs().PdfViewSrc->x() + w.Docs().PdfViewSrc->width() + 1);
}

}  // namespace

// Ended from outside (logout, kill, Ctrl+C in its terminal), the program
// closes as by its exit command: the local server it started goes, with
// what the server left in its process group, and the settings are written.
TEST_F(MainWindow, TermHupAndIntEndTheProgramAsItsExitDoes) {
  const std::string orphanFile = dir.File("Server/orphan.pid");
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    std::filesystem::remove(orphanFile);
    std::filesystem::remove(dir.File("Config.ini"));
    WriteFileText(dir.File("Config.ini"), "[General]\nRunServer=1\n");
    // Prepare runs before each Start: it writes the start script and a port probe that never
    // answers, so RunServer=1 starts the server.
    Prepare = [&](TfrmMain& w) {
      std::filesystem::create_directories(dir.File("Server"));
      // run.sh leaves a background sleep behind, writes that sleep's pid to orphan.pid, and then
      // becomes the server process itself.
      WriteFileText(dir.File("Server/run.sh"), "(sleep 303 & echo $! > orphan.pid)\nexec sleep 301\n");
      w.Server().LocalServer().PortAnswering = [](int) { return false; };
    };
    TfrmMain& w = Start();
    // Waits up to about five seconds for the pid file, so both processes exist before the signal.
    for (int i = 0; i < 500 && ReadFileText(orphanFile).empty(); ++i) QTest::qWait(10);
    ASSERT_TRUE(w.Server().LocalServer().ServerRunning());
    TProcEntry server, orphan;
    ASSERT_TRUE(ReadProcEntry(w.Server().LocalServer().ServerProcess()->Pid(), server));
    // Start times are kept so that a later process reusing either pid is not taken for the same
    // one.
    ASSERT_TRUE(ReadProcEntry(std::stoi(ReadFileText(orphanFile)), orphan));

    ::raise(sig);
    // qWait keeps the event loop running until the window hides or about five seconds pass.
    for (int i = 0; i < 500 && w.isVisible(); ++i) QTest::qWait(10);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.Server().LocalServer().ServerRunning());
    char state = 0;
    TProcEntry now;
    // The leftover counts as gone if its entry cannot be read, its start time differs, or it is
    // only a zombie.
    EXPECT_FALSE(ReadProcEntry(orphan.Pid, now, &state) && now.StartTime == orphan.StartTime && state != 'Z');
    Stop();
    // The quit wrote the window keys: Width= is in Config.ini.
    EXPECT_NE(Config().find("Width="), std::string::npos);
  }
}

// Ended by a signal, the program ends: a settings file that cannot be
// written is said on the standard error stream, never in a box that nobody
// may be there to close (a logout would wait on it).
TEST_F(MainWindow, ASignalEndsTheProgramAlsoWhenTheSettingsCannotBeWritten) {
  Prepare = [](TfrmMain&) {};
  const std::string settings = "[Translation]\nNoServer=1\n";
  WriteFileText(dir.File("Config.ini"), settings);
  // No write bits: refused to the superuser as well.
  fs::permissions(dir.File("Config.ini"), fs::perms(0444));
  ResetShutdownWriteReport();
  // Standard error is captured from before the start until after Stop, where the report must
  // appear.
  testing::internal::CaptureStderr();
  TfrmMain& w = Start();
  ::raise(SIGTERM);
  for (int i = 0; i < 500 && w.isVisible(); ++i) QTest::qWait(10);
  EXPECT_FALSE(w.isVisible());
  Stop();
  const std::string err = testing::internal::GetCapturedStderr();
  // The signal's quit shows no dialog at all.
  EXPECT_EQ(dialogs.MessageTexts(), std::vector<std::string>{});
  EXPECT_NE(err.find("설정 파일을 저장할 수 없습니다: " + dir.File("Config.ini")), std::string::npos) << err;
  // The read-only file keeps the content it had.
  EXPECT_EQ(Config(), settings);

  // A quit of the user's own says it in a box again.
  ResetShutdownWriteReport();
  Start();
  Stop();
  ASSERT_EQ(dialogs.Messages.size(), 1u);
  EXPECT_EQ(dialogs.Messages[0].Kind, TMsgKind::Error);
  ResetShutdownWriteReport();
}

// The installation script keeps the event loop from running while it is
// waited for; a signal that comes meanwhile stops the installation with
// what it started, starts nothing more (not even a start script the
// installation wrote already), and ends the program.
TEST_F(MainWindow, ASignalDuringTheInstallationStopsItAndStartsNothing) {
  Prepare = [&](TfrmMain& w) {
    fs::create_directories(dir.File("Server"));
    // The script writes run.sh, starts a child, records its pid, sends TERM to its parent process
    // and waits for the child.
    WriteFileText(dir.File("Server/setup.sh"),
                  "printf 'echo run > started.txt\\nexec sleep 30\\n' > run.sh\n"
                  "sleep 30 &\necho $! > child.pid\n"
                  "kill -TERM $PPID\n"
                  "wait\n");
    // One Yes answers the install question, and ChooseDevice picks the CPU script, setup.sh.
    dialogs.ConfirmAnswers = {TModalResult::Yes};
    w.Server().LocalServer().ChooseDevice = [] { return std::string("cpu"); };
    w.Server().LocalServer().PortAnswering = [](int) { return false; };
  };
  // By the time Start returns, the installer has been waited for, so its traces can be checked at
  // once.
  TfrmMain& w = Start();
  TLocalServer& server = w.Server().LocalServer();
  ASSERT_NE(server.ServerProcess(), nullptr);
  // The process object exists but no server runs, though run.sh was written: nothing was started
  // after the signal.
  EXPECT_FALSE(server.ServerRunning());
  EXPECT_TRUE(fs::exists(dir.File("Server/run.sh")));
  EXPECT_FALSE(fs::exists(dir.File("Server/started.txt")));
  const std::string child = ReadFileText(dir.File("Server/child.pid"));
  ASSERT_FALSE(child.empty());
  TProcEntry entry;
  char state = 0;
  // The installer's child must be gone or only a zombie.
  EXPECT_FALSE(ReadProcEntry(std::stoi(child), entry, &state) && state != 'Z') << "the installer's child still runs";
  for (int i = 0; i < 500 && w.isVisible(); ++i) QTest::qWait(10);
  EXPECT_FALSE(w.isVisible());
  Stop();
  // The question to install, and no word on an unfinished installation.
  EXPECT_EQ(dialogs.Messages.size(), 1u);
  EXPECT_FALSE(fs::exists(dir.File("Server/started.txt")));
}

// What the runs on a document left in the window belongs to it: opening
// another one clears it; a file that cannot be opened leaves it.
TEST_F(MainWindow, OpeningAnotherDocumentClearsWhatBelongedToThePreviousOne) {
  std::string first = Pdf("first.pdf", Letters(3));
  std::string second = Pdf("second.pdf", Letters(1));
  std::string bad = dir.File("bad.pdf");
  WriteFileText(bad, "not a pdf");
  TfrmMain& w = Start();
  w.Documents().OpenPdf(first);
  // Fills the OCR status panel, the LLM answer and question and the page-text memo, and shows the
  // LLM panel with its splitter.
  auto leaveResults = [&] {
    w.Status().SetText(4, "1 페이지를 OCR 처리중입니다...");
    w.Ui().mmAnswer->setPlainText("A summary of the first document");
    w.Ui().mmQuestion->setPlainText("What is it about?");
    w.Ui().plLLM->show();
    w.Ui().SplitterLLM->show();
    w.Ui().Memo1->setPlainText("Page text of the first document");
  };
  leaveResults();
  // A failed opening keeps all of it.
  w.Documents().OpenPdf(bad);
  EXPECT_EQ(w.Status().Text(4), "1 페이지를 OCR 처리중입니다...");
  EXPECT_FALSE(w.Ui().mmAnswer->toPlainText().isEmpty());
  EXPECT_FALSE(w.Ui().plLLM->isHidden());
  EXPECT_FALSE(w.Ui().Memo1->toPlainText().isEmpty());

  // Opening another document, or the same one again, clears all of it.
  for (const std::string& next : {second, first}) {
    SCOPED_TRACE(next);
    leaveResults();
    w.Documents().OpenPdf(next);
    EXPECT_EQ(w.Status().Text(4), "");
    EXPECT_TRUE(w.Ui().mmAnswer->toPlainText().isEmpty());
    EXPECT_TRUE(w.Ui().mmQuestion->toPlainText().isEmpty());
    EXPECT_TRUE(w.Ui().plLLM->isHidden());
    EXPECT_TRUE(w.Ui().SplitterLLM->isHidden());
    EXPECT_TRUE(w.Ui().Memo1->toPlainText().isEmpty());
  }
}

// A signal that comes while a question is open (the start-up server check
// asks one): that question, and one asked after it, are answered as by Esc,
// so nothing holds the program open.
TEST_F(MainWindow, ASignalDuringAQuestionDoesNotWaitForAnAnswer) {
  TfrmMain& w = Start();
  // The signal arrives 50 ms into the modal question's own event loop.
  QTimer::singleShot(50, [] { ::raise(SIGTERM); });
  QMessageBox question(QMessageBox::Question, "서버 실행", "?", QMessageBox::Yes | QMessageBox::No, &w);
  // Nobody answers, and the question still returns No, as Esc would.
  EXPECT_EQ(question.exec(), QMessageBox::No);
  QMessageBox later(QMessageBox::Information, "", "!", QMessageBox::Ok, &w);
  // A box opened after the signal returns at once, or the test would hang here.
  later.exec();
  EXPECT_FALSE(w.isVisible());
}

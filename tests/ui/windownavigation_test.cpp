// Moving through pages, the window's keys and wheel, bookmark clicks and the
// text search, driven through the main window's controls.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWheelEvent>

#include "jobs/jobseam.h"
#include "pdffixture.h"
#include "support/pdffixtures.h"
#include "ui/commands/navigation.h"
#include "ui/commands/search.h"
#include "ui/commands/translation.h"
#include "ui/commands/view.h"
#include "ui/widgets/scrollbox.h"
#include "windowfixture.h"

namespace {

class WindowNavigation : public WindowTest {
 protected:
  TfrmMain& Open(const std::vector<FixturePage>& pages) {
    const std::string f = dir.File("doc.pdf");
    WriteFixturePdf(f, pages);
    TfrmMain& w = Start();
    w.Documents().OpenPdf(f);
    EXPECT_TRUE(w.Docs().PdfView->Active());
    return w;
  }
  static std::vector<FixturePage> Pages(std::vector<std::string> texts) {
    std::vector<FixturePage> pages;
    for (const std::string& t : texts) pages.push_back({612, 792, 0, t});
    return pages;
  }
  static std::vector<FixturePage> Numbered(int n) {
    std::vector<std::string> texts;
    for (int i = 1; i <= n; ++i) texts.push_back("Page " + std::to_string(i));
    return Pages(texts);
  }
  int Page() const { return window->Docs().PdfView->PageNumber(); }
  void Activate() {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
  std::u16string Hit() const {
    const TDocuments& d = window->Docs();
    if (d.SearchStart < 0) return u"";
    return window->Docs().PdfView->View().Text(d.SearchStart, d.SearchEnd - d.SearchStart + 1);
  }
};

// Counts the presses of one key that a widget itself receives.
struct KeyCounter : QObject {
  explicit KeyCounter(int key) : Key(key) {}
  int Key;
  int Presses = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Key) ++Presses;
    return false;
  }
};

}  // namespace

TEST_F(WindowNavigation, PageButtonsAndTheirMenuItems) {
  TfrmMain& w = Open(Numbered(10));
  TControls& u = w.Ui();
  for (int i = 0; i < 4; ++i) u.SpeedButtonNextPage->click();
  EXPECT_EQ(Page(), 5);
  EXPECT_EQ(u.SpeedButtonPageNumber->text(), "5 of 10");
  u.SpeedButtonLastPage->click();
  EXPECT_EQ(Page(), 10);
  u.SpeedButtonNextPage->click();
  EXPECT_EQ(Page(), 10);
  w.Action("mnuNavPrev")->trigger();
  EXPECT_EQ(Page(), 9);
  w.Action("mnuNavFirst")->trigger();
  EXPECT_EQ(Page(), 1);
  u.SpeedButtonPreviousPage->click();
  EXPECT_EQ(Page(), 1);
  w.Action("mnuNavLast")->trigger();
  w.Action("mnuNavNext")->trigger();
  EXPECT_EQ(Page(), 10);
  // A running page loop owns the shown page.
  ASSERT_TRUE(w.Jobs().BeginLoop(TJobKind::Translation));
  u.SpeedButtonFirstPage->click();
  EXPECT_EQ(Page(), 10);
  w.Jobs().EndLoop();
  EXPECT_TRUE(dialogs.Messages.empty());

  // The translated view's pop-up moves.
  const std::string tr = dir.File("tr.pdf");
  WriteFixturePdf(tr, Numbered(3));
  w.Docs().PdfKR.SetFileName(tr);
  w.Docs().PdfKR.SetActive(true);
  w.Docs().PdfViewKR->SetActive(true);
  w.Action("mnuPopupLast")->trigger();
  EXPECT_EQ(w.Docs().PdfViewKR->PageNumber(), 3);
  w.Action("mnuPopupNext")->trigger();
  EXPECT_EQ(w.Docs().PdfViewKR->PageNumber(), 3);
  w.Action("mnuPopupPrev")->trigger();
  EXPECT_EQ(w.Docs().PdfViewKR->PageNumber(), 2);
  w.Action("mnuPopupFirst")->trigger();
  EXPECT_EQ(w.Docs().PdfViewKR->PageNumber(), 1);
  EXPECT_EQ(Page(), 10);
}

TEST_F(WindowNavigation, ThePageNumberButtonAndGotoPage) {
  TfrmMain& w = Open(Numbered(10));
  QToolButton* button = w.Ui().SpeedButtonPageNumber;
  struct Case {
    std::optional<std::string> Answer;
    int Page;
  } cases[] = {{"7", 7}, {"abc", 7}, {"0", 7}, {"11", 7}, {"-2", 7}, {std::nullopt, 7}, {" 3 ", 3}};
  for (const Case& c : cases) {
    dialogs.InputAnswers = {c.Answer};
    button->click();
    EXPECT_EQ(Page(), c.Page) << c.Answer.value_or("(cancel)");
  }
  EXPECT_TRUE(dialogs.Messages.empty());  // the button never complains
  ASSERT_EQ(dialogs.Queries.size(), 7u);
  EXPECT_EQ(dialogs.Queries[0].Caption, "페이지 선택");
  EXPECT_EQ(dialogs.Queries[0].Prompt, "페이지 번호: ");
  EXPECT_EQ(dialogs.Queries[0].Preset, "1");
  EXPECT_EQ(dialogs.Queries[1].Preset, "7");

  dialogs.Queries.clear();
  struct GoCase {
    const char* Answer;
    int Page;
    bool Warned;
  } go[] = {{"11", 3, true}, {"-3", 3, true}, {"0", 3, false}, {"abc", 3, false}, {"10", 10, false}};
  for (const GoCase& c : go) {
    dialogs.Messages.clear();
    dialogs.InputAnswers = {std::string(c.Answer)};
    w.Action("mnuGotoPage")->trigger();
    EXPECT_EQ(Page(), c.Page) << c.Answer;
    ASSERT_EQ(dialogs.Messages.size(), c.Warned ? 1u : 0u) << c.Answer;
    if (c.Warned) {
      EXPECT_EQ(dialogs.Messages[0].Kind, TMsgKind::Warning);
      EXPECT_EQ(dialogs.Messages[0].Text, "잘못된 페이지 번호입니다.");
    }
  }
  EXPECT_EQ(dialogs.Queries[0].Caption, "페이지 번호");
  EXPECT_EQ(dialogs.Queries[0].Prompt, "이동할 페이지 번호를 입력하세요.(1 ~ 10)");
  EXPECT_EQ(dialogs.Queries[0].Preset, "1");
}

TEST_F(WindowNavigation, WindowKeysInTheNormalAndTheMaximisedView) {
  std::filesystem::create_directories(dir.File("fonts"));
  std::filesystem::copy_file(TestFontFile(), dir.File("fonts/NanumGothic.ttf"));
  TfrmMain& w = Open(Pages({"alpha beta", "gamma beta"}));
  int builds = 0;
  w.Translation().PageBuilder = [&](TPdfView& source, TPdf& target, const TPageBuildOptions&,
                                    const std::function<void()>&) {
    ++builds;
    target.AddPage(target.GetPageCount() + 1, source.GetPageWidth(), source.GetPageHeight());
    return TPageBuildResult{true, "", {}, 0, {}};
  };
  Activate();
  QComboBox* zoom = w.Ui().ComboBoxZoom;
  QWidget* view = w.Docs().PdfView;
  view->setFocus();

  // Main-keyboard plus and minus zoom; the keypad's do not.
  zoom->setCurrentIndex(3);
  QTest::keyClick(view, Qt::Key_Equal);
  EXPECT_EQ(zoom->currentIndex(), 4);
  QTest::keyClick(view, Qt::Key_Minus);
  QTest::keyClick(view, Qt::Key_Minus);
  EXPECT_EQ(zoom->currentIndex(), 2);
  QTest::keyClick(view, Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_EQ(zoom->currentIndex(), 2);

  // Ctrl+F puts the focus in the search box; there plus and minus are text.
  QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
  QLineEdit* edit = w.Ui().EditSearch;
  ASSERT_EQ(QApplication::focusWidget(), edit);
  QTest::keyClick(edit, Qt::Key_Minus);
  QTest::keyClick(edit, Qt::Key_Equal);
  EXPECT_EQ(edit->text(), "-=");
  EXPECT_EQ(zoom->currentIndex(), 2);

  // F3 searches from the search box, and the box never sees it.
  edit->setText("beta");
  KeyCounter counter(Qt::Key_F3);
  edit->installEventFilter(&counter);
  QTest::keyClick(edit, Qt::Key_F3);
  EXPECT_EQ(Hit(), u"beta");
  EXPECT_EQ(counter.Presses, 0);
  QTest::keyClick(edit, Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(Page(), 2);
  EXPECT_EQ(Hit(), u"beta");
  // With the button disabled F3 does nothing, and is still swallowed.
  edit->clear();
  EXPECT_FALSE(w.Ui().SpeedButtonSearch->isEnabled());
  QTest::keyClick(edit, Qt::Key_F3);
  EXPECT_EQ(counter.Presses, 0);
  edit->removeEventFilter(&counter);
  EXPECT_EQ(w.Docs().SearchStart, -1);

  // F5 with the menu shown: the menu's shortcut translates, once.
  view->setFocus();
  QTest::keyClick(view, Qt::Key_F5);
  QApplication::processEvents();
  EXPECT_EQ(builds, 1);

  // The maximised view has no menu: the window's keys still work, F5
  // translates through the window, once, and Esc leaves the view.
  w.Ui().PageControl1->setCurrentIndex(0);
  w.View().FullScreen(true);
  ASSERT_TRUE(w.View().IsFullScreenView());
  Activate();
  view->setFocus();
  zoom->setCurrentIndex(3);
  QTest::keyClick(view, Qt::Key_Equal);
  EXPECT_EQ(zoom->currentIndex(), 4);
  edit->setText("alpha");
  w.Navigation().SpeedButtonFirstPageClick();
  QTest::keyClick(view, Qt::Key_F3);
  EXPECT_EQ(Hit(), u"alpha");
  w.Ui().PageControl1->setCurrentIndex(0);
  view->setFocus();
  QTest::keyClick(view, Qt::Key_F5);
  QApplication::processEvents();
  EXPECT_EQ(builds, 2);
  EXPECT_TRUE(w.View().IsFullScreenView());
  QTest::keyClick(view, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_FALSE(w.View().IsFullScreenView());
  EXPECT_FALSE(w.menuBar()->isHidden());
  // Esc with the menu shown changes nothing.
  QTest::keyClick(view, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_FALSE(w.View().IsFullScreenView());
  EXPECT_EQ(builds, 2);
}

TEST_F(WindowNavigation, AWheelTurnNoControlUsedScrollsTheSourceView) {
  TfrmMain& w = Open(Numbered(2));
  w.View().SelectZoom(4);
  QApplication::processEvents();
  QScrollBar* bar = w.Ui().ScrollBox->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 240);
  // A turn no control takes travels up to the window (the platform's own
  // turns do; one sent from here stays where it is sent).
  auto turn = [&](QWidget* to, int delta) {
    QWheelEvent e(QPointF(5, 5), to->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(to, &e);
  };
  // Towards the user scrolls down, whatever tab is shown.
  turn(&w, -120);
  EXPECT_EQ(bar->value(), 120);
  w.Ui().PageControl1->setCurrentIndex(2);
  turn(&w, -120);
  EXPECT_EQ(bar->value(), 240);
  turn(&w, 120);
  EXPECT_EQ(bar->value(), 120);
  // A turn over a control is that control's own.
  turn(w.Ui().PanelToolbar, -120);
  EXPECT_EQ(bar->value(), 120);
  w.Ui().PageControl1->setCurrentIndex(0);
  const int before = bar->value();
  turn(w.Ui().ScrollBox->viewport(), -120);
  EXPECT_EQ(bar->value() - before, bar->singleStep() * QApplication::wheelScrollLines());
}

TEST_F(WindowNavigation, ABookmarkClickGoesToTheClickedNodesOwnPage) {
  const std::string f = dir.File("outline.pdf");
  WriteFileText(f, DuplicateTitleOutlinePdf());
  TfrmMain& w = Start();
  w.Documents().OpenPdf(f);
  Activate();
  QTreeWidget* tree = w.Ui().TreeViewBookmarks;
  ASSERT_EQ(tree->topLevelItemCount(), 3);
  QTreeWidgetItem* intro = tree->topLevelItem(0);
  ASSERT_EQ(intro->childCount(), 1);  // loaded when the opening expanded the tree
  auto click = [&](QTreeWidgetItem* item) {
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
  };
  struct Case {
    QTreeWidgetItem* Item;
    int Page;
  } cases[] = {{tree->topLevelItem(2), 3}, {tree->topLevelItem(1), 2}, {intro, 1}, {intro->child(0), 2}};
  for (const Case& c : cases) {
    w.Ui().EditSearch->setFocus();
    click(c.Item);
    EXPECT_EQ(Page(), c.Page) << c.Item->text(0).toStdString();
    EXPECT_EQ(QApplication::focusWidget(), w.Docs().PdfView);
  }
  EXPECT_EQ(tree->topLevelItem(1)->text(0), tree->topLevelItem(2)->text(0));
  // Expanding again adds nothing.
  tree->collapseItem(intro);
  tree->expandItem(intro);
  EXPECT_EQ(intro->childCount(), 1);
}

TEST_F(WindowNavigation, SearchWalksForwardAcrossPagesAndShowsTheHit) {
  TfrmMain& w = Open(Pages({"alpha beta", "gamma", "beta and beta", "delta"}));
  QLineEdit* edit = w.Ui().EditSearch;
  QToolButton* search = w.Ui().SpeedButtonSearch;
  edit->setText("beta");
  EXPECT_TRUE(search->isEnabled());
  search->click();
  EXPECT_EQ(Page(), 1);
  EXPECT_EQ(Hit(), u"beta");
  // The hit is painted in the search colour over the page.
  TRect box = w.Docs().PdfView->View().GetCharacterRectangle(w.Docs().SearchStart);
  QImage shot = w.Docs().PdfView->grab().toImage();
  EXPECT_EQ(QColor(shot.pixel((box.Left + box.Right) / 2, box.Top + 1)).red(), 0);

  // The next hit lies two pages on; while the walk lets events run between
  // pages, the loop guard holds: no second search, no page move.
  bool checked = false;
  QTimer::singleShot(0, &w, [&] {
    checked = true;
    EXPECT_EQ(w.Jobs().Kind(), TJobKind::Search);
    w.Ui().SpeedButtonNextPage->click();
    w.Search().SpeedButtonSearchClick();
  });
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_TRUE(checked);
  EXPECT_EQ(Page(), 3);
  EXPECT_EQ(w.Docs().SearchStart, 0);
  EXPECT_EQ(Hit(), u"beta");
  EXPECT_FALSE(w.Jobs().Busy());
  search->click();
  EXPECT_EQ(w.Docs().SearchStart, 9);
  // After the last hit: nothing, no wrap, the highlight goes.
  search->click();
  EXPECT_EQ(Page(), 3);
  EXPECT_EQ(w.Docs().SearchStart, -1);
  EXPECT_EQ(w.Docs().SearchEnd, -1);
  // The search after that starts again on the page shown.
  search->click();
  EXPECT_EQ(w.Docs().SearchStart, 0);
  // Typing drops the hit at once.
  edit->setText("bet");
  EXPECT_EQ(w.Docs().SearchStart, -1);

  // "찾기" asks for the text and searches from the shown page.
  w.Navigation().SpeedButtonFirstPageClick();
  dialogs.InputAnswers = {std::string("GAMMA")};
  w.Action("mnuSearch")->trigger();
  ASSERT_EQ(dialogs.Queries.size(), 1u);
  EXPECT_EQ(dialogs.Queries[0].Caption, "찾기");
  EXPECT_EQ(dialogs.Queries[0].Prompt, "찾을 단어를 입력하세요!");
  EXPECT_EQ(dialogs.Queries[0].Preset, "");
  EXPECT_EQ(edit->text(), "GAMMA");
  EXPECT_EQ(Page(), 2);
  EXPECT_EQ(Hit(), u"gamma");
  EXPECT_TRUE(dialogs.Messages.empty());
}

TEST_F(WindowNavigation, ClosingTheDocumentStopsARunningSearch) {
  TfrmMain& w = Open(Pages({"one", "two", "three", "four"}));
  w.Ui().EditSearch->setText("four");
  int pumps = 0;
  QTimer::singleShot(0, &w, [&] {
    ++pumps;
    w.Documents().mnuCloseFileClick();  // waits for the walk
    EXPECT_TRUE(w.Docs().PdfView->Active());
  });
  w.Search().SpeedButtonSearchClick();
  EXPECT_EQ(pumps, 1);
  QApplication::processEvents();  // the closing waited for the walk's end
  EXPECT_FALSE(w.Docs().PdfView->Active());
  EXPECT_EQ(w.Docs().SearchStart, -1);
  EXPECT_FALSE(w.Jobs().Busy());
  // Without a document the button follows the text alone, and searching
  // does nothing.
  w.Ui().EditSearch->setText("x");
  EXPECT_TRUE(w.Ui().SpeedButtonSearch->isEnabled());
  w.Ui().SpeedButtonSearch->click();
  EXPECT_EQ(w.Docs().SearchStart, -1);
}

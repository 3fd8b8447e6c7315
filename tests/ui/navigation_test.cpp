// Page moves, page prompts, window keys, the search walk and the bookmark
// tree, without a window.
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "platform/pdfdocument.h"
#include "platform/pdfview.h"
#include "support/pdffixtures.h"
#include "support/tempdir.h"
#include "pdffixture.h"
#include "ui/models/bookmarktree.h"
#include "ui/models/navigation.h"
#include "ui/models/searchwalk.h"

// Each row runs PageAfterMove with a current page and a count of 10. The rows show that Next stops
// at 10 and Previous stops at 1, so Next from 10 gives 10 and Previous from 1 gives 1. First and
// Last give 1 and 10 whatever the current page is.
TEST(Navigation, PageMoves) {
  struct Case {
    TPageMove Move;
    int Page, Count, Expected;
  } cases[] = {
      {TPageMove::Next, 1, 10, 2},     {TPageMove::Next, 9, 10, 10},   {TPageMove::Next, 10, 10, 10},
      {TPageMove::Previous, 2, 10, 1}, {TPageMove::Previous, 1, 10, 1}, {TPageMove::First, 7, 10, 1},
      {TPageMove::Last, 3, 10, 10},
  };
  // The current page is streamed into the failure text, so a failing row can be told apart from
  // the others.
  for (const Case& c : cases) EXPECT_EQ(PageAfterMove(c.Move, c.Page, c.Count), c.Expected) << c.Page;
  // Each result is fed back in as the next current page, so four Next moves from 1 pass 2, 3 and 4
  // and end on 5.
  int page = 1;
  for (int i = 0; i < 4; ++i) page = PageAfterMove(TPageMove::Next, page, 10);
  EXPECT_EQ(page, 5);
}

// PageButtonTarget takes the typed text, the current page 3 and the count 10. Text without a
// number gives the current page, so "abc" and "" give 3. A number outside 1 to 10, such as 0, 11
// or -2, gives no page at all. Blanks around a number are accepted.
TEST(Navigation, PageButtonPrompt) {
  struct Case {
    const char* Text;
    std::optional<int> Page;
  } cases[] = {
      {"7", 7},  {" 7 ", 7},           {"1", 1},           {"10", 10},
      {"abc", 3},  // no number: the current page
      {"", 3},     {"0", std::nullopt}, {"11", std::nullopt}, {"-2", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(PageButtonTarget(c.Text, 3, 10), c.Page) << c.Text;
}

TEST(Navigation, GotoPagePrompt) {
  // The prompt ends with the valid range, from 1 up to the page count passed in.
  EXPECT_EQ(GotoPagePrompt(10), "이동할 페이지 번호를 입력하세요.(1 ~ 10)");
  // Unlike the page button, GotoPageTarget returns three outcomes. Go is for a page in range.
  // BadNumber is for a number outside the range, and it keeps the number as typed, so 11 and -3
  // come back unchanged. Nothing is for 0 and for text without a number.
  struct Case {
    const char* Text;
    TGotoPage::Kind Action;
    int Page;
  } cases[] = {
      {"5", TGotoPage::Go, 5},          {"1", TGotoPage::Go, 1},         {"10", TGotoPage::Go, 10},
      {"11", TGotoPage::BadNumber, 11}, {"-3", TGotoPage::BadNumber, -3}, {"0", TGotoPage::Nothing, 0},
      {"abc", TGotoPage::Nothing, 0},   {"", TGotoPage::Nothing, 0},
  };
  for (const Case& c : cases) {
    TGotoPage g = GotoPageTarget(c.Text, 10);
    EXPECT_EQ(g.Action, c.Action) << c.Text;
    // For Nothing the page is left unchecked; the 0 in those rows is only a filler.
    if (g.Action != TGotoPage::Nothing) {
      EXPECT_EQ(g.Page, c.Page) << c.Text;
    }
  }
}

TEST(Navigation, WindowKeys) {
  // The four contexts build on one another: all enables every command, none keeps the default
  // flags, inField adds a focused text field, and full adds the full-screen flag.
  TKeyContext all;
  all.SearchEnabled = all.ZoomInEnabled = all.ZoomOutEnabled = all.EditSearchEnabled = true;
  TKeyContext none;
  TKeyContext inField = all;
  inField.TextFieldFocused = true;
  TKeyContext full = all;
  full.FullScreen = true;
  using K = TKeyCommand;
  const auto NoMod = Qt::NoModifier;
  // Swallow is checked separately from Command. F3 and the zoom keys are swallowed even when their
  // command is disabled and Command is None. Keypad signs, signs typed into a text field and a
  // bare F are not swallowed.
  struct Case {
    const char* Name;
    int Key;
    Qt::KeyboardModifiers Mods;
    TKeyContext Ctx;
    K Command;
    bool Swallow;
  } down[] = {
      {"F3", Qt::Key_F3, NoMod, all, K::Search, true},
      {"Shift+F3", Qt::Key_F3, Qt::ShiftModifier, all, K::Search, true},
      {"F3 while disabled is still swallowed", Qt::Key_F3, NoMod, none, K::None, true},
      {"F3 from the search box", Qt::Key_F3, NoMod, inField, K::Search, true},
      {"=", Qt::Key_Equal, NoMod, all, K::ZoomIn, true},
      {"+ (shifted)", Qt::Key_Plus, Qt::ShiftModifier, all, K::ZoomIn, true},
      {"-", Qt::Key_Minus, NoMod, all, K::ZoomOut, true},
      {"Ctrl+-", Qt::Key_Minus, Qt::ControlModifier, all, K::ZoomOut, true},
      {"zoom disabled, still swallowed", Qt::Key_Equal, NoMod, none, K::None, true},
      {"keypad + does not zoom", Qt::Key_Plus, Qt::KeypadModifier, all, K::None, false},
      {"keypad - does not zoom", Qt::Key_Minus, Qt::KeypadModifier, all, K::None, false},
      {"- typed into a text field", Qt::Key_Minus, NoMod, inField, K::None, false},
      {"+ typed into a text field", Qt::Key_Plus, Qt::ShiftModifier, inField, K::None, false},
      {"Ctrl+F", Qt::Key_F, Qt::ControlModifier, all, K::FocusSearch, true},
      {"Ctrl+Shift+F", Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier, all, K::FocusSearch, true},
      {"F alone is typed", Qt::Key_F, NoMod, all, K::None, false},
      {"F5 goes to the menu shortcut", Qt::Key_F5, NoMod, full, K::None, false},
  };
  for (const Case& c : down) {
    TKeyDecision d = WindowKeyDown(c.Key, c.Mods, c.Ctx);
    EXPECT_EQ(d.Command, c.Command) << c.Name;
    EXPECT_EQ(d.Swallow, c.Swallow) << c.Name;
  }
  // On key release, Esc and F5 act only in full screen, and Shift does not change F5. On key
  // press, F5 in full screen gives None, so the page translation comes only from the release. None
  // of the release rows swallow the key.
  Case up[] = {
      {"Esc in the maximised view", Qt::Key_Escape, NoMod, full, K::LeaveFullScreen, false},
      {"F5 in the maximised view", Qt::Key_F5, NoMod, full, K::TranslatePage, false},
      {"Shift+F5 in the maximised view", Qt::Key_F5, Qt::ShiftModifier, full, K::TranslatePage, false},
      {"F5 with the menu shown", Qt::Key_F5, NoMod, all, K::None, false},
      {"Esc with the menu shown", Qt::Key_Escape, NoMod, all, K::None, false},
  };
  for (const Case& c : up) {
    TKeyDecision d = WindowKeyUp(c.Key, c.Mods, c.Ctx);
    EXPECT_EQ(d.Command, c.Command) << c.Name;
    EXPECT_EQ(d.Swallow, c.Swallow) << c.Name;
  }
  // The wheel delta is subtracted from the position: 500 - 120 = 380, and 500 - (-120) = 620.
  EXPECT_EQ(WheelScrollPosition(500, 120), 380);   // away from the user: up
  EXPECT_EQ(WheelScrollPosition(500, -120), 620);  // towards the user: down
}

namespace {

// Four pages of text written in the Korean test font.
class SearchWalkTest : public ::testing::Test {
 protected:
  // Pages are numbered from 1 by ++n, and each holds one line at (40, 250) on a 400 by 300 page.
  // "beta" appears once on page 1 and twice on page 3; "delta" is only on page 4.
  void SetUp() override {
    TPdf out;
    out.CreateDocument();
    out.LoadFont(TestFontFile());
    const std::u16string pages[] = {u"alpha beta 번역", u"gamma", u"beta and beta 번역", u"delta"};
    int n = 0;
    for (const std::u16string& text : pages) {
      out.AddPage(++n, 400, 300);
      out.CreateText(text, 12, 40, 250);
    }
    // The file is saved and then opened again, so the walk searches the saved document.
    ASSERT_TRUE(out.SaveAs(dir.File("search.pdf")));
    pdf.SetFileName(dir.File("search.pdf"));
    pdf.SetActive(true);
  }
  // A fresh walk is built for every call. Its pump callback counts into pumps and its cancel
  // callback reads cancel. The shown value -1 starts at the page's beginning, and a hit's Start
  // continues after that hit.
  TSearchResult Next(const std::u16string& text, int page, int shown) {
    TSearchWalk walk(pdf, [this] { ++pumps; }, [this] { return cancel; });
    return walk.Next(text, page, shown);
  }
  TempDir dir;
  TPdf pdf;
  // The count is kept across calls, so each test reads it as a running total.
  int pumps = 0;
  bool cancel = false;
};

}  // namespace

// In "alpha beta" the hit runs from index 6 to index 9; End is the last character of the hit, not
// one past it.
TEST_F(SearchWalkTest, ForwardAcrossPagesWithoutWrapping) {
  TSearchResult r = Next(u"beta", 1, -1);
  ASSERT_EQ(r.Result, TSearchResult::Found);
  EXPECT_EQ(r.Page, 1);
  EXPECT_EQ(r.Start, 6);
  EXPECT_EQ(r.End, 9);
  // A hit on the starting page needs no pump.
  EXPECT_EQ(pumps, 0);

  // The next hit lies two pages on; the queue runs between the pages.
  r = Next(u"beta", r.Page, r.Start);
  ASSERT_EQ(r.Result, TSearchResult::Found);
  EXPECT_EQ(r.Page, 3);
  EXPECT_EQ(r.Start, 0);
  // The first call added no pumps, so this walk pumped twice while it moved from page 1 over page
  // 2 to page 3.
  EXPECT_EQ(pumps, 2);

  r = Next(u"beta", r.Page, r.Start);
  ASSERT_EQ(r.Result, TSearchResult::Found);
  EXPECT_EQ(r.Page, 3);
  // The second "beta" in "beta and beta" starts at index 9.
  EXPECT_EQ(r.Start, 9);

  // After the last hit: nothing, and no wrap to page 1.
  EXPECT_EQ(Next(u"beta", r.Page, r.Start).Result, TSearchResult::NotFound);
  // "alpha" is only on page 1, and a search from page 2 ends at page 4 without wrapping round.
  EXPECT_EQ(Next(u"alpha", 2, -1).Result, TSearchResult::NotFound);
  // The search after that starts from the first hit of the shown page.
  EXPECT_EQ(Next(u"beta", 3, -1).Start, 0);
}

// The hit is inclusive at both ends, so End - Start + 1 is the number of characters found: 2 for
// the two-character word.
TEST_F(SearchWalkTest, TheHitCoversExactlyTheSearchedCharacters) {
  TSearchResult r = Next(u"번역", 1, -1);
  ASSERT_EQ(r.Result, TSearchResult::Found);
  EXPECT_EQ(r.End - r.Start + 1, 2);
  // A view on the same document reads the hit's range back from its page, so the indices are shown
  // to map to exactly the searched text.
  TPdfView view;
  view.SetDocument(&pdf);
  view.SetActive(true);
  view.SetPageNumber(r.Page);
  EXPECT_EQ(view.Text(r.Start, r.End - r.Start + 1), u"번역");
  // Letter case is ignored.
  EXPECT_EQ(Next(u"BETA", 1, -1).Start, 6);
}

TEST_F(SearchWalkTest, CancelAndClosingStopTheWalk) {
  // "delta" lies three pages on. The walk pumps once, then sees the cancel flag and stops.
  cancel = true;
  EXPECT_EQ(Next(u"delta", 1, -1).Result, TSearchResult::Cancelled);
  EXPECT_EQ(pumps, 1);

  cancel = false;
  // This walk is built with only a pump callback, and that callback closes the document. The walk
  // notices the closed document after the pump and reports Cancelled.
  TSearchWalk closing(pdf, [this] { pdf.SetActive(false); });
  EXPECT_EQ(closing.Next(u"delta", 1, -1).Result, TSearchResult::Cancelled);
  // The document stays inactive after that, so a new walk finds nothing.
  EXPECT_EQ(Next(u"delta", 1, -1).Result, TSearchResult::NotFound);  // no document
}

TEST(BookmarkTree, LazyChildrenAndEachNodesOwnTarget) {
  TPdf pdf;
  pdf.LoadDocument(DuplicateTitleOutlinePdf());

  QTreeWidget widget;
  int fetched = 0;
  // The tree takes the widget, a callback that loads a node's children (counted in fetched) and a
  // callback that only asks whether a node has children.
  TBookmarkTree tree(
      &widget,
      [&](const TBookmark& b) {
        ++fetched;
        return pdf.GetBookmarkChildren(b);
      },
      [&](const TBookmark& b) { return pdf.GetHasBookmarkChildren(b); });
  // A null parent adds the bookmarks at the top level.
  tree.AddBookmarks(nullptr, pdf.GetBookmarks());
  ASSERT_EQ(widget.topLevelItemCount(), 3);
  QTreeWidgetItem* first = widget.topLevelItem(0);
  EXPECT_EQ(first->text(0).toStdString(), "Intro");
  // The expand button shows before the children are loaded.
  EXPECT_EQ(first->childCount(), 0);
  // The first node gets an indicator from the has-children callback before any child is loaded.
  // The second node has no children, so its indicator is hidden.
  EXPECT_EQ(first->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
  EXPECT_EQ(widget.topLevelItem(1)->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);

  tree.Expanding(first);
  ASSERT_EQ(first->childCount(), 1);
  EXPECT_EQ(first->child(0)->text(0).toStdString(), "Part");
  // Children are loaded only on a node's first expansion, so fetched stays at 1.
  tree.Expanding(first);  // a second expansion adds nothing
  EXPECT_EQ(first->childCount(), 1);
  EXPECT_EQ(fetched, 1);
  // Expanding through the widget works the same way.
  QObject::connect(&widget, &QTreeWidget::itemExpanded, [&](QTreeWidgetItem* n) { tree.Expanding(n); });
  widget.collapseItem(first);
  widget.expandItem(first);
  EXPECT_EQ(first->childCount(), 1);

  // Each node goes to its own page, also the second of two equal titles.
  EXPECT_EQ(TBookmarkTree::TargetPage(first, 3), 1);
  EXPECT_EQ(TBookmarkTree::TargetPage(first->child(0), 3), 2);
  EXPECT_EQ(TBookmarkTree::TargetPage(widget.topLevelItem(1), 3), 2);
  EXPECT_EQ(TBookmarkTree::TargetPage(widget.topLevelItem(2), 3), 3);
  // A target outside the document: no page.
  EXPECT_EQ(TBookmarkTree::TargetPage(widget.topLevelItem(2), 2), std::nullopt);
  EXPECT_EQ(TBookmarkTree::TargetPage(nullptr, 3), std::nullopt);
}

// The recent-files list and the last-page store.
#include <gtest/gtest.h>

#include "ui/models/historyfiles.h"
#include "ui/models/openedfiles.h"
#include "support/tempdir.h"

namespace {

// Twelve distinct files are added; only the ten newest may be kept.
TEST(HistoryFiles, KeepsTenMostRecentFirstAndSurvivesReload) {
  TempDir dir;
  std::vector<std::string> files;
  for (int i = 0; i < 12; ++i) {
    files.push_back(dir.File("f" + std::to_string(i) + ".pdf"));
    WriteFileText(files.back(), "x");
  }
  {
    // A store without a file has no last item, shown as -1.
    THistoryFiles h(dir.File("History.ini"));
    EXPECT_EQ(h.GetLastItemIndex(), -1);
    for (const std::string& f : files) h.UpdateList(f);
    // Re-adding an entry moves it to the top instead of adding a second copy.
    h.UpdateList(files[5]);  // again: moves to the top, no duplicate
  }
  THistoryFiles h(dir.File("History.ini"));
  ASSERT_EQ(h.Count(), 10);
  // After twelve adds the list is f11 down to f2, since f0 and f1 dropped off; moving f5 to the
  // top gives f5, f11, f10, f9, f8, f7, f6, f4, f3, f2.
  EXPECT_EQ(h.GetItemValue(0), files[5]);
  EXPECT_EQ(h.GetItemValue(1), files[11]);
  EXPECT_EQ(h.GetItemValue(9), files[2]);
  // The entry added last is marked as the last item, so the index is 0.
  EXPECT_EQ(h.GetLastItemIndex(), 0);
  // Indexes outside 0..Count()-1 give an empty string.
  EXPECT_EQ(h.GetItemValue(10), "");
  EXPECT_EQ(h.GetItemValue(-1), "");
  std::string ini = ReadFileText(dir.File("History.ini"));
  EXPECT_NE(ini.find("[History Files]"), std::string::npos);
  EXPECT_NE(ini.find("LastItemIndex=0"), std::string::npos);
}

TEST(HistoryFiles, OffersOnlyFilesThatExistAndIgnoresBadIndex) {
  TempDir dir;
  WriteFileText(dir.File("a.pdf"), "x");
  WriteFileText(dir.File("History.ini"),
                "[History Files]\n1=" + dir.File("gone.pdf") + "\n2=" + dir.File("a.pdf") +
                    "\nLastItemIndex=7\n");
  THistoryFiles h(dir.File("History.ini"));
  // Count() includes the missing file; indexes start at 0, so gone.pdf is 0 and a.pdf is 1.
  EXPECT_EQ(h.Count(), 2);
  EXPECT_EQ(h.ExistingItems(), std::vector<int>{1});
  // A stored index of 7 is beyond the two entries, so it reads as -1.
  EXPECT_EQ(h.GetLastItemIndex(), -1);
  // MarkUsed writes through at once, so a second store built from the same file sees it.
  h.MarkUsed(1);
  EXPECT_EQ(THistoryFiles(dir.File("History.ini")).GetLastItemIndex(), 1);
}

TEST(OpenedFiles, StoredPageOrPageOne) {
  TempDir dir;
  WriteFileText(dir.File("OpenedFiles.ini"),
                "[Files]\n/d/zero.pdf=0\n/d/neg.pdf=-4\n/d/text.pdf=abc\n/d/big.pdf=99\n/d/ok.pdf=7\n");
  TOpenedFiles store(dir.File("OpenedFiles.ini"));
  const std::pair<const char*, int> cases[] = {{"/d/zero.pdf", 1}, {"/d/neg.pdf", 1},
                                               {"/d/text.pdf", 1}, {"/d/big.pdf", 1},
                                               {"/d/ok.pdf", 7},   {"/d/none.pdf", 1}};
  // A page below 1, not a number or above the page count of 10 falls back to page 1, as does a
  // file with no entry.
  for (auto [name, page] : cases) EXPECT_EQ(store.PageToShow(name, 10), page) << name;
  // TryWritePage returns true once the page is stored, and a new store built from the same file
  // reads it back.
  EXPECT_TRUE(store.TryWritePage("/d/new.pdf", 3));
  EXPECT_EQ(TOpenedFiles(dir.File("OpenedFiles.ini")).ReadPage("/d/new.pdf"), 3);
}

}  // namespace

// The plain rules of the view and the translation commands.
#include <gtest/gtest.h>

#include "support/records.h"
#include "ui/models/translatemodel.h"
#include "ui/models/viewmodel.h"

namespace {

TTextRect Box(const char* name, double left, double top, double right, double bottom) {
  return TextRect(left, top, right, bottom, name);
}

std::string Order(const TArrayPdfRect& rects) {
  std::string s;
  for (const TTextRect& r : rects) s += (s.empty() ? "" : " ") + r.Text;
  return s;
}

TEST(ReadingOrder, ColumnsHeaderAndTies) {
  struct Case {
    const char* Name;
    TArrayPdfRect Input;
    const char* Expected;
  } cases[] = {
      // A left block that starts lower still comes before a right block.
      {"left column first", {Box("B", 300, 100, 500, 150), Box("A", 50, 500, 250, 550)}, "A B"},
      {"same top by left", {Box("R", 300, 100, 400, 120), Box("L", 50, 100, 250, 120)}, "L R"},
      // A full-width header above two columns, blocks given scrambled.
      {"header and two columns",
       {Box("R2", 320, 300, 550, 350), Box("L2", 50, 300, 280, 350), Box("H", 50, 50, 550, 80),
        Box("R1", 320, 100, 550, 150), Box("L1", 50, 100, 280, 150)},
       "H L1 L2 R1 R2"},
      // Overlapping blocks are read from top to bottom.
      {"stacked", {Box("3", 60, 300, 400, 320), Box("1", 50, 100, 400, 120), Box("2", 70, 200, 400, 220)},
       "1 2 3"},
      // Equal boxes are never exchanged.
      {"equal keep order", {Box("first", 10, 10, 20, 20), Box("second", 10, 10, 20, 20)}, "first second"},
      {"single", {Box("only", 1, 2, 3, 4)}, "only"},
      {"empty", {}, ""},
  };
  for (Case& c : cases) {
    GenericSort(c.Input, CompareByPosition);
    EXPECT_EQ(Order(c.Input), c.Expected) << c.Name;
  }
}

TEST(ReadingOrder, FollowsTheBubbleSortOnAnInconsistentComparison) {
  // A comes before B (A lies left), B before C (same top, left of it), but C
  // before A (C starts higher and overlaps A): a cycle. The bubble sort's
  // passes decide the outcome.
  TArrayPdfRect r = {Box("C", 100, 50, 300, 60), Box("B", 20, 100, 90, 110), Box("A", 10, 200, 95, 210)};
  EXPECT_EQ(CompareByPosition(r[2], r[1]), 1);  // A after B: same column, lower
  GenericSort(r, CompareByPosition);
  EXPECT_EQ(Order(r), "B A C");
}

TEST(PageRange, Answers) {
  struct Case {
    const char* Answer;
    int First, Last;
  } cases[] = {
      {"1-40", 1, 40},  {"5-12", 5, 12},     {"5-999", 5, 40}, {"1-999", 1, 40},   {"7", 7, 7},
      {"", 9, 9},       {"abc", 9, 9},       {"x-y", 1, 40},   {"3-", 3, 40},      {"-5", 1, 5},
      {" 5 - 12 ", 5, 12}, {"0-5", 1, 5},    {"+5-12", 1, 12}, {"1e1-3", 1, 3},    {"0x10-3", 1, 3},
      {"12-5", 12, 5},  {"99999999999-3", 1, 3}, {"0", 1, 0},  {"50", 50, 40},     {"2-3-4", 2, 40},
  };
  for (const Case& c : cases) {
    TPageRange r = ParsePageRange(c.Answer, 40, 9);
    EXPECT_EQ(r.First, c.First) << c.Answer;
    EXPECT_EQ(r.Last, c.Last) << c.Answer;
  }
}

TEST(SaveNames, BaseNamesAndFormats) {
  EXPECT_EQ(DocumentBaseName("/docs/report.pdf"), "report");
  EXPECT_EQ(DocumentBaseName("/docs/report.final.pdf"), "report.final");
  EXPECT_EQ(DocumentBaseName("/docs/report"), "report");
  EXPECT_EQ(DocumentBaseName("/docs.v2/보고서.PDF"), "보고서");
  EXPECT_EQ(TranslatedDocumentName("report.final", "en"), "report.final_en.pdf");
  // Quotes and blanks stay: the save dialog takes the name whole.
  EXPECT_EQ(DocumentBaseName("/docs/my doc 'x' \"y\".pdf"), "my doc 'x' \"y\"");
  EXPECT_EQ(TranslatedDocumentName("my doc 'x' \"y\"", "ko"), "my doc 'x' \"y\"_ko.pdf");
  EXPECT_EQ(RangeDocumentName("report", 5, 12), "report_005_012.pdf");
  EXPECT_EQ(RangeDocumentName("report", 7, 7), "report_007_007.pdf");
  EXPECT_EQ(RangeDocumentName("big", 999, 1234), "big_999_1234.pdf");
}

TEST(TextTab, PairsAndTranslationsOnly) {
  TArrayPdfRect blocks(4);
  blocks[0].Text = "  First block\r ";
  blocks[0].TargetText = "첫 블록";
  blocks[1].Text = " \r\n\t";  // blank source: skipped
  blocks[1].TargetText = "없음";
  blocks[2].Text = "Second";
  blocks[2].TargetText = "";
  blocks[3].Text = "Third";
  blocks[3].TargetText = "셋째 문장입니다. 넷째\r\n문장입니다.";
  EXPECT_EQ(SourceAndTranslationText(blocks),
            "First block\n첫 블록\n\nSecond\n\n\nThird\n셋째 문장입니다. 넷째\r\n문장입니다.\n\n");
  // Blank translations are skipped; the rest are flattened and re-flowed,
  // each block one line of the text tab: an empty line after each.
  EXPECT_EQ(TranslationOnlyText(blocks),
            "첫 블록\r\n\r\n없음\r\n\r\n셋째 문장입니다.\r\n넷째 문장입니다.\r\n\r\n\r\n");
}

TEST(SelectedText, FlattenedForTheEngine) {
  EXPECT_EQ(PrepareSelectedText("  Hello\r\nworld,\x02 again\rand\nmore \r\n"), "Hello world, again and more");
  EXPECT_EQ(PrepareSelectedText("\x02\x02"), "");
  EXPECT_EQ(PrepareSelectedText("한국어\r\n문장"), "한국어 문장");
}

TEST(Dictionary, WordIsPercentEncoded) {
  EXPECT_EQ(PercentEncode("a b&c=d/é#?"), "a%20b%26c%3Dd%2F%C3%A9%23%3F");
  EXPECT_EQ(PercentEncode("Az09-._~"), "Az09-._~");
  EXPECT_EQ(DictionaryUrl("take off"),
            std::string(DictionarySearchBase) + "take%20off");
  EXPECT_EQ(std::string(DictionarySearchBase).substr(std::string(DictionarySearchBase).size() - 31),
            "/#/mini/search?range=all&query=");
}

// --- Selection by double click ---

std::string Pick(const std::u16string& text, TCharRange r) {
  std::u16string s = text.substr(static_cast<size_t>(r.Start), static_cast<size_t>(r.End - r.Start + 1));
  return std::string(s.begin(), s.end());  // ASCII in these cases
}

TEST(Selection, WordsAndSentences) {
  const std::u16string t = u"One two, three. Four five six. Seven eight";
  // Word: "two" followed by a comma.
  EXPECT_EQ(Pick(t, WordAt(t, 5)), "two");
  // On the comma itself: the comma is kept and the word before it joins.
  EXPECT_EQ(Pick(t, WordAt(t, 7)), "two,");
  // On the space between two words: both words and the space.
  EXPECT_EQ(Pick(t, WordAt(t, 20)), "Four five");
  EXPECT_EQ(Pick(t, WordAt(t, 0)), "One");
  EXPECT_EQ(Pick(t, WordAt(t, 41)), "eight");
  // Sentences.
  EXPECT_EQ(Pick(t, SentenceAt(t, 21)), " Four five six.");
  EXPECT_EQ(Pick(t, SentenceAt(t, 1)), "One two, three.");
  EXPECT_EQ(Pick(t, SentenceAt(t, 38)), " Seven eight");
}

TEST(Selection, NonAsciiCharacters) {
  const std::u16string t = u"ab 한국어 문장";
  TCharRange w = WordAt(t, 4);  // "국"
  EXPECT_EQ(w.Start, 4);
  EXPECT_EQ(w.End, 4);
  // Korean characters end sentences: the clicked one and the next.
  TCharRange s = SentenceAt(t, 4);
  EXPECT_EQ(s.Start, 4);
  EXPECT_EQ(s.End, 5);
}

// --- Hints ---

TEST(Hint, WrapsAtSixtyColumns) {
  const std::string a(58, 'a');
  // The first space at or beyond byte 60 gets the break.
  EXPECT_EQ(WrapHintText(a + " bb cc"), a + " bb \r\ncc");
  EXPECT_EQ(WrapHintText(a + "b-cc dd"), a + "b-\r\ncc dd");
  // An existing CR LF restarts the count; a lone CR does not.
  EXPECT_EQ(WrapHintText(a + "\r\n" + a + " x"), a + "\r\n" + a + " x");
  EXPECT_EQ(WrapHintText(a + "\rb c d"), a + "\rb \r\nc d");
  // Inside quotes nothing breaks.
  EXPECT_EQ(WrapHintText(a + "b \"c d e\" f"), a + "b \r\n\"c d e\" f");
  EXPECT_EQ(WrapHintText(a + "bb\"c d e\" f"), a + "bb\"c d e\" \r\nf");
  EXPECT_EQ(WrapHintText(""), "");
  EXPECT_EQ(WrapHintText("short text"), "short text");
}

TEST(Hint, FirstBlockUnderThePointDecides) {
  TArrayPdfRect blocks = {Box("a", 10.2, 10.2, 50, 50), Box("b", 0, 0, 100, 100)};
  EXPECT_EQ(BlockAt(blocks, 11, 11), 0);
  EXPECT_EQ(BlockAt(blocks, 10, 11), 1);  // 10.2 rounds up to 11
  EXPECT_EQ(BlockAt(blocks, 50, 20), 1);  // right edge excluded
  EXPECT_EQ(BlockAt(blocks, 100, 20), -1);
  EXPECT_EQ(CollapseDoubleCr("a\r\r\rb\r\rc"), "a\r\rb\rc");
}

}  // namespace

// A page done only as far as a pass over it got is said with its reason,
// and a list names every page with its own.
TEST(CutShort, StatusSaysTheReasonAndEveryPage) {
  struct Case {
    TPdfPassCut why;
    const char* sentence;
  } cases[] = {
      {TPdfPassCut::Time, "3 페이지 일부만 처리: 시간이 너무 걸립니다."},
      {TPdfPassCut::Characters, "3 페이지 일부만 처리: 글자가 너무 많습니다."},
      {TPdfPassCut::Stop, "3 페이지 일부만 처리: 중지했습니다."},
  };
  for (const Case& c : cases) EXPECT_EQ(PageCutShortStatus(3, c.why), c.sentence);
  std::vector<TCutPage> pages{{2, TPdfPassCut::Time}, {5, TPdfPassCut::Characters}, {7, TPdfPassCut::Stop}};
  for (int p = 10; p < 40; ++p) pages.push_back({p, TPdfPassCut::Time});
  const std::string all = PagesCutShortStatus(pages);
  EXPECT_EQ(all.rfind("일부만 처리한 페이지: 2(시간 초과), 5(글자 수 초과), 7(중지), 10(시간 초과)", 0), 0u) << all;
  EXPECT_NE(all.find(", 39(시간 초과)."), std::string::npos) << all;
  TRunNotes notes;
  notes.ShortPages = {{4, TPdfPassCut::Characters}};
  EXPECT_NE(RunNotesStatus(notes).find(" 일부만 만든 페이지: 4(글자 수 초과)."), std::string::npos);
  EXPECT_NE(RunNotesMessage(notes).find("일부만 만든 페이지: 4(글자 수 초과)"), std::string::npos);
}

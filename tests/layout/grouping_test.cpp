#include "layout/grouping.h"
#include "core/textsplit.h"
#include "support/fakepage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string> Texts(const TArrayPdfRect& rects) {
  std::vector<std::string> out;
  for (const TTextRect& r : rects) out.push_back(r.Text);
  return out;
}

std::vector<std::string> LineTexts(FakePage& page) {
  TArrayPdfRect lines;
  GroupingToLine(page, lines);
  return Texts(lines);
}

struct LineCase {
  const char* name;
  std::function<void(FakePage&)> build;
  std::vector<std::string> lines;
};

TEST(GroupingToLine, Cases) {
  const std::vector<LineCase> cases = {
      {"empty page", [](FakePage&) {}, {}},
      {"one line of two letters", [](FakePage& p) { p.Text(u"ab", 10, 100); }, {"ab"}},
      {"words on one baseline with the generated space", [](FakePage& p) { p.Text(u"ab cd", 10, 100); },
       {"ab cd"}},
      {"a line break ends the line and stays in its text",
       [](FakePage& p) { p.Text(u"abc", 10, 100).Break().Text(u"def", 10, 114); },
       {"abc\r", "def"}},
      {"an opening parenthesis after a break is kept",
       [](FakePage& p) { p.Text(u"abc", 10, 100).Break().Text(u"(b) The second item", 10, 114); },
       {"abc\r", "(b) The second item"}},
      {"a minus sign after a break is kept", [](FakePage& p) { p.Text(u"abc", 10, 100).Break().Text(u"-5", 10, 114); },
       {"abc\r", "-5"}},
      {"ASCII punctuation after a break is kept",
       [](FakePage& p) { p.Text(u"abc", 10, 100).Break().Text(u"\"-, 'x", 10, 114); },
       {"abc\r", "\"-, 'x"}},
      {"a digit after a break is kept",
       [](FakePage& p) { p.Text(u"abc", 10, 100).Break().Text(u"1. item", 10, 114); },
       {"abc\r", "1. item"}},
      {"non-ASCII punctuation after a break is kept",
       [](FakePage& p) { p.Text(u"abc", 10, 100).Break().Text(u"\u300C인용\u300D", 10, 114); },
       {"abc\r", "\u300C인용\u300D"}},
      {"three lines: the first gets an extra CR, the second none",
       [](FakePage& p) {
         p.Text(u"abc", 10, 100).Break().Text(u"def", 10, 114).Break().Text(u"ghi", 10, 128);
       },
       {"abc\r\r", "def\r", "ghi"}},
      {"a line feed as the last character ends the line", [](FakePage& p) { p.Text(u"abc", 10, 100).Break(); },
       {"abc\r"}},
      {"two lines and a trailing line feed",
       [](FakePage& p) { p.Text(u"abc", 10, 100).Break().Text(u"def", 10, 114).Break(); },
       {"abc\r\r", "def\r"}},
      {"a gap of ten widths stays on the line",
       [](FakePage& p) { p.Text(u"ab", 10, 100).Text(u"cd", 122, 100); },
       {"abcd"}},
      {"a gap of more than ten widths starts a line",
       [](FakePage& p) { p.Text(u"ab", 10, 100).Text(u"cd", 123, 100); },
       {"ab", "cd"}},
      {"without a usable size the gap is measured in box heights",
       [](FakePage& p) { p.Text(u"ab", 10, 100, 0.5, 6, 20).Text(u"cd", 200, 100, 0.5, 6, 20); },
       {"abcd"}},
      {"two columns",
       [](FakePage& p) {
         p.Text(u"left", 10, 100).Text(u"right", 200, 100).Break();
         p.Text(u"left2", 10, 114).Text(u"right2", 200, 114);
       },
       {"left\r", "right\r", "left2", "right2"}},
      {"a superscript stays on the line",
       [](FakePage& p) { p.Add(u'x', {10, 100, 16, 110}).Add(u'2', {16, 95, 20, 101}); },
       {"x2"}},
      {"two font sizes higher is still the line",
       [](FakePage& p) { p.Add(u'x', {10, 100, 16, 110}).Add(u'2', {16, 80, 20, 86}); },
       {"x2"}},
      {"more than two font sizes higher starts a line",
       [](FakePage& p) { p.Add(u'x', {10, 100, 16, 110}).Add(u'2', {16, 79, 20, 85}); },
       {"x", "2"}},
      {"a character far lower does not start a line",
       [](FakePage& p) { p.Add(u'x', {10, 100, 16, 110}).Add(u'y', {16, 300, 22, 310}); },
       {"xy"}},
      {"a break before text further right at the same height continues the line",
       [](FakePage& p) { p.Text(u"ab", 10, 100).Break().Text(u"cd", 40, 100); },
       {"ab\r\ncd"}},
      {"Hangul lines",
       [](FakePage& p) {
         p.Text(u"한국어", 10, 100, 10, 10, 10).Break().Text(u"텍스트 입니다", 10, 114, 10, 10, 10);
       },
       {"한국어\r", "텍스트 입니다"}},
      {"a character outside the BMP becomes one UTF-8 sequence",
       [](FakePage& p) { p.Text(u"a\U0001D400b", 10, 100); },
       {"a\U0001D400b"}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakePage page;
    c.build(page);
    EXPECT_EQ(LineTexts(page), c.lines);
  }
}

void ExpectBox(const TTextRect& r, double left, double top, double right, double bottom) {
  EXPECT_EQ(r.Left, left);
  EXPECT_EQ(r.Top, top);
  EXPECT_EQ(r.Right, right);
  EXPECT_EQ(r.Bottom, bottom);
}

TEST(GroupingToLine, LineAndBlockValues) {
  FakePage page;
  page.Text(u"ab", 10, 100, 9.2).Break(0.5).Text(u"한글", 10, 114, 9.5, 10, 10);
  TArrayPdfRect lines;
  GroupingToLine(page, lines);
  ASSERT_EQ(lines.size(), 2u);
  ExpectBox(lines[0], 10, 100, 22, 110);
  EXPECT_EQ(lines[0].FontSize, 10);
  EXPECT_EQ(lines[0].Area, 120);  // two characters 6 wide times size 10; the CR adds nothing
  ExpectBox(lines[1], 10, 114, 30, 124);
  EXPECT_EQ(lines[1].FontSize, 10);
  EXPECT_EQ(lines[1].Area, 200);
  for (const TTextRect& l : lines) {
    EXPECT_EQ(l.MaxLength, 0);
    EXPECT_EQ(l.Count, 0);
    EXPECT_TRUE(l.TargetText.empty());
  }

  TArrayPdfRect blocks;
  GroupingTextRect(lines, blocks);
  ASSERT_EQ(blocks.size(), 1u);
  ExpectBox(blocks[0], 10, 100, 30, 124);
  EXPECT_EQ(blocks[0].Text, "ab\r한글");
  EXPECT_EQ(blocks[0].FontSize, 10);
  EXPECT_EQ(blocks[0].Area, 120 + 20 * 10);  // first line's Area, then width x height
  EXPECT_EQ(blocks[0].MaxLength, 6);         // UTF-8 bytes of "한글", not characters
  EXPECT_EQ(blocks[0].Count, 2);
  EXPECT_EQ(lines.size(), 2u);  // the line list is left as it was
}

TEST(GroupingToLine, AreaWithoutUsableSizeUsesBoxHeights) {
  FakePage page;
  page.Text(u"ab", 10, 100, 0.0, 6, 10);
  TArrayPdfRect lines;
  GroupingToLine(page, lines);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].FontSize, 0);
  EXPECT_EQ(lines[0].Area, 120);
}

TEST(GroupingToLine, TheCharacterThatBeginsALineBelongsToItsBox) {
  FakePage page;
  page.Text(u"abc", 10, 100).Break().Text(u"(def", 4, 114);
  TArrayPdfRect lines;
  GroupingToLine(page, lines);
  ASSERT_EQ(lines.size(), 2u);
  ExpectBox(lines[1], 4, 114, 28, 124);  // "(" stands at 4..10
}

// The characters each line stands for: its own, line breaks aside; a
// character on a row of its own is a line of its own.
TEST(GroupingToLine, LineCharsAreTheLinesOwn) {
  struct Case {
    const char* name;
    std::function<void(FakePage&)> build;
    std::vector<std::u16string> chars;  // of each line, line breaks left out
  };
  const std::vector<Case> cases = {
      {"two lines", [](FakePage& p) { p.Text(u"abc", 10, 100).Break().Text(u"def", 10, 114); }, {u"abc", u"def"}},
      {"a parenthesis at the start of a line",
       [](FakePage& p) { p.Text(u"abc", 10, 100).Break().Text(u"(def", 4, 114); },
       {u"abc", u"(def"}},
      {"punctuation at the start of a line",
       [](FakePage& p) { p.Text(u"abc", 10, 100).Break().Text(u"\"-, 'x", 10, 114); },
       {u"abc", u"\"-, 'x"}},
      {"a brace on a row of its own",
       [](FakePage& p) { p.Text(u"abc", 10, 100).Break().Text(u"{", 10, 114).Break().Text(u"def", 10, 128); },
       {u"abc", u"{", u"def"}},
      {"a gap splits a row", [](FakePage& p) { p.Text(u"ab", 10, 100).Text(u"cd", 123, 100); }, {u"ab", u"cd"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePage page;
    c.build(page);
    TArrayPdfRect lines;
    std::vector<TCharSpan> spans;
    GroupingToLine(page, lines, &spans);
    ASSERT_EQ(spans.size(), lines.size());
    std::vector<std::u16string> chars;
    for (const TCharSpan& s : spans) {
      std::u16string t;
      for (int i = s.First; i < s.End; ++i)
        if (page.GetCharacter(i) != u'\r' && page.GetCharacter(i) != u'\n') t += page.GetCharacter(i);
      chars.push_back(t);
    }
    EXPECT_EQ(chars, c.chars);
  }
}

TEST(GroupingToLine, CharacterAtTheOriginBelongsToTheBox) {
  FakePage page;
  page.Text(u"ab", 0, 0);
  TArrayPdfRect lines;
  GroupingToLine(page, lines);
  ASSERT_EQ(lines.size(), 1u);
  ExpectBox(lines[0], 0, 0, 12, 10);
}

TEST(GroupingToLine, ReplacesTheOutput) {
  FakePage page;
  TArrayPdfRect lines(3);
  GroupingToLine(page, lines);
  EXPECT_TRUE(lines.empty());
}

TTextRect Line(std::string text, double left, double top, double right, double bottom, float size = 10) {
  return TextRect(left, top, right, bottom, std::move(text), size);
}

struct BlockCase {
  const char* name;
  TArrayPdfRect lines;
  std::vector<std::string> blocks;
};

TEST(GroupingTextRect, Cases) {
  const TTextRect first = Line("text\r", 10, 100, 90, 110);
  const std::vector<BlockCase> cases = {
      {"no lines", {}, {}},
      {"one line", {first}, {"text\r"}},
      {"a paragraph", {first, Line("more", 10, 114, 60, 124)}, {"text\rmore"}},
      {"font sizes 10 and 11", {first, Line("more", 10, 114, 60, 125, 11)}, {"text\r", "more"}},
      {"indented by 1.2 widths", {first, Line("more", 22, 114, 60, 124)}, {"text\rmore"}},
      {"indented further", {first, Line("more", 23, 114, 60, 124)}, {"text\r", "more"}},
      {"reaching left by 3 widths", {Line("text\r", 40, 100, 90, 110), Line("more", 10, 114, 60, 124)},
       {"text\rmore"}},
      {"reaching left further", {Line("text\r", 41, 100, 90, 110), Line("more", 10, 114, 60, 124)},
       {"text\r", "more"}},
      {"a vertical gap of one width", {first, Line("more", 10, 120, 60, 130)}, {"text\rmore"}},
      {"a wider vertical gap", {first, Line("more", 10, 121, 60, 131)}, {"text\r", "more"}},
      {"a line above the previous one", {first, Line("more", 10, 80, 60, 90)}, {"text\r", "more"}},
      {"an indented line under a bullet item",
       {Line("\u2022 item\r", 10, 100, 90, 110), Line("goes on", 30, 114, 90, 124)},
       {"\u2022 item\rgoes on"}},
      {"an indented bullet under a bullet item",
       {Line("\u2022 item\r", 10, 100, 90, 110), Line("\u2022 sub", 30, 114, 90, 124)},
       {"\u2022 item\r\u2022 sub"}},
      {"a bullet under a bullet at the same indent",
       {Line("\u2022 one\r", 10, 100, 90, 110), Line("\u2022 two", 10, 114, 90, 124)},
       {"\u2022 one\r", "\u2022 two"}},
      {"a dash item under plain text", {first, Line("\u2014 item", 10, 114, 90, 124)}, {"text\r", "\u2014 item"}},
      {"a numbered heading stands alone",
       {Line("1.2 INTRODUCTION\r", 10, 100, 90, 110), Line("body\r", 10, 114, 90, 124),
        Line("more", 10, 128, 90, 138)},
       {"1.2 INTRODUCTION\r", "body\rmore"}},
      {"a numbered heading after text", {first, Line("3 RESULTS", 10, 114, 90, 124)}, {"text\r", "3 RESULTS"}},
      {"a tab is the heading's blank", {Line("4.\tAB\r", 10, 100, 90, 110), Line("body", 10, 114, 90, 124)},
       {"4.\tAB\r", "body"}},
      {"a number and a lower-case word is no heading",
       {Line("1.2 introduction\r", 10, 100, 90, 110), Line("body", 10, 114, 90, 124)},
       {"1.2 introduction\rbody"}},
      {"a percentage is no heading", {Line("12.5% GROWTH\r", 10, 100, 90, 110), Line("body", 10, 114, 90, 124)},
       {"12.5% GROWTH\rbody"}},
      {"a heading must be at the start", {Line("see 1.2 INTRO\r", 10, 100, 90, 110), Line("body", 10, 114, 90, 124)},
       {"see 1.2 INTRO\rbody"}},
      {"a long run of dots is no heading",
       {Line(std::string(100000, '.') + "x\r", 10, 100, 90, 110), Line("body", 10, 114, 90, 124)},
       {std::string(100000, '.') + "x\rbody"}},
      {"an empty line record separates two lines",
       {first, Line("", 0, 0, 0, 0, 0), Line("more", 10, 114, 60, 124)},
       {"text\r", "more"}},
      {"a line of blanks joins nothing but is compared with",
       {first, Line("   ", 10, 114, 28, 124), Line("more", 10, 128, 60, 138)},
       {"text\rmore"}},
      {"a line of blanks far down separates",
       {first, Line("   ", 10, 500, 28, 510), Line("more", 10, 128, 60, 138)},
       {"text\r", "more"}},
      {"a blank first line still starts a block", {Line("", 0, 0, 0, 0, 0), first}, {"", "text\r"}},
      {"without a usable size the width is the box per byte",
       {Line("abcd", 10, 100, 50, 110, 0), Line("efgh", 22, 114, 60, 124, 0)},
       {"abcdefgh"}},
      {"without a usable size, indented further",
       {Line("abcd", 10, 100, 50, 110, 0), Line("efgh", 23, 114, 60, 124, 0)},
       {"abcd", "efgh"}},
      {"without a usable size, bytes not characters",  // 40 px over 6 bytes: width 7
       {Line("한글", 10, 100, 50, 110, 0), Line("efgh", 19, 114, 60, 124, 0)},
       {"한글", "efgh"}},
      {"without a usable size after an empty line",
       {Line("x", 10, 100, 20, 110, 0), Line("", 0, 0, 0, 0, 0), Line("y", 10, 114, 20, 124, 0)},
       {"x", "y"}},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    TArrayPdfRect blocks;
    GroupingTextRect(c.lines, blocks);
    EXPECT_EQ(Texts(blocks), c.blocks);
  }
}

TEST(GroupingTextRect, CountAndMaxLength) {
  const TArrayPdfRect lines = {Line("short\r", 10, 100, 60, 110), Line("", 0, 0, 0, 0, 0),
                               Line("a longer line\r", 10, 130, 90, 140), Line("end", 10, 144, 40, 154)};
  TArrayPdfRect blocks;
  GroupingTextRect(lines, blocks);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].Count, 1);
  EXPECT_EQ(blocks[0].MaxLength, 6);
  EXPECT_EQ(blocks[1].Count, 2);
  EXPECT_EQ(blocks[1].MaxLength, 14);
  ExpectBox(blocks[1], 10, 130, 90, 154);
  EXPECT_EQ(blocks[1].Area, 0 + 30 * 10);  // the first line's own Area, then width x height
}

TEST(GroupingTextRect, SameArrayInAndOut) {
  TArrayPdfRect rects = {Line("text\r", 10, 100, 90, 110), Line("more", 10, 114, 60, 124)};
  GroupingTextRect(rects, rects);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].Text, "text\rmore");
  EXPECT_EQ(rects[0].Count, 2);
}

// A table whose first cells line up under its header: the header and the
// first row's first cell join, and the row's other cells, lines of their
// own beside that cell, lie inside that block's box. No line may stand
// beside a line of a block that is not its own, inside that block's box.
TEST(GroupingTextRect, ATableRowLandsInOneBlock) {
  struct Case {
    const char* name;
    TArrayPdfRect lines;
    std::vector<std::string> blocks;
  };
  const TTextRect header = Line("Country Population Area Capital Language\r", 114, 192, 694, 205);
  const TTextRect firstCell = Line("Austria ", 114, 209, 160, 219);
  const std::vector<Case> cases = {
      {"the row's other cells at its height",
       {header, firstCell, Line("8.9 83,879 Vienna \r", 287, 209, 539, 221), Line("German\r", 640, 209, 685, 219),
        Line("Belgium \r", 114, 225, 164, 237)},
       {"Country Population Area Capital Language\r", "Austria ", "8.9 83,879 Vienna \r", "German\r",
        "Belgium \r"}},
      {"the lines above the row stay together",
       {Line("Some text\r", 114, 175, 694, 188), header, firstCell, Line("8.9 83,879 Vienna \r", 287, 209, 539, 221)},
       {"Some text\rCountry Population Area Capital Language\r", "Austria ", "8.9 83,879 Vienna \r"}},
      {"a cell just beside the box's corner is outside it",
       {header, firstCell, Line("8.9", 695, 209, 720, 219)},
       {"Country Population Area Capital Language\rAustria ", "8.9"}},
      {"a line a pixel into the box is outside it",
       {header, firstCell, Line("8.9", 693, 209, 720, 219)},
       {"Country Population Area Capital Language\rAustria ", "8.9"}},
      {"two pixels into the box is inside it",
       {header, firstCell, Line("8.9", 692, 209, 720, 219)},
       {"Country Population Area Capital Language\r", "Austria ", "8.9"}},
      // A display formula whose ink reaches into the paragraph under it
      // stands above that paragraph, not beside any of its lines.
      {"a formula's ink two pixels into the paragraph below",
       {Line("S = {x : |x| = 1}", 279, 544, 449, 581, 11), Line("is a manifold. As a compact\r", 126, 579, 603, 599, 11),
        Line("manifold it is called closed.\r", 126, 591, 603, 617, 11), Line("Projection", 126, 621, 192, 634, 11)},
       {"S = {x : |x| = 1}", "is a manifold. As a compact\rmanifold it is called closed.\rProjection"}},
      {"half the height of the row's first cell shared is not beside it",
       {Line("Head line\r", 10, 100, 200, 110), Line("First ", 10, 114, 40, 124), Line("cell", 100, 119, 140, 129)},
       {"Head line\rFirst ", "cell"}},
      {"more than half of it is",
       {Line("Head line\r", 10, 100, 200, 110), Line("First ", 10, 114, 40, 124), Line("cell", 100, 118, 140, 128)},
       {"Head line\r", "First ", "cell"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArrayPdfRect blocks;
    std::vector<std::vector<size_t>> members;
    GroupingTextRect(c.lines, blocks, &members);
    EXPECT_EQ(Texts(blocks), c.blocks);
    // Every line that is not blank stands in exactly one block.
    std::vector<int> seen(c.lines.size(), 0);
    ASSERT_EQ(members.size(), blocks.size());
    for (const auto& m : members)
      for (size_t i : m) ++seen[i];
    for (size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(seen[i], 1) << i;
    // And no block's box takes in another block's line beside one of its
    // own (sharing more than half the height of the shorter).
    auto shared = [](const TTextRect& x, const TTextRect& y) {
      return std::min(x.Bottom, y.Bottom) - std::max(x.Top, y.Top);
    };
    for (size_t b = 0; b < blocks.size(); ++b)
      for (size_t i = 0; i < c.lines.size(); ++i) {
        if (std::find(members[b].begin(), members[b].end(), i) != members[b].end()) continue;
        const TTextRect &x = blocks[b], &y = c.lines[i];
        const bool meet = std::min(x.Right, y.Right) - std::max(x.Left, y.Left) > 1 && shared(x, y) > 1;
        bool beside = false;
        for (size_t k : members[b]) {
          const TTextRect& own = c.lines[k];
          beside = beside || shared(own, y) > 0.5 * std::min(own.Bottom - own.Top, y.Bottom - y.Top);
        }
        EXPECT_FALSE(meet && beside) << b << " takes in line " << i;
      }
  }
}

// Pieces of one row that line breaks split (the text, a radical or a
// fraction at other heights, the text again) become one line; lines of
// other rows, pieces that do not go on to the right of the line, or stand
// too far away or too little beside it, stay apart.
TEST(JoinRowPieces, Cases) {
  struct Case {
    const char* name;
    TArrayPdfRect lines;
    std::vector<std::string> joined;
    std::vector<TCharSpan> chars;
  };
  const std::vector<Case> cases = {
      {"a radical between words",
       {Line("values of\r", 126, 165, 473, 178, 11), Line("v\r", 480, 158, 497, 184, 11), Line("D\r", 498, 165, 509, 175, 11),
        Line(", and", 521, 165, 549, 178, 11)},
       {"values of\rv\rD\r, and"},
       {{0, 40}}},
      {"the next row", {Line("first row\r", 10, 100, 200, 110), Line("second", 10, 114, 100, 124)},
       {"first row\r", "second"}, {{0, 10}, {10, 20}}},
      {"a fraction beside the text",
       {Line("s = \r", 205, 647, 387, 678, 11), Line("1\r", 419, 645, 424, 655, 11), Line("1 - x", 395, 663, 447, 688, 11)},
       {"s = \r1\r1 - x"},
       {{0, 30}}},
      {"a limit starting under its sum", {Line("Ist S\r", 212, 531, 254, 545, 11), Line("i=1 a", 247, 529, 667, 546, 11)},
       {"Ist S\ri=1 a"}, {{0, 20}}},
      {"a piece within the line's reach",
       {Line("Ist S\r", 212, 531, 254, 545, 11), Line("i", 247, 529, 254, 546, 11)},
       {"Ist S\r", "i"}, {{0, 10}, {10, 20}}},
      {"an index within the reach of the piece before, and the row goes on",
       {Line("Set |x| :=\r", 94, 340, 185, 359, 11), Line("i=1 x2\r", 204, 338, 231, 354, 11),
        Line("i\r", 226, 345, 229, 353, 8), Line(")1/2 and get", 231, 331, 452, 372, 11)},
       {"Set |x| :=\ri=1 x2\ri\r)1/2 and get"},
       {{0, 40}}},
      {"a line starting where the last one starts",
       {Line("Ist S\r", 212, 531, 254, 545, 11), Line("Ist more", 212, 531, 300, 546, 11)},
       {"Ist S\r", "Ist more"}, {{0, 10}, {10, 20}}},
      {"half the height shared", {Line("text\r", 10, 100, 100, 120), Line("up", 110, 110, 130, 130)},
       {"text\r", "up"}, {{0, 10}, {10, 20}}},
      {"more than half", {Line("text\r", 10, 100, 100, 120), Line("up", 110, 109, 130, 129)},
       {"text\rup"}, {{0, 20}}},
      {"a gap of ten font sizes", {Line("text\r", 10, 100, 100, 110), Line("far", 200, 100, 230, 110)},
       {"text\rfar"}, {{0, 20}}},
      {"a gap of more", {Line("text\r", 10, 100, 100, 110), Line("far", 201, 100, 230, 110)},
       {"text\r", "far"}, {{0, 10}, {10, 20}}},
      {"a blank line between pieces goes",
       {Line("M =\r", 230, 931, 260, 951, 11), Line("", 0, 0, 0, 0, 0), Line("k", 268, 923, 281, 953, 10)},
       {"M =\rk"}, {{0, 30}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArrayPdfRect lines = c.lines;
    std::vector<TCharSpan> chars;
    for (size_t i = 0; i < lines.size(); ++i) chars.push_back({static_cast<int>(10 * i), static_cast<int>(10 * i + 10)});
    JoinRowPieces(lines, chars);
    EXPECT_EQ(Texts(lines), c.joined);
    ASSERT_EQ(chars.size(), c.chars.size());
    for (size_t i = 0; i < chars.size(); ++i) {
      EXPECT_EQ(chars[i].First, c.chars[i].First) << i;
      EXPECT_EQ(chars[i].End, c.chars[i].End) << i;
    }
  }
  // The joined line's box takes in its pieces, and its size is the largest.
  TArrayPdfRect lines = {Line("a\r", 10, 100, 50, 110, 10), Line("b", 55, 95, 70, 115, 12)};
  std::vector<TCharSpan> chars = {{0, 3}, {3, 4}};
  JoinRowPieces(lines, chars);
  ASSERT_EQ(lines.size(), 1u);
  ExpectBox(lines[0], 10, 95, 70, 115);
  EXPECT_EQ(lines[0].FontSize, 12);
}

// Form fields and annotations clear of the text separate it as gaps do: a
// field between two characters on their row ends the line there, pieces of
// a row that a field stands between stay apart, and a line on a field's row
// (a label beside its field) joins no block. Fields on other rows, past the
// line or out of its reach change nothing.
TEST(Grouping, FieldsSeparateTextAsGapsDo) {
  // "ab" at x 10..22 and "cd" at x 40..52, on the row from 100 to 110.
  struct LineFieldCase {
    const char* name;
    bool lineBreak;  // a line break between "ab" and "cd"
    TFieldBoxes fields;
    std::vector<std::string> lines;
  };
  const std::vector<LineFieldCase> lineCases = {
      {"no field", false, {}, {"abcd"}},
      {"a field between the words", false, {{28, 100, 36, 110}}, {"ab", "cd"}},
      {"a field past the line's end", false, {{60, 100, 70, 110}}, {"abcd"}},
      {"a field on the row above", false, {{28, 88, 36, 98}}, {"abcd"}},
      {"a field sharing half the row's height", false, {{28, 105, 36, 115}}, {"abcd"}},
      {"a field sharing more", false, {{28, 104, 36, 114}}, {"ab", "cd"}},
      {"a line break on the row and no field", true, {}, {"ab\r\ncd"}},
      {"a line break on the row does not hide a field", true, {{28, 100, 36, 110}}, {"ab\r\n", "cd"}},
  };
  for (const LineFieldCase& c : lineCases) {
    SCOPED_TRACE(c.name);
    FakePage page;
    page.Text(u"ab", 10, 100);
    if (c.lineBreak) page.Break();
    page.Text(u"cd", 40, 100);
    TArrayPdfRect lines;
    std::vector<TCharSpan> chars;
    GroupingToLine(page, lines, &chars, c.fields);
    EXPECT_EQ(Texts(lines), c.lines);
    // Pieces the field cut apart are not joined again as pieces of a row.
    JoinRowPieces(lines, chars, c.fields);
    EXPECT_EQ(Texts(lines), c.lines);
  }

  struct PieceCase {
    const char* name;
    TFieldBoxes fields;
    std::vector<std::string> joined;
  };
  const std::vector<PieceCase> pieceCases = {
      {"no field", {}, {"text\rfar"}},
      {"a field between the pieces", {{104, 100, 116, 110}}, {"text\r", "far"}},
      {"a field past the last piece", {{160, 100, 170, 110}}, {"text\rfar"}},
  };
  for (const PieceCase& c : pieceCases) {
    SCOPED_TRACE(c.name);
    TArrayPdfRect lines = {Line("text\r", 10, 100, 100, 110), Line("far", 120, 100, 150, 110)};
    std::vector<TCharSpan> chars = {{0, 5}, {5, 8}};
    JoinRowPieces(lines, chars, c.fields);
    EXPECT_EQ(Texts(lines), c.joined);
  }

  // A paragraph, a label ending at x 50 on the next row at the paragraph's
  // line spacing, and a line after it.
  const TArrayPdfRect form = {Line("Please fill\r", 10, 100, 200, 110), Line("the form.\r", 10, 114, 150, 124),
                              Line("Name:\r", 10, 128, 50, 138), Line("Sign below.", 10, 142, 120, 152)};
  const std::vector<std::string> apart = {"Please fill\rthe form.\r", "Name:\r", "Sign below."};
  const std::vector<std::string> together = {"Please fill\rthe form.\rName:\rSign below."};
  struct BlockFieldCase {
    const char* name;
    TFieldBoxes fields;
    std::vector<std::string> blocks;
  };
  const std::vector<BlockFieldCase> blockCases = {
      {"no field", {}, together},
      {"a text field beside the label", {{56, 126, 200, 140}}, apart},
      {"a check box before the label", {{0, 129, 8, 137}}, apart},
      {"a field ten widths from the label", {{150, 126, 300, 140}}, apart},
      {"a field further away", {{151, 126, 300, 140}}, together},
      {"a field sharing half the label's height", {{56, 133, 200, 147}}, together},
      {"a field sharing more", {{56, 132, 200, 146}}, apart},
  };
  for (const BlockFieldCase& c : blockCases) {
    SCOPED_TRACE(c.name);
    TArrayPdfRect blocks;
    GroupingTextRect(form, blocks, nullptr, c.fields);
    EXPECT_EQ(Texts(blocks), c.blocks);
  }
}

// A small page end to end: a heading in a larger size, a paragraph of two
// lines, and a bullet list whose first item runs over two lines.
TEST(Grouping, PageIntoBlocks) {
  FakePage page;
  page.Text(u"Title", 10, 40, 16, 10, 16).Break();
  page.Text(u"First line of text", 10, 70).Break();
  page.Text(u"second line.", 10, 84).Break();
  page.Text(u"\u2022 item one", 10, 110).Break();
  page.Text(u"runs on", 30, 124).Break();
  page.Text(u"\u2022 item two", 10, 138);
  TArrayPdfRect lines, blocks;
  GroupingToLine(page, lines);
  GroupingTextRect(lines, blocks);
  EXPECT_EQ(Texts(blocks), (std::vector<std::string>{"Title\r\r", "First line of text\r\rsecond line.\r\r",
                                                     "\u2022 item one\r\rruns on\r", "\u2022 item two"}));
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_EQ(blocks[0].FontSize, 16);
  EXPECT_EQ(blocks[1].Count, 2);
  EXPECT_EQ(blocks[2].Count, 2);
}

}  // namespace

// A level rule between two lines keeps them in blocks of their own when it
// reaches across all the width they share (a table's rule between rows);
// one that does not (an underline below a word) or that stands elsewhere
// changes nothing.
TEST(GroupingTextRect, LevelRulesBetweenLinesPartBlocks) {
  const TArrayPdfRect lines = {Line("first row of the cell\r", 10, 100, 200, 110), Line("second", 10, 114, 100, 124)};
  struct Case {
    const char* name;
    TFieldBoxes rules;
    size_t blocks;
  };
  const Case cases[] = {
      {"no rule", {}, 1},
      {"a rule between the rows across the table", {{0, 111, 300, 112}}, 2},
      {"a rule across the shared width only", {{9, 112, 101, 113}}, 2},
      {"an underline below one word", {{10, 111, 50, 112}}, 1},
      {"a rule above both lines", {{0, 96, 300, 97}}, 1},
      {"a rule below both lines", {{0, 128, 300, 129}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TArrayPdfRect blocks;
    GroupingTextRect(lines, blocks, nullptr, {}, c.rules);
    EXPECT_EQ(blocks.size(), c.blocks);
  }
}

namespace {

// The rows of a table set as a typesetter sets one without upright rules:
// each cell of row R at the column's left edge (or ending at its right edge
// for the figures), ten pixels high, rows 14 pixels apart. Characters are
// 6 wide with the generated spaces between words and cells.
struct TableRow {
  std::vector<std::u16string> cells;
};
void SetTable(FakePage& page, const std::vector<TableRow>& rows, const std::vector<int>& columnLeft,
              const std::vector<bool>& rightAligned, const std::vector<int>& columnRight, int top) {
  for (size_t r = 0; r < rows.size(); ++r) {
    const int y = top + static_cast<int>(r) * 14;
    int x = 0;
    for (size_t k = 0; k < rows[r].cells.size(); ++k) {
      const std::u16string& cell = rows[r].cells[k];
      const int width = 6 * static_cast<int>(cell.size());
      const int left = rightAligned[k] ? columnRight[k] - width : columnLeft[k];
      // The space the reader puts between two pieces on one baseline.
      if (k > 0) page.Add(u' ', TRect{x, y, std::min(x + 3, left), y + 10});
      page.Text(cell, left, y);
      x = left + width;
    }
    if (r + 1 < rows.size()) page.Break();
  }
}

// A block's text without its line breaks, trimmed.
std::string Flat(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r' && c != '\n') out += c;
  return std::string(txt::Trim(out));
}

std::vector<std::string> GroupedWith(FakePage& page, TFieldBoxes* gutters = nullptr) {
  const TPageLayout layout = ReadPageLayout(page);
  if (gutters) *gutters = layout.Gutters;
  std::vector<std::string> out;
  for (const TTextRect& b : layout.Blocks) out.push_back(Flat(b.Text));
  return out;
}

}  // namespace

// Where gaps wider than word spaces line up down three or more rows, they
// are a table's column gutters: they cut each row into its cells, and each
// cell is a block of its own. Two rows, gaps that do not line up, and the
// word spaces of justified prose (even stretched ones) give none.
TEST(ColumnGutters, CutTableRowsIntoCellsAndLeaveProseAlone) {
  const std::vector<int> left = {10, 0, 0, 280}, right = {0, 200, 260, 0};
  const std::vector<bool> alignedRight = {false, true, true, false};
  {
    FakePage page;
    SetTable(page,
             {{{u"Country", u"Population", u"Area", u"Capital"}},
              {{u"Austria", u"8.9", u"83,879", u"Vienna"}},
              {{u"Czech Republic", u"10.7", u"78,866", u"Prague"}},
              {{u"Germany", u"83.2", u"357,022", u"Berlin"}}},
             left, alignedRight, right, 100);
    TFieldBoxes gutters;
    const std::vector<std::string> blocks = GroupedWith(page, &gutters);
    EXPECT_EQ(gutters.size(), 3u);
    EXPECT_EQ(blocks, (std::vector<std::string>{"Country", "Population", "Area", "Capital", "Austria", "8.9", "83,879",
                                                "Vienna", "Czech Republic", "10.7", "78,866", "Prague", "Germany", "83.2",
                                                "357,022", "Berlin"}));
  }
  struct Case {
    const char* name;
    std::function<void(FakePage&)> build;
  };
  const Case none[] = {
      {"two rows only",
       [&](FakePage& p) {
         SetTable(p, {{{u"Austria", u"8.9", u"83,879", u"Vienna"}}, {{u"Germany", u"83.2", u"357,022", u"Berlin"}}}, left,
                  alignedRight, right, 100);
       }},
      {"wide gaps that do not line up",
       [](FakePage& p) {
         p.Text(u"alpha", 10, 100).Text(u"beta", 60, 100).Break();
         p.Text(u"gamma delta", 10, 114).Text(u"epsilon", 100, 114).Break();
         p.Text(u"zeta eta theta iota", 10, 128).Text(u"kappa", 140, 128);
       }},
      {"justified prose with stretched word spaces",
       [](FakePage& p) {
         // Word spaces of up to 7 pixels (0.7 of the font size) at the same
         // places on every line.
         for (int r = 0; r < 4; ++r) {
           int x = 10;
           for (std::u16string_view w : {u"every", u"line", u"of", u"prose", u"here"}) {
             p.Text(w, x, 100 + 14 * r);
             x += 6 * static_cast<int>(w.size()) + 7;
           }
           if (r < 3) p.Break();
         }
       }},
  };
  for (const Case& c : none) {
    SCOPED_TRACE(c.name);
    FakePage page;
    c.build(page);
    TFieldBoxes gutters;
    TArrayPdfRect plainLines, plainBlocks;
    GroupingToLine(page, plainLines);
    GroupingTextRect(plainLines, plainBlocks);
    const std::vector<std::string> blocks = GroupedWith(page, &gutters);
    EXPECT_TRUE(gutters.empty());
    std::vector<std::string> plain;
    for (const TTextRect& b : plainBlocks) plain.push_back(Flat(b.Text));
    EXPECT_EQ(blocks, plain) << "grouped as without gutters";
  }
}

// Upright rules given as fields cut a row into its cells, as a form field
// does: a vertical rule between the cells of a header and a figures row.
TEST(GroupingToLine, UprightRulesCutRowsIntoCells) {
  FakePage page;
  page.Text(u"Indonesia", 10, 100).Add(u' ', {64, 100, 67, 110}).Text(u"Germany", 80, 100).Break();
  page.Text(u"273.879.750", 10, 114).Add(u' ', {76, 114, 77, 124}).Text(u"83,190,556", 80, 114);
  const TFieldBoxes rule = {{78, 96, 79, 128}};
  TArrayPdfRect lines;
  GroupingToLine(page, lines, nullptr, rule);
  EXPECT_EQ(Texts(lines), (std::vector<std::string>{"Indonesia \r", "Germany\r", "273.879.750 ", "83,190,556"}));
}

// Text set at an angle and upright text never share a line; the lines at
// an angle are taken out of the upright text's lines whole, so they join
// no block of it, and the characters of each line stay its own.
TEST(GroupingToLine, TextAtAnAngleIsALineApart) {
  FakePage page;
  // A question, then a stamp whose boxes reach over it and the answer,
  // drawn without a line break between them.
  page.Text(u"Question one", 10, 100).AtAngle(true).Text(u"DRAFT", 40, 90, 10, 10, 30).AtAngle(false);
  page.Text(u" goes on", 82, 100).Break().Text(u"Answer", 10, 114);
  TArrayPdfRect lines;
  std::vector<TCharSpan> chars;
  GroupingToLine(page, lines, &chars);
  EXPECT_EQ(Texts(lines), (std::vector<std::string>{"Question one", "DRAFT\r", " goes on\r", "Answer"}));
  const TArrayPdfRect angled = TakeAngledLines(page, lines, chars);
  EXPECT_EQ(Texts(angled), (std::vector<std::string>{"DRAFT\r"}));
  EXPECT_EQ(Texts(lines), (std::vector<std::string>{"Question one", " goes on\r", "Answer"}));
  ASSERT_EQ(chars.size(), lines.size());
  EXPECT_EQ(chars[1].First, 17);
  TArrayPdfRect blocks;
  GroupingTextRect(lines, blocks);
  ASSERT_FALSE(blocks.empty());
  EXPECT_EQ(blocks[0].Bottom, 110) << "no block reaches over the stamp's box";
}

namespace {

std::vector<std::string> LayoutLineTexts(FakePage& page, const TFieldBoxes& rules) {
  TPageMarks marks;
  marks.Rules = rules;
  return Texts(ReadPageLayout(page, marks).Lines);
}

}  // namespace

// An upright rule parts a line only where it runs between words: in the
// gap between two inked characters that a blank or a word space parts,
// clear of both, across their row. Through a letter, between the letters
// of a word, as a short stroke, or as one of a grid whose other lines run
// through words, it parts nothing.
TEST(ReadPageLayout, UprightRulesPartOnlyBetweenWords) {
  // "alpha" 10..40, the blank 40..46, "beta" 46..70; the row 100..110.
  auto words = [](FakePage& p) { p.Text(u"alpha beta", 10, 100); };
  const std::vector<std::string> whole = {"alpha beta"}, parted = {"alpha ", "beta"};
  struct Case {
    const char* name;
    std::function<void(FakePage&)> build;
    TFieldBoxes rules;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"no rule", words, {}, whole},
      {"a rule in the word space across the row", words, {{42, 96, 43, 114}}, parted},
      {"the same rule drawn bottom to top", words, {{43, 114, 42, 96}}, parted},
      {"a rule through a letter", words, {{25, 96, 26, 114}}, whole},
      {"a rule between two letters of a word", words, {{28, 96, 28, 114}}, whole},
      {"a stroke reaching three quarters down the row", words, {{42, 102, 43, 110}}, parted},
      {"a shorter stroke under the row's top", words, {{42, 103, 43, 110}}, whole},
      {"a rule of a grid whose next line runs through a letter", words, {{42, 0, 43, 300}, {25, 0, 26, 300}},
       whole},
      {"beside a rule through a letter that runs along another stretch", words,
       {{42, 0, 43, 300}, {25, 0, 26, 299}}, parted},
      {"a gap of a quarter font size without a blank",
       [](FakePage& p) { p.Text(u"ab", 10, 100).Text(u"cd", 25, 100); }, {{23, 96, 24, 114}}, {"ab", "cd"}},
      {"a narrower gap without a blank",
       [](FakePage& p) { p.Text(u"ab", 10, 100).Text(u"cd", 24, 100); }, {{22, 96, 23, 114}}, {"abcd"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePage page;
    c.build(page);
    EXPECT_EQ(LayoutLineTexts(page, c.rules), c.lines);
  }
}

// Prose on graph paper (upright and level lines every 19 pixels across the
// page) or on a ruled notebook page (a rule on each line's baseline) is
// grouped as on plain paper: one block, every word whole, no table. A
// table whose rules run between its words is cut into its cells, each a
// block, and its cells are one table.
TEST(ReadPageLayout, GridsAndRulingsPartNothingTableRulesPartCells) {
  auto prose = [](FakePage& p) {
    for (int r = 0; r < 6; ++r) {
      p.Text(u"the quick brown fox jumps over the lazy dog", 10, 100 + 14 * r);
      if (r < 5) p.Break();
    }
  };
  TFieldBoxes grid, ruling;
  for (int x = 0; x <= 400; x += 19) grid.push_back({x, 0, x + 1, 400});
  for (int y = 0; y <= 400; y += 19) grid.push_back({0, y, 400, y + 1});
  for (int r = 0; r < 6; ++r) ruling.push_back({0, 108 + 14 * r, 400, 108 + 14 * r});
  for (const TFieldBoxes& rules : {grid, ruling}) {
    FakePage page;
    prose(page);
    TArrayPdfRect plainLines, plainBlocks;
    GroupingToLine(page, plainLines);
    GroupingTextRect(plainLines, plainBlocks);
    TPageMarks marks;
    marks.Rules = rules;
    const TPageLayout layout = ReadPageLayout(page, marks);
    EXPECT_EQ(Texts(layout.Blocks), Texts(plainBlocks));
    EXPECT_EQ(layout.Blocks.size(), 1u);
    EXPECT_TRUE(layout.Tables.empty());
  }

  // Three rows of three cells, 18 pixels apart, framed by rules.
  FakePage page;
  const std::u16string cells[3][3] = {
      {u"name", u"kind", u"note"}, {u"open", u"call", u"opens a file"}, {u"read", u"call", u"reads bytes"}};
  TFieldBoxes rules;
  for (int r = 0; r < 3; ++r) {
    const int top = 100 + 18 * r;
    for (int k = 0; k < 3; ++k) {
      if (k > 0) page.Add(u' ', {80 * k + 4, top, 80 * k + 7, top + 10});
      page.Text(cells[r][k], 80 * k + 10, top);
    }
    if (r < 2) page.Break();
  }
  for (int k = 0; k <= 3; ++k) rules.push_back({80 * k + 6, 96, 80 * k + 7, 150});
  for (int r = 0; r <= 3; ++r) rules.push_back({6, 96 + 18 * r, 247, 96 + 18 * r});
  TPageMarks marks;
  marks.Rules = rules;
  const TPageLayout layout = ReadPageLayout(page, marks);
  std::vector<std::string> blocks;
  for (const TTextRect& b : layout.Blocks) blocks.push_back(Flat(b.Text));
  EXPECT_EQ(blocks, (std::vector<std::string>{"name", "kind", "note", "open", "call", "opens a file", "read", "call",
                                              "reads bytes"}));
  ASSERT_EQ(layout.Tables.size(), 1u);
  EXPECT_EQ(layout.Tables[0].size(), 9u);
}

// Characters with coordinates at the ends of the integer range, a column
// gap across the whole range between them: the gaps are measured without
// overflowing.
TEST(ColumnGutters, HugeCoordinatesDoNotOverflow) {
  FakePage page;
  for (int r = 0; r < 3; ++r) {
    const int top = 100 + 14 * r;
    page.Add(u'a', {INT32_MIN, top, INT32_MIN + 6, top + 10});
    page.Add(u'c', {INT32_MAX - 6, top, INT32_MAX, top + 10});
    if (r < 2) page.Break();
  }
  const TPageLayout layout = ReadPageLayout(page);
  for (const TRect& g : layout.Gutters) EXPECT_LE(g.Left, g.Right);
  EXPECT_FALSE(layout.Blocks.empty());
}

/*
 * Tests the text splitters in core/textsplit.h and the UTF-8 and grapheme helpers they use.
 * SplitText first compares a text's character count with the limit. A short text keeps its own
 * lines; a longer one is cut into pieces, with special handling for bullet items, numbered items
 * and dot-leader lines. SplitTextByCanvas and SplitTextByWidth cut by measured width instead, and
 * FixedMeasurer makes each code point 10 pixels so widths are easy to trace. One shared table of
 * grapheme clusters checks both the cluster walker and that no splitter breaks inside a cluster.
 */
#include "core/textsplit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/grapheme.h"
#include "core/textmeasure.h"

namespace {

using Lines = std::vector<std::string>;

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

const std::string kBullet = "\xE2\x80\xA2";
const std::string kHan = "\xED\x95\x9C";  // U+D55C, three bytes

struct SplitCase {
  const char* name;
  std::string text;
  int maxLen;
  Lines expected;
};

// A text of at most maxLen characters keeps its lines, treating CR LF, CR and LF alike and
// dropping a final empty line. A longer text is cut into maxLen-character chunks in which line
// breaks are ordinary characters: "ab\ncdef" is 7 characters, so with limit 3 it gives "ab\n",
// "cde" and "f". A jump in item numbers, as in "1. a 3. b", or a single item means no list, so the
// text is plainly chunked into "1. a", " 3. " and "b".
TEST(SplitText, DecisionRule) {
  const std::vector<SplitCase> cases = {
      {"fits", Repeat("a", 70), 70, {Repeat("a", 70)}},
      {"one over", Repeat("a", 71), 70, {Repeat("a", 70), "a"}},
      {"empty", "", 70, {}},
      {"short keeps its lines", "one\r\ntwo\rthree\nfour\n", 70, {"one", "two", "three", "four"}},
      {"empty line kept", "a\n\nb", 70, {"a", "", "b"}},
      {"counts characters, not bytes", Repeat(kHan, 71), 70, {Repeat(kHan, 70), kHan}},
      {"long text chunked", "abcdefghij", 4, {"abcd", "efgh", "ij"}},
      {"line breaks inside a long text are not special", "ab\ncdef", 3, {"ab\n", "cde", "f"}},
      // Bullets: text before the first bullet counts as an item; long items
      // continue without the bullet; parts are not trimmed.
      {"bullets", "intro " + kBullet + "first item " + kBullet + "second", 10,
       {kBullet + "intro ", kBullet + "first item", " ", kBullet + "second"}},
      {"bullet item over the byte limit but within the character limit",
       kBullet + Repeat(kHan, 5) + kBullet + "xyz", 6,
       {kBullet + Repeat(kHan, 5), kBullet + "xyz"}},
      // Numbered items.
      {"numbered", "1. apple 2. banana 3. cherry", 10, {"1. apple", "2. banana", "3. cherry"}},
      {"10 stays whole", "9. nine 10. ten", 8, {"9. nine", "10. ten"}},
      {"long item chunked", "1. a 2. abcdefgh", 5, {"1. a", "2. ab", "cdefg", "h"}},
      {"smaller numbers pass", "2. two 1. one", 6, {"2. two", "1. one"}},
      {"only one item", "1. only one item", 8, {"1. only ", "one item"}},
      {"numbers jump", "1. a 3. b", 4, {"1. a", " 3. ", "b"}},
      {"decimal number", "1. a 1.5 b", 5, {"1. a", "1.5 b"}},
      {"decimal number more than one up", "1. a 2.5 b", 5, {"1. a ", "2.5 b"}},
      // Dot leaders.
      {"dot leaders keep lines whole", "Intro . . . . 1\nChapter one . . . . 5\n", 10,
       {"Intro . . . . 1", "Chapter one . . . . 5"}},
      {"dot leaders on one line are chunked", "Intro . . . . 1", 10, {"Intro . . ", ". . 1"}},
  };
  for (const SplitCase& c : cases) {
    // Seeding the output with "stale" also checks that SplitText clears it before filling it.
    Lines got = {"stale"};
    SplitText(c.text, c.maxLen, got);
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// A limit of 0 still moves on one character per piece, and an empty text with a negative limit
// gives no pieces.
TEST(SplitText, NonPositiveLimitStillEnds) {
  Lines got;
  SplitText("abc", 0, got);
  EXPECT_EQ(got, (Lines{"a", "b", "c"}));
  SplitText("", -1, got);
  EXPECT_TRUE(got.empty());
}

// Every character is 10 pixels wide, whatever the font size.
class FixedMeasurer : public TTextMeasurer {
 public:
  // Utf8Length counts code points, counting stray bytes one each, so a combining mark adds 10
  // pixels of its own.
  double TextWidth(const std::string& utf8) override { return 10.0 * txt::Utf8Length(utf8); }
};

class NanMeasurer : public TTextMeasurer {
 public:
  // Every width comes back NaN. The splitter must treat that as too wide, which leaves one
  // character per piece.
  double TextWidth(const std::string&) override { return std::numeric_limits<double>::quiet_NaN(); }
};

TEST(SplitTextByCanvas, WidthChunker) {
  FixedMeasurer m;
  const std::string smile = "\xF0\x9F\x98\x80";  // U+1F600, a surrogate pair in UTF-16
  struct Case {
    const char* name;
    std::string text;
    int maxLen, width;
    float scale;
    Lines expected;
  };
  // The pixel limit scales with scale: 25 at 2.0 allows 50 pixels, that is five characters. Width
  // 30 keeps three characters because a line only has to stay within the limit, not below it. Text
  // within maxLen characters is never measured. For bullet items, only the text after the bullet
  // is measured: "abcd" is 40 pixels and fits, and the bullet is then put in front of it.
  const std::vector<Case> cases = {
      {"width limit", "abcdefg", 3, 25, 1.0f, {"ab", "cd", "ef", "g"}},
      {"exact fit", "abcdefg", 3, 30, 1.0f, {"abc", "def", "g"}},
      {"scaled", "abcdefghijk", 3, 25, 2.0f, {"abcde", "fghij", "k"}},
      {"narrower than any character", "abc", 1, 5, 1.0f, {"a", "b", "c"}},
      {"code points, never half a pair", kHan + smile + "a", 1, 5, 1.0f, {kHan, smile, "a"}},
      {"short text is not measured", "abc\ndef", 70, 1, 1.0f, {"abc", "def"}},
      {"bullet parts chunked by width", kBullet + "abcdef" + kBullet + "x", 3, 40, 1.0f,
       {kBullet + "abcd", "ef", kBullet + "x"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SplitTextByCanvas(m, c.text, c.maxLen, c.width, c.scale), c.expected) << c.name;
}

TEST(SplitTextByCanvas, UndecidableWidthCountsAsTooWide) {
  NanMeasurer m;
  EXPECT_EQ(SplitTextByCanvas(m, "abc", 1, 100, 1.0f), (Lines{"a", "b", "c"}));
}

// Empty parts are dropped, including those between adjacent delimiters and at either end. The
// blanks inside each part are kept, and a delimiter of several characters is matched as a whole.
TEST(SplitTextByDelimiter, PartsInOrderUntrimmed) {
  struct Case {
    std::string text, delimiter;
    Lines expected;
  };
  const std::vector<Case> cases = {
      {"a,,b,", ",", {"a", "b"}},
      {",a", ",", {"a"}},
      {" a XY b XY", "XY", {" a ", " b "}},
      {"abc", ";", {"abc"}},
      {"", ",", {}},
      {"XYXY", "XY", {}},
  };
  for (const Case& c : cases) {
    Lines got = {"stale"};
    SplitTextByDelimiter(c.text, c.delimiter, got);
    EXPECT_EQ(got, c.expected) << c.text;
  }
}

// Parse needs the text to start at a number, at least two items, and each number one more than the
// one before, though not necessarily starting from 1. Lines holds the items with their separating
// blanks removed.
TEST(TOrderTextParser, Parse) {
  struct Case {
    std::string text;
    bool ok;
    Lines lines;
  };
  const std::vector<Case> cases = {
      {"1. a 2. b", true, {"1. a", "2. b"}},
      {"1.a2.b3.c", true, {"1.a", "2.b", "3.c"}},
      {"9. nine\n10. ten\n11. eleven\n", true, {"9. nine", "10. ten", "11. eleven"}},
      {"1. one", false, {}},
      {"1. a 3. b", false, {}},
      {"a 1. b 2. c", false, {}},
      {"12 apples 3. pears 4. figs", false, {}},  // "12 apples 3." is no number
      {"1", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    TOrderTextParser p(c.text);
    EXPECT_EQ(p.Parse(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(p.Lines(), c.lines) << c.text;
    }
  }
}

// Ahead peeks at the next character without moving, and Next moves one place on and returns the
// character there. At the end, both return '\0' and stay put.
TEST(TOrderTextParser, CursorSteps) {
  TOrderTextParser p("ab 12 3.x");
  EXPECT_EQ(p.Ahead(), 'b');
  EXPECT_EQ(p.Next(), 'b');
  p.Skip();  // to the "3" of "3." (the run "12" is not followed by ".")
  EXPECT_EQ(p.Ahead(), '.');
  EXPECT_EQ(p.Next(), '.');
  EXPECT_EQ(p.Next(), 'x');
  EXPECT_EQ(p.Next(), '\0');
  EXPECT_EQ(p.Next(), '\0');  // stays at the end
  EXPECT_EQ(p.Ahead(), '\0');
}

// Code points up to and including U+0100 pass, and U+0101 and above fail. A byte that is not valid
// UTF-8 also fails.
TEST(IsSingleByteText, CodePointAbove256) {
  struct Case {
    std::string text;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"", true},
      {"plain ASCII", true},
      {"caf\xC3\xA9 \xC3\xBF", true},  // é and ÿ (U+00FF)
      {"\xC4\x80", true},              // U+0100 still counts
      {"\xC4\x81", false},             // U+0101
      {"abc" + kHan, false},
      {kHan + "abc", false},
      {"a\xF0\x9F\x98\x80", false},
      {"a\xFF", false},  // a stray byte is not a Latin-1 character
  };
  for (const Case& c : cases) EXPECT_EQ(IsSingleByteText(c.text), c.expected) << c.text;
}

// Each CR LF, lone CR and lone LF becomes one blank, so "\n\r" counts as two breaks and gives two
// blanks. Bytes up to 0x20 are then trimmed from both ends.
TEST(TrimText, OneLine) {
  struct Case {
    std::string text, expected;
  };
  const std::vector<Case> cases = {
      {" a\r\nb\rc\nd \r\n", "a b c d"},
      {"a\r\n\r\nb", "a  b"},
      {"a\n\rb", "a  b"},
      {"\t\x01 x \x1f", "x"},
      {"\r\n\r\n", ""},
      {"", ""},
      {kHan + "\n" + kHan, kHan + " " + kHan},
  };
  for (const Case& c : cases) EXPECT_EQ(TrimText(c.text), c.expected);
}

// Positions count from 1. Copy raises a start below 1 to 1 and cuts a count that runs past the
// end, while a negative count or a start past the end gives an empty string. PosEx returns a
// 1-based position, or 0 when nothing is found, when the needle is empty, or when the start is 0
// or past the end.
TEST(TextHelpers, CopyAndPosCountFromOneAndClamp) {
  EXPECT_EQ(txt::Copy("abcdef", 2, 3), "bcd");
  EXPECT_EQ(txt::Copy("abcdef", 5, 100), "ef");
  EXPECT_EQ(txt::Copy("abcdef", 7, 1), "");
  EXPECT_EQ(txt::Copy("abcdef", 0, 2), "ab");
  EXPECT_EQ(txt::Copy("abcdef", -5, 1), "a");
  EXPECT_EQ(txt::Copy("abcdef", 2, -1), "");
  EXPECT_EQ(txt::Copy("", 1, 1), "");
  EXPECT_EQ(txt::PosEx("cd", "abcdcd"), 3u);
  EXPECT_EQ(txt::PosEx("cd", "abcdcd", 4), 5u);
  EXPECT_EQ(txt::PosEx("cd", "abcdcd", 7), 0u);
  EXPECT_EQ(txt::PosEx("cd", "abcdcd", 0), 0u);
  EXPECT_EQ(txt::PosEx("", "abc"), 0u);
  EXPECT_EQ(txt::Trim("\x01 \xC2\xA0x\xC2\xA0 \x7f"), "\xC2\xA0x\xC2\xA0 \x7f");  // only bytes <= 0x20
}

// An overlong two-byte form also counts as one character per byte, and decoding a stray
// continuation byte gives U+FFFD.
TEST(TextHelpers, Utf8Walk) {
  // Well-formed sequences are one character; stray, truncated and surrogate
  // encodings are one character per byte.
  EXPECT_EQ(txt::Utf8Length(kHan + "a\xF0\x9F\x98\x80"), 3u);
  EXPECT_EQ(txt::Utf8Length("\xED\x95"), 2u);
  EXPECT_EQ(txt::Utf8Length("\xED\xA0\x80"), 3u);
  EXPECT_EQ(txt::Utf8Length("\xC0\xAF"), 2u);
  EXPECT_EQ(txt::Utf8Decode(kHan, 0), U'\xD55C');
  EXPECT_EQ(txt::Utf8Decode("\xF0\x9F\x98\x80", 0), U'\x1F600');
  EXPECT_EQ(txt::Utf8Decode("\x80", 0), U'\xFFFD');
}

}  // namespace

namespace {

// Lines of a text with a limit of two characters' width: a cluster longer
// than that still stands whole on its own line.
struct ClusterCase {
  const char* name;
  std::string text;
  std::vector<std::string> clusters;  // the text's grapheme clusters
};

// The table is a function-local static, so both tests share one copy built on first use. Each
// case's clusters, joined in order, give back its text.
const std::vector<ClusterCase>& ClusterCases() {
  static const std::vector<ClusterCase> cases = {
      {"latin", "abc", {"a", "b", "c"}},
      {"combining marks (decomposed Vietnamese)", "Tie\xCC\x82\xCC\x81ng", {"T", "i", "e\xCC\x82\xCC\x81", "n", "g"}},
      {"Devanagari vowel signs and conjuncts", "प्रत्येक स्वतंत्रता",
       {"प्र", "त्ये", "क", " ", "स्व", "तं", "त्र", "ता"}},
      {"Hindi vowel sign before its consonant", "अनुवादित", {"अ", "नु", "वा", "दि", "त"}},
      {"Bengali vowels around their consonant", "লেখার", {"লে", "খা", "র"}},
      {"Thai tone mark over a vowel", "นี่คือ", {"นี่", "คื", "อ"}},
      {"Thai vowel AM", "น้ำ", {"น้ำ"}},
      {"Arabic with a vowel mark", "بِسم", {"بِ", "س", "م"}},
      {"Hangul jamo", "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB\xEA\xB8\x80", {"\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB", "글"}},
      {"emoji sequence", "a\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", {"a", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"}},
      {"CR LF", "a\r\nb", {"a", "\r\n", "b"}},
      {"a letter under more marks than are read at a time",
       "xa\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81" "b",
       {"x", "a\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81", "b"}},
  };
  return cases;
}

}  // namespace

TEST(GraphemeClusters, MarksConjunctsAndSequencesStayWhole) {
  for (const ClusterCase& c : ClusterCases()) {
    std::vector<std::string> got;
    for (size_t i = 0; i < c.text.size();) {
      const size_t n = txt::Utf8GraphemeLength(c.text, i);
      // A zero length would keep i from ever advancing, so the test stops there rather than
      // looping forever.
      ASSERT_GT(n, 0u) << c.name;
      got.push_back(c.text.substr(i, n));
      i += n;
    }
    EXPECT_EQ(got, c.clusters) << c.name;
  }
  // A stray byte is a cluster of its own and ends the one before it.
  EXPECT_EQ(txt::Utf8GraphemeLength("\xFF" "a", 0), 1u);
  // A stray byte ends the cluster before it: a letter with its two-byte mark gives 3, and so does
  // a three-byte syllable.
  EXPECT_EQ(txt::Utf8GraphemeLength("e\xCC\x81\xFF", 0), 3u);
  EXPECT_EQ(txt::Utf8GraphemeLength("\xEA\xB0\x80\xFF", 0), 3u);  // 가 before a stray byte
  EXPECT_EQ(txt::Utf8GraphemeLength("\xEA\xB0\x80", 0), 3u);      // 가 at the end
}

// Lines break between clusters only: a vowel sign, virama, tone mark or
// combining mark never starts a line, by width or by character count.
TEST(SplitTextByCanvas, LinesNeverBreakInsideACluster) {
  FixedMeasurer m;
  for (const ClusterCase& c : ClusterCases()) {
    // Texts with CR are skipped. Each remaining text is repeated three times, with a blank after
    // each copy, so that it spreads over several lines.
    if (c.text.find('\r') != std::string::npos) continue;
    const std::string text = Repeat(c.text + " ", 3);
    std::vector<std::string> clusters;
    for (int k = 0; k < 3; ++k) {
      clusters.insert(clusters.end(), c.clusters.begin(), c.clusters.end());
      clusters.push_back(" ");
    }
    // At 10 pixels a code point, widths 15, 25 and 45 hold one, two and four code points. The
    // expected lines come from adding whole clusters while the line stays within the width. A
    // cluster wider than the limit still starts a line of its own and is never cut.
    for (int width : {15, 25, 45}) {
      // The lines a linear walk over whole clusters gives.
      std::vector<std::string> expected;
      std::string line;
      for (const std::string& cl : clusters) {
        if (!line.empty() && m.TextWidth(line + cl) > width) {
          expected.push_back(line);
          line.clear();
        }
        line += cl;
      }
      expected.push_back(line);
      EXPECT_EQ(SplitTextByWidth(m, text, width), expected) << c.name << " at " << width;
    }
    std::vector<std::string> pieces;
    // SplitText with a limit of 2 counts characters instead. Each piece must be either one whole
    // cluster or at most two characters, must start at a cluster boundary, and the pieces joined
    // must give back the text exactly.
    SplitText(text, 2, pieces);
    std::string joined;
    for (const std::string& p : pieces) {
      EXPECT_TRUE(txt::Utf8GraphemeLength(p, 0) == p.size() || txt::Utf8Length(p) <= 2) << c.name << ": " << p;
      joined += p;
      EXPECT_TRUE(std::find(clusters.begin(), clusters.end(), p.substr(0, txt::Utf8GraphemeLength(p, 0))) !=
                  clusters.end())
          << c.name << ": a piece starts inside a cluster: " << p;
    }
    EXPECT_EQ(joined, text) << c.name;
  }
}

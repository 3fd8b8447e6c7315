/*
 * Tests the sentence splitter, the PDF date decoder and a few character and rectangle helpers from
 * core/sentence.h, mostly through tables of cases. Parse builds a TSentenceParser over a text,
 * changes its length limit only when the caller asks for something other than 255, runs it and
 * returns the lines, so each case is just an input and the lines it must give. The date test fills
 * its outputs with sentinel values before each call, which lets it check which outputs a failing
 * decode still writes.
 */
#include "core/sentence.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Lines = std::vector<std::string>;

// Joins n copies of word with single blanks, and gives an empty string for n of 0. For example, 60
// copies of a four-letter word take 60*4 + 59 = 299 bytes.
std::string Words(const std::string& word, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? " " : "") + word;
  return out;
}

// The parser already starts at 255, as the long-sentence test checks, so leaving SetMaxLen out for
// that value changes nothing.
Lines Parse(const std::string& text, int maxLen = 255) {
  TSentenceParser p(text);
  if (maxLen != 255) p.SetMaxLen(maxLen);
  p.Parse();
  return p.Lines();
}

TEST(TSentenceParser, Sentences) {
  struct Case {
    const char* name;
    std::string text;
    Lines expected;
  };
  // A text that ends in a sentence mark gives a trailing empty line, and an empty text gives one
  // empty line. An unclosed quote or parenthesis keeps the rest of the text in one line, even past
  // marks that would otherwise end a sentence.
  const std::vector<Case> cases = {
      {"two sentences", "Hello world. Bye", {"Hello world.", "Bye"}},
      {"ends with a mark", "What? Yes!", {"What?", "Yes!", ""}},
      {"empty text", "", {""}},
      {"decimals and abbreviations", "Pi is 3.14 and e.g.this stays. Next",
       {"Pi is 3.14 and e.g.this stays.", "Next"}},
      {"period before quote ends", "a.\"b c\" d", {"a.", "\"b c\" d"}},
      {"period before line break ends", "one.\ntwo", {"one.", "two"}},
      {"line breaks stay", "line one\nline two. x", {"line one\nline two.", "x"}},
      {"quoted marks", "He said \"Stop! Now.\" and left. End", {"He said \"Stop! Now.\" and left.", "End"}},
      {"parenthesised marks", "(see 1. And! more) ok. x", {"(see 1. And! more) ok.", "x"}},
      {"unclosed quote", "Open \"quote. never closed! x", {"Open \"quote. never closed! x"}},
      {"unclosed parenthesis", "a (b. c", {"a (b. c"}},
      {"non-ASCII stays inside", "\xEC\x95\x88\xEB\x85\x95. \xEB\x81\x9D", {"\xEC\x95\x88\xEB\x85\x95.", "\xEB\x81\x9D"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.text), c.expected) << c.name;
}

TEST(TSentenceParser, LongSentenceBreaksAtBlankAfterMaxLen) {
  TSentenceParser fresh("");
  EXPECT_EQ(fresh.MaxLen(), 255);

  // 60 words of 4 letters: 299 bytes, no punctuation. The first blank that
  // makes the segment longer than 255 bytes is byte 260.
  const std::string text = Words("abcd", 60);
  // The line breaks at the first blank whose 1-based position exceeds the limit. Word 51 ends at
  // byte 254, so the blank at 255 is not past the limit; word 52 ends at 259, and the blank at 260
  // is. That blank is dropped, leaving 52 words and then 8.
  const Lines lines = Parse(text);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], Words("abcd", 52));
  EXPECT_EQ(lines[1], Words("abcd", 8));

  struct Case {
    std::string text;
    int maxLen;
    Lines expected;
  };
  // The same rule gives these results. With a limit of 10, the blanks at 5 and 10 are not past the
  // limit, so the first line runs to the blank at 15 and holds "aaaa bbbb cccc". With 9, the blank
  // at 10 is already past the limit, so the first line is "aaaa bbbb". With 0, the very first
  // blank breaks the line.
  const std::vector<Case> cases = {
      {"aaaa bbbb cccc dddd", 10, {"aaaa bbbb cccc", "dddd"}},
      {"aaaa bbbb cccc dddd", 9, {"aaaa bbbb", "cccc dddd"}},
      {"a b", 0, {"a", "b"}},
      // Bytes, not characters: three Hangul syllables are nine bytes.
      {"\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80 x y", 9, {"\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80", "x y"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.text, c.maxLen), c.expected) << c.text << " " << c.maxLen;
}

TEST(TSentenceParser, GetAsText) {
  // GetAsText ends every line with CR LF, the last line included.
  TSentenceParser p("A. B");
  p.Parse();
  EXPECT_EQ(p.GetAsText(), "A.\r\nB\r\n");
}

// untouched and noOffset are sentinels. When dateSet is false, the decoder must leave the date as
// it found it; when offset is noOffset, the offset must stay unchanged. Offsets are in minutes:
// +09'00' gives 9*60 = 540, and -05'30' gives -(5*60 + 30) = -330.
TEST(DecodePdfDate, Table) {
  const TPdfDateTime untouched{1111, 1, 1, 1, 1, 1};
  const int noOffset = 12345;
  struct Case {
    std::string value;
    bool ok;
    bool dateSet;
    TPdfDateTime date;
    int offset;  // noOffset when it must stay untouched
  };
  // The table shows that fourteen digits forming a real date are stored even when the zone part
  // after them fails. A Z with a nonzero offset stores 540 and still returns false. Text after a
  // complete zone is ignored, and February 29 is accepted only in a leap year.
  const TPdfDateTime jan31{2024, 1, 31, 23, 59, 58};
  const std::vector<Case> cases = {
      {"D:20240131235958+09'00'", true, true, jan31, 540},
      {"D:20240131235958-05'30'", true, true, jan31, -330},
      {"D:20240131235958Z00'00'", true, true, jan31, 0},
      {"D:20240131235958Z00'00'trailing", true, true, jan31, 0},
      {"D:20240131235958Z", false, true, jan31, noOffset},
      {"D:20240131235958Z09'00'", false, true, jan31, 540},
      {"D:20240131235958+0900", false, true, jan31, noOffset},
      {"D:20240131235958+24'00'", false, true, jan31, noOffset},
      {"D:20240131235958+09'60'", false, true, jan31, noOffset},
      {"D:20240131235958 09'00'", false, true, jan31, noOffset},
      {"D:20240131235958", false, false, {}, noOffset},
      {"D:20241331120000+09'00'", false, false, {}, noOffset},
      {"D:20240001120000+09'00'", false, false, {}, noOffset},
      {"D:20230229120000+09'00'", false, false, {}, noOffset},
      {"D:20240229120000+09'00'", true, true, {2024, 2, 29, 12, 0, 0}, 540},
      {"D:20240431120000+09'00'", false, false, {}, noOffset},
      {"D:20240131240000+09'00'", false, false, {}, noOffset},
      {"D:20240131126000+09'00'", false, false, {}, noOffset},
      {"D:20240131120060+09'00'", false, false, {}, noOffset},
      {"D:00000101000000+00'00'", false, false, {}, noOffset},
      {"D:2024013112000x+09'00'", false, false, {}, noOffset},
      {"X:20240131120000+09'00'", false, false, {}, noOffset},
      {"20240131120000+09'00'", false, false, {}, noOffset},
      {"", false, false, {}, noOffset},
  };
  for (const Case& c : cases) {
    TPdfDateTime date = untouched;
    int offset = noOffset;
    EXPECT_EQ(DecodePdfDate(c.value, date, offset), c.ok) << c.value;
    EXPECT_EQ(date, c.dateSet ? c.date : untouched) << c.value;
    EXPECT_EQ(offset, c.offset) << c.value;
  }
}

// A negative Left, Top or fourth field makes the rectangle invalid, even at -1e-9. NaN and
// negative zero are accepted.
TEST(Sentence, IsValidObject) {
  const double nan = std::nan("");
  struct Case {
    TPdfRectangle r;
    bool valid;
  };
  const std::vector<Case> cases = {
      {{0, 0, 0, 0}, true},         {{-0.5, 0, 0, 0}, false}, {{1, 2, 3, -1}, false},
      {{1, -1e-9, 3, 4}, false},    {{nan, 1, 1, 1}, true},   {{-0.0, 0, 0, 0}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidObject(c.r), c.valid) << c.r.Left << " " << c.r.Top;
}

// ToDigit subtracts '0' with no range check and reads the char as unsigned. So 'A' gives 65 - 48 =
// 17, and byte 0xFF gives 255 - 48 = 207.
TEST(Sentence, Digits) {
  for (char c = '0'; c <= '9'; ++c) {
    EXPECT_TRUE(IsDigit(c));
    EXPECT_EQ(ToDigit(c), c - '0');
  }
  for (char c : {'/', ':', 'a', ' ', '\0', '\xB2'}) EXPECT_FALSE(IsDigit(c)) << int(c);
  EXPECT_EQ(ToDigit('A'), 17);
  EXPECT_EQ(ToDigit('\xFF'), 255 - 48);
}

}  // namespace

#include "core/utf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/readablelines.h"

TEST(Utf, ConversionsTable) {
  struct Case {
    const char* what;
    std::string utf8;      // as written from Utf16
    std::u16string utf16;  // as read from Utf8
    std::u32string points;
  } cases[] = {
      {"ASCII", "ab", u"ab", U"ab"},
      {"two and three bytes", "\u00E9\uAC00", u"\u00E9\uAC00", U"\u00E9\uAC00"},
      {"a mathematical letter", "x\U0001D465", u"x\U0001D465", U"x\U0001D465"},
      {"the last code point", "\U0010FFFD", u"\U0010FFFD", U"\U0010FFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
    EXPECT_EQ(Utf16ToUtf32(c.utf16), c.points);
    std::u16string built;
    std::string built8;
    for (char32_t p : c.points) {
      AppendUtf16(built, p);
      AppendUtf8(built8, p);
    }
    EXPECT_EQ(built, c.utf16);
    EXPECT_EQ(built8, c.utf8);
  }
}

TEST(Utf, WhatIsNotACharacter) {
  // Unpaired surrogates stay as code points of their own, and become
  // U+FFFD in UTF-8; stray bytes of UTF-8 become U+FFFD.
  const std::u16string unpaired{u'a', char16_t(0xD835), u'b', char16_t(0xDC65)};
  EXPECT_EQ(Utf16ToUtf32(unpaired), (std::u32string{U'a', char32_t(0xD835), U'b', char32_t(0xDC65)}));
  EXPECT_EQ(Utf16ToUtf8(unpaired), "a\uFFFDb\uFFFD");
  EXPECT_EQ(Utf8ToUtf16("a\xFF" "b\xED\xA0\x80"), u"a\uFFFDb\uFFFD\uFFFD\uFFFD");
  std::u16string past;
  AppendUtf16(past, 0x110000);
  EXPECT_EQ(past, u"\uFFFD");
}

TEST(ReadableLines, OneBreakBetweenLinesNoneAtTheEnds) {
  struct Case {
    const char* what;
    std::vector<std::u16string> lines;  // each line as its characters read
    std::u16string text;
  } cases[] = {
      {"lines", {u"ab", u"cd"}, u"ab\r\ncd"},
      {"breaks inside a line and at its ends", {u"\r\nab\r\n\r\ncd\n", u"ef"}, u"ab\r\ncd\r\nef"},
      {"characters that read as nothing", {std::u16string{u'a', 0, u'b'}, std::u16string(1, 0), u"c"}, u"ab\r\nc"},
      {"empty lines", {u"", u"ab", u"", u"", u"cd", u""}, u"ab\r\ncd"},
      {"nothing", {u"\r\n", u""}, u""},
  };
  for (const Case& c : cases) {
    TReadableLines out;
    for (const std::u16string& line : c.lines) {
      out.NewLine();
      for (char16_t ch : line) out.Add(ch);
    }
    EXPECT_EQ(out.Text(), c.text) << c.what;
  }
  // A token stands in its line as it is, after the break before it.
  TReadableLines tokens;
  tokens.Add(u'a');
  tokens.NewLine();
  tokens.Append(u"[F1]");
  tokens.Add(u'b');
  EXPECT_EQ(tokens.Text(), u"a\r\n[F1]b");
}

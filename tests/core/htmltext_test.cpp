/*
 * Tests the HTML text helpers: entity encoding and decoding, joining lines into paragraphs and
 * splitting page HTML back into lines, and the paragraph parser's primitives, whose text positions
 * are 1-based and use 0 for "not found".
 */
#include "core/htmltext.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

TEST(HtmlText, EncodeAndDecodeOnlyTheirEntities) {
  // Only '<' is encoded here; '>' and '&' pass unchanged, and decoding turns only &lt; and &gt;
  // back, leaving &amp; and &quot; as they are.
  EXPECT_EQ(HtmlEncode("a<b>&c"), "a&lt;b>&c");
  EXPECT_EQ(HtmlDecode("&lt;p&gt; &amp; &quot;"), "<p> &amp; &quot;");
  EXPECT_EQ(HtmlDecode("&lt;gt;"), "<gt;");  // one pass each, "&lt;" first
}

TEST(HtmlText, JoinAndSplitRoundTrip) {
  const Lines lines = {"a<b", "   x   ", "\t"};
  const std::string joined = JoinText(lines);
  // Each line is trimmed, encoded and wrapped in <p></p> with CRLF after it; a whitespace-only
  // line becomes an empty paragraph.
  EXPECT_EQ(joined, "<p>a&lt;b</p>\r\n<p>x</p>\r\n<p></p>\r\n");
  // The blank line is dropped on the way back; the others come back whole.
  EXPECT_EQ(SplitPageText(joined), (Lines{"a<b", "x"}));
  EXPECT_EQ(JoinText({}), "");
}

TEST(HtmlText, SplitPageText) {
  struct Case {
    const char* name;
    std::string html;
    Lines expected;
  };
  const std::vector<Case> cases = {
      {"plain", "<p>one</p><p>two</p>", {"one", "two"}},
      {"last paragraph not closed", "<p>one</p>\r\n<p>two and the rest ", {"one", "two and the rest"}},
      {"not closed, last byte kept", "<p>one</p><p>tw", {"one", "tw"}},
      {"reopened before closing", "<p>one<p>two</p>", {"one", "two"}},
      {"closed after the next opening", "<p>one<p>two</p><p>three</p>", {"one", "two", "three"}},
      {"blank paragraph dropped", "<p>a</p><p>   \r\n </p><p>b</p>", {"a", "b"}},
      {"inner tags and breaks", "<p>a <b>bold</b> <br/>\r\nc\td</p>", {"a bold c d"}},
      {"bare > dropped, &gt; decoded", "<p>x > y &gt; z &lt; w</p>", {"x y > z < w"}},
      {"no paragraph", "Hello <div>world</div>", {}},
      {"pre is not p", "<pre>code</pre><P class=\"x\">Upper</P>", {"Upper"}},
      {"closing tag alone", "</p>", {}},
      {"text outside paragraphs ignored", "lead <p>in</p> tail", {"in"}},
      {"tag without >", "<p>a</p><p", {"a"}},
      {"attribute spread over lines", "<p\nclass=a>x</p>", {"x"}},
      {"empty form", "<p/>text<p>b</p>", {"text", "b"}},
      {"empty", "", {}},
      {"unclosed and closed paragraphs mixed", "<p>a<p>b<p>c</p>d<p>e</p><p>f<P>g</P>h",
       {"a", "b", "c", "e", "f", "g"}},
      {"text after an empty paragraph stands outside", "<p>a<p></p>b</p><p>c", {"a", "c"}},
  };
  // In the last case the empty paragraph closes before "b", so "b" stands outside any paragraph
  // and is dropped, while the trailing unclosed "<p>c" still counts.
  for (const Case& c : cases) EXPECT_EQ(SplitPageText(c.html), c.expected) << c.name;
}

// A reply of many paragraphs that are never closed: each one ends where the
// next begins, and the whole reply is read in one pass, not searched to its
// end once per paragraph.
TEST(HtmlText, ManyUnclosedParagraphs) {
  const int n = 200000;
  std::string html;
  for (int i = 0; i < n; ++i) html += "<p>x";
  html += "<p>last</p>";
  const Lines got = SplitPageText(html);
  // Each unclosed "<p>x" ends where the next "<p>" begins, giving n lines of "x" plus "last".
  ASSERT_EQ(got.size(), static_cast<size_t>(n) + 1);
  EXPECT_EQ(got.front(), "x");
  EXPECT_EQ(got.back(), "last");
}

TEST(HtmlParagraphParser, Primitives) {
  THtmlParagraphParser p;
  long long tagStart = -1, tagEnd = -1, contentStart = -1;
  // 1-based: '<' at 2, '>' at 8, content from 9; the tag name matches without regard to case.
  ASSERT_TRUE(p.FindTag("x<P a=1>y", "p", 1, tagStart, tagEnd, contentStart));
  EXPECT_EQ(tagStart, 2);
  EXPECT_EQ(tagEnd, 8);
  EXPECT_EQ(contentStart, 9);
  // The name must be followed by something before the end of the text.
  EXPECT_FALSE(p.FindTag("<p", "p", 1, tagStart, tagEnd, contentStart));
  // Start 4 lies past the only tag, and a failed search sets tagEnd and contentStart to 0.
  EXPECT_FALSE(p.FindTag("<p>", "p", 4, tagStart, tagEnd, contentStart));
  EXPECT_EQ(tagEnd, 0);
  EXPECT_EQ(contentStart, 0);

  // Gives the 1-based position of the '<' of the next closing tag from the start, any case; 0 when
  // there is none or the start is past the text.
  EXPECT_EQ(p.FindClosingTag("a</P>b</p>", "p", 1), 2);
  EXPECT_EQ(p.FindClosingTag("a</P>b</p>", "p", 3), 7);
  EXPECT_EQ(p.FindClosingTag("a</P>", "p", 10), 0);

  // Start is inclusive and end exclusive, both 1-based; a start of 0, an empty range or an end
  // past length+1 gives "".
  EXPECT_EQ(p.ExtractTagContent("abc", 1, 4), "abc");
  EXPECT_EQ(p.ExtractTagContent("abc", 2, 3), "b");
  EXPECT_EQ(p.ExtractTagContent("abc", 0, 2), "");
  EXPECT_EQ(p.ExtractTagContent("abc", 2, 2), "");
  EXPECT_EQ(p.ExtractTagContent("abc", 1, 5), "");

  // Each '<' up to its '>' is removed, as are a stray '>' and an unclosed '<' with the rest of the
  // text.
  EXPECT_EQ(p.RemoveHtmlTags("a<b>c</b>>d<e"), "acd");
  // Runs of spaces, tabs and line breaks become one space, and both ends are trimmed.
  EXPECT_EQ(p.CleanWhitespace(" \r\n a \t\t b\n"), "a b");
}

}  // namespace

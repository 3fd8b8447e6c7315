// Grouping over the characters the PDF layer reads from a real page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout/grouping.h"
#include "platform/pdfdocument.h"
#include "support/pdffixtures.h"
#include "platform/pdfview.h"

namespace {

// Text objects in Helvetica, from support/pdffixtures.h.
constexpr auto& Text = Helvetica;

// The block's text without line breaks and outer blanks.
std::string Plain(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != '\r' && c != '\n') out += c;
  const size_t b = out.find_first_not_of(' ');
  const size_t e = out.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : out.substr(b, e - b + 1);
}

// The text lines of the page of `raw`, read through the view at 96 pixels per inch.
void LinesOfPage(const TRawPdf& raw, TArrayPdfRect& lines) {
  TPdf pdf;
  pdf.LoadDocument(raw.Bytes());
  TPdfView view(96);
  view.SetDocument(&pdf);
  view.SetActive(true);
  GroupingToLine(view, lines);
}

TEST(GroupingPdf, HeadingAndParagraphs) {
  TRawPdf raw;
  raw.AddPage(Text(72, 700, 12, "1 INTRODUCTION") + Text(72, 680, 10, "This is the first line of text") +
              Text(72, 668, 10, "and its second line.") + Text(72, 630, 10, "Another paragraph starts here") +
              Text(72, 560, 10, "Closing words"));
  TArrayPdfRect lines, blocks;
  LinesOfPage(raw, lines);
  GroupingTextRect(lines, blocks);
  std::vector<std::string> texts;
  for (const TTextRect& b : blocks) texts.push_back(Plain(b.Text));
  EXPECT_EQ(texts, (std::vector<std::string>{"1 INTRODUCTION", "This is the first line of textand its second line.",
                                             "Another paragraph starts here", "Closing words"}));
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_GT(blocks[0].FontSize, blocks[1].FontSize);
  EXPECT_EQ(blocks[1].Count, 2);
  EXPECT_EQ(blocks[2].Count, 1);
  // 72 pt from the left edge at 96 pixels per inch is 96 pixels.
  for (const TTextRect& b : blocks) EXPECT_NEAR(b.Left, 96, 2) << b.Text;
  // Baseline 700 pt on a 792 pt page: the heading's bottom lies near
  // (792 - 700) x 96 / 72 pixels from the top.
  EXPECT_NEAR(blocks[0].Bottom, (792 - 700) * 96 / 72.0, 6);
  EXPECT_LT(blocks[0].Bottom, blocks[1].Top);
  EXPECT_LT(blocks[1].Bottom, blocks[2].Top);
}

TEST(GroupingPdf, TwoColumnsOnOneBaselineStayApart) {
  TRawPdf raw;
  raw.AddPage(Text(72, 700, 10, "Left column") + Text(350, 700, 10, "Right column") +
              Text(72, 688, 10, "goes on here") + Text(350, 688, 10, "goes on there"));
  TArrayPdfRect lines, blocks;
  LinesOfPage(raw, lines);
  std::vector<std::string> texts;
  for (const TTextRect& l : lines) texts.push_back(Plain(l.Text));
  EXPECT_EQ(texts, (std::vector<std::string>{"Left column", "Right column", "goes on here", "goes on there"}));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NEAR(lines[1].Left, 350 * 96 / 72.0, 3);
  EXPECT_LT(lines[0].Right, 200 * 96 / 72.0);
}

}  // namespace

namespace {

enum TStretch { stTz, stTextMatrix, stTextMatrixWordGaps };

// Lines of one 10.91 pt font drawn 98 %, 100 % and 102 % wide, as pdfTeX's
// font expansion draws them, either through Tz or through the text matrix;
// pdfTeX moves from word to word without drawing a space (the extractor
// puts one in).
std::string ExpandedParagraph(TStretch stretch) {
  const char* words[] = {"The first line of a paragraph set in one", "font whose lines the typesetter drew",
                         "a little wider or narrower than the font", "to fill the measure, and the last line."};
  const double scales[] = {0.98, 1.02, 1.0, 0.98};
  std::string c = "BT /F1 10.91 Tf\n";
  for (int i = 0; i < 4; ++i) {
    const std::string y = std::to_string(700 - 13.6 * i);
    if (stretch == stTz)
      c += std::to_string(scales[i] * 100) + " Tz 1 0 0 1 72 " + y + " Tm";
    else
      c += std::to_string(scales[i]) + " 0 0 1 72 " + y + " Tm";
    std::string line = words[i];
    if (stretch == stTextMatrixWordGaps) {
      std::string tj = "[(";
      for (char ch : line) tj += ch == ' ' ? std::string(")-333(") : std::string(1, ch);
      c += " " + tj + ")] TJ\n";
    } else {
      c += " (" + line + ") Tj\n";
    }
  }
  return c + "ET\n";
}

}  // namespace

TEST(GroupingPdf, HorizontallyScaledLinesOfOneFontStayOneBlock) {
  for (TStretch stretch : {stTz, stTextMatrix, stTextMatrixWordGaps}) {
    SCOPED_TRACE(stretch);
    TRawPdf raw;
    raw.AddPage(ExpandedParagraph(stretch));
    TArrayPdfRect lines, blocks;
    LinesOfPage(raw, lines);
    ASSERT_EQ(lines.size(), 4u);
    for (const TTextRect& l : lines) EXPECT_EQ(l.FontSize, 11) << l.Text;
    GroupingTextRect(lines, blocks);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].Count, 4);
  }
}

// A justified page of two columns (word spaces stretched by each line's
// own word spacing, to nearly two thirds of the font size) has no column
// gutters: it is grouped as it is without looking for them.
TEST(GroupingPdf, JustifiedTwoColumnsHaveNoGutters) {
  const std::vector<std::string> words = {"every", "line", "of", "this", "prose", "is", "set", "to", "the", "full",
                                          "measure", "by", "its", "spaces"};
  std::string content;
  for (int column = 0; column < 2; ++column)
    for (int row = 0; row < 12; ++row) {
      // Each line's words from a different place in the list, so that the
      // stretched spaces stand at other places line by line.
      std::string line;
      for (size_t k = 0; k < 6; ++k) line += (k ? " " : "") + words[(static_cast<size_t>(row) * 5 + k) % words.size()];
      const double spacing = 0.5 * (row * 7 % 8);  // up to 3.5 points more per space
      content += "BT /F1 10 Tf " + std::to_string(spacing) + " Tw " + std::to_string(72 + 250 * column) + " " +
                 std::to_string(700 - 12 * row) + " Td (" + line + ") Tj ET\n";
    }
  TRawPdf raw;
  raw.AddPage(content);
  TPdf pdf;
  pdf.LoadDocument(raw.Bytes());
  TPdfView view(96);
  view.SetDocument(&pdf);
  view.SetActive(true);
  TArrayPdfRect lines, blocks;
  std::vector<TCharSpan> chars;
  GroupingToLine(view, lines, &chars);
  EXPECT_TRUE(ColumnGutters(view, lines, chars).empty());
  GroupingTextRect(lines, blocks);
  ASSERT_EQ(blocks.size(), 2u) << "a block for each column";
  EXPECT_EQ(blocks[0].Count, 12);
}

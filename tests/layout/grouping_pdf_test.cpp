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

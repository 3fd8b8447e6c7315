// Text of pages and of the whole document, and the JPEG export.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/pdfdocument.h"
#include "platform/pdfpass.h"
#include "platform/pdfview.h"
#include "support/pdffixtures.h"
#include "support/tempdir.h"
#include "tools/jpegexport.h"
#include "tools/textexport.h"

namespace fs = std::filesystem;

namespace {

std::string Text(double x, double y, double size, const std::string& text) {
  return "BT /F1 " + std::to_string(size) + " Tf " + std::to_string(x) + " " + std::to_string(y) + " Td (" + text +
         ") Tj ET\n";
}

// Page 1: a heading and a two-sentence paragraph over two lines; page 2:
// nothing; page 3: one sentence.
std::string ThreePages() {
  TRawPdf raw;
  raw.AddPage(Text(72, 700, 18, "Annual Report") + Text(72, 660, 10, "Sales rose by 4.5 percent. Costs fell") +
              Text(72, 648, 10, "in every region."));
  raw.AddPage("");
  raw.AddPage(Text(72, 700, 10, "The end!"));
  return raw.Bytes();
}

struct TOpened {
  TPdf pdf;
  TPdfView view{96};
  std::vector<int> changes;  // pages shown, in order
  explicit TOpened(const std::string& bytes) {
    pdf.LoadDocument(bytes);
    view.SetDocument(&pdf);
    view.OnPageChange = [this] { changes.push_back(view.PageNumber()); };
    view.SetActive(true);
  }
};

}  // namespace

TEST(TextExport, WholeDocumentOneSentenceALine) {
  TOpened doc(ThreePages());
  doc.view.SetPageNumber(3);
  doc.changes.clear();
  std::vector<std::string> status;
  std::vector<std::string> lines =
      DocumentTextLines(doc.view, [&](int p, int n) { status.push_back(TextExportStatus(p, n)); });
  EXPECT_EQ(lines, (std::vector<std::string>{"Annual Report", "Sales rose by 4.5 percent.", "Costs fell in every region.",
                                             "The end!"}));
  // Every page was shown in turn, then the page shown before.
  EXPECT_EQ(doc.changes, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(doc.view.PageNumber(), 3);
  // No status for the page without characters.
  EXPECT_EQ(status, (std::vector<std::string>{"1 / 3 페이지 텍스트 추출 중...", "3 / 3 페이지 텍스트 추출 중..."}));
}

TEST(TextExport, SameTextAtEveryZoom) {
  TOpened doc(ThreePages());
  const std::vector<std::string> atFull = DocumentTextLines(doc.view);
  for (double zoom : {0.25, 0.5, 2.0, 4.0}) {
    doc.view.SetZoom(zoom);
    EXPECT_EQ(DocumentTextLines(doc.view), atFull) << zoom;
    EXPECT_EQ(PageTextLines(doc.view), (std::vector<std::string>{"Annual Report", "Sales rose by 4.5 percent.",
                                                                 "Costs fell", "in every region."}))
        << zoom;
    // The view keeps its own zoom.
    EXPECT_EQ(doc.view.DeviceWidth(), doc.view.DeviceWidthAtZoom(zoom));
  }
}

TEST(TextExport, PageShownBeforeComesBackAfterAnError) {
  TOpened doc(ThreePages());
  doc.view.SetPageNumber(2);
  EXPECT_THROW(DocumentTextLines(doc.view, [](int p, int) {
                 if (p == 3) throw std::runtime_error("stop");
               }),
               std::runtime_error);
  EXPECT_EQ(doc.view.PageNumber(), 2);
}

TEST(TextExport, CancelStopsBeforeTheNextPage) {
  TOpened doc(ThreePages());
  doc.view.SetPageNumber(3);
  doc.changes.clear();
  bool cancelled = false;
  const std::vector<std::string> lines = DocumentTextLines(
      doc.view, [&](int, int) { cancelled = true; }, [&] { return cancelled; });
  EXPECT_EQ(lines, (std::vector<std::string>{"Annual Report", "Sales rose by 4.5 percent.", "Costs fell in every region."}));
  EXPECT_EQ(doc.changes, (std::vector<int>{1, 3}));  // page 2 never shown, page 3 shown again
}

TEST(TextExport, NothingWithoutADocument) {
  TPdf pdf;
  TPdfView view(96);
  view.SetDocument(&pdf);
  EXPECT_TRUE(DocumentTextLines(view).empty());
  EXPECT_TRUE(PageTextLines(view).empty());
}

TEST(TextExport, PageWithoutCharacters) {
  TOpened doc(ThreePages());
  doc.view.SetPageNumber(2);
  EXPECT_TRUE(PageTextLines(doc.view).empty());
}

TEST(TextExport, FileNamesAndSaving) {
  EXPECT_EQ(TextExportFileName("/docs/report.final.pdf"), "report.final.txt");
  EXPECT_EQ(TextExportFileName("/docs.v2/readme"), "readme.txt");
  TempDir dir;
  ASSERT_TRUE(SaveTextLines({"첫 줄", "second"}, dir.File("out.txt")));
  EXPECT_EQ(ReadFileText(dir.File("out.txt")), "첫 줄\nsecond\n");
  ASSERT_TRUE(SaveTextLines({}, dir.File("empty.txt")));
  EXPECT_EQ(ReadFileText(dir.File("empty.txt")), "");
  EXPECT_FALSE(SaveTextLines({"x"}, dir.File("no/such/folder/out.txt")));
  EXPECT_FALSE(SaveTextLines({"x"}, dir.Path().string()));  // a folder
}

TEST(JpegExport, FileNames) {
  struct Case {
    const char* pdf;
    int page;
    const char* jpeg;
  } cases[] = {
      {"/docs/report.final.pdf", 1, "/docs/report.final_Page1.jpg"},
      {"/docs/report.final.pdf", 9, "/docs/report.final_Page9.jpg"},
      {"/docs/report.final.pdf", 10, "/docs/report.final_Page10.jpg"},
      {"/docs.v2/scan", 2, "/docs.v2/scan_Page2.jpg"},
  };
  for (const Case& c : cases) EXPECT_EQ(JpegPageFileName(c.pdf, c.page), c.jpeg);
  EXPECT_EQ(JpegExportDoneMessage("/docs/report.pdf"), "이미지를 [/docs/]에 저장했습니다.");
}

TEST(JpegExport, PagesAtThePixelsPerInchOnWhite) {
  TempDir dir;
  TRawPdf raw;
  raw.AddPage(Text(72, 700, 24, "One"));
  raw.AddPage(Text(72, 700, 24, "Two"), "/MediaBox [0 0 595 842]");
  const std::string file = dir.File("doc.pdf");
  WriteFileText(file, raw.Bytes());
  WriteFileText(dir.File("doc_Page1.jpg"), "old");  // replaced without asking
  TPdf pdf;
  pdf.SetFileName(file);
  pdf.SetActive(true);
  pdf.SetPageNumber(2);
  std::vector<int> pages;
  ExportJpegPages(pdf, file, 96, [&](int p, int) { pages.push_back(p); });
  EXPECT_EQ(pages, (std::vector<int>{1, 2}));
  EXPECT_EQ(pdf.PageNumber(), 2);
  struct Expect {
    const char* name;
    int w, h;
    int baseline;  // pixels from the top: (page height - 700) x 96 / 72
  } expect[] = {{"doc_Page1.jpg", 816, 1056, 123}, {"doc_Page2.jpg", 793, 1123, 189}};
  for (const Expect& e : expect) {
    QImage image(QString::fromStdString(dir.File(e.name)), "JPG");
    ASSERT_FALSE(image.isNull()) << e.name;
    EXPECT_EQ(image.width(), e.w) << e.name;
    EXPECT_EQ(image.height(), e.h) << e.name;
    EXPECT_GE(QColor(image.pixel(5, 5)).lightness(), 250) << e.name;
    // The text is there: some dark pixels near its place.
    int dark = 0;
    for (int y = e.baseline - 25; y < e.baseline; ++y)
      for (int x = 90; x < 200; ++x) dark += QColor(image.pixel(x, y)).lightness() < 100;
    EXPECT_GT(dark, 50) << e.name;
  }
  // At 72 pixels per inch a Letter page is 612 x 792 pixels.
  ExportJpegPages(pdf, dir.File("at72.pdf"), 72);
  EXPECT_EQ(QImage(QString::fromStdString(dir.File("at72_Page1.jpg"))).size(), QSize(612, 792));
}

// A page of 200,000 points square would be 266,667 pixels square at 96
// pixels per inch: it is written scaled down to the largest image the
// program renders, the whole page in it; the page after it as it is.
TEST(JpegExport, HugePageIsWrittenScaledDownWhole) {
  TempDir dir;
  TRawPdf raw;
  // Black over the lower left quarter, grey over the upper right one.
  raw.AddPage("0 g 0 0 100000 100000 re f 0.5 g 100000 100000 100000 100000 re f",
              "/MediaBox [0 0 200000 200000]");
  raw.AddPage(Text(72, 700, 24, "Small"));
  const std::string file = dir.File("plan.pdf");
  WriteFileText(file, raw.Bytes());
  TPdf pdf;
  pdf.SetFileName(file);
  pdf.SetActive(true);
  ExportJpegPages(pdf, file, 96);

  QImage huge(QString::fromStdString(dir.File("plan_Page1.jpg")), "JPG");
  ASSERT_FALSE(huge.isNull());
  EXPECT_EQ(huge.size(), QSize(4096, 4096));
  struct Spot {
    int x, y;
    int minLight, maxLight;
  } spots[] = {
      {1024, 3072, 0, 20},     // lower left: black
      {3072, 1024, 110, 145},  // upper right: grey
      {1024, 1024, 245, 255},  // upper left: white
      {3072, 3072, 245, 255},  // lower right: white
      {4090, 4090, 245, 255},  // the page's corner is the image's corner
      {5, 4090, 0, 20},
  };
  for (const Spot& s : spots) {
    const int light = QColor(huge.pixel(s.x, s.y)).lightness();
    EXPECT_GE(light, s.minLight) << s.x << "," << s.y;
    EXPECT_LE(light, s.maxLight) << s.x << "," << s.y;
  }
  EXPECT_EQ(QImage(QString::fromStdString(dir.File("plan_Page2.jpg"))).size(), QSize(816, 1056));
}

TEST(JpegExport, WriteErrorNamesTheFileAndRestoresThePage) {
  TempDir dir;
  TRawPdf raw;
  raw.AddPage("");
  raw.AddPage("");
  TPdf pdf;
  pdf.LoadDocument(raw.Bytes());
  pdf.SetPageNumber(2);
  const std::string target = dir.File("missing/doc.pdf");
  try {
    ExportJpegPages(pdf, target, 96);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(dir.File("missing/doc_Page1.jpg")), std::string::npos) << e.what();
  }
  EXPECT_EQ(pdf.PageNumber(), 2);
}

// The page text and the whole-document text keep every character the page
// draws at the start of a line: an opening parenthesis, a minus sign; a
// stamp set at an angle across the page stays apart from the upright text
// around it, and an accent drawn over its letter reads with it.
TEST(TextExport, LinesKeepTheirFirstCharacterAndStampsStayApart) {
  TRawPdf raw;
  raw.AddPage(Text(72, 700, 10, "(a) The first item of the list") + Text(72, 688, 10, "(b) The second item") +
              Text(72, 676, 10, "-5 degrees at night") + Text(72, 664, 10, "\"Quoted\" words") +
              "BT /F1 60 Tf 0.7071 0.7071 -0.7071 0.7071 100 560 Tm (DRAFT) Tj ET\n" +
              "BT /F1 10 Tf 72 640 Td [(Br) -111.5 (\\250) 444.5 (oker wrote it.)] TJ ET\n");
  TOpened doc(raw.Bytes());
  const std::vector<std::string> page = PageTextLines(doc.view);
  EXPECT_EQ(page, (std::vector<std::string>{"(a) The first item of the list", "(b) The second item", "-5 degrees at night",
                                            "\"Quoted\" words", "Bröker wrote it.", "DRAFT"}));
  // The document's text runs a block's lines together, one sentence a line.
  const std::vector<std::string> all = DocumentTextLines(doc.view);
  for (const char* want : {" (b) The second item ", " -5 degrees at night ", "Bröker wrote it.", "DRAFT"})
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const std::string& l) { return l.find(want) != std::string::npos; }))
        << want << "\n" << testing::PrintToString(all);
}

// A page whose forms draw each other 2^30 times is written as far as its
// drawing got within the bound, and named among the pages drawn in part;
// ordinary pages are drawn whole and named nowhere.
TEST(JpegExport, APageOfEndlessFormsIsWrittenAsFarAsItGotAndNamed) {
  const double bound = PdfPassBound();
  SetPdfPassBound(1.0);
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<int> cutShort;
  } cases[] = {
      {"nested", NestedFormsPdf(), {1}},
      {"plain", ThreePages(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.File(std::string(c.name) + ".pdf");
    WriteFileText(file, c.bytes);
    TPdf pdf;
    pdf.SetFileName(file);
    pdf.SetActive(true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ExportJpegPages(pdf, file, 72), c.cutShort);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    QImage image(QString::fromStdString(dir.File(std::string(c.name) + "_Page1.jpg")), "JPG");
    ASSERT_FALSE(image.isNull());
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) dark += QColor(image.pixel(x, y)).lightness() < 100;
    EXPECT_GT(dark, 20) << "the text drawn before the forms";
  }
  SetPdfPassBound(bound);
}

// A ruled table is exported as the page creator reads it: each cell apart,
// not the cells of a row run together.
TEST(TextExport, ARuledTableGivesEachCellApart) {
  const char* cells[3][3] = {{"Name", "Kind", "Meaning"}, {"open", "call", "opens a file"}, {"read", "call", "reads bytes"}};
  std::string text, rules = "0 G 0.5 w\n";
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) text += Text(76 + 60 * k, 700 - 14 * r, 10, cells[r][k]);
  for (int k = 0; k <= 3; ++k) {
    const std::string x = std::to_string(72 + 60 * k);
    rules += x + " 714 m " + x + " 670 l S\n";
  }
  for (int r = 0; r <= 3; ++r) {
    const std::string y = std::to_string(711 - 14 * r);
    rules += "72 " + y + " m 252 " + y + " l S\n";
  }
  TRawPdf ruled;
  ruled.AddPage(text + rules);
  TOpened doc(ruled.Bytes());
  std::vector<std::string> want;
  for (const auto& row : cells)
    for (const char* cell : row) want.push_back(cell);
  EXPECT_EQ(DocumentTextLines(doc.view), want);
  EXPECT_EQ(PageTextLines(doc.view), want);
}

// Printing to PDF files read back with the PDF layer.
#include "ui/models/printjob.h"

#include <QPrinter>
#include <filesystem>
#include <gtest/gtest.h>

#include "platform/pdfdocument.h"
#include "platform/pdfpass.h"
#include "scriptedprintdialog.h"
#include "support/passbound.h"
#include "support/pdffixtures.h"
#include "support/tempdir.h"

// PrintPageOrder yields the page numbers in the order they are sent: collated copies repeat the
// whole range, so 1..3 twice gives 1,2,3,1,2,3; uncollated copies repeat each page in place,
// giving 1,1,2,2,3,3. A range whose start is above its end, or zero copies, gives an empty list,
// meaning no job.
TEST(PrintJob, PageOrder) {
  struct Case {
    int From, To, Copies;
    bool Collate;
    std::vector<int> Pages;
  } cases[] = {
      {1, 3, 1, false, {1, 2, 3}},
      {1, 3, 2, true, {1, 2, 3, 1, 2, 3}},
      {1, 3, 2, false, {1, 1, 2, 2, 3, 3}},
      {5, 5, 1, false, {5}},
      {3, 2, 1, false, {}},  // from above to: no job
      {1, 3, 0, true, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(PrintPageOrder(c.From, c.To, c.Copies, c.Collate), c.Pages);
}

// Even quarter turns keep portrait and odd ones go landscape; the job name falls back to the
// second argument only when the first is empty.
TEST(PrintJob, OrientationNameAndPlacement) {
  EXPECT_EQ(PrintOrientation(ro0), QPageLayout::Portrait);
  EXPECT_EQ(PrintOrientation(ro180), QPageLayout::Portrait);
  EXPECT_EQ(PrintOrientation(ro90), QPageLayout::Landscape);
  EXPECT_EQ(PrintOrientation(ro270), QPageLayout::Landscape);
  EXPECT_EQ(PrintJobName("Report", "RAZ ar v1.6 - a.pdf"), "Report");
  EXPECT_EQ(PrintJobName("", "RAZ ar v1.6 - a.pdf"), "RAZ ar v1.6 - a.pdf");
  // A wide page on a tall area: full width, centred vertically.
  EXPECT_EQ(FitCentered(QSizeF(400, 200), QRectF(0, 0, 100, 300)), QRectF(0, 125, 100, 50));
  // A square in a wide area is limited by height: scale 1, so 100 x 100, moved right by (300 -
  // 100) / 2 = 100 from x = 10, giving x = 110.
  EXPECT_EQ(FitCentered(QSizeF(100, 100), QRectF(10, 10, 300, 100)), QRectF(110, 10, 100, 100));
  // Up to 300 dpi, never more than the printer's own resolution.
  EXPECT_EQ(PrintImageSize(QSizeF(1200, 2400), 1200), QSize(300, 600));
  // The two cases fit a scale of min(300, dpi) / dpi: at 1200 dpi the factor is 0.25, so 1200 x
  // 2400 becomes 300 x 600; at 96 dpi the factor is 1 and 96 x 48 stays.
  EXPECT_EQ(PrintImageSize(QSizeF(96, 48), 96), QSize(96, 48));
}

namespace {

// Three wide pages (400 x 200 points), each filled with its own colour.
const QRgb PageColors[] = {qRgb(255, 0, 0), qRgb(0, 160, 0), qRgb(0, 0, 255)};

// Builds a three-page PDF in memory and a printer that writes PDF to a temporary file; the tests
// print through scripted dialogs and ReadBack renders the written file to tell which page landed
// on which sheet and where.
class PrintToPdfTest : public ::testing::Test {
 protected:
  // The fixture's title is read here, so a subclass has to set it before calling this SetUp; an
  // empty title leaves the Info entry empty.
  void SetUp() override {
    TRawPdf raw;
    // The rg operands are the PageColors channels over 255, for example 160 / 255 = 0.627 for the
    // green page, and each fill covers the whole 400 x 200 MediaBox so a rendered page is one flat
    // colour.
    const char* fills[] = {"1 0 0 rg", "0 0.627 0 rg", "0 0 1 rg"};
    for (const char* fill : fills)
      raw.AddPage(std::string(fill) + " 0 0 400 200 re f", "/MediaBox [0 0 400 200]");
    raw.SetInfo(title.empty() ? "" : "/Title (" + title + ")");
    pdf.LoadDocument(raw.Bytes());
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(Output()));
    // A4 with 10 mm margins is the sheet the proportion test measures against.
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
  }
  // Every job writes to this one file, so a later print replaces what ReadBack sees, as the second
  // job of the copies test relies on.
  std::string Output() const { return dir.File("out.pdf"); }

  // Each printed page: its colour, its sheet size and the box the page
  // covers on the sheet (in points).
  struct Sheet {
    QRgb Color = 0;
    QSizeF Size;
    QRectF Box;
  };
  // Opens the printed file with the PDF layer and renders each sheet at its point size, finding
  // the bounding box of dark pixels and the colour at its centre.
  std::vector<Sheet> ReadBack() {
    TPdf out;
    out.SetFileName(Output());
    out.SetActive(true);
    std::vector<Sheet> sheets;
    for (int p = 1; p <= out.GetPageCount(); ++p) {
      out.SetPageNumber(p);
      Sheet s;
      s.Size = QSizeF(out.GetPageWidth(), out.GetPageHeight());
      // One pixel per point.
      QImage img = out.RenderPage(0, 0, static_cast<int>(s.Size.width()), static_cast<int>(s.Size.height()));
      // The box starts inverted so the first dark pixel sets it; a gray below 200 counts as ink,
      // which every page colour passes (red 87, green 80, blue 39 by qGray) while the white sheet
      // does not. With no dark pixel the box keeps a non-positive size.
      int left = img.width(), top = img.height(), right = -1, bottom = -1;
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
          if (qGray(img.pixel(x, y)) < 200) {
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
          }
      s.Box = QRectF(left, top, right - left + 1, bottom - top + 1);
      // Sampling the box centre lands inside the page's fill rather than on its anti-aliased edge.
      s.Color = img.pixel(static_cast<int>(s.Box.center().x()), static_cast<int>(s.Box.center().y()));
      sheets.push_back(s);
    }
    return sheets;
  }
  // Maps a sampled colour to page 1..3 when each channel is within 40 of that page's colour,
  // allowing for small shifts through printing and rendering; 0 means no page matched.
  static int PageOf(QRgb c) {
    for (int i = 0; i < 3; ++i)
      if (std::abs(qRed(c) - qRed(PageColors[i])) < 40 && std::abs(qGreen(c) - qGreen(PageColors[i])) < 40 &&
          std::abs(qBlue(c) - qBlue(PageColors[i])) < 40)
        return i + 1;
    return 0;
  }
  std::vector<int> PagesOf(const std::vector<Sheet>& sheets) {
    std::vector<int> pages;
    for (const Sheet& s : sheets) pages.push_back(PageOf(s.Color));
    return pages;
  }

  // Prints page 1 under that window caption; the title of the PDF written.
  std::string PrintedTitle(const std::string& caption) {
    // Only page 1 is chosen, and a failed print returns a marker string so the title comparison
    // fails with a readable value.
    dialog.Answer = TPrintChoice{.AllPages = false, .FromPage = 1, .ToPage = 1, .Copies = 1, .Collate = false};
    if (PrintDocument(pdf, printer, {.ShownPage = 1, .Rotation = ro0, .WindowCaption = caption}) !=
        TPrintOutcome::Printed)
      return "(not printed)";
    TPdf out;
    out.SetFileName(Output());
    out.SetActive(true);
    return out.GetTitle();
  }

  // Empty in the base fixture, giving an untitled document.
  std::string title;
  TempDir dir;
  TPdf pdf;
  QPrinter printer{QPrinter::HighResolution};
  // Answer is what the scripted print dialog returns; Setups records the range each dialog was
  // opened with.
  TScriptedPrintDialogs dialog;
};

class TitledPrintToPdfTest : public PrintToPdfTest {
 protected:
  void SetUp() override {
    title = "Quarterly report";
    PrintToPdfTest::SetUp();
  }
};

}  // namespace

// The shown page is offered as the dialog's preset range; copies are produced by the job itself,
// so the printer keeps one copy, and the pump callback runs once per sheet: 3 pages times 2 copies
// = 6.
TEST_F(PrintToPdfTest, CollatedAndUncollatedCopiesWithTheShownPagePreselected) {
  dialog.Answer = TPrintChoice{.AllPages = true, .FromPage = 0, .ToPage = 0, .Copies = 2, .Collate = true};
  int pumps = 0;
  EXPECT_EQ(PrintDocument(pdf, printer, {.ShownPage = 2, .Rotation = ro0, .WindowCaption = "RAZ ar v1.6 - c.pdf"},
                          [&] { ++pumps; }),
            TPrintOutcome::Printed);
  ASSERT_EQ(dialog.Setups.size(), 1u);
  EXPECT_EQ(dialog.Setups[0].MinPage, 1);
  EXPECT_EQ(dialog.Setups[0].MaxPage, 3);
  EXPECT_EQ(dialog.Setups[0].FromPage, 2);
  EXPECT_EQ(dialog.Setups[0].ToPage, 2);
  EXPECT_EQ(printer.copyCount(), 1);  // the copies are ours
  EXPECT_EQ(pumps, 6);
  EXPECT_EQ(PagesOf(ReadBack()), (std::vector<int>{1, 2, 3, 1, 2, 3}));

  // Reuses the fixture for an uncollated range of pages 2 to 3.
  dialog.Answer = TPrintChoice{.AllPages = false, .FromPage = 2, .ToPage = 3, .Copies = 2, .Collate = false};
  ASSERT_EQ(PrintDocument(pdf, printer, {.ShownPage = 2, .Rotation = ro0, .WindowCaption = ""}),
            TPrintOutcome::Printed);
  EXPECT_EQ(PagesOf(ReadBack()), (std::vector<int>{2, 2, 3, 3}));
}

// A 400 x 200 page on portrait A4 keeps its 2:1 ratio, is centred, and spans the printable width:
// about 595 - 2 x 28.35 = 538 points.
TEST_F(PrintToPdfTest, PagesKeepTheirProportionsCentredOnTheSheet) {
  dialog.Answer = TPrintChoice{.AllPages = false, .FromPage = 1, .ToPage = 1, .Copies = 1, .Collate = false};
  ASSERT_EQ(PrintDocument(pdf, printer, {.ShownPage = 1, .Rotation = ro0, .WindowCaption = "c"}),
            TPrintOutcome::Printed);
  std::vector<Sheet> sheets = ReadBack();
  ASSERT_EQ(sheets.size(), 1u);
  const Sheet& s = sheets[0];
  EXPECT_LT(s.Size.width(), s.Size.height());  // portrait A4
  EXPECT_NEAR(s.Box.width() / s.Box.height(), 2.0, 0.05);
  EXPECT_NEAR(s.Box.center().x(), s.Size.width() / 2, 2);
  EXPECT_NEAR(s.Box.center().y(), s.Size.height() / 2, 2);
  // Full printable width: A4 less two 10 mm margins.
  EXPECT_NEAR(s.Box.width(), s.Size.width() - 2 * 10 * 72 / 25.4, 3);
}

// A quarter-turned view switches the sheet to landscape and turns the page itself, so its box is
// 200 wide by 400 tall, a ratio of 0.5.
TEST_F(PrintToPdfTest, ATurnedViewPrintsLandscapeWithThePageTurned) {
  dialog.Answer = TPrintChoice{.AllPages = false, .FromPage = 3, .ToPage = 3, .Copies = 1, .Collate = false};
  ASSERT_EQ(PrintDocument(pdf, printer, {.ShownPage = 3, .Rotation = ro90, .WindowCaption = "c"}),
            TPrintOutcome::Printed);
  std::vector<Sheet> sheets = ReadBack();
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_GT(sheets[0].Size.width(), sheets[0].Size.height());
  EXPECT_NEAR(sheets[0].Box.width() / sheets[0].Box.height(), 0.5, 0.03);
  EXPECT_EQ(PageOf(sheets[0].Color), 3);
}

TEST_F(PrintToPdfTest, TheJobNameIsTheWindowCaptionWithoutATitle) {
  EXPECT_EQ(PrintedTitle("RAZ ar v1.6 - c.pdf"), "RAZ ar v1.6 - c.pdf");
}

TEST_F(TitledPrintToPdfTest, TheJobNameIsTheDocumentTitle) {
  EXPECT_EQ(PrintedTitle("RAZ ar v1.6 - c.pdf"), "Quarterly report");
}

TEST_F(PrintToPdfTest, NoJobForCancelOrAnEmptyRange) {
  // Cancelled dialog.
  EXPECT_EQ(PrintDocument(pdf, printer, {.ShownPage = 1, .Rotation = ro0, .WindowCaption = "c"}),
            TPrintOutcome::NothingToPrint);
  // From above to.
  dialog.Answer = TPrintChoice{.AllPages = false, .FromPage = 3, .ToPage = 2, .Copies = 1, .Collate = false};
  // A reversed range is empty, like the {3, 2} case of PrintPageOrder, and neither call creates
  // the output file.
  EXPECT_EQ(PrintDocument(pdf, printer, {.ShownPage = 1, .Rotation = ro0, .WindowCaption = "c"}),
            TPrintOutcome::NothingToPrint);
  EXPECT_FALSE(std::filesystem::exists(Output()));
}

// The last argument is polled during the page loop; it turns true after the first pump, and the
// count staying at 1 shows no further sheet was pumped.
TEST_F(PrintToPdfTest, CancelStopsThePageLoop) {
  dialog.Answer = TPrintChoice{.AllPages = true, .FromPage = 0, .ToPage = 0, .Copies = 1, .Collate = false};
  int pumps = 0;
  EXPECT_EQ(PrintDocument(pdf, printer, {.ShownPage = 1, .Rotation = ro0, .WindowCaption = "c"},
                          [&] { ++pumps; }, [&] { return pumps >= 1; }),
            TPrintOutcome::Cancelled);
  EXPECT_EQ(pumps, 1);
}

// A page whose forms draw each other 2^30 times is printed as far as its
// drawing got within the bound and named; the document's ordinary pages
// are named nowhere.
TEST_F(PrintToPdfTest, APageOfEndlessFormsIsPrintedAsFarAsItGotAndNamed) {
  TPassBoundScope bound;
  SetPdfPassBound(1.0);
  TPdf nested;
  nested.LoadDocument(NestedFormsPdf());
  std::vector<TCutPage> cutShort;
  // PrintPages takes the page list and title directly, without a dialog; the last argument
  // collects each page whose drawing was cut short, with the reason.
  EXPECT_EQ(PrintPages(nested, printer, {.Pages = {1}, .Rotation = ro0, .Title = "nested"}, {}, {}, &cutShort),
            TPrintOutcome::Printed);
  EXPECT_EQ(cutShort, (std::vector<TCutPage>{{1, TPdfPassCut::Time}}));
  // The cut page still produces its one sheet.
  EXPECT_EQ(ReadBack().size(), 1u);
  cutShort.clear();
  EXPECT_EQ(PrintPages(pdf, printer, {.Pages = {1, 2, 3}, .Rotation = ro0, .Title = "plain"}, {}, {}, &cutShort),
            TPrintOutcome::Printed);
  // The ordinary pages finish within the same bound and are not listed.
  EXPECT_TRUE(cutShort.empty());
}

// Copying a page's non-text content into another document, and measuring
// text with the fonts that draw it.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <memory>
#include <sstream>

#include "core/textmeasure.h"
#include "platform/pdfdocument.h"
#include "platform/pdftextmeasure.h"
#include "platform/pdfview.h"
#include "support/pdffixtures.h"
#include "support/tempdir.h"

namespace {

// The page of a document rendered at one pixel a point.
QImage Render(TPdf& pdf, int page, bool withText = true) {
  TPdfView view(72);
  view.SetDocument(&pdf);
  view.SetActive(true);
  view.SetPageNumber(page);
  return view.RenderPage(0, 0, static_cast<int>(view.GetPageWidth() + 0.5),
                         static_cast<int>(view.GetPageHeight() + 0.5), ro0, withText ? reNone : reNoText);
}

// Pixels whose colours differ by more than a trace of anti-aliasing.
int Differing(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      n += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 24;
    }
  return n;
}

// Target made a new document whose one page, of the size of Source's
// first, holds that page's layer moved up by ShiftY.
void CopyFirstPage(TPdf& target, const TPdf& source, double shiftY = 0) {
  target.CreateDocument();
  target.AddPage(1, source.GetPageWidth(1), source.GetPageHeight(1));
  target.CopyPageGraphics(source, 1, shiftY);
}

// A saved copy of the document, opened again. Every name its pages' content
// uses is in their resources, and MuPDF reads them without a complaint.
std::string Saved(TPdf& pdf, TempDir& dir, const std::string& name) {
  const std::string file = dir.File(name);
  EXPECT_TRUE(pdf.SaveAs(file));
  const std::string bytes = ReadFileText(file);
  for (int page = 1; page <= pdf.GetPageCount(); ++page) {
    EXPECT_EQ(MissingResources(bytes, page), std::vector<std::string>()) << name << " page " << page;
    EXPECT_EQ(ReaderComplaints(bytes, page), std::vector<std::string>()) << name << " page " << page;
  }
  return bytes;
}

// The copy of Source's first page (see CopyFirstPage) saved as Name in Dir
// (see Saved) and opened again into Reopened; the saved file's bytes.
std::string CopiedAndReopened(const TPdf& source, TempDir& dir, const std::string& name, TPdf& reopened) {
  TPdf target;
  CopyFirstPage(target, source);
  const std::string saved = Saved(target, dir, name);
  reopened.LoadDocument(saved);
  return saved;
}

// The page boxes and turns a copy must follow. On a turned page the
// drawing is turned back, so that its text stands upright as shown.
struct PageBoxes {
  const char* what;
  std::string boxes;
  std::string upright = {};  // the transformation that turns the drawing back
};
const PageBoxes BoxCases[] = {
    {"plain", "/MediaBox [0 0 612 792]"},
    {"moved media box", "/MediaBox [100 100 712 892]"},
    {"crop box", "/MediaBox [0 0 612 792] /CropBox [100 120 500 700]"},
    {"turned", "/MediaBox [0 0 612 792] /Rotate 90", "0 1 -1 0 700 0"},
    {"turned and cropped", "/MediaBox [0 0 612 792] /CropBox [50 60 560 700] /Rotate 270", "0 -1 1 0 -100 650"},
};

// A file of one page drawing Drawing within those boxes (moved with the
// media box when it is moved).
std::string PageIn(const PageBoxes& c, const std::string& drawing) {
  TRawPdf raw;
  std::string content = drawing;
  if (std::string(c.what) == "moved media box") content = "q 1 0 0 1 100 100 cm " + drawing + " Q";
  if (!c.upright.empty()) content = "q " + c.upright + " cm " + drawing + " Q";
  raw.AddPage(content, c.boxes);
  return raw.Bytes();
}

}  // namespace

// Whatever the source page's boxes and turn, the copy looks like the source
// page without its text, on a page of the size the source shows.
TEST(PdfPageCopy, TheLayerLooksLikeTheSourceWithoutItsText) {
  const std::string drawing =
      "0 0.5 0 rg 150 150 200 100 re f 1 0 0 RG 4 w [6 3] 0 d 120 420 m 400 600 l S\n"
      "BT /F1 30 Tf 160 300 Td (Words) Tj ET\n";
  for (const PageBoxes& c : BoxCases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = PageIn(c, drawing);
    TPdf source;
    source.LoadDocument(bytes);
    TPdf target;
    CopyFirstPage(target, source);
    source.SetPageNumber(1);
    const QImage want = Render(source, 1, false);
    const QImage got = Render(target, 1);
    EXPECT_EQ(Differing(want, got), 0);
    EXPECT_EQ(CountDrawing(bytes, 1).glyphs, 5);  // the source has its word
    TempDir dir;
    const TDrawingCounts copied = CountDrawing(Saved(target, dir, "copy.pdf"), 1);
    EXPECT_EQ(copied.glyphs, 0);
    EXPECT_EQ(copied.fills, 1);
    EXPECT_EQ(copied.dashedStrokes, 1);
  }
}

// Glyphs whose centre lies in a kept rectangle stay where they stand, in
// their own font, also after dropped glyphs of the same text object and
// whatever the page's boxes, turn and transformation; all others go. The
// copy says how many glyphs each rectangle kept.
TEST(PdfPageCopy, GlyphsInsideKeptRectanglesStay) {
  const std::string drawing =
      "0 0.5 0 rg 150 150 200 100 re f\n"
      "BT /F1 30 Tf 160 300 Td (Drop ) Tj (Keep) Tj ET\n"
      "BT /F1 20 Tf 160 500 Td [(Ot) 200 (her)] TJ ET\n"
      "q 2 0 0 2 120 350 cm BT /F1 10 Tf 0 0 Td (x=1) Tj ET Q\n";
  for (const PageBoxes& c : BoxCases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = PageIn(c, drawing);
    TPdf source;
    source.LoadDocument(bytes);
    TPdfView view(72);
    view.SetDocument(&source);
    view.SetActive(true);
    // The boxes of "Keep" and of "x=1", from the source's characters.
    const std::u16string text = view.Text(0, view.GetCharacterCount());
    auto boxOf = [&](const std::u16string& word) {
      const int at = static_cast<int>(text.find(word));
      EXPECT_GE(at, 0);
      TPdfRectangle r = view.GetCharacterPageRectangle(at);
      for (int k = 1; k < static_cast<int>(word.size()); ++k) {
        const TPdfRectangle b = view.GetCharacterPageRectangle(at + k);
        r = {std::min(r.Left, b.Left), std::max(r.Top, b.Top), std::max(r.Right, b.Right), std::min(r.Bottom, b.Bottom)};
      }
      return r;
    };
    const TPdfRectangle keep = boxOf(u"Keep"), formula = boxOf(u"x=1");
    EXPECT_EQ(view.GetFontName(static_cast<int>(text.find(u"Keep"))), "Helvetica");
    EXPECT_EQ(view.GetFontName(static_cast<int>(text.find(u'\n'))), "") << "a line break has no font";

    TPdf target;
    target.CreateDocument();
    target.AddPage(1, source.GetPageWidth(1), source.GetPageHeight(1));
    const std::vector<int> kept = target.CopyPageGraphics(source, 1, 0, {keep, formula, {0, 20, 20, 0}});
    EXPECT_EQ(kept, (std::vector<int>{4, 3, 0}));

    TempDir dir;
    TPdf out;
    out.LoadDocument(Saved(target, dir, "kept.pdf"));
    TPdfView outView(72);
    outView.SetDocument(&out);
    outView.SetActive(true);
    const std::string got = QString::fromStdU16String(outView.Text(0, outView.GetCharacterCount())).toStdString();
    EXPECT_NE(got.find("Keep"), std::string::npos) << got;
    EXPECT_NE(got.find("x=1"), std::string::npos) << got;
    EXPECT_EQ(got.find("Drop"), std::string::npos) << got;
    EXPECT_EQ(got.find("her"), std::string::npos) << got;
    // Each kept glyph at the place and in the font of its source glyph.
    for (int i = 0; i < outView.GetCharacterCount(); ++i) {
      const char16_t ch = outView.GetCharacter(i);
      if (ch == u' ' || ch == u'\r' || ch == u'\n') continue;
      const TPdfRectangle b = outView.GetCharacterPageRectangle(i);
      bool found = false;
      for (int k = 0; k < view.GetCharacterCount() && !found; ++k) {
        const TPdfRectangle a = view.GetCharacterPageRectangle(k);
        found = view.GetCharacter(k) == ch && std::abs(a.Left - b.Left) < 0.1 && std::abs(a.Bottom - b.Bottom) < 0.1 &&
                view.GetFontName(k) == outView.GetFontName(i);
      }
      EXPECT_TRUE(found) << static_cast<char>(ch) << " at " << b.Left << ", " << b.Bottom;
    }
    // Drawn as the source draws them.
    const QImage want = Render(source, 1), page = Render(out, 1);
    QImage a = want.copy(static_cast<int>(keep.Left), static_cast<int>(want.height() - keep.Top),
                         static_cast<int>(keep.Right - keep.Left), static_cast<int>(keep.Top - keep.Bottom));
    QImage b = page.copy(static_cast<int>(keep.Left), static_cast<int>(page.height() - keep.Top),
                         static_cast<int>(keep.Right - keep.Left), static_cast<int>(keep.Top - keep.Bottom));
    EXPECT_EQ(Differing(a, b), 0);
  }
}

// A kept glyph is the source's own glyph at its own place whatever text
// state the glyphs dropped before it in the same text object leave behind:
// horizontal scaling, character and word spacing, rise, leading, moves and
// the quote operators. Only the glyphs of "Keep" (and the "y" of "a y")
// stay.
TEST(PdfPageCopy, KeptGlyphsAfterDroppedOnesStayUnderEveryTextState) {
  struct Case {
    const char* what;
    std::string text;  // the text object's operators after BT and Tf
  } cases[] = {
      {"scaled", "80 Tz 100 500 Td (Drop ) Tj (Keep) Tj"},
      {"scaled, in one string", "80 Tz 100 500 Td (Drop Keep) Tj"},
      {"scaled up", "130 Tz 100 500 Td (Drop ) Tj (Keep) Tj"},
      {"character spacing", "3 Tc 100 500 Td (Drop ) Tj (Keep) Tj"},
      {"word spacing", "7 Tw 100 500 Td (Drop Keep) Tj"},
      {"all three", "70 Tz 2 Tc 5 Tw 100 500 Td (Drop a ) Tj (Keep) Tj"},
      {"rise", "6 Ts 100 500 Td (Drop ) Tj (Keep) Tj"},
      {"rise set back", "6 Ts 100 500 Td (Drop ) Tj 0 Ts (Keep) Tj"},
      {"scaling changed after the dropped glyphs", "100 500 Td (Drop ) Tj 60 Tz (Keep) Tj"},
      {"scaling set back after the dropped glyphs", "60 Tz 100 500 Td (Drop ) Tj 100 Tz (Keep) Tj"},
      {"adjustments", "85 Tz 100 500 Td [(Dr) 300 (op ) -500 (Ke) 120 (ep)] TJ"},
      {"a move after the dropped glyphs", "80 Tz 100 500 Td (Drop) Tj 10 -30 Td (Keep) Tj"},
      {"the next line", "75 Tz 24 TL 100 500 Td (Drop) Tj T* (Keep) Tj"},
      {"leading set by TD", "75 Tz 100 500 Td (Drop) Tj 0 -26 TD (Drop) Tj T* (Keep) Tj"},
      {"the quote", "90 Tz 22 TL 100 500 Td (Drop) Tj (Keep) '"},
      {"the double quote", "90 Tz 22 TL 100 500 Td (Drop) Tj 4 1.5 (a Keep) \""},
      {"a text matrix after the dropped glyphs", "80 Tz 100 500 Td (Drop ) Tj 1.2 0 0.2 1 120 400 Tm (Keep) Tj"},
      {"a kept glyph between dropped ones", "80 Tz 3 Tc 100 500 Td (Drop a y Keep more) Tj"},
      {"the size changed after the dropped glyphs", "80 Tz 100 500 Td (Drop ) Tj /F1 32 Tf (Keep) Tj"},
      {"scaling saved and restored",
       "100 530 Td (Drop) Tj ET q 70 Tz 2 Tc BT /F1 20 Tf 100 500 Td (Drop ) Tj ET Q BT /F1 20 Tf 100 470 Td (Drop ) "
       "Tj 1 Tc (Keep) Tj"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TRawPdf raw;
    raw.AddPage("BT /F1 20 Tf " + c.text + " ET\n");
    const std::string bytes = raw.Bytes();
    TPdf source;
    source.LoadDocument(bytes);
    TPdfView view(72);
    view.SetDocument(&source);
    view.SetActive(true);
    // The glyphs to keep: the last "Keep" and, where there is one, the "y"
    // of "a y"; a rectangle around the boxes of each, a point more all
    // round.
    // The page's glyphs (what the text extraction gives without its
    // spaces and line breaks) and their indices.
    std::u16string glyphs;
    std::vector<int> index;
    for (int i = 0; i < view.GetCharacterCount(); ++i)
      if (view.GetCharacter(i) != u' ' && view.GetCharacter(i) != u'\r' && view.GetCharacter(i) != u'\n') {
        glyphs += view.GetCharacter(i);
        index.push_back(i);
      }
    std::vector<int> wanted;
    std::vector<TPdfRectangle> rects;
    std::vector<int> counts;
    auto keepGlyphs = [&](size_t at, int count) {
      TPdfRectangle r = view.GetCharacterPageRectangle(index[at]);
      for (int k = 0; k < count; ++k) {
        const TPdfRectangle b = view.GetCharacterPageRectangle(index[at + static_cast<size_t>(k)]);
        r = {std::min(r.Left, b.Left), std::max(r.Top, b.Top), std::max(r.Right, b.Right), std::min(r.Bottom, b.Bottom)};
        wanted.push_back(index[at + static_cast<size_t>(k)]);
      }
      rects.push_back({r.Left - 1, r.Top + 1, r.Right + 1, r.Bottom - 1});
      counts.push_back(count);
    };
    const size_t keep = glyphs.rfind(u"Keep");
    ASSERT_NE(keep, std::u16string::npos) << QString::fromStdU16String(glyphs).toStdString();
    keepGlyphs(keep, 4);
    if (const size_t y = glyphs.find(u"ay"); y != std::u16string::npos) keepGlyphs(y + 1, 1);
    TPdf target;
    target.CreateDocument();
    target.AddPage(1, source.GetPageWidth(1), source.GetPageHeight(1));
    EXPECT_EQ(target.CopyPageGraphics(source, 1, 0, rects), counts);

    TempDir dir;
    TPdf out;
    out.LoadDocument(Saved(target, dir, "kept.pdf"));
    TPdfView outView(72);
    outView.SetDocument(&out);
    outView.SetActive(true);
    std::vector<int> shown;
    for (int i = 0; i < outView.GetCharacterCount(); ++i)
      if (outView.GetCharacter(i) != u' ' && outView.GetCharacter(i) != u'\r' && outView.GetCharacter(i) != u'\n')
        shown.push_back(i);
    ASSERT_EQ(shown.size(), wanted.size());
    std::sort(wanted.begin(), wanted.end());
    for (size_t k = 0; k < wanted.size(); ++k) {
      const TPdfRectangle a = view.GetCharacterPageRectangle(wanted[k]);
      const TPdfRectangle b = outView.GetCharacterPageRectangle(shown[k]);
      EXPECT_EQ(outView.GetCharacter(shown[k]), view.GetCharacter(wanted[k])) << k;
      EXPECT_EQ(outView.GetFontName(shown[k]), view.GetFontName(wanted[k])) << k;
      EXPECT_NEAR(b.Left, a.Left, 0.01) << k;
      EXPECT_NEAR(b.Right, a.Right, 0.01) << k;
      EXPECT_NEAR(b.Bottom, a.Bottom, 0.01) << k;
      EXPECT_NEAR(b.Top, a.Top, 0.01) << k;
    }
  }
}

// A glyph is kept by the centre of its ink, as the page's characters are
// found, not by the centre of its font's box: the box of a font of big
// operators reaches far below the glyphs' ink. A glyph in two kept
// rectangles counts for both.
TEST(PdfPageCopy, GlyphsAreKeptByTheirInk) {
  TRawPdf raw;
  const int proc = raw.AddStream("<< >>", "1000 0 0 0 1000 700 d1 0 0 1000 700 re f");
  const std::string fonts =
      "/Font << /F1 3 0 R /F9 << /Type /Font /Subtype /Type3 /FontBBox [0 -3000 1000 800] "
      "/FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a " + std::to_string(proc) + " 0 R >> "
      "/Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [1000] >> >>";
  raw.AddPage("BT /F1 20 Tf 60 500 Td (Drop) Tj /F9 20 Tf (a) Tj ET\n", "/MediaBox [0 0 612 792]", fonts);
  TPdf source;
  source.LoadDocument(raw.Bytes());
  TPdfView view(72);
  view.SetDocument(&source);
  view.SetActive(true);
  const int at = static_cast<int>(view.Text(0, view.GetCharacterCount()).find(u'a'));
  ASSERT_GE(at, 0);
  const TPdfRectangle ink = view.GetCharacterPageRectangle(at);
  EXPECT_NEAR(ink.Top - ink.Bottom, 14, 0.5) << "the box is the glyph's ink";
  const TPdfRectangle around{ink.Left - 1, ink.Top + 1, ink.Right + 1, ink.Bottom - 1};
  const TPdfRectangle wider{ink.Left - 2, ink.Top + 2, ink.Right + 30, ink.Bottom - 2};
  TPdf target;
  target.CreateDocument();
  target.AddPage(1, 612, 792);
  EXPECT_EQ(target.CopyPageGraphics(source, 1, 0, {around, wider}), (std::vector<int>{1, 1}));
  TempDir dir;
  TPdf out;
  out.LoadDocument(Saved(target, dir, "ink.pdf"));
  EXPECT_EQ(CountDrawing(Saved(target, dir, "ink2.pdf"), 1).glyphs, 1);
}

// Glyphs of a form stay where the page draws the form, in the page's copy
// of the form; pages that keep nothing share a copy without text.
TEST(PdfPageCopy, GlyphsInsideAFormStayWhereThePageDrawsIt) {
  TRawPdf raw;
  int form = raw.AddStream(
      "<< /Type /XObject /Subtype /Form /BBox [0 0 200 100] /Matrix [2 0 0 2 0 0] "
      "/Resources << /Font << /F1 3 0 R >> >> >>",
      "0.8 g 0 0 200 100 re f 0 g BT /F1 10 Tf 10 40 Td (Label) Tj ET BT /F1 10 Tf 10 10 Td (Other) Tj ET");
  const std::string resources = "/XObject << /Fm " + std::to_string(form) + " 0 R >>";
  for (int p = 0; p < 2; ++p)
    raw.AddPage("q 1 0 0 1 100 300 cm /Fm Do Q " + Helvetica(72, 700, 12, "Page text"), "/MediaBox [0 0 612 792]",
                resources);
  TPdf source;
  source.LoadDocument(raw.Bytes());
  TPdfView view(72);
  view.SetDocument(&source);
  view.SetActive(true);
  const std::u16string text = view.Text(0, view.GetCharacterCount());
  const int at = static_cast<int>(text.find(u"Label"));
  ASSERT_GE(at, 0);
  TPdfRectangle keep = view.GetCharacterPageRectangle(at);
  keep.Right = view.GetCharacterPageRectangle(at + 4).Right;

  TPdf target;
  target.CreateDocument();
  target.AddPage(1, 612, 792);
  EXPECT_EQ(target.CopyPageGraphics(source, 1, 0, {keep}), std::vector<int>{5});
  target.AddPage(2, 612, 792);
  EXPECT_EQ(target.CopyPageGraphics(source, 2), std::vector<int>{});
  TempDir dir;
  TPdf out;
  out.LoadDocument(Saved(target, dir, "form.pdf"));
  TPdfView outView(72);
  outView.SetDocument(&out);
  outView.SetActive(true);
  const std::string got = QString::fromStdU16String(outView.Text(0, outView.GetCharacterCount())).toStdString();
  EXPECT_EQ(got, "Label");
  const TPdfRectangle a = view.GetCharacterPageRectangle(at), b = outView.GetCharacterPageRectangle(0);
  EXPECT_NEAR(b.Left, a.Left, 0.1);
  EXPECT_NEAR(b.Bottom, a.Bottom, 0.1);
  outView.SetPageNumber(2);
  EXPECT_EQ(outView.GetCharacterCount(), 0);
  EXPECT_EQ(CountDrawing(Saved(target, dir, "form.pdf"), 2).fills, 1) << "the form's panel";
}

// Moved up by ShiftY; the part that moves past the top is cut off, and what
// lay outside the source's visible box stays out of sight.
TEST(PdfPageCopy, ShiftMovesTheLayerUp) {
  TRawPdf raw;
  raw.AddPage("0 0 1 rg 100 100 50 50 re f 1 0 0 rg 100 -60 50 50 re f",
              "/MediaBox [0 -100 400 400] /CropBox [0 0 400 400]");
  TPdf source;
  source.LoadDocument(raw.Bytes());
  TPdf target;
  CopyFirstPage(target, source, 20);
  const QImage page = Render(target, 1);
  EXPECT_EQ(page.pixel(125, 400 - 165), qRgb(0, 0, 255)) << "the square 20 points higher";
  EXPECT_EQ(page.pixel(125, 400 - 125), qRgb(0, 0, 255));
  EXPECT_EQ(page.pixel(125, 400 - 105), qRgb(255, 255, 255));
  EXPECT_EQ(page.pixel(125, 400 - 5), qRgb(255, 255, 255)) << "below the source's visible box";
}

// Forms lose the text they hold at every depth; a form that draws itself
// and a page without content are copied without harm; a form used on many
// pages is filtered once, and pictures shared by pages are stored once.
TEST(PdfPageCopy, FormsPicturesAndOddContent) {
  TRawPdf raw;
  const std::string jpeg = MakeJpeg(64, 48);
  int image = raw.AddStream(
      "<< /Type /XObject /Subtype /Image /Width 64 /Height 48 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
      "/Filter /DCTDecode >>",
      jpeg);
  int inner = raw.AddStream("<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] >>",
                            "0 0 1 rg 0 0 40 40 re f BT /F1 12 Tf 5 50 Td (Inner) Tj ET");
  int outer = raw.Reserve();
  raw.SetStream(outer,
                "<< /Type /XObject /Subtype /Form /BBox [0 0 300 300] /Resources << /XObject << /In " +
                    std::to_string(inner) + " 0 R /Im " + std::to_string(image) + " 0 R >> >> >>",
                "q 50 0 0 50 100 100 cm /Im Do Q /In Do BT /F1 12 Tf 5 200 Td (Outer) Tj ET");
  int selfish = raw.Reserve();
  raw.SetStream(selfish,
                "<< /Type /XObject /Subtype /Form /BBox [0 0 50 50] /Resources << /XObject << /Me " +
                    std::to_string(selfish) + " 0 R >> >> >>",
                "0 1 0 rg 0 0 9 9 re f /Me Do");
  const std::string resources = "/XObject << /Out " + std::to_string(outer) + " 0 R /Me " +
                                std::to_string(selfish) + " 0 R /Im " + std::to_string(image) + " 0 R >>";
  raw.AddPage("q 1 0 0 1 50 50 cm /Out Do Q q 1 0 0 1 400 400 cm /Me Do Q q 80 0 0 60 300 600 cm /Im Do Q",
              "/MediaBox [0 0 612 792]", resources);
  raw.AddPage("q 1 0 0 1 50 50 cm /Out Do Q", "/MediaBox [0 0 612 792]", resources);
  raw.AddPageObject("/MediaBox [0 0 200 200]");  // no content at all
  const std::string bytes = raw.Bytes();

  TempDir dir;
  std::string saved;
  {
    auto source = std::make_unique<TPdf>();
    source->LoadDocument(bytes);
    ASSERT_EQ(source->GetPageCount(), 3);
    TPdf target;
    target.CreateDocument();
    for (int p = 1; p <= 3; ++p) {
      target.AddPage(p, source->GetPageWidth(p), source->GetPageHeight(p));
      target.CopyPageGraphics(*source, p);
      source->SetPageNumber(p);
      EXPECT_EQ(Differing(Render(*source, p, false), Render(target, p)), 0) << "page " << p;
    }
    // The copies outlive the source.
    source.reset();
    saved = Saved(target, dir, "forms.pdf");
  }
  for (int p = 1; p <= 2; ++p) {
    const TDrawingCounts c = CountDrawing(saved, p);
    EXPECT_EQ(c.glyphs, 0) << "page " << p;
    EXPECT_GE(c.fills, 1) << "page " << p;
  }
  EXPECT_EQ(CountDrawing(saved, 1).images, 2);
  // One picture, stored once; one filtered copy of each form.
  size_t first = saved.find(jpeg);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(saved.find(jpeg, first + 1), std::string::npos);
  TPdf reopened;
  reopened.LoadDocument(saved);
  EXPECT_EQ(reopened.GetPageCount(), 3);
}

// A page naming objects its file lacks is copied as far as it is drawn:
// each missing object comes over as null, so the layer draws what the
// source draws (the line kept with its font whose widths are missing
// included); merging copies every page as it is, and the copies read
// without a missing object.
TEST(PdfPageCopy, MissingObjectsCopyAsNull) {
  const std::string bytes = PagesWithMissingObjects();
  TPdf source;
  source.LoadDocument(bytes);
  ASSERT_EQ(source.GetPageCount(), 3);
  auto noMissingObject = [](const std::string& pdf, int page) {
    for (const std::string& c : ReaderComplaints(pdf, page))
      EXPECT_EQ(c.find("out of range"), std::string::npos) << "page " << page << ": " << c;
  };
  const TDrawingCounts was = CountDrawing(bytes, 2);
  ASSERT_GE(was.fills, 3);
  ASSERT_GE(was.images, 1);

  TempDir dir;
  TPdf layer;
  layer.CreateDocument();
  for (int p = 1; p <= 3; ++p) {
    layer.AddPage(p, source.GetPageWidth(p), source.GetPageHeight(p));
    std::vector<int> kept;
    ASSERT_NO_THROW(kept = layer.CopyPageGraphics(source, p, 0, {{70, 625, 200, 595}})) << "page " << p;
    if (p == 2) {
      EXPECT_EQ(kept, std::vector<int>({11}));
    }
  }
  ASSERT_TRUE(layer.SaveAs(dir.File("layer.pdf")));
  const std::string copied = ReadFileText(dir.File("layer.pdf"));
  const TDrawingCounts is = CountDrawing(copied, 2);
  EXPECT_EQ(is.fills, was.fills);
  EXPECT_EQ(is.images, was.images);
  EXPECT_EQ(is.maskedImages, was.maskedImages);
  EXPECT_EQ(is.glyphs, 11);  // "Kept widths"
  noMissingObject(copied, 2);

  TPdf merged;
  merged.CreateDocument();
  ASSERT_TRUE(merged.ImportPages(source, "", 1));
  ASSERT_TRUE(merged.ImportPages(source, "2", 4));
  ASSERT_TRUE(merged.SaveAs(dir.File("merged.pdf")));
  const std::string joined = ReadFileText(dir.File("merged.pdf"));
  TPdf reopened;
  reopened.LoadDocument(joined);
  ASSERT_EQ(reopened.GetPageCount(), 4);
  for (int p = 1; p <= 4; ++p) {
    SCOPED_TRACE(p);
    const TDrawingCounts m = CountDrawing(joined, p), s = CountDrawing(bytes, p == 4 ? 2 : p);
    EXPECT_EQ(m.fills, s.fills);
    EXPECT_EQ(m.images, s.images);
    EXPECT_EQ(m.glyphs, s.glyphs);
    noMissingObject(joined, p);
  }
}

// A page that already holds content keeps it on top of the layer, also
// when its resources use the names of the source's.
TEST(PdfPageCopy, TheLayerGoesUnderWhatThePageHolds) {
  TRawPdf raw;
  int image = raw.AddStream(
      "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>",
      std::string("\x00\xFF\x00", 3));
  raw.AddPage("q 200 0 0 200 0 0 cm /Im1 Do Q", "/MediaBox [0 0 200 200]",
              "/XObject << /Im1 " + std::to_string(image) + " 0 R >>");
  TPdf source;
  source.LoadDocument(raw.Bytes());
  TPdf target;
  target.CreateDocument();
  target.AddPage(1, 200, 200);
  // The page's own picture is named Im1 too.
  ASSERT_TRUE(target.AddJpegImage(QByteArray::fromStdString(MakeJpeg(40, 40)), 50, 50, 100, 100));
  target.CopyPageGraphics(source, 1);
  const QImage page = Render(target, 1);
  EXPECT_EQ(page.pixel(10, 10), qRgb(0, 255, 0)) << "the layer";
  const QColor middle = page.pixelColor(75, 125);  // the JPEG's red half
  EXPECT_GT(middle.red(), 200);
  EXPECT_LT(middle.green(), 80);
  TempDir dir;
  const std::string saved = Saved(target, dir, "under.pdf");
  EXPECT_EQ(CountDrawing(saved, 1).images, 2);
  EXPECT_NE(saved.find("/Layer1"), std::string::npos) << "the layer in a form of its own";
}

// Pictures with soft masks, transparency groups and soft-mask groups come
// across as they are, also from an encrypted file.
TEST(PdfPageCopy, TransparencyFromPlainAndEncryptedFiles) {
  for (bool encrypted : {false, true}) {
    SCOPED_TRACE(encrypted ? "encrypted" : "plain");
    const std::string page = TransparentPicturePage();
    TPdf source;
    if (encrypted) source.SetPassword("pw");
    source.LoadDocument(encrypted ? EncryptPdf(page, "pw") : page);
    TPdf target;
    CopyFirstPage(target, source);
    TempDir dir;
    const std::string saved = Saved(target, dir, "transparent.pdf");
    TPdf reopened;
    reopened.LoadDocument(saved);
    EXPECT_EQ(Differing(Render(source, 1, false), Render(reopened, 1)), 0);
    const TDrawingCounts want = CountDrawing(page, 1), got = CountDrawing(saved, 1);
    EXPECT_EQ(got.maskedImages, 1);
    EXPECT_EQ(got.maskedImages, want.maskedImages);
    EXPECT_EQ(got.softMasks, want.softMasks);
    EXPECT_EQ(got.groups, want.groups);
    EXPECT_EQ(got.fills, want.fills);
  }
}

// A filled form and other annotations show on the copy where they stood:
// field values, a ticked box in its state, a stamp whose appearance does not
// say it is a form, an appearance fitted through its own matrix; hidden
// ones, ones not for the screen and popups do not. The content's unclosed
// state does not move them, and every name the copy uses is in its
// resources.
TEST(PdfPageCopy, AnnotationsShowAsOnTheSource) {
  TRawPdf raw;
  auto appearance = [&](const std::string& box, const std::string& drawing, const std::string& extra = "") {
    return std::to_string(raw.AddStream("<< /Type /XObject /Subtype /Form /BBox " + box +
                                            " /Resources << /Font << /Helv 3 0 R >> >> " + extra + " >>",
                                        drawing)) + " 0 R";
  };
  auto field = [&](const std::string& rect, const std::string& value) {
    return std::to_string(raw.Add(
               "<< /Type /Annot /Subtype /Widget /FT /Tx /T (" + value + ") /V (" + value + ") /Rect " + rect +
               " /F 4 /AP << /N " +
               appearance("[0 0 150 24]", "/Tx BMC 0.9 0.9 1 rg 0 0 150 24 re f BT 0 g /Helv 14 Tf 4 6 Td (" +
                                              value + ") Tj ET EMC") +
               " >> >>")) + " 0 R";
  };
  const std::string box = std::to_string(raw.Add(
      "<< /Type /Annot /Subtype /Widget /FT /Btn /T (Agree) /V /Yes /F 4 /Rect [72 520 92 540] /AS /Yes "
      "/AP << /N << /Yes " +
      appearance("[0 0 20 20]", "0 0.6 0 rg 2 2 16 16 re f") + " /Off " +
      appearance("[0 0 20 20]", "1 0 0 rg 0 0 20 20 re f") + " >> >> >>"));
  // A stream without /Type or /Subtype, as many writers make them.
  const int stampAp = raw.AddStream("<< /BBox [0 0 60 30] >>", "0.8 0 0 RG 3 w 2 2 56 26 re S");
  const std::string stamp = std::to_string(raw.Add(
      "<< /Type /Annot /Subtype /Stamp /Rect [300 500 420 560] /AP << /N " + std::to_string(stampAp) +
      " 0 R >> >>"));
  // Drawn 40 wide and 10 high, turned a quarter by its matrix.
  const std::string turned = std::to_string(raw.Add(
      "<< /Type /Annot /Subtype /Square /Rect [450 400 470 480] /AP << /N " +
      appearance("[0 0 40 10]", "0 0 1 rg 0 0 40 10 re f 1 1 0 rg 0 0 10 10 re f", "/Matrix [0 1 -1 0 0 0]") +
      " >> >>"));
  auto hidden = [&](const std::string& subtype, int flags) {
    return std::to_string(raw.Add("<< /Type /Annot /Subtype /" + subtype + " /F " + std::to_string(flags) +
                                  " /Rect [100 300 200 400] /AP << /N " +
                                  appearance("[0 0 100 100]", "1 0 1 rg 0 0 100 100 re f") + " >> >>"));
  };
  const std::string annots = "/Annots [" + field("[72 650 222 674]", "Alice") + " " +
                             field("[72 600 222 624]", "Bob") + " " + box + " 0 R " + stamp + " 0 R " + turned +
                             " 0 R " + hidden("Square", 2) + " 0 R " + hidden("Ink", 32) + " 0 R " +
                             hidden("Popup", 0) + " 0 R]";
  // Content that leaves its state changed.
  raw.AddPage("q 2 0 0 2 0 0 cm 0.5 0.5 0.5 rg 30 30 40 40 re f", "/MediaBox [0 0 612 792] " + annots);
  TPdf source;
  source.LoadDocument(raw.Bytes());

  TempDir dir;
  TPdf reopened;
  CopiedAndReopened(source, dir, "annotations.pdf", reopened);
  const QImage want = Render(source, 1), got = Render(reopened, 1);
  EXPECT_EQ(Differing(want, got), 0);
  EXPECT_EQ(got.pixel(150, 792 - 350), qRgb(255, 255, 255)) << "nothing hidden shows";
  EXPECT_EQ(got.pixel(82, 792 - 530), qRgb(0, 153, 0)) << "the box in its state";
  EXPECT_EQ(got.pixel(460, 792 - 405), qRgb(255, 255, 0)) << "the turned square's corner";
  TPdfView view;
  view.SetDocument(&reopened);
  view.SetActive(true);
  EXPECT_EQ(view.Text(0, view.GetCharacterCount()), u"Alice\r\nBob");
}

// Annotations written straight into the page's array, not as objects of
// their own, show on the copy as the viewer shows them, with the
// appearances MuPDF makes for those the file gives none (a highlight, ink,
// a note) beside one the file draws: copied before the page was ever
// shown, while the view shows it, and after the view showed it once
// before (MuPDF reads such annotations anew then); and so do the same as
// objects of their own. The view lists the shown ones with their boxes,
// links not.
TEST(PdfPageCopy, AnnotationsInAnyFormShowAsOnTheSource) {
  enum Shown { Never, Now, Again };
  struct Case {
    const char* what;
    bool direct;
    Shown shown;
  };
  const Case cases[] = {{"in the page's array, never shown", true, Never},
                        {"in the page's array, shown", true, Now},
                        {"in the page's array, shown again", true, Again},
                        {"objects of their own, shown", false, Now}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TRawPdf raw;
    const int squareAp = raw.AddStream("<< /Type /XObject /Subtype /Form /BBox [0 0 100 40] >>",
                                       "0 0 1 RG 4 w 2 2 96 36 re S");
    const std::string annots[] = {
        "<< /Type /Annot /Subtype /Highlight /Rect [70 685 400 705] /C [1 1 0] /F 4 "
        "/QuadPoints [70 705 400 705 70 685 400 685] >>",
        "<< /Type /Annot /Subtype /Ink /Rect [230 580 360 630] /C [1 0 0] /BS << /W 3 >> /F 4 "
        "/InkList [[240 600 260 625 300 628 340 620 355 600 340 585 300 582 260 585 240 600]] >>",
        "<< /Type /Annot /Subtype /Text /Rect [400 490 420 510] /Name /Comment /C [0 0.6 1] /F 4 >>",
        "<< /Type /Annot /Subtype /Square /Rect [70 400 170 440] /F 4 /AP << /N " + std::to_string(squareAp) +
            " 0 R >> >>",
        "<< /Type /Annot /Subtype /Link /Rect [70 300 170 320] /A << /S /URI /URI (http://example.com/) >> >>"};
    std::string list;
    for (const std::string& a : annots) list += " " + (c.direct ? a : std::to_string(raw.Add(a)) + " 0 R");
    raw.AddPage("0.5 g 300 300 40 40 re f " + Helvetica(72, 690, 12, "A highlighted line of the text."),
                "/MediaBox [0 0 612 792] /Annots [" + list + "]");
    raw.AddPage("0 g 10 10 10 10 re f");
    const std::string bytes = raw.Bytes();
    TPdf source;
    source.LoadDocument(bytes);
    TPdfView view(72);
    view.SetDocument(&source);
    if (c.shown != Never) {
      view.SetActive(true);
      const std::vector<TPdfRectangle> bounds = view.GetAnnotationBounds();
      ASSERT_EQ(bounds.size(), 4u) << "the link is not drawn";
      const TPdfRectangle& square = bounds[3];
      EXPECT_NEAR(square.Left, 70, 0.01);
      EXPECT_NEAR(square.Bottom, 400, 0.01);
      EXPECT_NEAR(square.Right, 170, 0.01);
      EXPECT_NEAR(square.Top, 440, 0.01);
    }
    if (c.shown == Again) {
      view.SetPageNumber(2);
      view.SetPageNumber(1);
    }

    TempDir dir;
    TPdf reopened;
    const std::string saved = CopiedAndReopened(source, dir, "annotations.pdf", reopened);
    const QImage shown = Render(source, 1, false);
    EXPECT_EQ(shown.pixel(300, 792 - 700), qRgb(255, 255, 0)) << "the highlight";
    EXPECT_EQ(Differing(shown, Render(reopened, 1)), 0);
    const TDrawingCounts want = CountDrawing(bytes, 1), got = CountDrawing(saved, 1);
    EXPECT_GE(want.fills + want.strokes, 5);
    EXPECT_EQ(got.fills + got.strokes, want.fills + want.strokes);
  }
}

// Fields filled by tools that leave their appearances to the viewer: a
// text field and a ticked box without appearances, a field whose stale
// appearance shows another text than its value, and one whose appearance
// is empty (as office suites write them). Where the form asks for new
// appearances, the viewer shows the values of the last two; elsewhere
// their appearances as they stand. The copy shows them as the viewer shows
// the source, and the source document, opened from a file, is neither
// changed on disk nor in memory.
TEST(PdfPageCopy, FieldValuesWithoutAppearances) {
  struct Case {
    const char* what;
    const char* acroForm;     // entries of the form beyond its fields
    const char16_t* shown;    // the stale field shows
    const char16_t* notShown;
    bool emptyShowsValue;     // the field with the empty appearance shows "Carol"
  };
  const Case cases[] = {{"new appearances asked for", "/NeedAppearances true", u"Bob", u"Old", true},
                        {"plain form", "", u"Old", u"Bob", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TRawPdf raw;
    const int name = raw.Add(
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Alice) /Rect [72 650 222 674] /F 4 "
        "/DA (/Helv 14 Tf 0 g) >>");
    const int agree = raw.Add(
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /V /Yes /AS /Yes /Rect [72 600 92 620] /F 4 "
        "/MK << /CA (4) >> /DA (/ZaDb 0 Tf 0 g) >>");
    const int staleAp = raw.AddStream("<< /Type /XObject /Subtype /Form /BBox [0 0 150 24] "
                                      "/Resources << /Font << /Helv 3 0 R >> >> >>",
                                      "/Tx BMC BT 0 g /Helv 14 Tf 2 6 Td (Old) Tj ET EMC");
    const int other = raw.Add(
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (other) /V (Bob) /Rect [72 550 222 574] /F 4 "
        "/DA (/Helv 14 Tf 0 g) /AP << /N " + std::to_string(staleAp) + " 0 R >> >>");
    const int emptyAp = raw.AddStream("<< /Type /XObject /Subtype /Form /BBox [0 0 150 24] >>", "/Tx BMC\nEMC");
    const int friendField = raw.Add(
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (friend) /V <feff004300610072006f006c> "
        "/Rect [72 500 222 524] /F 4 /DA (0 0 0 rg /Helv 12 Tf) /AP << /N " + std::to_string(emptyAp) + " 0 R >> >>");
    const std::string refs = std::to_string(name) + " 0 R " + std::to_string(agree) + " 0 R " +
                             std::to_string(other) + " 0 R " + std::to_string(friendField) + " 0 R";
    raw.SetCatalogExtra("/AcroForm << /Fields [" + refs + "] " + c.acroForm +
                        " /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 3 0 R >> >> >>");
    raw.AddPage("0.5 g 300 300 40 40 re f", "/MediaBox [0 0 612 792] /Annots [" + refs + "]");
    TempDir dir;
    const std::string file = dir.File("form.pdf");
    WriteFileText(file, raw.Bytes());
    TPdf source;
    source.SetFileName(file);
    source.SetActive(true);
    const QImage shown = Render(source, 1);
    int ink = 0;  // in the field with the empty appearance
    for (int y = 792 - 524; y < 792 - 500; ++y)
      for (int x = 72; x < 222; ++x) ink += qGray(shown.pixel(x, y)) < 128;
    EXPECT_EQ(ink > 10, c.emptyShowsValue) << ink;

    TPdf reopened;
    const std::string saved = CopiedAndReopened(source, dir, "copy.pdf", reopened);
    EXPECT_EQ(Differing(shown, Render(reopened, 1)), 0);
    TPdfView view;
    view.SetDocument(&reopened);
    view.SetActive(true);
    const std::u16string text = view.Text(0, view.GetCharacterCount());
    const std::string shownText = QString::fromStdU16String(text).toStdString();
    EXPECT_NE(text.find(u"Alice"), std::u16string::npos) << shownText;
    EXPECT_NE(text.find(c.shown), std::u16string::npos) << shownText;
    EXPECT_EQ(text.find(c.notShown), std::u16string::npos) << shownText;
    EXPECT_EQ(text.find(u"Carol") != std::u16string::npos, c.emptyShowsValue) << shownText;
    // The ticked box shows its mark (ZapfDingbats' check, in black).
    const QImage got = Render(reopened, 1);
    int dark = 0;
    for (int y = 792 - 620; y < 792 - 600; ++y)
      for (int x = 72; x < 92; ++x) dark += qGray(got.pixel(x, y)) < 128;
    EXPECT_GT(dark, 10);
    // Its font keeps its own encoding, in which other readers find the mark.
    const size_t dingbats = saved.find("/ZapfDingbats");
    ASSERT_NE(dingbats, std::string::npos);
    const size_t begin = saved.rfind(" obj", dingbats), end = saved.find("endobj", dingbats);
    EXPECT_EQ(saved.substr(begin, end - begin).find("/Encoding"), std::string::npos) << saved.substr(begin, end - begin);

    EXPECT_EQ(ReadFileText(file), raw.Bytes());
    const std::string resaved = Saved(source, dir, "source.pdf");
    int appearances = 0;
    for (size_t at = resaved.find("/AP"); at != std::string::npos; at = resaved.find("/AP", at + 1)) ++appearances;
    EXPECT_EQ(appearances, 2) << "only the file's own appearances are in the source";
    EXPECT_EQ(Differing(Render(source, 1), shown), 0);
  }
}

// Pieces made ready together in one pass over their page draw as each
// drawn on its own: the same glyphs in the same fonts at the same places,
// the same counts, each piece with its own glyphs only, whatever text
// state, font and colour the other pieces' glyphs leave behind. A glyph
// two pieces hold goes with both, text at an angle with none, and
// where a form holds glyphs of a piece each piece comes out of the page on
// its own. Each piece draws the paths that lie within its ink (its bars)
// and nothing else of the page. A piece made ready but not drawn leaves
// nothing on the page.
TEST(PdfPageCopy, PiecesMadeReadyTogetherDrawAsEachDrawnAlone) {
  struct Case {
    const char* what;
    std::string content;
    std::vector<std::u16string> pieces;  // the words of the page each piece draws
    int glyphs;                          // on the page once all are drawn
    int fills = 0;                       // paths filled there: the pieces' own bars, nothing else of the page
  } cases[] = {
      {"one text object, fonts, colours and text states",
       "0 0 1 rg 95 496 200 1 re f 0 g BT /F1 20 Tf 100 500 Td (ab ) Tj /F2 14 Tf (cd ) Tj 1 0 0 rg (ef ) Tj 0 g "
       "/F1 20 Tf 5 Ts (gh ) Tj 0 Ts 80 Tz 3 Tc (ij ) Tj ET BT /F2 12 Tf 100 300 Td [(k) 150 (l)] TJ ET",
       {u"cd", u"ef", u"gh", u"ij", u"kl"},
       10},
      {"a glyph in two pieces", "BT /F1 20 Tf 100 500 Td (xcdey) Tj ET", {u"cd", u"de"}, 4},
      {"text at an angle", "BT /F1 20 Tf 100 500 Td (ab cd) Tj ET BT 0.7 0.7 -0.7 0.7 300 300 Tm /F1 20 Tf (Stamp) Tj ET",
       {u"ab", u"cd"}, 4},
      {"in a form", "q 1 0 0 1 100 300 cm /Fm Do Q BT /F2 12 Tf 100 600 Td (ab cd) Tj ET", {u"cd", u"Lab"}, 5},
      {"fonts and text states set where nothing of the pieces is drawn",
       "BT /F2 30 Tf 150 Tz ET q 0.5 w 10 10 m 20 20 l S Q q BT 100 500 Td (ab) Tj ET Q "
       "BT 100 400 Td (cd) Tj /F1 20 Tf 100 Tz (ef) Tj ET q 0 0 1 rg BT 100 300 Td (gh) Tj ET Q BT 300 300 Td (ij) Tj ET",
       {u"ab", u"cd", u"ef", u"gh", u"ij"}, 10},
      {"a font selected inside a saved state gives way to the one it restores",
       "BT /F1 20 Tf 100 500 Td (ab) Tj ET q /F2 12 Tf BT 100 400 Td (cd) Tj ET Q BT 100 300 Td (ef) Tj ET",
       {u"ab", u"cd", u"ef"}, 6},
      {"the same with the last piece alone",
       "BT /F1 20 Tf 100 500 Td (ab) Tj ET q /F2 12 Tf BT 100 400 Td (cd) Tj ET Q BT 100 300 Td (ef) Tj ET",
       {u"ef"}, 2},
      {"bars over the pieces and a rule across the page",
       "BT /F1 20 Tf 100 500 Td (ab cd) Tj ET 101 517 20 0.5 re f 128.5 517 19 0.5 re f 50 480 500 1 re f "
       "q 0 0 1 RG 2 w 60 470 m 560 470 l S Q",
       {u"ab", u"cd"}, 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TRawPdf raw;
    const int times = raw.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>");
    const int form = raw.AddStream(
        "<< /Type /XObject /Subtype /Form /BBox [0 0 200 100] /Resources << /Font << /F1 3 0 R >> >> >>",
        "0.8 g 0 0 200 100 re f 0 g BT /F1 10 Tf 10 40 Td (Label) Tj ET");
    raw.AddPage(c.content, "/MediaBox [0 0 612 792]",
                "/Font << /F1 3 0 R /F2 " + std::to_string(times) + " 0 R >> /XObject << /Fm " +
                    std::to_string(form) + " 0 R >>");
    TPdf source;
    source.LoadDocument(raw.Bytes());
    TPdfView view(72);
    view.SetDocument(&source);
    view.SetActive(true);
    const std::u16string text = view.Text(0, view.GetCharacterCount());
    std::vector<TPdf::TSourcePiece> pieces;
    for (const std::u16string& word : c.pieces) {
      const size_t at = text.find(word);
      ASSERT_NE(at, std::u16string::npos) << QString::fromStdU16String(text).toStdString();
      TPdf::TSourcePiece p;
      TPdfRectangle box{1e9, -1e9, -1e9, 1e9};
      for (size_t k = 0; k < word.size(); ++k) {
        const TPdfRectangle r = view.GetCharacterPageRectangle(static_cast<int>(at + k));
        p.Glyphs.push_back({r.Left - 0.5, r.Top + 0.5, r.Right + 0.5, r.Bottom - 0.5});
        box = {std::min(box.Left, r.Left), std::max(box.Top, r.Top), std::max(box.Right, r.Right),
               std::min(box.Bottom, r.Bottom)};
      }
      p.Ink = {box.Left - 1, box.Top + 5, box.Right + 1, box.Bottom - 5};
      p.Clip = {p.Ink.Left - 1, p.Ink.Top + 1, p.Ink.Right + 1, p.Ink.Bottom - 1};
      p.FromX = box.Left;
      p.FromY = box.Bottom;
      p.ToX = 50 + 20 * static_cast<double>(pieces.size());
      p.ToY = 700 - 60 * static_cast<double>(pieces.size());
      p.Scale = pieces.size() % 2 ? 1.5 : 1;
      pieces.push_back(p);
    }
    // One made ready that is never drawn: the words before the first piece.
    std::vector<TPdf::TSourcePiece> readyPieces = pieces;
    readyPieces.emplace_back().Glyphs = {{90, 530, 130, 490}};

    TPdf alone, ready;
    alone.CreateDocument();
    alone.AddPage(1, 612, 792);
    ready.CreateDocument();
    ready.AddPage(1, 612, 792);
    ready.PrepareSourcePieces(source, 1, readyPieces);
    for (const TPdf::TSourcePiece& p : pieces) {
      const std::vector<int> want = alone.DrawSourcePieces(source, 1, {p});
      EXPECT_EQ(ready.DrawSourcePieces(source, 1, {p}), want);
      EXPECT_GT(want[0], 0);
    }
    TempDir dir;
    TPdf a, b;
    const std::string aBytes = Saved(alone, dir, "alone.pdf"), bBytes = Saved(ready, dir, "ready.pdf");
    a.LoadDocument(aBytes);
    b.LoadDocument(bBytes);
    EXPECT_EQ(CountDrawing(aBytes, 1).glyphs, c.glyphs);
    EXPECT_EQ(CountDrawing(bBytes, 1).glyphs, c.glyphs);
    // Each glyph at its own text matrix, and no text matrix that nothing
    // uses (forms hold theirs in their own content).
    for (const std::string* bytes : {&aBytes, &bBytes}) {
      if (c.content.find(" Do") != std::string::npos) continue;
      std::istringstream words(PageContent(*bytes, 1));
      int tm = 0;
      for (std::string w; words >> w;) tm += w == "Tm";
      EXPECT_EQ(tm, c.glyphs) << PageContent(*bytes, 1);
    }
    EXPECT_EQ(CountDrawing(aBytes, 1).fills + CountDrawing(aBytes, 1).strokes, c.fills);
    EXPECT_EQ(CountDrawing(bBytes, 1).fills + CountDrawing(bBytes, 1).strokes, c.fills);
    EXPECT_EQ(Differing(Render(a, 1), Render(b, 1)), 0);
    TPdfView av(72), bv(72);
    av.SetDocument(&a);
    av.SetActive(true);
    bv.SetDocument(&b);
    bv.SetActive(true);
    ASSERT_EQ(bv.GetCharacterCount(), av.GetCharacterCount());
    // A letter the page shows once is drawn in the source's font.
    auto sourceFont = [&](char16_t ch) {
      const size_t at = text.find(ch);
      return at != std::u16string::npos && text.find(ch, at + 1) == std::u16string::npos
                 ? view.GetFontName(static_cast<int>(at))
                 : std::string();
    };
    for (int i = 0; i < av.GetCharacterCount(); ++i) {
      EXPECT_EQ(bv.GetCharacter(i), av.GetCharacter(i)) << i;
      EXPECT_EQ(bv.GetFontName(i), av.GetFontName(i)) << i;
      if (const std::string font = sourceFont(av.GetCharacter(i)); !font.empty()) {
        EXPECT_EQ(av.GetFontName(i), font) << i;
      }
      const TPdfRectangle x = av.GetCharacterPageRectangle(i), y = bv.GetCharacterPageRectangle(i);
      EXPECT_NEAR(y.Left, x.Left, 0.01) << i;
      EXPECT_NEAR(y.Bottom, x.Bottom, 0.01) << i;
    }
  }
}

// The layer leaves out the paths that lie within the ink of pieces drawn
// elsewhere (their bars and rules, stroked ones by their stroke's width),
// also under a transformation; a path reaching out of that ink, a clipping
// path and the drawing inside forms stay.
TEST(PdfPageCopy, PathsWithinMovedInkLeaveTheLayer) {
  struct Case {
    const char* what;
    std::string content;
    int fills, strokes, clips;  // left in the layer
  } cases[] = {
      {"a bar within", "101 517 20 0.5 re f", 0, 0, 0},
      {"a bar reaching out", "90 517 40 0.5 re f", 1, 0, 0},
      {"a rule stroked within", "0.4 w 101 517 m 120 517 l S", 0, 0, 0},
      {"a rule whose stroke reaches out", "8 w 101 517 m 120 517 l S", 0, 1, 0},
      {"moved there by a transformation", "q 1 0 0 1 100 500 cm 1 17 20 0.5 re f Q", 0, 0, 0},
      {"scaled there", "q 2 0 0 2 0 0 cm 50.5 258.5 10 0.25 re f Q", 0, 0, 0},
      {"a clip within", "q 101 517 20 0.5 re W n 0 0 612 792 re f Q", 1, 0, 1},
      {"in a form (clipped to its box)", "q 1 0 0 1 100 500 cm /Fm Do Q", 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TRawPdf raw;
    const int form = raw.AddStream("<< /Type /XObject /Subtype /Form /BBox [0 0 200 100] >>", "1 17 20 0.5 re f");
    raw.AddPage(c.content, "/MediaBox [0 0 612 792]", "/XObject << /Fm " + std::to_string(form) + " 0 R >>");
    TPdf source;
    source.LoadDocument(raw.Bytes());
    TPdf target;
    target.CreateDocument();
    target.AddPage(1, 612, 792);
    target.CopyPageGraphics(source, 1, 0, {}, {{98, 522, 124, 495}});
    TempDir dir;
    const TDrawingCounts counts = CountDrawing(Saved(target, dir, "layer.pdf"), 1);
    EXPECT_EQ(counts.fills, c.fills);
    EXPECT_EQ(counts.strokes, c.strokes);
    // The layer's own clip to the page's box comes first.
    EXPECT_EQ(counts.clips, c.clips + 1);
  }
}

// The glyphs the layer keeps are written as runs: a text matrix where a
// run starts (a line, a glyph after one dropped, a kerning move), one show
// of the run's glyphs, a colour only where the colour changes; each glyph
// where the source drew it.
TEST(PdfPageCopy, KeptTextIsWrittenAsRuns) {
  struct Case {
    const char* what;
    std::string content;
    std::vector<TPdfRectangle> keep;
    int runs;     // text matrices
    int shows;    // one per run and colour
    int colours;  // colour operators
  } cases[] = {
      {"one line", "BT /F1 12 Tf 72 700 Td (Kept as it is drawn) Tj ET", {{60, 720, 400, 690}}, 1, 1, 0},
      {"two colours", "BT /F1 12 Tf 72 700 Td 1 0 0 rg (Red words) Tj 0 0 1 rg ( blue words) Tj ET",
       {{60, 720, 400, 690}}, 1, 2, 2},
      {"a kerning move", "BT /F1 12 Tf 72 700 Td [(Ke) -200 (rned words)] TJ ET", {{60, 720, 400, 690}}, 2, 2, 0},
      {"two lines", "BT /F1 12 Tf 14 TL 72 700 Td (First line) Tj T* (Second line) Tj ET", {{60, 720, 400, 670}}, 2,
       2, 0},
      {"a word dropped between two kept", "BT /F1 12 Tf 72 700 Td (Left middle Right) Tj ET",
       {{60, 720, 95, 690}, {135, 720, 400, 690}}, 2, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TRawPdf raw;
    raw.AddPage(c.content, "/MediaBox [0 0 612 792]", "/Font << /F1 3 0 R >>");
    TPdf source;
    source.LoadDocument(raw.Bytes());
    TPdf target;
    target.CreateDocument();
    target.AddPage(1, 612, 792);
    target.CopyPageGraphics(source, 1, 0, c.keep);
    TempDir dir;
    const std::string bytes = Saved(target, dir, "layer.pdf");
    const std::string content = PageContent(bytes, 1);
    std::istringstream words(content);
    int tm = 0, shows = 0, colours = 0;
    for (std::string w; words >> w;) {
      tm += w == "Tm";
      shows += w == "Tj" || w == "TJ" || w == "'" || w == "\"";
      colours += w == "rg" || w == "g" || w == "k" || w == "sc" || w == "scn" || w == "RG" || w == "G";
    }
    EXPECT_EQ(tm, c.runs) << content;
    EXPECT_EQ(shows, c.shows) << content;
    EXPECT_EQ(colours, c.colours) << content;
    // Each glyph kept where the source drew it.
    TPdfView from(72), to(72);
    from.SetDocument(&source);
    from.SetActive(true);
    TPdf copied;
    copied.LoadDocument(bytes);
    to.SetDocument(&copied);
    to.SetActive(true);
    int placed = 0;
    for (int i = 0; i < to.GetCharacterCount(); ++i) {
      if (to.GetCharacter(i) == u' ') continue;
      const TPdfRectangle r = to.GetCharacterPageRectangle(i);
      bool same = false;
      for (int j = 0; j < from.GetCharacterCount() && !same; ++j) {
        const TPdfRectangle f = from.GetCharacterPageRectangle(j);
        same = from.GetCharacter(j) == to.GetCharacter(i) && std::abs(f.Left - r.Left) < 0.01 &&
               std::abs(f.Bottom - r.Bottom) < 0.01;
      }
      EXPECT_TRUE(same) << i;
      ++placed;
    }
    EXPECT_GT(placed, 0);
  }
}

TEST(PdfPageCopy, Refusals) {
  TPdf source;
  TPdf target;
  target.CreateDocument();
  EXPECT_THROW(target.CopyPageGraphics(source, 1), EPdfError);  // no page to copy onto
  target.AddPage(1, 100, 100);
  EXPECT_THROW(target.CopyPageGraphics(source, 1), EPdfError);  // no source
  TRawPdf raw;
  raw.AddPage("0 g 0 0 10 10 re f");
  source.LoadDocument(raw.Bytes());
  EXPECT_THROW(target.CopyPageGraphics(source, 2), EPdfError);
  EXPECT_NO_THROW(target.CopyPageGraphics(source, 1));
}

// Characters the font file lacks are measured in the font that draws them.
TEST(PdfTextMeasurer, MeasuresWithTheDrawingFonts) {
  TPdfTextMeasurer pdf(TestFontFile());
  pdf.SetFontSize(12);
  pdf.SetPixelsPerInch(96);
  // Thai and Devanagari are not in the file: their fallback glyphs are
  // narrower than the file's missing-glyph box (which a character no font
  // has measures as), and combining marks take no room.
  const double box = pdf.TextWidth("\xF3\xB0\x80\x80");  // U+F0000
  EXPECT_GT(box, 0);
  EXPECT_LT(pdf.TextWidth("ภาษาไทย"), 7 * box * 0.8);
  EXPECT_LT(pdf.TextWidth("हिन्दी"), 6 * box * 0.8);
  EXPECT_DOUBLE_EQ(pdf.TextWidth("กั"), pdf.TextWidth("ก"));  // Thai MAI HAN-AKAT
  EXPECT_GT(pdf.TextWidth("ก"), 0.3 * 16);
  EXPECT_THROW(TPdfTextMeasurer("/no/such/font.ttf"), EPdfError);
}

// A document keeps one measurer per font file for all the pages built into
// it; for the font it writes in, the measurer uses that font itself.
TEST(PdfTextMeasurer, OnePerDocumentAndFontFile) {
  TPdf pdf;
  EXPECT_THROW(pdf.TextMeasurer(TestFontFile()), EPdfError) << "no document";
  pdf.CreateDocument();
  pdf.LoadFont(TestFontFile());
  const std::shared_ptr<TPdfTextMeasurer> kept = pdf.TextMeasurer(TestFontFile());
  EXPECT_EQ(pdf.TextMeasurer(TestFontFile()), kept);
  TPdfTextMeasurer file(TestFontFile());
  for (TTextMeasurer* m : {static_cast<TTextMeasurer*>(kept.get()), static_cast<TTextMeasurer*>(&file)})
    m->SetFontSize(11);
  EXPECT_DOUBLE_EQ(kept->TextWidth("Hello 안녕 ภาษา"), file.TextWidth("Hello 안녕 ภาษา"));
  EXPECT_DOUBLE_EQ(kept->TextHeight(), file.TextHeight());
  // A file that is no font fails each time it is asked for.
  for (int i = 0; i < 2; ++i) EXPECT_THROW(pdf.TextMeasurer("/no/such/font.ttf"), EPdfError);
}

// The page model: page changes, device mapping, characters, search,
// objects and rendering.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>

#include "core/pageimage.h"
#include "platform/pdfdocument.h"
#include "platform/pdfpage.h"
#include "platform/pdfpass.h"
#include "platform/pdfview.h"
#include "support/pdffixtures.h"
#include "support/tempdir.h"

namespace {

// Text objects in Helvetica, from support/pdffixtures.h.
constexpr auto& Text = Helvetica;

struct Opened {
  TPdf pdf;
  TPdfView view;
  explicit Opened(const std::string& bytes, double ppi = 96) : view(ppi) {
    pdf.LoadDocument(bytes);
    view.SetDocument(&pdf);
    view.SetActive(true);
  }
};

int DarkPixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 128) ++n;
  return n;
}

}  // namespace

TEST(PdfView, PageChangesRaiseTheHandlerOnce) {
  TRawPdf raw;
  raw.AddPage(Text(72, 700, 12, "A"));
  raw.AddPage(Text(72, 700, 12, "B"), "/MediaBox [0 0 300 400]");
  TPdf pdf;
  pdf.LoadDocument(raw.Bytes());
  TPdfView view;
  view.SetDocument(&pdf);
  int changes = 0;
  view.OnPageChange = [&] { ++changes; };
  EXPECT_FALSE(view.Active());
  view.SetActive(true);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(view.PageNumber(), 1);
  view.SetPageNumber(1);
  EXPECT_EQ(changes, 1);
  view.SetPageNumber(2);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(view.GetCharacter(0), u'B');
  EXPECT_EQ(view.DeviceWidth(), 400);  // 300 pt at 96 ppi, zoom kept
  EXPECT_THROW(view.SetPageNumber(3), EPdfError);
  EXPECT_EQ(view.PageNumber(), 2);
  // Closing the document takes the view down with it.
  pdf.SetActive(false);
  EXPECT_FALSE(view.Active());
  EXPECT_EQ(view.GetCharacterCount(), 0);
}

TEST(PdfView, DeviceSizeAndMappingBothWays) {
  TRawPdf raw;
  raw.AddPage("", "/MediaBox [0 0 612 792]");
  raw.AddPage("", "/MediaBox [0 0 100.5 10.5]");
  Opened o(raw.Bytes());
  TPdfView& v = o.view;
  EXPECT_EQ(v.DeviceWidthAtZoom(1.0), 816);
  EXPECT_EQ(v.DeviceHeightAtZoom(1.0), 1056);
  EXPECT_EQ(v.DeviceWidthAtZoom(0.5), 408);
  EXPECT_EQ(v.DeviceWidth(), 816);
  double px, py, x, y;
  v.DeviceToPage(0, 0, px, py);
  EXPECT_DOUBLE_EQ(px, 0);
  EXPECT_DOUBLE_EQ(py, 792);
  v.DeviceToPage(816, 1056, px, py);
  EXPECT_DOUBLE_EQ(px, 612);
  EXPECT_DOUBLE_EQ(py, 0);
  v.PageToDevice(72, 720, x, y);
  EXPECT_DOUBLE_EQ(x, 96);
  EXPECT_DOUBLE_EQ(y, 96);
  v.SetDeviceSize(408, 528);
  TPdfRectangle r = v.DeviceToPage(TRect{48, 48, 96, 96});
  EXPECT_DOUBLE_EQ(r.Left, 72);
  EXPECT_DOUBLE_EQ(r.Top, 720);
  EXPECT_DOUBLE_EQ(r.Right, 144);
  EXPECT_DOUBLE_EQ(r.Bottom, 648);
  TRect back = v.PageToDevice(r);
  EXPECT_EQ(back.Left, 48);
  EXPECT_EQ(back.Top, 48);
  EXPECT_EQ(back.Right, 96);
  EXPECT_EQ(back.Bottom, 96);
  // Halves round to the even neighbour: 100.5 pt x 96/72 = 134, 10.5 -> 14.
  v.SetZoom(1.0);
  v.SetPageNumber(2);
  EXPECT_EQ(v.DeviceWidthAtZoom(0.75), 100);   // 100.5 exactly -> 100
  EXPECT_EQ(v.DeviceHeightAtZoom(0.75), 10);   // 10.5 -> 10
}

TEST(PdfView, CharactersBoxesLineBreaksAndSpaces) {
  TRawPdf raw;
  raw.AddPage(Text(72, 700, 24, "Hello") + Text(72, 650, 12, "World") +
              // Two runs on one baseline, far apart: one line with a space.
              Text(72, 600, 12, "left") + Text(300, 600, 12, "right"));
  raw.AddPage(Text(300, 100, 24, "Hello"));
  Opened o(raw.Bytes(), 72);  // device pixels = points
  TPdfView& v = o.view;
  std::u16string all = v.Text(0, v.GetCharacterCount());
  EXPECT_EQ(all, u"Hello\r\nWorld\r\nleft right");

  // 'H' of Helvetica 24 pt at (72, 700): tight box on the baseline, cap height 0.718 em.
  TPdfRectangle h = v.GetCharacterPageRectangle(0);
  EXPECT_NEAR(h.Left, 72 + 0.08 * 24, 1.0);
  EXPECT_NEAR(h.Bottom, 700, 0.5);
  EXPECT_NEAR(h.Top, 700 + 0.718 * 24, 1.0);
  TRect hd = v.GetCharacterRectangle(0);
  EXPECT_NEAR(hd.Bottom, 792 - 700, 1);
  EXPECT_NEAR(hd.Top, 792 - 717, 1);
  EXPECT_NEAR(v.GetFontSize(0), 24, 0.01);
  EXPECT_NEAR(v.GetFontSize(7), 12, 0.01);

  // The generated CR LF: zero-size boxes at the end of the last 'o', size <= 1.
  TRect o4 = v.GetCharacterRectangle(4);
  for (int i : {5, 6}) {
    TRect r = v.GetCharacterRectangle(i);
    EXPECT_EQ(r.Left, r.Right);
    EXPECT_EQ(r.Top, r.Bottom);
    EXPECT_EQ(r.Left, o4.Right);
    EXPECT_LE(v.GetFontSize(i), 1.0);
  }
  // The generated space starts at the end of "left" and is at most a quarter
  // of the font size wide, so the gap to "right" stays visible.
  int space = static_cast<int>(all.find(u"left ")) + 4;
  TPdfRectangle s = v.GetCharacterPageRectangle(space);
  TPdfRectangle t = v.GetCharacterPageRectangle(space - 1);
  EXPECT_NEAR(s.Left, t.Right, 0.01);
  EXPECT_LE(s.Right - s.Left, 0.25 * 12 + 0.01);
  EXPECT_GT(s.Right - s.Left, 0);
  EXPECT_GT(v.GetFontSize(space), 1.0);

  // The character under a point, with tolerance.
  TRect w = v.GetCharacterRectangle(7);  // 'W'
  EXPECT_EQ(v.CharacterIndexAtPos((w.Left + w.Right) / 2.0, (w.Top + w.Bottom) / 2.0, 2, 2), 7);
  EXPECT_EQ(v.CharacterIndexAtPos(w.Left - 1.5, (w.Top + w.Bottom) / 2.0, 2, 2), 7);
  EXPECT_EQ(v.CharacterIndexAtPos(w.Left - 5, (w.Top + w.Bottom) / 2.0, 2, 2), -1);
  EXPECT_EQ(v.CharacterIndexAtPos(500, 700, 2, 2), -1);

  // The boxes follow the device size and the page shown.
  v.SetZoom(2.0);
  const TRect hd2 = v.GetCharacterRectangle(0);
  EXPECT_NEAR(hd2.Bottom, 2 * (792 - 700), 2);
  EXPECT_NEAR(hd2.Left, 2 * hd.Left, 2);
  EXPECT_EQ(v.CharacterIndexAtPos(w.Left + w.Right, w.Top + w.Bottom, 2, 2), 7);
  EXPECT_EQ(v.TextInRectangle(0, 2 * 70, 2 * 200, 2 * 100), u"Hello");
  v.SetZoom(1.0);
  EXPECT_EQ(v.GetCharacterRectangle(0).Bottom, hd.Bottom);
  v.SetPageNumber(2);
  EXPECT_NEAR(v.GetCharacterRectangle(0).Bottom, 792 - 100, 1);
  EXPECT_NEAR(v.GetCharacterRectangle(0).Left, 300, 3);
  v.SetPageNumber(1);

  // Out-of-range reads are harmless.
  EXPECT_EQ(v.GetCharacter(-1), 0);
  EXPECT_EQ(v.GetCharacter(1000), 0);
  EXPECT_EQ(v.Text(1000, 5), u"");
  EXPECT_EQ(v.Text(-3, 5), u"He");
}

// A space has no ink, whether the extractor puts it between words (here
// before a glyph of a larger size) or the page draws it: it stands as high
// as the glyph before it, not as high as a font reaches (a maths extension
// font's reach spans several lines), so that a line's box is the height of
// its ink.
TEST(PdfView, SpacesBetweenWordsStandAsHighAsTheGlyphBeforeThem) {
  TRawPdf raw;
  raw.AddPage("BT /F1 12 Tf 72 700 Td (ab) Tj /F1 48 Tf 40 0 Td (c) Tj ET BT /F1 12 Tf 72 600 Td (x y) Tj ET");
  Opened o(raw.Bytes(), 72);
  TPdfView& v = o.view;
  const std::u16string all = v.Text(0, v.GetCharacterCount());
  ASSERT_EQ(all, u"ab c\r\nx y");
  for (int space : {2, 7}) {
    SCOPED_TRACE(space);
    const TPdfRectangle s = v.GetCharacterPageRectangle(space), before = v.GetCharacterPageRectangle(space - 1);
    EXPECT_EQ(v.GetCharacter(space), u' ');
    EXPECT_DOUBLE_EQ(s.Top, before.Top);
    EXPECT_DOUBLE_EQ(s.Bottom, before.Bottom);
    EXPECT_GT(s.Right, s.Left);
  }
}

TEST(PdfView, TwoColumnsAndTextInRectangle) {
  std::string content;
  const char* left[] = {"Alpha one", "Alpha two", "Alpha three"};
  const char* right[] = {"Beta one", "Beta two", "Beta three"};
  for (int i = 0; i < 3; ++i) content += Text(72, 700 - 20 * i, 12, left[i]);
  for (int i = 0; i < 3; ++i) content += Text(330, 700 - 20 * i, 12, right[i]);
  TRawPdf raw;
  raw.AddPage(content);
  Opened o(raw.Bytes(), 72);
  TPdfView& v = o.view;
  // Left column only (device y = 792 - page y).
  EXPECT_EQ(v.TextInRectangle(60, 80, 300, 160), u"Alpha one\r\nAlpha two\r\nAlpha three");
  EXPECT_EQ(v.TextInRectangle(320, 80, 600, 125), u"Beta one\r\nBeta two");
  EXPECT_EQ(v.TextInRectangle(300, 80, 60, 160), v.TextInRectangle(60, 80, 300, 160));
  EXPECT_EQ(v.TextInRectangle(0, 0, 10, 10), u"");
  // The same text through the list: every column line is in the full text.
  std::u16string all = v.Text(0, v.GetCharacterCount());
  EXPECT_NE(all.find(u"Alpha three\r\nBeta one"), std::u16string::npos);
}

TEST(PdfView, RotatedAndCroppedPagesNeedNoCorrection) {
  TRawPdf raw;
  // Text at user (150, 200) on a page whose crop box starts at (100, 150).
  raw.AddPage(Text(150, 200, 10, "Crop"), "/MediaBox [0 0 612 792] /CropBox [100 150 400 550]");
  // Rotated 90: user (72, 72) shows at the top-left region of the turned page.
  raw.AddPage(Text(72, 72, 10, "Turn"), "/MediaBox [0 0 612 792] /Rotate 90");
  Opened o(raw.Bytes(), 72);
  TPdfView& v = o.view;
  TPdfRectangle c = v.GetCharacterPageRectangle(0);
  EXPECT_NEAR(c.Left, 50, 1.0);
  EXPECT_NEAR(c.Bottom, 50, 0.5);
  EXPECT_EQ(v.DeviceWidth(), 300);
  v.SetPageNumber(2);
  EXPECT_EQ(v.DeviceWidth(), 792);
  EXPECT_EQ(v.DeviceHeight(), 612);
  EXPECT_EQ(v.Text(0, 4), u"Turn");
  // Turned clockwise by 90, user (x, y) shows at page (y, 612 - x): the
  // baseline is the line x = 72 and the text runs downwards from y = 540.
  TPdfRectangle t = v.GetCharacterPageRectangle(0);
  EXPECT_NEAR(t.Left, 72, 0.5);
  EXPECT_NEAR(t.Right, 72 + 0.718 * 10, 1.0);
  EXPECT_NEAR(t.Top, 540, 1.0);
  EXPECT_NEAR(t.Bottom, 540 - 0.611 * 10, 1.0);
  // The rendered page is upright: the text's ink lies where its box says.
  QImage img = v.RenderPage(0, 0, 792, 612);
  TRect d = v.GetCharacterRectangle(0);
  QImage glyph = img.copy(d.Left, d.Top, d.Right - d.Left, d.Bottom - d.Top);
  EXPECT_GT(DarkPixels(glyph), 5);
}

TEST(PdfView, NonBmpCharacterTakesTwoEntriesSharingABox) {
  // A font whose ToUnicode maps code "M" to U+1D400 (mathematical bold A).
  TRawPdf raw;
  int cmap = raw.AddStream("<< >>",
                           "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                           "/CMapName /Test def 1 begincodespacerange <00> <FF> endcodespacerange\n"
                           "1 beginbfchar <4D> <D835DC00> endbfchar\n"
                           "endcmap CMapName currentdict /CMap defineresource pop end end");
  int font = raw.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode " +
                     std::to_string(cmap) + " 0 R >>");
  raw.AddPage("BT /F2 20 Tf 10 50 Td (AMB) Tj ET", "/MediaBox [0 0 300 100]",
              "/Font << /F1 3 0 R /F2 " + std::to_string(font) + " 0 R >>");
  Opened o(raw.Bytes());
  TPdfView& v = o.view;
  ASSERT_EQ(v.GetCharacterCount(), 4);
  EXPECT_EQ(v.Text(0, 4), u"A\U0001D400B");
  TRect a = v.GetCharacterRectangle(1), b = v.GetCharacterRectangle(2);
  EXPECT_EQ(a.Left, b.Left);
  EXPECT_EQ(a.Top, b.Top);
  EXPECT_EQ(a.Right, b.Right);
  EXPECT_EQ(a.Bottom, b.Bottom);
  EXPECT_GT(a.Right, a.Left);
}

// Right-to-left text as HTML renderers write it (weasyprint): a word's
// glyphs drawn left to right, the last one drawn (its first letter) standing
// for the whole word and the others for nothing. Turning the line into
// reading order turns the glyphs round, never the characters one glyph
// stands for; so too where the CMap is one line and on a turned page.
TEST(PdfView, RightToLeftGlyphsStandingForWordsReadInOrder) {
  struct Case {
    const char* name;
    bool cmapOnOneLine, turned;
  };
  const Case cases[] = {{"plain", false, false}, {"CMap on one line", true, false}, {"page turned", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Opened o(WordGlyphsPage(c.cmapOnOneLine, c.turned));
    TPdfView& v = o.view;
    EXPECT_EQ(v.ReadableText(0, v.GetCharacterCount()), QString::fromUtf8(WordGlyphsText).toStdU16String());
    // A glyph's further characters share its box.
    const std::u16string all = v.Text(0, v.GetCharacterCount());
    const size_t at = all.find(u'\u062D');
    ASSERT_NE(at, std::u16string::npos);
    const TRect first = v.GetCharacterRectangle(static_cast<int>(at));
    const TRect last = v.GetCharacterRectangle(static_cast<int>(at) + 5);
    EXPECT_EQ(first.Left, last.Left);
    EXPECT_EQ(first.Right, last.Right);
    EXPECT_GT(std::max(first.Right - first.Left, first.Bottom - first.Top), 5);
  }
}

// A glyph whose text holds several words (a shaper's cluster that took in
// the word, a blank and the next word's first letter, "حَبيبي h") on a
// right-to-left line: its characters keep their order, it moves as its
// first word's direction, and the line reads as drawn. Copy gives
// "حَبيبي habibi"; "habibi" is found across the glyph and the letters
// after it; the word is found with or without its vowel mark, and the hit
// lights the whole word's ink.
TEST(PdfView, AGlyphOfSeveralWordsReadsAndIsFoundAsDrawn) {
  // Drawn left to right: the glyphs of "habibi" (the "h" reads as nothing,
  // its letter went to the cluster), the blank's glyph (nothing too), the
  // Arabic word's glyphs that read as nothing, and its first letter's glyph
  // standing for "حَبيبي h".
  TRawPdf raw;
  const int cmap = raw.AddStream(
      "<< >>",
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "/CMapName /Test def 1 begincodespacerange <00> <FF> endcodespacerange\n"
      "5 beginbfchar <47> <062D064E0628064A0628064A00200068> <61> <0061> <62> <0062> <69> <0069> <78> <FFFD>\n"
      "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end");
  const int font =
      raw.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode " + std::to_string(cmap) + " 0 R >>");
  raw.AddPage("BT /F2 20 Tf 10 50 Td (xabibixxxxxxG) Tj ET", "/MediaBox [0 0 400 100]",
              "/Font << /F1 3 0 R /F2 " + std::to_string(font) + " 0 R >>");
  Opened o(raw.Bytes());
  TPdfView& v = o.view;
  const int count = v.GetCharacterCount();
  EXPECT_EQ(QString::fromStdU16String(v.ReadableText(0, count)).toStdString(), "حَبيبي habibi");
  const std::u16string all = v.Text(0, count);
  struct Case {
    const char* name;
    std::u16string what;
    std::u16string hit;  // the hit's characters, read as nothing left out
  };
  const Case cases[] = {
      {"the Latin word across the glyph", u"habibi", u"habibi"},
      {"the Arabic word with its vowel mark", u"\u062D\u064E\u0628\u064A\u0628\u064A", u"\u062D\u064E\u0628\u064A\u0628\u064A"},
      {"the Arabic word without it", u"\u062D\u0628\u064A\u0628\u064A", u"\u062D\u064E\u0628\u064A\u0628\u064A"},
      {"a word that is not there", u"\u0645\u0631\u062D\u0628\u0627", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int first = o.pdf.FindFirst(c.what, soNone, 0, true);
    if (c.hit.empty()) {
      EXPECT_EQ(first, -1);
      continue;
    }
    ASSERT_GE(first, 0);
    const int last = o.pdf.FoundEnd();
    ASSERT_GE(last, first);
    std::u16string hit;
    for (int i = first; i <= last; ++i)
      if (all[static_cast<size_t>(i)] != 0xFFFD) hit += all[static_cast<size_t>(i)];
    EXPECT_EQ(hit, c.hit);
  }
  // The Arabic word's characters cover its glyphs (from about 62 points on;
  // the glyph of its first letter starts at about 122), not the first
  // letter's alone.
  const int word = o.pdf.FindFirst(u"\u062D\u0628\u064A\u0628\u064A", soNone, 0, true);
  ASSERT_GE(word, 0);
  const TPdfRectangle lit = v.GetCharacterPageRectangle(word);
  EXPECT_LT(lit.Left, 100);
  EXPECT_GT(lit.Right, 125);
}

// A mark stands on the right-to-left letter its ink stands over, whether
// it is drawn before that letter (as shapers lay such text out) or after
// it (as the program writes it).
TEST(PdfView, MarksReadAfterTheRightToLeftLetterTheyStandOn) {
  TRawPdf raw;
  const int cmap = raw.AddStream("<< >>",
                                 "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                 "/CMapName /Test def 1 begincodespacerange <00> <FF> endcodespacerange\n"
                                 "3 beginbfchar <41> <062D> <42> <0628> <6D> <064E> endbfchar\n"
                                 "endcmap CMapName currentdict /CMap defineresource pop end end");
  const int font = raw.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode " +
                           std::to_string(cmap) + " 0 R >>");
  const std::string resources = "/Font << /F1 3 0 R /F2 " + std::to_string(font) + " 0 R >>";
  // Drawn left to right: the second letter, then the first with a small
  // mark over it.
  const std::string letter = "/F2 20 Tf 1 0 0 1 24 50 Tm (A) Tj ";
  const std::string mark = "/F2 6 Tf 1 0 0 1 34 50 Tm (m) Tj ";
  const std::string before = "BT /F2 20 Tf 1 0 0 1 10 50 Tm (B) Tj " + mark + letter + "ET";
  const std::string after = "BT /F2 20 Tf 1 0 0 1 10 50 Tm (B) Tj " + letter + mark + "ET";
  for (const std::string& content : {before, after}) {
    SCOPED_TRACE(content);
    TRawPdf copy = raw;
    copy.AddPage(content, "/MediaBox [0 0 200 100]", resources);
    Opened o(copy.Bytes());
    EXPECT_EQ(o.view.Text(0, o.view.GetCharacterCount()), u"\u062D\u064E\u0628");
  }
}

TEST(PdfView, SearchGivesCharacterIndexes) {
  TRawPdf raw;
  raw.AddPage(Text(72, 700, 12, "Find the cat. The CAT sat.") + Text(72, 680, 12, "concatenate cat"));
  raw.AddPage(Text(72, 700, 12, "no match here"));
  TPdf pdf;
  pdf.LoadDocument(raw.Bytes());
  TPdfView v;
  v.SetDocument(&pdf);
  v.SetActive(true);
  std::u16string all = v.Text(0, v.GetCharacterCount());
  // The document's running search, as the search command uses it.
  int first = pdf.FindFirst(u"cat", soNone, 0, true);
  EXPECT_EQ(first, static_cast<int>(all.find(u"cat")));
  EXPECT_EQ(v.Text(first, 3), u"cat");
  int second = pdf.FindNext();
  EXPECT_EQ(v.Text(second, 3), u"CAT");
  int third = pdf.FindNext();
  EXPECT_EQ(third, static_cast<int>(all.find(u"concatenate")) + 3);
  EXPECT_GT(pdf.FindNext(), third);
  EXPECT_EQ(pdf.FindNext(), -1);
  EXPECT_EQ(pdf.FindFirst(u"CAT", soMatchCase, 0, true), second);
  EXPECT_EQ(pdf.FindFirst(u"cat", soWholeWord, third - 2, true), static_cast<int>(all.rfind(u"cat")));
  // Backwards from the end.
  EXPECT_EQ(pdf.FindFirst(u"the", soNone, static_cast<int>(all.size()), false), static_cast<int>(all.find(u"The")));
  // Changing the page drops the running search.
  pdf.FindFirst(u"cat", soNone, 0, true);
  pdf.SetPageNumber(2);
  EXPECT_EQ(pdf.FindNext(), -1);
  EXPECT_EQ(pdf.FindFirst(u"cat", soNone, 0, true), -1);
  EXPECT_EQ(pdf.FindFirst(u"", soNone, 0, true), -1);
}

TEST(PdfView, RunningSearchKeepsItsPageWhileOnIt) {
  TRawPdf raw;
  raw.AddPage(Text(72, 700, 12, "cat cat cat cat"));
  raw.AddPage(Text(72, 700, 12, "cat"));
  TPdf pdf;
  pdf.LoadDocument(raw.Bytes());
  ASSERT_EQ(pdf.FindFirst(u"cat", soNone, 0, true), 0);
  // The page the search read stays loaded: each next hit reads the same
  // characters instead of loading the page again.
  std::weak_ptr<TPdfPageData> searched = pdf.PageData(1);
  for (int hit : {4, 8, 12}) {
    EXPECT_EQ(pdf.FindNext(), hit);
    ASSERT_FALSE(searched.expired());
    EXPECT_EQ(pdf.PageData(1), searched.lock());
  }
  EXPECT_EQ(pdf.FindNext(), -1);
  // A view of the same page shares it too.
  TPdfView v;
  v.SetDocument(&pdf);
  v.SetActive(true);
  EXPECT_EQ(pdf.PageData(1), searched.lock());
  // Moving the document's page ends the search and lets go of the page.
  pdf.FindFirst(u"cat", soNone, 0, true);
  v.SetActive(false);
  pdf.SetPageNumber(2);
  EXPECT_TRUE(searched.expired());
  EXPECT_EQ(pdf.FindNext(), -1);
}

TEST(PdfView, RunningSearchSeesTextWrittenMeanwhile) {
  TPdf pdf;
  pdf.CreateDocument();
  pdf.LoadFont(TestFontFile());
  pdf.AddPage(1, 400, 200);
  ASSERT_TRUE(pdf.CreateText(u"cat", 12, 20, 150));
  ASSERT_EQ(pdf.FindFirst(u"cat", soNone, 0, true), 0);
  EXPECT_EQ(pdf.FindNext(), -1);
  ASSERT_EQ(pdf.FindFirst(u"cat", soNone, 0, true), 0);
  ASSERT_TRUE(pdf.CreateText(u"a cat", 12, 20, 100));
  // The page changed under the search: read again, the new hit is found.
  EXPECT_GT(pdf.FindNext(), 0);
  EXPECT_EQ(pdf.FindNext(), -1);
}

TEST(PdfView, WebLinksInPageText) {
  TRawPdf raw;
  raw.AddPage(Text(72, 700, 12, "See https://example.com/a. or www.test.org now"));
  Opened o(raw.Bytes(), 72);
  TPdfView& v = o.view;
  ASSERT_EQ(v.GetWebLinkCount(), 2);
  EXPECT_EQ(v.GetWebLink(0).Url, u"https://example.com/a");
  EXPECT_EQ(v.GetWebLink(1).Url, u"http://www.test.org");
  TRect r = v.GetCharacterRectangle(v.GetWebLink(0).StartIndex + 2);
  EXPECT_EQ(v.WebLinkAtPos((r.Left + r.Right) / 2.0, (r.Top + r.Bottom) / 2.0), 0);
  TRect s = v.GetCharacterRectangle(0);
  EXPECT_EQ(v.WebLinkAtPos((s.Left + s.Right) / 2.0, (s.Top + s.Bottom) / 2.0), -1);
}

// A character's font size is the height of its em square across the
// baseline: stretching, slanting or turning the text leaves it alone, a
// uniform scale (text matrix or CTM) multiplies it.
TEST(PdfView, FontSizeIsTheVerticalEmSize) {
  struct Case {
    const char* what;
    std::string content;
    double size;
  } cases[] = {
      {"plain", "BT /F1 10 Tf 72 700 Td (Ab) Tj ET", 10},
      {"Tz 150", "BT /F1 10 Tf 150 Tz 72 700 Td (Ab) Tj ET", 10},
      {"Tz 50", "BT /F1 10 Tf 50 Tz 72 700 Td (Ab) Tj ET", 10},
      {"wide text matrix", "BT /F1 10 Tf 1.02 0 0 1 72 700 Tm (Ab) Tj ET", 10},
      {"slanted", "BT /F1 10 Tf 1 0 0.3 1 72 700 Tm (Ab) Tj ET", 10},
      {"turned", "BT /F1 10 Tf 0 1 -1 0 300 400 Tm (Ab) Tj ET", 10},
      {"scaled text matrix", "BT /F1 1 Tf 12 0 0 12 72 700 Tm (Ab) Tj ET", 12},
      {"scaled CTM", "q 2 0 0 2 0 0 cm BT /F1 10 Tf 36 350 Td (Ab) Tj ET Q", 20},
      {"squeezed CTM", "q 0.5 0 0 1 0 0 cm BT /F1 10 Tf 144 700 Td (Ab) Tj ET Q", 10},
  };
  for (const Case& c : cases) {
    TRawPdf raw;
    raw.AddPage(c.content);
    Opened o(raw.Bytes(), 72);
    ASSERT_EQ(o.view.GetCharacterCount(), 2) << c.what;
    EXPECT_NEAR(o.view.GetFontSize(0), c.size, 0.01) << c.what;
    EXPECT_NEAR(o.view.GetFontSize(1), c.size, 0.01) << c.what;
  }
}

namespace {

// A 2 x 2 RGB image: top row red, green; bottom row blue, white.
std::string Image2x2(TRawPdf& raw) {
  std::string data = std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF", 12);
  int n = raw.AddStream("<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                        "/BitsPerComponent 8 >>",
                        data);
  return std::to_string(n) + " 0 R";
}

}  // namespace

TEST(PdfView, ObjectsWithKindsAndBounds) {
  TRawPdf raw;
  std::string img = Image2x2(raw);
  int form = raw.AddStream("<< /Type /XObject /Subtype /Form /BBox [0 0 50 20] /Matrix [2 0 0 2 10 0] >>",
                           "0 0 1 rg 0 0 50 20 re f");
  int shading = raw.Add("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function << "
                        "/FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>");
  std::string content =
      "q 100 0 0 50 20 30 cm /Im1 Do Q\n"                   // image
      "q -100 0 0 -50 300 600 cm /Im1 Do Q\n"               // flipped image
      "q 1 0 0 1 100 100 cm 10 20 30 40 re f Q\n"           // path through cm
      "BT /F1 12 Tf 72 700 Td (Text) Tj ET\n"               // text
      "q 1 0 0 1 200 300 cm /Fm1 Do Q\n"                    // form
      "q 300 400 50 60 re W n /Sh1 sh Q\n"                  // shading in a clip
      "q 20 0 0 10 400 100 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI Q\n"  // inline image
      "10 10 m 20 20 l n\n";                                // no paint: no object
  raw.AddPage(content, "/MediaBox [0 0 612 792]",
              "/XObject << /Im1 " + img + " /Fm1 " + std::to_string(form) + " 0 R >> /Shading << /Sh1 " +
                  std::to_string(shading) + " 0 R >>");
  Opened o(raw.Bytes(), 72);
  TPdfView& v = o.view;
  struct {
    TObjectType type;
    double l, b, r, t;
  } expected[] = {
      {otImage, 20, 30, 120, 80},   {otImage, 200, 550, 300, 600}, {otPath, 110, 120, 140, 160},
      {otText, 72, 700, 72, 712},   {otForm, 210, 300, 310, 340},  {otShading, 300, 400, 350, 460},
      {otImage, 400, 100, 420, 110},
  };
  ASSERT_EQ(v.GetObjectCount(), 7);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(v.GetObjectType(i), expected[i].type) << i;
    TPdfRectangle b = v.GetObjectBounds(i);
    EXPECT_NEAR(b.Left, expected[i].l, 0.01) << i;
    EXPECT_NEAR(b.Bottom, expected[i].b, 0.01) << i;
    EXPECT_NEAR(b.Right, expected[i].r, 0.01) << i;
    EXPECT_NEAR(b.Top, expected[i].t, 0.01) << i;
  }
  EXPECT_EQ(v.GetObjectType(7), otUnknown);

  // Bitmaps come out as the page shows them: upright and flipped.
  QImage upright = v.GetObjectBitmap(0);
  QImage flipped = v.GetObjectBitmap(1);
  ASSERT_FALSE(upright.isNull());
  ASSERT_FALSE(flipped.isNull());
  EXPECT_TRUE(v.GetObjectBitmap(2).isNull());
  auto at = [](const QImage& im, double fx, double fy) {
    return im.pixel(static_cast<int>(fx * (im.width() - 1)), static_cast<int>(fy * (im.height() - 1)));
  };
  EXPECT_EQ(at(upright, 0.1, 0.1), qRgb(255, 0, 0));
  EXPECT_EQ(at(upright, 0.9, 0.9), qRgb(255, 255, 255));
  EXPECT_EQ(at(flipped, 0.1, 0.1), qRgb(255, 255, 255));
  EXPECT_EQ(at(flipped, 0.9, 0.9), qRgb(255, 0, 0));
  // The page itself agrees (flipped image at page x 200..300, y 550..600).
  QImage page = v.RenderPage(0, 0, 612, 792);
  EXPECT_EQ(page.pixel(290, 792 - 555), qRgb(255, 0, 0));
}

// A picture spread over a page of 200,000 points would be 266,667 pixels
// wide at the screen's resolution: its bitmap is drawn smaller, within the
// render budget, with the picture's proportions.
TEST(PdfView, ObjectBitmapOfAHugePictureKeepsToTheBudget) {
  TRawPdf raw;
  const int img = raw.AddJpeg(200, 100);
  raw.AddPage("q 200000 0 0 100000 0 50000 cm /Im1 Do Q", "/MediaBox [0 0 200000 200000]",
              "/XObject << /Im1 " + std::to_string(img) + " 0 R >>");
  Opened o(raw.Bytes());
  ASSERT_EQ(o.view.GetObjectType(0), otImage);
  const QImage bitmap = o.view.GetObjectBitmap(0);
  ASSERT_FALSE(bitmap.isNull());
  EXPECT_LE(static_cast<long long>(bitmap.width()) * bitmap.height(), MaxImagePixels);
  EXPECT_EQ(bitmap.width(), 5792);
  EXPECT_EQ(bitmap.height(), 2896);
}

// An image object's bitmap shows what the page shows: where a soft mask, an
// explicit mask or a colour key hides the samples, the white background.
TEST(PdfView, ObjectBitmapsHonourTheImageMasks) {
  // 2 x 2 black samples; the masks hide all but the top-left one.
  const std::string black(12, '\0');
  const std::string image =
      "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 ";
  struct Case {
    const char* what;
    std::string maskEntry;  // given the number of the mask object
    std::string maskDict;
    std::string maskData;
  } cases[] = {
      {"soft mask", "/SMask", "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                              "/BitsPerComponent 8 >>",
       std::string("\xFF\x00\x00\x00", 4)},
      {"stencil mask", "/Mask", "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ImageMask true "
                                "/BitsPerComponent 1 /Decode [1 0] >>",
       std::string("\x80\x00", 2)},
      {"colour key", "", "", ""},
  };
  for (const Case& c : cases) {
    TRawPdf raw;
    std::string mask;
    if (!c.maskDict.empty()) mask = c.maskEntry + " " + std::to_string(raw.AddStream(c.maskDict, c.maskData)) + " 0 R";
    std::string samples = black;
    if (c.maskDict.empty()) {
      // Only the top-left sample is grey; black is the key colour.
      samples[0] = samples[1] = samples[2] = '\x80';
      mask = "/Mask [0 0 0 0 0 0]";
    } else {
      samples[0] = samples[1] = samples[2] = '\x80';
    }
    int im = raw.AddStream(image + mask + " >>", samples);
    raw.AddPage("q 100 0 0 100 50 50 cm /Im1 Do Q", "/MediaBox [0 0 200 200]",
                "/XObject << /Im1 " + std::to_string(im) + " 0 R >>");
    Opened o(raw.Bytes(), 72);
    ASSERT_EQ(o.view.GetObjectType(0), otImage) << c.what;
    QImage bitmap = o.view.GetObjectBitmap(0);
    ASSERT_FALSE(bitmap.isNull()) << c.what;
    const int w = bitmap.width(), h = bitmap.height();
    EXPECT_EQ(bitmap.pixel(w / 4, h / 4), qRgb(128, 128, 128)) << c.what << ": the sample left visible";
    EXPECT_EQ(bitmap.pixel(w * 3 / 4, h * 3 / 4), qRgb(255, 255, 255)) << c.what << ": a hidden sample";
    // The page agrees.
    QImage page = o.view.RenderPage(0, 0, 200, 200);
    EXPECT_EQ(page.pixel(125, 75), qRgb(255, 255, 255)) << c.what;
    EXPECT_EQ(page.pixel(75, 75), qRgb(128, 128, 128)) << c.what;
  }
}

TEST(PdfView, RenderingRegionsAndLeavingTextOut) {
  TRawPdf raw;
  raw.AddPage("0 0 1 rg 100 100 200 200 re f\n" + Text(72, 700, 40, "Ink"));
  Opened o(raw.Bytes(), 72);
  TPdfView& v = o.view;
  QImage full = v.RenderPage(0, 0, 612, 792);
  ASSERT_EQ(full.size(), QSize(612, 792));
  EXPECT_EQ(full.pixel(5, 5), qRgb(255, 255, 255));
  EXPECT_EQ(full.pixel(200, 792 - 200), qRgb(0, 0, 255));
  QImage textArea = full.copy(70, 792 - 735, 100, 40);
  EXPECT_GT(DarkPixels(textArea), 50);
  QImage noText = v.RenderPage(0, 0, 612, 792, ro0, reNoText);
  EXPECT_EQ(DarkPixels(noText.copy(70, 792 - 735, 100, 40)), 0);
  EXPECT_EQ(noText.pixel(200, 792 - 200), qRgb(0, 0, 255));
  // A tile is the same pixels as the region of the whole page.
  QImage tile = v.RenderTile(90, 592, 40, 30, 612, 792);
  ASSERT_EQ(tile.size(), QSize(40, 30));
  EXPECT_EQ(tile, full.copy(90, 592, 40, 30));
  // At double size a tile covers half the page area.
  QImage big = v.RenderTile(400, 1184, 10, 10, 1224, 1584);
  EXPECT_EQ(big.pixel(5, 5), qRgb(0, 0, 255));
  EXPECT_TRUE(v.RenderTile(0, 0, 0, 10, 612, 792).isNull());
  // The document renders its current page too, over a chosen colour.
  QImage grey = o.pdf.RenderPage(0, 0, 61, 79, ro0, reNone, RGBColor(128, 128, 128));
  EXPECT_EQ(grey.pixel(1, 1), qRgb(128, 128, 128));
}

// The text people and engines read: a footnote marker or exponent raised in
// a smaller size reads as its superscript form, never as one more digit of
// the number it follows, and a glyph the page gives no Unicode value for
// reads as nothing. Text() stays one character for each index.
TEST(PdfView, ReadableTextRaisesMarkersAndLeavesOutUnknownGlyphs) {
  // F3 draws "A" under a glyph name that has no Unicode value.
  const std::string fonts =
      "/Font << /F1 3 0 R /F3 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
      "/Encoding << /Differences [65 /zzznothing] >> >> >>";
  auto marked = [](const std::string& number, double size, double rise, const std::string& marker) {
    return "BT /F1 12 Tf 72 700 Td (" + number + ") Tj /F1 " + std::to_string(size) + " Tf " +
           std::to_string(rise) + " Ts (" + marker + ") Tj 0 Ts /F1 12 Tf ( inhabitants) Tj ET";
  };
  struct Case {
    const char* name;
    std::string content;
    std::u16string readable;
  };
  const std::vector<Case> cases = {
      {"a raised smaller marker", marked("273.879.750", 7, 4, "1"), u"273.879.750\u00B9 inhabitants"},
      {"two digits and a sign", marked("x", 7, 5, "12+"), u"x\u00B9\u00B2\u207A inhabitants"},
      {"at 0.85 of the size", marked("750", 10.2, 4, "4"), u"750\u2074 inhabitants"},
      {"larger than 0.85 of the size", marked("750", 10.3, 4, "4"), u"7504 inhabitants"},
      {"smaller but on the line", marked("750", 7, 0, "1"), u"7501 inhabitants"},
      {"smaller and lowered", marked("x", 7, -3, "2"), u"x2 inhabitants"},
      {"a raised letter without a superscript form", marked("note", 7, 4, "a"), u"notea inhabitants"},
      {"a glyph without Unicode", "BT /F1 12 Tf 72 700 Td (x) Tj /F3 12 Tf (A) Tj /F1 12 Tf (y) Tj ET", u"xy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRawPdf raw;
    raw.AddPage(c.content, "/MediaBox [0 0 612 792]", fonts);
    Opened o(raw.Bytes(), 72);
    const int n = o.view.GetCharacterCount();
    EXPECT_EQ(o.view.ReadableText(0, n), c.readable);
    EXPECT_EQ(o.view.TextInRectangle(0, 0, 612, 792), c.readable);
    EXPECT_EQ(o.view.ReadableText(std::vector<TCharSpan>{{0, n}}), c.readable);
    EXPECT_EQ(static_cast<int>(o.view.Text(0, n).size()), n);
  }
  // Spans read as lines: one line break between them, none at either end,
  // and one for the line breaks inside a span.
  {
    TRawPdf raw;
    raw.AddPage("BT /F1 12 Tf 72 700 Td (ab) Tj ET BT /F1 12 Tf 72 680 Td (cd) Tj ET BT /F1 12 Tf 72 660 Td (ef) Tj ET");
    Opened o(raw.Bytes(), 72);
    ASSERT_EQ(o.view.Text(0, o.view.GetCharacterCount()), u"ab\r\ncd\r\nef");
    EXPECT_EQ(o.view.ReadableText(std::vector<TCharSpan>{{0, 6}, {8, 10}}), u"ab\r\ncd\r\nef");
    EXPECT_EQ(o.view.ReadableText(std::vector<TCharSpan>{{2, 4}, {4, 6}}), u"cd");
    EXPECT_EQ(o.view.ReadableText(std::vector<TCharSpan>{{0, 2}, {0, 0}, {-5, 1}}), u"ab\r\na");
  }
  // The unknown glyph keeps its index and its box.
  TRawPdf raw;
  raw.AddPage(cases.back().content, "/MediaBox [0 0 612 792]", fonts);
  Opened o(raw.Bytes(), 72);
  ASSERT_EQ(o.view.GetCharacterCount(), 3);
  EXPECT_EQ(o.view.GetCharacter(1), u'\uFFFD');
  EXPECT_GT(o.view.GetCharacterPageRectangle(1).Right, o.view.GetCharacterPageRectangle(1).Left);
  EXPECT_EQ(o.view.ReadableText(1, 1), u"");
}

namespace {

// A TJ array drawing Before, then the accent of code Accent (width
// AccentWidth) centred over the letter of code Letter (width LetterWidth)
// that follows it, as TeX's \accent sets it, then After; widths in
// thousandths of an em. Octal escapes name the codes.
std::string Accented(const std::string& before, const std::string& accent, int accentWidth, const std::string& letter,
                     int letterWidth, const std::string& after) {
  const double in = (letterWidth - accentWidth) / 2.0;
  return "[(" + before + ") " + std::to_string(-in) + " (" + accent + ") " + std::to_string(accentWidth + in) + " (" +
         letter + after + ")]";
}

}  // namespace

// An accent that TeX's default encoding draws as a glyph of its own over
// a letter is read with the letter as one character, wherever the page's
// text is read: its characters, search and the text as people read it. An
// accent beside letters rather than over one stays as it is.
TEST(PdfView, AccentsDrawnOverLettersAreReadWithThem) {
  struct Case {
    const char* what;
    std::string tj;  // in Helvetica (WinAnsi), /F2 with \001 as the dotless i
    std::u16string text;
  };
  const Case cases[] = {
      {"a diaeresis over o", Accented("Br", "\\250", 333, "o", 556, "ker") + " TJ", u"Bröker"},
      {"an acute over e", Accented("P", "\\264", 333, "e", 556, "ter") + " TJ", u"Péter"},
      {"two accents in a word", Accented("J", "\\264", 333, "e", 556, "r") + " TJ " + Accented("", "\\210", 333, "o", 556, "me") + " TJ",
       u"Jérôme"},
      {"a cedilla under c", Accented("", "\\270", 333, "c", 500, "a") + " TJ", u"ça"},
      {"a diaeresis over a dotless i", "(na) Tj /F2 12 Tf " + Accented("", "\\250", 333, "\\001", 278, "") + " TJ /F1 12 Tf (ve) Tj",
       u"naïve"},
      {"the accent drawn after its letter", "[(M) 0 (e) 444.5 (\\264) -111.5 (tro)] TJ", u"Métro"},
      {"an accent beside letters stays", "(l\\264a) Tj", u"l´a"},
  };
  TRawPdf raw;
  const int dotless = raw.Add(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [1 "
      "/dotlessi] >> >>");
  std::string content;
  double y = 700;
  for (const Case& c : cases) {
    content += "BT /F1 12 Tf 72 " + std::to_string(y) + " Td " + c.tj + " ET\n";
    y -= 24;
  }
  raw.AddPage(content, "/MediaBox [0 0 612 792]", "/Font << /F1 3 0 R /F2 " + std::to_string(dotless) + " 0 R >>");
  Opened o(raw.Bytes());
  const std::u16string all = o.view.Text(0, o.view.GetCharacterCount());
  const std::u16string readable = o.view.ReadableText(0, o.view.GetCharacterCount());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t at = all.find(c.text);
    EXPECT_NE(at, std::u16string::npos) << QString::fromStdU16String(all).toStdString();
    EXPECT_NE(readable.find(c.text), std::u16string::npos);
    EXPECT_EQ(o.pdf.FindFirst(c.text, soNone, 0, true), static_cast<int>(at));
    if (at == std::u16string::npos) continue;
    // Every character of the word has its own box on the line.
    for (size_t k = 0; k < c.text.size(); ++k) {
      const TRect b = o.view.GetCharacterRectangle(static_cast<int>(at + k));
      EXPECT_GT(b.Right, b.Left);
    }
  }
}

// Text set along a baseline at an angle (a stamp across the page) is told
// from upright text; the rules a page draws as filled rectangles or
// stroked lines are read, thin ones only.
TEST(PdfView, TextAtAnAngleAndRules) {
  TRawPdf raw;
  raw.AddPage(Text(72, 700, 12, "Upright words") + "BT /F1 40 Tf 0.7071 0.7071 -0.7071 0.7071 150 300 Tm (DRAFT) Tj ET\n" +
                  "BT /F1 12 Tf 0 1 -1 0 500 300 Tm (Turned) Tj ET\n" +
                  "0 g 100 600 200 0.5 re f 300 500 0.6 80 re f 0 G 1 w 400 400 m 400 480 l S\n"
                  "100 100 200 100 re f 0.5 w 100 300 m 150 350 l S\n");
  Opened o(raw.Bytes(), 72);
  const std::u16string all = o.view.Text(0, o.view.GetCharacterCount());
  auto angled = [&](const std::u16string& word) {
    const size_t at = all.find(word);
    EXPECT_NE(at, std::u16string::npos);
    bool any = false, every = true;
    for (size_t k = 0; k < word.size(); ++k) {
      const bool a = o.view.CharacterAtAngle(static_cast<int>(at + k));
      any = any || a;
      every = every && a;
    }
    EXPECT_EQ(any, every) << "a word is at an angle throughout or not at all";
    return every;
  };
  EXPECT_FALSE(angled(u"Upright"));
  EXPECT_TRUE(angled(u"DRAFT"));
  EXPECT_TRUE(angled(u"Turned"));

  // The thin filled rectangle across and the one down, and the upright
  // stroke; not the big filled square nor the slanting stroke.
  std::vector<TPdfRectangle> rules = o.view.GetRuleBounds();
  ASSERT_EQ(rules.size(), 3u);
  std::sort(rules.begin(), rules.end(), [](const TPdfRectangle& a, const TPdfRectangle& b) { return a.Left < b.Left; });
  EXPECT_NEAR(rules[0].Left, 100, 0.01);
  EXPECT_NEAR(rules[0].Right, 300, 0.01);
  EXPECT_NEAR(std::min(rules[0].Top, rules[0].Bottom), 600, 0.01);
  EXPECT_NEAR(rules[1].Left, 300, 0.01);
  EXPECT_NEAR(std::max(rules[1].Top, rules[1].Bottom), 580, 0.01);
  EXPECT_NEAR(rules[2].Left, 399.5, 0.01);
  EXPECT_NEAR(rules[2].Right, 400.5, 0.01);
  EXPECT_NEAR(std::min(rules[2].Top, rules[2].Bottom), 400, 0.6);
}

// --- Passes under the pass bound and StopPdfPasses: a page whose forms
// draw 2^30 squares ends each pass cut short with what it got, a stop ends
// a pass that has no bound, a pass that takes long runs beside the wait,
// and ordinary pages are drawn and read as before ---

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Far more than any bound a test sets: a pass that is not stopped runs
// for hours on the nested forms.
constexpr auto Ends = 30s;

// Puts the bound and the wait back after a test.
struct TPassSettings {
  double Bound = PdfPassBound();
  ~TPassSettings() {
    SetPdfPassBound(Bound);
    SetPdfPassWait({});
  }
};

bool ReadsAboveTheForms(TPdfView& view) {
  return view.Text(0, view.GetCharacterCount()).find(u"Above the forms") != std::u16string::npos;
}

}  // namespace

TEST(PdfPass, EachPassOverNestedFormsEndsCutShortWithWhatItGot) {
  TPassSettings settings;
  SetPdfPassBound(1.0);
  struct Case {
    const char* name;
    std::function<void(Opened&)> pass;
    // What the pass got before it was stopped.
    std::function<void(Opened&)> check;
    bool sourceCut = true;  // the source page says so (a copy alone is not long)
  };
  QImage image;
  bool renderCut = false;
  TPdf target;
  const Case cases[] = {
      {"view drawing", [&](Opened& o) { image = o.view.RenderPage(0, 0, 200, 200); },
       [&](Opened&) { EXPECT_GT(DarkPixels(image), 20) << "the text above the forms is drawn"; }},
      {"document drawing", [&](Opened& o) { image = o.pdf.RenderPage(0, 0, 200, 200, ro0, reNone, clWhite, &renderCut); },
       [&](Opened&) {
         EXPECT_TRUE(renderCut);
         EXPECT_GT(DarkPixels(image), 20);
       }},
      {"characters", [&](Opened& o) { o.view.GetCharacterCount(); },
       [&](Opened& o) { EXPECT_TRUE(ReadsAboveTheForms(o.view)); }},
      {"copy and its drawing",
       [&](Opened& o) {
         target.CreateDocument();
         target.AddPage(1, 200, 200);
         target.CopyPageGraphics(o.pdf, 1);
         image = target.RenderPage(0, 0, 200, 200, ro0, reNone, clWhite, &renderCut);
       },
       [&](Opened&) {
         EXPECT_TRUE(renderCut) << "the copied forms draw as long as the source's";
         EXPECT_GT(DarkPixels(image), 0) << "squares drawn before the stop";
       },
       false},
  };
  const std::string file = NestedFormsPdf();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Opened o(file);
    const Clock::time_point start = Clock::now();
    c.pass(o);
    EXPECT_LT(Clock::now() - start, Ends);
    c.check(o);
    EXPECT_EQ(o.view.CutShort(), c.sourceCut);
  }
}

// Forms that draw a word 2^30 times: the reading stops at the most
// characters a page gives, bound or not, with the text above them read.
TEST(PdfPass, ReadingStopsAtTheMostCharactersOfAPage) {
  TPassSettings settings;
  SetPdfPassBound(0);
  Opened o(NestedFormsPdf(30, Helvetica(20, 40, 10, "word")));
  const int count = o.view.GetCharacterCount();
  EXPECT_GE(count, static_cast<int>(MaxPageCharacters));
  EXPECT_LE(count, static_cast<int>(MaxPageCharacters) * 2) << "a line break or space beside each glyph at most";
  EXPECT_TRUE(o.view.CutShort());
  EXPECT_TRUE(ReadsAboveTheForms(o.view));
}

TEST(PdfPass, StopEndsAPassThatHasNoBound) {
  TPassSettings settings;
  SetPdfPassBound(0);
  Opened o(NestedFormsPdf());
  std::atomic<bool> done{false};
  std::thread stopper([&] {
    while (!done) {
      std::this_thread::sleep_for(50ms);
      StopPdfPasses();
    }
  });
  const Clock::time_point start = Clock::now();
  o.view.GetCharacterCount();
  done = true;
  stopper.join();
  EXPECT_LT(Clock::now() - start, Ends);
  EXPECT_TRUE(o.view.CutShort());
  EXPECT_TRUE(ReadsAboveTheForms(o.view));
}

TEST(PdfPass, ALongPassRunsBesideTheWaitThatCanStopIt) {
  TPassSettings settings;
  SetPdfPassBound(0);
  int waits = 0;
  bool finishedEarly = true;
  SetPdfPassWait([&](const std::function<bool()>& finished) {
    ++waits;
    // The pass goes on on its own thread while this thread is here, as the
    // window lets its events run; Esc stops it.
    std::this_thread::sleep_for(200ms);
    finishedEarly = finished();
    StopPdfPasses();
    while (!finished()) std::this_thread::sleep_for(1ms);
  });
  Opened nested(NestedFormsPdf());
  const QImage cut = nested.view.RenderPage(0, 0, 200, 200);
  EXPECT_EQ(waits, 1);
  EXPECT_FALSE(finishedEarly);
  EXPECT_TRUE(nested.view.CutShort());
  EXPECT_GT(DarkPixels(cut), 20);

  // Inside TPdfPassHere (a paint) the pass stays on this thread, under the
  // bound, without the wait.
  SetPdfPassBound(1.0);
  {
    TPdfPassHere here;
    Opened again(NestedFormsPdf());
    const Clock::time_point start = Clock::now();
    again.view.RenderPage(0, 0, 200, 200);
    EXPECT_LT(Clock::now() - start, Ends);
    EXPECT_TRUE(again.view.CutShort());
    EXPECT_EQ(waits, 1);
  }
  // A try under a shorter bound keeps its cut to itself: the page is not
  // said to be cut short until a pass under the pass bound is.
  {
    Opened tried(NestedFormsPdf());
    bool tryCut = false;
    {
      TPdfPassTrial trial(0.2);
      tried.view.RenderPage(0, 0, 200, 200);
      tryCut = trial.Cut();
    }
    EXPECT_TRUE(tryCut);
    EXPECT_FALSE(tried.view.CutShort());
    EXPECT_EQ(waits, 1);
    TPdfPassTrial ordinary(0.2);
    Opened plain(PaperPageWithDiagram());
    plain.view.RenderPage(0, 0, 300, 400);
    EXPECT_FALSE(ordinary.Cut());
  }

  // An ordinary page ends before the wait is called, and is drawn and read
  // on the pass thread just as here.
  SetPdfPassBound(DefaultPdfPassBound);
  const std::string paper = PaperPageWithDiagram();
  Opened beside(paper);
  const QImage besideImage = beside.view.RenderPage(0, 0, 300, 400);
  const std::u16string besideText = beside.view.Text(0, beside.view.GetCharacterCount());
  SetPdfPassWait({});
  Opened here(paper);
  EXPECT_EQ(besideImage, here.view.RenderPage(0, 0, 300, 400));
  EXPECT_EQ(besideText, here.view.Text(0, here.view.GetCharacterCount()));
  EXPECT_FALSE(beside.view.CutShort());
  EXPECT_FALSE(here.view.CutShort());
  EXPECT_GT(besideText.size(), 100u);
  EXPECT_EQ(waits, 1);
}

// Documents: opening, passwords, sizes, information, outline, writing,
// importing and saving.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include "platform/pdfdocument.h"
#include "support/pdffixtures.h"
#include "platform/pdfview.h"
#include "support/tempdir.h"

namespace {

std::u16string U16(const char* utf8) { return QString::fromUtf8(utf8).toStdU16String(); }

}  // namespace

TEST(PdfDocument, PasswordsAndDamagedFiles) {
  TRawPdf raw;
  raw.AddPage(Helvetica(72, 700, 12, "Secret"));
  std::string locked = EncryptPdf(raw.Bytes(), "pw123");

  struct Case {
    std::string data;
    std::string password;
    const char* error;  // nullptr: opens
  } cases[] = {
      {locked, "", PdfPasswordMessage},
      {locked, "wrong", PdfPasswordMessage},
      {locked, "pw123", nullptr},
      {"not a pdf at all", "", PdfFormatMessage},
      {"", "", PdfFormatMessage},
  };
  for (const auto& c : cases) {
    TPdf pdf;
    pdf.SetPassword(c.password);
    if (c.error) {
      try {
        pdf.LoadDocument(c.data);
        ADD_FAILURE() << "opened with password '" << c.password << "'";
      } catch (const EPdfError& e) {
        EXPECT_STREQ(e.what(), c.error);
      }
      EXPECT_FALSE(pdf.Active());
    } else {
      pdf.LoadDocument(c.data);
      EXPECT_TRUE(pdf.Active());
      TPdfView view;
      view.SetDocument(&pdf);
      view.SetActive(true);
      EXPECT_EQ(view.Text(0, 6), u"Secret");
    }
  }
}

TEST(PdfDocument, ActivatesFromFileAndReportsMissingFile) {
  TempDir dir;
  TRawPdf raw;
  raw.AddPage(Helvetica(72, 700, 12, "A"));
  raw.AddPage(Helvetica(72, 700, 12, "B"));
  WriteFileText(dir.File("a.pdf"), raw.Bytes());
  TPdf pdf;
  pdf.SetFileName(dir.File("a.pdf"));
  pdf.SetActive(true);
  EXPECT_EQ(pdf.GetPageCount(), 2);
  pdf.SetActive(false);
  EXPECT_FALSE(pdf.Active());
  EXPECT_THROW(pdf.GetPageCount(), EPdfError);
  pdf.SetFileName(dir.File("missing.pdf"));
  try {
    pdf.SetActive(true);
    ADD_FAILURE() << "a missing file opened";
  } catch (const EPdfError& e) {
    // The same words as the window's own reading of the file.
    EXPECT_EQ(std::string(e.what()), "파일을 읽을 수 없습니다: " + dir.File("missing.pdf"));
  }
}

TEST(PdfDocument, PageSizesFollowRotationAndCropBox) {
  TRawPdf raw;
  raw.AddPage("", "/MediaBox [0 0 612 792]");
  raw.AddPage("", "/MediaBox [0 0 612 792] /Rotate 90");
  raw.AddPage("", "/MediaBox [0 0 612 792] /CropBox [100 150 400 550]");
  raw.AddPage("", "/MediaBox [-50 -50 250 350] /Rotate 270");
  TPdf pdf;
  pdf.LoadDocument(raw.Bytes());
  struct {
    double w, h;
  } expected[] = {{612, 792}, {792, 612}, {300, 400}, {400, 300}};
  for (int p = 1; p <= 4; ++p) {
    EXPECT_DOUBLE_EQ(pdf.GetPageWidth(p), expected[p - 1].w) << p;
    EXPECT_DOUBLE_EQ(pdf.GetPageHeight(p), expected[p - 1].h) << p;
    pdf.SetPageNumber(p);
    EXPECT_DOUBLE_EQ(pdf.GetPageWidth(), expected[p - 1].w) << p;
  }
  EXPECT_THROW(pdf.SetPageNumber(5), EPdfError);
  EXPECT_THROW(pdf.SetPageNumber(0), EPdfError);
}

TEST(PdfDocument, InformationAndVersion) {
  TRawPdf raw;
  raw.AddPage("");
  // Title in UTF-16BE with BOM ("번역"), the others in PDFDocEncoding.
  raw.SetInfo("/Title <FEFFBC88C5ED> /Author (Kim) /Subject (Tests) /Keywords (a, b) "
              "/Creator (Writer) /Producer (Maker) /CreationDate (D:20240102030405+09'00') "
              "/ModDate (D:20240203)");
  TPdf pdf;
  pdf.LoadDocument(raw.Bytes());
  EXPECT_EQ(pdf.GetPdfVersion(), pv16);
  EXPECT_EQ(pdf.GetTitle(), "번역");
  EXPECT_EQ(pdf.GetAuthor(), "Kim");
  EXPECT_EQ(pdf.GetSubject(), "Tests");
  EXPECT_EQ(pdf.GetKeywords(), "a, b");
  EXPECT_EQ(pdf.GetCreator(), "Writer");
  EXPECT_EQ(pdf.GetProducer(), "Maker");
  EXPECT_EQ(pdf.GetCreationDate(), "D:20240102030405+09'00'");
  EXPECT_EQ(pdf.GetModifiedDate(), "D:20240203");

  TRawPdf bare;
  bare.AddPage("");
  TPdf none;
  none.LoadDocument(bare.Bytes());
  EXPECT_EQ(none.GetTitle(), "");
  EXPECT_EQ(none.GetAuthor(), "");
}

TEST(PdfDocument, OutlineTree) {
  TRawPdf raw;
  int p1 = raw.AddPage("");
  int p2 = raw.AddPage("");
  int p3 = raw.AddPage("");
  int outlines = raw.Reserve();
  int a = raw.Reserve(), b = raw.Reserve(), a1 = raw.Reserve(), a2 = raw.Reserve();
  auto ref = [](int n) { return std::to_string(n) + " 0 R"; };
  raw.Set(outlines, "<< /Type /Outlines /First " + ref(a) + " /Last " + ref(b) + " /Count 4 >>");
  raw.Set(a, "<< /Title (Chapter 1) /Parent " + ref(outlines) + " /Next " + ref(b) + " /First " + ref(a1) +
                 " /Last " + ref(a2) + " /Count 2 /Dest [" + ref(p1) + " /Fit] >>");
  raw.Set(a1, "<< /Title (Section) /Parent " + ref(a) + " /Next " + ref(a2) + " /Dest [" + ref(p2) + " /Fit] >>");
  raw.Set(a2, "<< /Title (Twin) /Parent " + ref(a) + " /Prev " + ref(a1) + " /Dest [" + ref(p3) + " /Fit] >>");
  raw.Set(b, "<< /Title <FEFFC7A5> /Parent " + ref(outlines) + " /Prev " + ref(a) + " /A << /S /GoTo /D [" +
                 ref(p3) + " /XYZ 0 0 0] >> >>");
  raw.SetCatalogExtra("/Outlines " + ref(outlines));
  TPdf pdf;
  pdf.LoadDocument(raw.Bytes());

  auto top = pdf.GetBookmarks();
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].Title, u"Chapter 1");
  EXPECT_EQ(top[0].PageNumber, 1);
  EXPECT_EQ(top[1].Title, U16("장"));
  EXPECT_EQ(top[1].PageNumber, 3);
  EXPECT_TRUE(pdf.GetHasBookmarkChildren(top[0]));
  EXPECT_FALSE(pdf.GetHasBookmarkChildren(top[1]));
  auto kids = pdf.GetBookmarkChildren(top[0]);
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(kids[0].Title, u"Section");
  EXPECT_EQ(kids[0].PageNumber, 2);
  TBookmark found;
  ASSERT_TRUE(pdf.GetBookmark(u"Twin", found));
  EXPECT_EQ(found.PageNumber, 3);
  EXPECT_FALSE(pdf.GetBookmark(u"Nope", found));

  // A handle from a closed document is refused, not followed.
  TBookmark stale = top[0];
  pdf.LoadDocument(raw.Bytes());
  EXPECT_TRUE(pdf.GetBookmarkChildren(stale).empty());
}

TEST(PdfDocument, WrittenKoreanTextRoundTrips) {
  TempDir dir;
  const std::u16string line1 = U16("안녕하세요, 번역된 문서입니다.");
  const std::u16string line2 = u"Mixed 한글 and ASCII 123";
  {
    TPdf pdf;
    pdf.CreateDocument();
    pdf.LoadFont(TestFontFile());
    pdf.AddPage(1, 595, 842);
    ASSERT_TRUE(pdf.CreateText(line1, 14, 50, 780, clBlack, 255));
    ASSERT_TRUE(pdf.CreateText(line2, 10, 50, 700, RGBColor(255, 0, 0), 128));
    ASSERT_TRUE(pdf.SaveAs(dir.File("ko.pdf")));
  }
  TPdf pdf;
  pdf.SetFileName(dir.File("ko.pdf"));
  pdf.SetActive(true);
  TPdfView view;
  view.SetDocument(&pdf);
  view.SetActive(true);
  EXPECT_EQ(view.Text(0, view.GetCharacterCount()), line1 + u"\r\n" + line2);
  // The first character starts at the written x; its size is the written size.
  TPdfRectangle r = view.GetCharacterPageRectangle(0);
  EXPECT_NEAR(r.Left, 50, 2.0);
  EXPECT_NEAR(r.Bottom, 780, 3.0);
  EXPECT_NEAR(view.GetFontSize(0), 14, 0.01);
  EXPECT_NEAR(view.GetFontSize(static_cast<int>(line1.size()) + 2), 10, 0.01);
}

TEST(PdfDocument, CharactersMissingFromTheFontUseAFallback) {
  TempDir dir;
  // Cyrillic and Greek are in the fallback fonts, not all in NanumGothic.
  const std::u16string text = U16("Ωμέγα Жук ★ ∑");
  {
    TPdf pdf;
    pdf.CreateDocument();
    pdf.LoadFont(TestFontFile());
    pdf.AddPage(1, 400, 200);
    ASSERT_TRUE(pdf.CreateText(text, 12, 20, 100));
    ASSERT_TRUE(pdf.SaveAs(dir.File("fb.pdf")));
  }
  TPdf pdf;
  pdf.SetFileName(dir.File("fb.pdf"));
  pdf.SetActive(true);
  TPdfView view;
  view.SetDocument(&pdf);
  view.SetActive(true);
  EXPECT_EQ(view.Text(0, view.GetCharacterCount()), text);
}

TEST(PdfDocument, WithoutFontOrPageWritingFails) {
  TPdf pdf;
  EXPECT_THROW(pdf.AddPage(1, 100, 100), EPdfError);
  pdf.CreateDocument();
  EXPECT_THROW(pdf.CreateText(u"x", 10, 0, 0), EPdfError);
  pdf.AddPage(1, 100, 100);
  try {
    pdf.CreateText(u"x", 10, 0, 0);
    ADD_FAILURE();
  } catch (const EPdfError& e) {
    EXPECT_STREQ(e.what(), PdfNoFontMessage);
  }
  EXPECT_THROW(pdf.LoadFont("/no/such/font.ttf"), EPdfError);
  EXPECT_THROW(pdf.AddPage(1, 0, 100), EPdfError);
  EXPECT_FALSE(pdf.AddJpegImage(QByteArray("not a jpeg"), 0, 0, 10, 10));
}

TEST(PdfDocument, AddPageInsertsAtPosition) {
  TPdf pdf;
  pdf.CreateDocument();
  pdf.AddPage(1, 100, 200);
  pdf.AddPage(2, 300, 400);
  pdf.AddPage(1, 500, 600);  // before the others
  EXPECT_EQ(pdf.PageNumber(), 1);
  EXPECT_EQ(pdf.GetPageCount(), 3);
  EXPECT_DOUBLE_EQ(pdf.GetPageWidth(1), 500);
  EXPECT_DOUBLE_EQ(pdf.GetPageWidth(2), 100);
  EXPECT_DOUBLE_EQ(pdf.GetPageWidth(3), 300);
}

TEST(PdfDocument, JpegKeptAsDctAndPathsDrawn) {
  TempDir dir;
  std::string jpeg = MakeJpeg(64, 32);
  {
    TPdf pdf;
    pdf.CreateDocument();
    pdf.AddPage(1, 200, 200);
    ASSERT_TRUE(pdf.AddJpegImage(QByteArray::fromStdString(jpeg), 10, 20, 64, 32));
    pdf.CreatePath(100, 150, fmWinding, clBlack, 255, false, clBlack, 255, 0.5);
    pdf.LineTo(180, 150);
    pdf.LineTo(180, 190);
    pdf.LineTo(100, 190);
    pdf.ClosePath();
    ASSERT_TRUE(pdf.AddPath());
    ASSERT_TRUE(pdf.SaveAs(dir.File("img.pdf")));
  }
  std::string bytes = ReadFileText(dir.File("img.pdf"));
  EXPECT_NE(bytes.find("DCTDecode"), std::string::npos);
  EXPECT_EQ(bytes.find(".part"), std::string::npos);

  TPdf pdf;
  pdf.SetFileName(dir.File("img.pdf"));
  pdf.SetActive(true);
  TPdfView view(72);
  view.SetDocument(&pdf);
  view.SetActive(true);
  ASSERT_EQ(view.GetObjectCount(), 2);
  EXPECT_EQ(view.GetObjectType(0), otImage);
  TPdfRectangle b = view.GetObjectBounds(0);
  EXPECT_NEAR(b.Left, 10, 0.01);
  EXPECT_NEAR(b.Bottom, 20, 0.01);
  EXPECT_NEAR(b.Right, 74, 0.01);
  EXPECT_NEAR(b.Top, 52, 0.01);
  EXPECT_EQ(view.GetObjectType(1), otPath);
  b = view.GetObjectBounds(1);
  EXPECT_NEAR(b.Left, 100, 0.01);
  EXPECT_NEAR(b.Top, 190, 0.01);
  QImage page = view.RenderPage(0, 0, 200, 200);
  EXPECT_EQ(page.pixel(140, 30), qRgb(0, 0, 0));        // inside the path (y 170)
  EXPECT_EQ(page.pixel(5, 5), qRgb(255, 255, 255));     // white elsewhere
  QRgb red = page.pixel(20, 170);                        // left half of the image
  EXPECT_GT(qRed(red), 200);
  EXPECT_LT(qBlue(red), 60);
}

TEST(PdfDocument, SaveFailureIsReported) {
  TPdf pdf;
  pdf.CreateDocument();
  pdf.AddPage(1, 100, 100);
  EXPECT_FALSE(pdf.SaveAs("/no/such/folder/out.pdf"));
  EXPECT_FALSE(pdf.SaveAs(""));
}

TEST(PdfDocument, ImportedPagesKeepTheirLinks) {
  TRawPdf raw;
  int pages[3];
  int annotA = raw.Reserve(), annotB = raw.Reserve();
  pages[0] = raw.AddPage(Helvetica(72, 700, 12, "One"),
                         "/MediaBox [0 0 612 792] /Annots [" + std::to_string(annotA) + " 0 R " +
                             std::to_string(annotB) + " 0 R]");
  pages[1] = raw.AddPage(Helvetica(72, 700, 12, "Two"));
  pages[2] = raw.AddPage(Helvetica(72, 700, 12, "Three"));
  raw.Set(annotA, "<< /Type /Annot /Subtype /Link /Rect [72 600 200 620] /Border [0 0 0] /P " +
                      std::to_string(pages[0]) + " 0 R /Dest [" + std::to_string(pages[2]) +
                      " 0 R /Fit] >>");
  raw.Set(annotB, "<< /Type /Annot /Subtype /Link /Rect [72 500 200 520] /A << /S /URI /URI "
                  "(https://example.org/x) >> >>");
  TPdf source;
  source.LoadDocument(raw.Bytes());

  TempDir dir;
  {
    TPdf target;
    target.CreateDocument();
    ASSERT_TRUE(target.ImportPages(source, "1,3", 1));
    EXPECT_FALSE(target.ImportPages(source, "2-9", 1));
    EXPECT_FALSE(target.ImportPages(source, "x", 1));
    ASSERT_TRUE(target.SaveAs(dir.File("merged.pdf")));
  }
  TPdf merged;
  merged.SetFileName(dir.File("merged.pdf"));
  merged.SetActive(true);
  ASSERT_EQ(merged.GetPageCount(), 2);
  TPdfView view(72);
  view.SetDocument(&merged);
  view.SetActive(true);
  EXPECT_EQ(view.Text(0, 3), u"One");
  ASSERT_EQ(view.GetLinkAnnotationCount(), 2);
  TLinkAnnotation goTo = view.GetLinkAnnotation(0);
  EXPECT_EQ(goTo.Action, acGoto);
  EXPECT_EQ(goTo.PageNumber, 2);  // "Three" is the second page now
  EXPECT_NEAR(goTo.Rect.Left, 72, 0.01);
  EXPECT_NEAR(goTo.Rect.Top, 620, 0.01);
  TLinkAnnotation uri = view.GetLinkAnnotation(1);
  EXPECT_EQ(uri.Action, acUri);
  EXPECT_EQ(uri.ActionPath, u"https://example.org/x");
  // 72 ppi: device y = 792 - page y.
  EXPECT_EQ(view.LinkAnnotationAtPos(100, 182), 0);
  EXPECT_EQ(view.LinkAnnotationAtPos(100, 282), 1);
  EXPECT_EQ(view.LinkAnnotationAtPos(10, 10), -1);
  view.SetPageNumber(2);
  EXPECT_EQ(view.Text(0, 5), u"Three");
}

// Document information: version, dates, page size, metadata.
#include <gtest/gtest.h>

#include <string>

#include "platform/pdfdocument.h"
#include "platform/pdfview.h"
#include "support/pdffixtures.h"
#include "tools/pdfinformation.h"

// Versions come as ten times major plus minor; only 1.0 to 1.7 and 2.0 are named, and any other
// number, 18 and 21 among them, is reported as unknown.
TEST(PdfInformation, VersionText) {
  struct Case {
    int number;
    const char* text;
  } cases[] = {{10, "1.0"}, {14, "1.4"}, {17, "1.7"}, {20, "2.0"}, {0, "알수 없음"},
               {9, "알수 없음"}, {18, "알수 없음"}, {21, "알수 없음"}};
  for (const Case& c : cases) EXPECT_EQ(PdfVersionText(c.number), c.text) << c.number;
}

TEST(PdfInformation, DateText) {
  struct Case {
    const char* value;
    const char* text;
  } cases[] = {
      {"D:20240305140709+09'00'", "2024-03-05 14:07:09"},  // the zone is not applied
      {"D:20241231235959-05'30'", "2024-12-31 23:59:59"},
      {"D:20240305140709Z", "2024-03-05 14:07:09"},         // malformed zone: date and time kept
      {"D:20240305140709", ""},                             // no zone part: not decoded
      {"D:20241305140709+09'00'", ""},                      // month 13
      {"D:20240230000000+00'00'", ""},                      // 30 February
      {"2024-03-05", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PdfDateText(c.value), c.text) << c.value;
}

// Sizes come in points and leave in millimetres with one decimal; 612 x 792 points is 8.5 x 11
// inches, exactly 215.9 x 279.4 mm.
TEST(PdfInformation, PageSizeText) {
  EXPECT_EQ(PageSizeText(595, 842), "209.9 x 297.1 밀리미터");
  EXPECT_EQ(PageSizeText(612, 792), "215.9 x 279.4 밀리미터");
}

TEST(PdfInformation, GatheredFromTheDocumentAndTheShownPage) {
  TRawPdf raw;
  raw.AddPage("", "/MediaBox [0 0 595 842]");
  raw.AddPage("", "/MediaBox [0 0 612 792]");
  // Title in UTF-16 with its byte-order mark: "보고서".
  raw.SetInfo("/Title <FEFFBCF4ACE0C11C> /Author (Kim) /Subject (Plans) /Keywords (a, b) "
              "/Creator (Writer) /Producer (Maker) /CreationDate (D:20240305140709+09'00') "
              "/ModDate (garbage)");
  std::string bytes = raw.Bytes();
  // The first 8 bytes, the header naming the version, are overwritten so the document reads as
  // version 2.0.
  bytes.replace(0, 8, "%PDF-2.0");
  TPdf pdf;
  pdf.LoadDocument(bytes);
  TPdfView view(96);
  view.SetDocument(&pdf);
  view.SetActive(true);
  // Page 2, 612 x 792, is the one shown, while page 1 is 595 x 842.
  view.SetPageNumber(2);
  // Only the last path component becomes the file name, with its inner dots kept and the dotted
  // folder dropped.
  TPdfInformation info = GetPdfInformation(pdf, view, "/docs/v1.2/report.final.pdf");
  EXPECT_EQ(info.FileName, "report.final.pdf");
  EXPECT_EQ(info.Title, "보고서");
  EXPECT_EQ(info.Author, "Kim");
  EXPECT_EQ(info.Subject, "Plans");
  EXPECT_EQ(info.Keywords, "a, b");
  EXPECT_EQ(info.Creator, "Writer");
  EXPECT_EQ(info.Producer, "Maker");
  EXPECT_EQ(info.CreationDate, "2024-03-05 14:07:09");
  // A date that does not decode, here the garbage ModDate, becomes an empty string rather than an
  // error.
  EXPECT_EQ(info.ModifiedDate, "");
  EXPECT_EQ(info.PdfVersion, "2.0");
  EXPECT_EQ(info.PageSize, "215.9 x 279.4 밀리미터");  // the page shown, not the first
  EXPECT_EQ(info.PageCount, 2);

  // A document that was never loaded makes the gathering throw EPdfError instead of returning
  // empty fields.
  TPdf closed;
  TPdfView none;
  none.SetDocument(&closed);
  EXPECT_THROW(GetPdfInformation(closed, none, ""), EPdfError);
}

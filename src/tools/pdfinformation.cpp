/*
 * Turns the open document's metadata and the view's current page into display strings for the
 * information dialog. GetPdfInformation calls the three formatting helpers: the version number
 * becomes "major.minor", each PDF date becomes "yyyy-mm-dd hh:mm:ss" or empty, and the page size
 * in points becomes millimetres. Metadata and version come from the document, while page size and
 * page count come from the view.
 */
#include "tools/pdfinformation.h"

#include <cstdio>

#include "core/filenames.h"
#include "core/sentence.h"
#include "platform/pdfdocument.h"
#include "platform/pdfversion.h"
#include "platform/pdfview.h"

std::string PdfVersionText(int VersionNumber) {
  // The number is major x 10 + minor: 17 gives "1" + "." + "7" = "1.7", 20 gives "2.0", and 18 or
  // 9 fall through to the unknown text.
  if ((VersionNumber >= 10 && VersionNumber <= 17) || VersionNumber == 20)
    return std::to_string(VersionNumber / 10) + "." + std::to_string(VersionNumber % 10);
  return "알수 없음";
}

std::string PdfDateText(const std::string& Value) {
  // The date and time count once read, even when the zone after them is
  // malformed; a date that cannot be read leaves the sentinel year.
  TPdfDateTime date;
  date.Year = -1;
  int offset = 0;
  DecodePdfDate(Value, date, offset);
  if (date.Year < 0) return {};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", date.Year, date.Month, date.Day, date.Hour,
                date.Minute, date.Second);
  return buf;
}

std::string PageSizeText(double Width, double Height) {
  char buf[96];
  // 0.3528 is millimetres per point (25.4 / 72): an A4 page of 595 x 842 points gives "209.9 x
  // 297.1 밀리미터".
  std::snprintf(buf, sizeof buf, "%.1f x %.1f 밀리미터", Width * 0.3528, Height * 0.3528);
  return buf;
}

TPdfInformation GetPdfInformation(const TPdf& Pdf, const TPdfView& View, const std::string& PdfFileName) {
  TPdfInformation info;
  info.PdfVersion = PdfVersionText(GetPdfVersionNumber(Pdf));
  info.FileName = ExtractFileName(PdfFileName);
  info.Author = Pdf.GetAuthor();
  info.Title = Pdf.GetTitle();
  info.Subject = Pdf.GetSubject();
  info.Keywords = Pdf.GetKeywords();
  info.Creator = Pdf.GetCreator();
  info.Producer = Pdf.GetProducer();
  info.CreationDate = PdfDateText(Pdf.GetCreationDate());
  info.ModifiedDate = PdfDateText(Pdf.GetModifiedDate());
  // The size is that of the page the view currently shows, so documents with mixed page sizes
  // report whichever page is on screen.
  info.PageSize = PageSizeText(View.GetPageWidth(), View.GetPageHeight());
  info.PageCount = View.GetPageCount();
  return info;
}

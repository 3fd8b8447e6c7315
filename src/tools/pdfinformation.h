// What the document information dialog shows, gathered from the document
// and the page its view shows.
#pragma once

#include <string>

class TPdf;
class TPdfView;

struct TPdfInformation {
  std::string FileName;  // without its folder
  std::string Author;
  std::string Title;
  std::string Subject;
  std::string Keywords;
  std::string CreationDate;  // "yyyy-mm-dd hh:mm:ss", empty when it cannot be decoded
  std::string ModifiedDate;
  std::string Creator;
  std::string Producer;
  std::string PdfVersion;  // "1.0" .. "1.7", "2.0", or "알수 없음"
  std::string PageSize;    // of the page the view shows
  int PageCount = 0;
};

// "1.0" to "1.7" and "2.0" for major x 10 + minor; "알수 없음" otherwise.
std::string PdfVersionText(int VersionNumber);
// A PDF date entry ("D:20240305140709+09'00'") as "2024-03-05 14:07:09",
// the zone not applied; empty when the date and time cannot be read.
std::string PdfDateText(const std::string& Value);
// Format("%.1f x %.1f 밀리미터", [w x 0.3528, h x 0.3528]) of a size in points.
std::string PageSizeText(double Width, double Height);

// The information of Pdf, opened from PdfFileName, and of the page View
// shows. Throws EPdfError when no document is open.
TPdfInformation GetPdfInformation(const TPdf& Pdf, const TPdfView& View, const std::string& PdfFileName);

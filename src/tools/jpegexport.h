// Pages of a document as JPEG files beside the document.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/pdftypes.h"

class TPdf;

// "<folder><base>_Page<n>.jpg": the document's folder and base name, the
// page number without leading zeros.
std::string JpegPageFileName(const std::string& PdfFileName, int Page);
// Format("이미지를 [%s]에 저장했습니다.", [folder with its trailing "/"]).
std::string JpegExportDoneMessage(const std::string& PdfFileName);

// Renders every page of Pdf at PixelsPerInch (the page's points x ppi / 72,
// rounded half to even; a page too large to be rendered whole scaled down
// to fit, as PageImageSize says) on white and writes it as JPEG at quality 100 to
// JpegPageFileName(PdfFileName, page), replacing a file of that name. Steps
// the document's current page and sets it back on every way out. OnPage,
// when set, is told each page before it is rendered. Returns the pages
// drawn only as far as their drawing got, each with the reason. Throws std::runtime_error naming the file that cannot be
// written, EPdfError for a page that cannot be rendered.
std::vector<TCutPage> ExportJpegPages(TPdf& Pdf, const std::string& PdfFileName, double PixelsPerInch,
                     const std::function<void(int, int)>& OnPage = {});

#include "tools/jpegexport.h"

#include <QImage>
#include <QImageWriter>
#include <QString>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/filenames.h"
#include "platform/pdfdocument.h"
#include "tools/messages.h"

namespace {

// Pixels of a length in points: nearest whole number, halves to even.
int Pixels(double points, double ppi) {
  return std::max(1, static_cast<int>(std::nearbyint(points * ppi / 72.0)));
}

// Sets the document's current page back when the scope ends.
class TDocumentPageRestore {
 public:
  explicit TDocumentPageRestore(TPdf& pdf) : pdf_(pdf), page_(pdf.PageNumber()) {}
  ~TDocumentPageRestore() {
    try {
      if (page_ > 0 && pdf_.Active() && pdf_.PageNumber() != page_) pdf_.SetPageNumber(page_);
    } catch (...) {
      // The page no longer exists: leave the current page as it is.
    }
  }
  TDocumentPageRestore(const TDocumentPageRestore&) = delete;
  TDocumentPageRestore& operator=(const TDocumentPageRestore&) = delete;

 private:
  TPdf& pdf_;
  int page_;
};

}  // namespace

std::string JpegPageFileName(const std::string& PdfFileName, int Page) {
  return ExtractFilePath(PdfFileName) + DocumentBaseName(PdfFileName) + "_Page" + std::to_string(Page) + ".jpg";
}

std::string JpegExportDoneMessage(const std::string& PdfFileName) {
  return "이미지를 [" + ExtractFilePath(PdfFileName) + "]에 저장했습니다.";
}

void ExportJpegPages(TPdf& Pdf, const std::string& PdfFileName, double PixelsPerInch,
                     const std::function<void(int, int)>& OnPage) {
  TDocumentPageRestore restore(Pdf);
  QImageWriter writer;
  writer.setFormat("jpeg");
  writer.setQuality(100);
  const int count = Pdf.GetPageCount();
  for (int page = 1; page <= count; ++page) {
    if (OnPage) OnPage(page, count);
    Pdf.SetPageNumber(page);
    const int width = Pixels(Pdf.GetPageWidth(), PixelsPerInch);
    const int height = Pixels(Pdf.GetPageHeight(), PixelsPerInch);
    const QImage image = Pdf.RenderPage(0, 0, width, height, ro0, reNone, clWhite);
    const std::string file = JpegPageFileName(PdfFileName, page);
    writer.setFileName(QString::fromUtf8(file.data(), static_cast<qsizetype>(file.size())));
    if (image.isNull() || !writer.write(image)) throw std::runtime_error(SaveFailedMessage(file));
  }
}

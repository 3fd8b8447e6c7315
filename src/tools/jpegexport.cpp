#include "tools/jpegexport.h"

#include <QImage>
#include <algorithm>
#include <stdexcept>

#include "core/filenames.h"
#include "core/filereplace.h"
#include "core/pageimage.h"
#include "platform/jpegencoder.h"
#include "platform/pdfdocument.h"
#include "tools/messages.h"
#include "tools/pagerestore.h"

std::string JpegPageFileName(const std::string& PdfFileName, int Page) {
  return ExtractFilePath(PdfFileName) + DocumentBaseName(PdfFileName) + "_Page" + std::to_string(Page) + ".jpg";
}

std::string JpegExportDoneMessage(const std::string& PdfFileName) {
  return "이미지를 [" + ExtractFilePath(PdfFileName) + "]에 저장했습니다.";
}

std::vector<TCutPage> ExportJpegPages(TPdf& Pdf, const std::string& PdfFileName, double PixelsPerInch,
                                 const std::function<void(int, int)>& OnPage) {
  TPageRestore<TPdf> restore(Pdf);
  std::vector<TCutPage> cutShort;
  const int count = Pdf.GetPageCount();
  for (int page = 1; page <= count; ++page) {
    if (OnPage) OnPage(page, count);
    Pdf.SetPageNumber(page);
    // At least one pixel a side; a page too large to be rendered whole is
    // written scaled down.
    const TImageSize size = FitImageBudget(std::max(1, PagePixels(Pdf.GetPageWidth(), PixelsPerInch)),
                                           std::max(1, PagePixels(Pdf.GetPageHeight(), PixelsPerInch)));
    TPdfPassCut cut = TPdfPassCut::None;
    const QImage image = Pdf.RenderPage(0, 0, size.Width, size.Height, ro0, reNone, clWhite, &cut);
    if (cut != TPdfPassCut::None) cutShort.push_back({page, cut});
    const std::string file = JpegPageFileName(PdfFileName, page);
    // Encoded in memory and written beside the old file first: a failure
    // leaves the file of an earlier export as it was.
    const QByteArray bytes = image.isNull() ? QByteArray() : EncodeJpeg(image, 100);
    if (bytes.isEmpty()) throw std::runtime_error(SaveFailedMessage(file));
    std::string reason;
    if (!ReplaceFileContents(file, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), &reason))
      throw std::runtime_error(SaveFailedMessage(file, reason));
  }
  return cutShort;
}

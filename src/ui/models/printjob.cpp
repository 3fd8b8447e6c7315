/*
 * Turns a print command into printed sheets. PrintDocument sets the sheet orientation, runs the
 * print dialog with the shown page preselected, clamps the chosen range to the document and
 * expands it with PrintPageOrder. PrintPages then renders each listed page to an image sized by
 * PrintImageSize, places it with FitCentered and draws it. The document's current page moves along
 * with the loop, so it ends on the last page drawn.
 */
#include "ui/models/printjob.h"

#include <QPainter>
#include <QPrinter>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/pdfdocument.h"
#include "ui/dialogs/printdialog.h"

// Example: pages 1..3 with 2 copies give 1 2 3 1 2 3 when collated (the copy loop is outside) and
// 1 1 2 2 3 3 when not (the repeat is inside).
std::vector<int> PrintPageOrder(int fromPage, int toPage, int copies, bool collate) {
  std::vector<int> pages;
  if (fromPage > toPage || copies < 1) return pages;
  const int outer = collate ? copies : 1;
  const int inner = collate ? 1 : copies;
  for (int c = 0; c < outer; ++c)
    for (int p = fromPage; p <= toPage; ++p)
      for (int i = 0; i < inner; ++i) pages.push_back(p);
  return pages;
}

QPageLayout::Orientation PrintOrientation(TRotation rotation) {
  return rotation == ro90 || rotation == ro270 ? QPageLayout::Landscape : QPageLayout::Portrait;
}

std::string PrintJobName(const std::string& documentTitle, const std::string& windowCaption) {
  return documentTitle.empty() ? windowCaption : documentTitle;
}

QRectF FitCentered(const QSizeF& page, const QRectF& area) {
  if (page.width() <= 0 || page.height() <= 0 || area.isEmpty()) return {};
  // The smaller ratio makes the whole page fit: a 600x800 page in a 1200x1200 area gives scale
  // min(2, 1.5) = 1.5, size 900x1200, offset 150 across and 0 down.
  const double scale = std::min(area.width() / page.width(), area.height() / page.height());
  QSizeF size(page.width() * scale, page.height() * scale);
  return QRectF(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2,
                size.width(), size.height());
}

QSize PrintImageSize(const QSizeF& targetSize, double printerDpi, double maxDpi) {
  // Example: a 600 dpi printer with MaxDpi 300 gives factor 0.5, so a 4800x6600 target renders at
  // 2400x3300; each side is kept at least 1.
  const double factor = printerDpi > maxDpi && printerDpi > 0 ? maxDpi / printerDpi : 1.0;
  return QSize(std::max(1, static_cast<int>(std::lround(targetSize.width() * factor))),
               std::max(1, static_cast<int>(std::lround(targetSize.height() * factor))));
}

TPrintOutcome PrintPages(TPdf& pdf, QPrinter& printer, const TPrintJob& job, const std::function<void()>& pump,
                         const std::function<bool()>& cancelled, std::vector<TCutPage>* cutShort) {
  if (job.Pages.empty()) return TPrintOutcome::NothingToPrint;
  printer.setDocName(QString::fromStdString(job.Title));
  // Copies are already repeated in job.Pages, so the printer itself makes only one.
  printer.setCopyCount(1);
  printer.setCollateCopies(false);

  QPainter painter;
  if (!painter.begin(&printer)) throw std::runtime_error("인쇄를 시작할 수 없습니다.");
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF area(QPointF(0, 0), printer.pageRect(QPrinter::DevicePixel).size());
  const bool turned = job.Rotation == ro90 || job.Rotation == ro270;
  bool first = true;
  for (int page : job.Pages) {
    // Every page but the first needs a new sheet; the painter is ended before throwing.
    if (!first && !printer.newPage()) {
      painter.end();
      throw std::runtime_error("인쇄할 새 페이지를 만들 수 없습니다.");
    }
    first = false;
    pdf.SetPageNumber(page);
    QSizeF size(pdf.GetPageWidth(), pdf.GetPageHeight());
    // A page turned by 90 or 270 degrees trades width and height, so its sides are swapped before
    // fitting.
    if (turned) size.transpose();
    const QRectF target = FitCentered(size, area);
    const QSize pixels = PrintImageSize(target.size(), printer.resolution());
    TPdfPassCut cut = TPdfPassCut::None;
    QImage image = pdf.RenderPage(0, 0, pixels.width(), pixels.height(), job.Rotation, rePrinting, clWhite, &cut);
    if (cut != TPdfPassCut::None && cutShort) cutShort->push_back({page, cut});
    painter.drawImage(target, image);

    if (pump) pump();
    // Checked after each page, so cancelling or closing the document stops the job before the next
    // page is rendered.
    if ((cancelled && cancelled()) || !pdf.Active()) {
      printer.abort();
      painter.end();
      return TPrintOutcome::Cancelled;
    }
  }
  painter.end();
  return TPrintOutcome::Printed;
}

TPrintOutcome PrintDocument(TPdf& pdf, QPrinter& printer, const TPrintRequest& request,
                            const std::function<void()>& pump, const std::function<bool()>& cancelled,
                            std::vector<TCutPage>* cutShort) {
  printer.setPageOrientation(PrintOrientation(request.Rotation));
  const int count = pdf.GetPageCount();
  TPrintDialogSetup setup;
  setup.MinPage = 1;
  setup.MaxPage = count;
  setup.FromPage = setup.ToPage = request.ShownPage;
  TPrintChoice choice;
  if (!PrintDialogs().Execute(printer, setup, choice)) return TPrintOutcome::NothingToPrint;

  TPrintJob job;
  // A range outside the document, a document with no pages, or fewer than one copy leaves the list
  // empty, so NothingToPrint is returned before the painter starts on the printer.
  const int from = choice.AllPages ? 1 : std::max(1, choice.FromPage);
  const int to = choice.AllPages ? count : std::min(count, choice.ToPage);
  job.Pages = PrintPageOrder(from, to, choice.Copies, choice.Collate);
  job.Rotation = request.Rotation;
  job.Title = PrintJobName(pdf.GetTitle(), request.WindowCaption);
  return PrintPages(pdf, printer, job, pump, cancelled, cutShort);
}

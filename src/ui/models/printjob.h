// Printing the source document: the page order of the copies, the sheet
// orientation, the job name, where a page goes on the sheet, and the page
// loop itself over a QPrinter (a real printer or PDF output). The printer's
// own copy count stays 1: the copies are printed by our loop, so that a
// printing system that also makes copies does not multiply them.
#pragma once

#include <QPageLayout>
#include <QRectF>
#include <QSize>
#include <functional>
#include <string>
#include <vector>

#include "platform/pdftypes.h"

class QPrinter;
class TPdf;

// Pages in print order: collated copies repeat the range (1 2 3 1 2 3),
// uncollated ones repeat each page (1 1 2 2 3 3). Empty when From lies above
// To or no copy is asked for: no job is started then.
std::vector<int> PrintPageOrder(int fromPage, int toPage, int copies, bool collate);

// Portrait for a view turned by 0 or 180 degrees, landscape for 90 or 270.
QPageLayout::Orientation PrintOrientation(TRotation rotation);

// The document's title when it has one, else the window's caption.
std::string PrintJobName(const std::string& documentTitle, const std::string& windowCaption);

// The page scaled uniformly to fit the area and centred in it.
QRectF FitCentered(const QSizeF& page, const QRectF& area);
// Pixels of the image drawn into a rectangle of TargetSize printer pixels:
// the printer's resolution, at most MaxDpi.
QSize PrintImageSize(const QSizeF& targetSize, double printerDpi, double maxDpi = 300);

struct TPrintJob {
  std::vector<int> Pages;  // in print order
  TRotation Rotation = ro0;
  std::string Title;
};

enum class TPrintOutcome { Printed, NothingToPrint, Cancelled };

// Prints the pages on Printer, each through an image of up to 300 dpi,
// uniformly scaled to the printable area and centred, turned by the view's
// rotation. Pump runs after every page; Cancelled (or the document closing
// meanwhile) aborts the job. The document's own page is left at the last
// page printed. CutShort, when given, learns the pages printed only as far
// as their drawing got, each with the reason.
// Throws std::runtime_error when the printer cannot start or take a new
// page.
TPrintOutcome PrintPages(TPdf& pdf, QPrinter& printer, const TPrintJob& job,
                         const std::function<void()>& pump = {}, const std::function<bool()>& cancelled = {},
                         std::vector<TCutPage>* cutShort = nullptr);

// The whole print command: the sheet orientation from the rotation, the
// print dialog (through PrintDialogs()) with the shown page preselected, the
// job name and the page loop.
struct TPrintRequest {
  int ShownPage = 1;
  TRotation Rotation = ro0;
  std::string WindowCaption;
};
TPrintOutcome PrintDocument(TPdf& pdf, QPrinter& printer, const TPrintRequest& request,
                            const std::function<void()>& pump = {}, const std::function<bool()>& cancelled = {},
                            std::vector<TCutPage>* cutShort = nullptr);

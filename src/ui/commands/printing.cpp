/*
 * Binds the print menu item and the tool-bar print button to one handler. The handler prints the
 * source document as a job, passing the shown page and rotation on to the print dialog. Afterwards
 * it names any pages cut short in status panel 4.
 */
#include "ui/commands/printing.h"

#include <QMainWindow>
#include <QPrinter>
#include <QToolButton>

#include "jobs/jobseam.h"
#include "ui/models/printjob.h"
#include "ui/models/translatemodel.h"
#include "ui/qtext.h"
#include "ui/widgets/statuspanels.h"
#include "ui/widgets/pdfviewer.h"

void TPrintCommands::Bind() {
  Ctx.BindItem("mnuPrint", [this] { mnuPrintClick(); });
  Ctx.BindButton(Ctx.Ui.SpeedButtonPrint, [this] { SpeedButtonPrintClick(); });
}

void TPrintCommands::mnuPrintClick() {
  TDocuments& d = Ctx.Docs;
  if (!d.PdfView->Active()) return;
  TJobSeam::TLoop loop(Ctx.Jobs, TJobKind::Print);
  if (!loop) return;
  QPrinter printer(QPrinter::HighResolution);
  TPrintRequest request;
  request.ShownPage = d.PdfView->PageNumber();
  request.Rotation = d.PdfView->Rotation();
  request.WindowCaption = Ctx.Ui.Window->windowTitle().toStdString();
  // PrintDocument fills this with the pages it read only partly; while it stays empty, nothing is
  // written to the status.
  std::vector<TCutPage> cutShort;
  PrintDocument(d.Pdf, printer, request, Ctx.Jobs.Pumper(), [this] { return Ctx.Jobs.Cancelled(); }, &cutShort);
  if (!cutShort.empty()) Ctx.Status.SetText(4, Q(PagesCutShortStatus(cutShort)));
}

/*
 * Binds the PDF tool items and runs each one. Conversions of text and Word files produce a PDF
 * that is then opened as the document. Images to PDF, merging and document information run as
 * modal dialogs. The shown page's text goes into the text tab, and the whole document can be
 * exported as text or as JPEG pages. The text export runs as a job that pumps events after each
 * page and can be cancelled. The other long steps run under a wait cursor without pumping. Pages
 * read only partly are listed in status panel 4.
 */
#include "ui/commands/tools.h"

#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/filenames.h"
#include "core/inifile.h"
#include "core/programdir.h"
#include "core/settings.h"
#include "jobs/jobseam.h"
#include "tools/fileconverter.h"
#include "tools/jpegexport.h"
#include "tools/messages.h"
#include "tools/pdfinformation.h"
#include "tools/textexport.h"
#include "ui/commands/documents.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/image2pdf.h"
#include "ui/dialogs/pdfinformation.h"
#include "ui/dialogs/pdfmerge.h"
#include "ui/dialogs/waitcursor.h"
#include "ui/models/translatemodel.h"
#include "ui/qtext.h"
#include "ui/widgets/pdfviewer.h"
#include "ui/widgets/statuspanels.h"

namespace {

}  // namespace

void TToolCommands::Bind() {
  Ctx.BindItem("mnuTextToPDF", [this] { mnuTextToPDFClick(); });
  Ctx.BindItem("mnuWordToPDF", [this] { mnuWordToPDFClick(); });
  Ctx.BindItem("mnuImahe2PDF", [this] { mnuImahe2PDFClick(); });
  Ctx.BindItem("mnuPDFMerge", [this] { mnuPDFMergeClick(); });
  Ctx.BindItem("mnuPageText", [this] { mnuPageTextClick(); });
  Ctx.BindItem("mnuPDFToText", [this] { mnuPDFToTextClick(); });
  Ctx.BindItem("mnuPDFToImage", [this] { mnuPDFToImageClick(); });
  Ctx.BindItem("mnuPDFInformation", [this] { mnuPDFInformationClick(); });
}

// The open PDF's own file name, or FPdfName when the PDF reports an empty one.
std::string TToolCommands::DocumentFileName() const {
  const std::string& name = Ctx.Docs.Pdf.FileName();
  return name.empty() ? Ctx.Docs.FPdfName : name;
}

bool TToolCommands::ChooseFileToConvert(const std::string& Filter, std::string& FileName) const {
  TFileDialogOptions o;
  // ProgramDir() is passed to Read as the value used for LastPath.
  o.InitialDir = Read(*Ctx.Config(), cfg::LastPath, ProgramDir());
  o.Filter = Filter;
  return Ctx.Dialogs().OpenFileName(o, FileName);
}

// --- Files to PDF ---

void TToolCommands::mnuTextToPDFClick() {
  std::string file;
  if (!ChooseFileToConvert("Text file (*.txt)|*.txt", file)) return;
  std::string converted;
  {
    TWaitCursor wait;
    // The conversion blocks under the wait cursor; success is judged only by the returned file
    // existing, so an empty or missing name gets the warning.
    converted = TextToPdf(file);
  }
  if (FileExists(converted))
    Ctx.Groups.Documents->OpenPdf(converted);
  else
    Ctx.Dialogs().MessageBox(TMsgKind::Warning, TextToPdfFailedMessage);
}

void TToolCommands::mnuWordToPDFClick() {
  std::string file;
  if (!ChooseFileToConvert("MS Word file (*.doc;*.docx)|*.doc;*.docx", file)) return;
  int32_t code = 0;
  std::string result;
  {
    TWaitCursor wait;
    result = MsWordToPdf(file, code);
  }
  // A negative code is a failure whose detail is in result, shown under the message; otherwise
  // result is the PDF's name, which is opened only when that file exists.
  if (code < 0)
    Ctx.Dialogs().MessageBox(TMsgKind::Error, std::string(WordToPdfFailedMessage) + "\r\n" + result);
  else if (FileExists(result))
    Ctx.Groups.Documents->OpenPdf(result);
  else
    Ctx.Dialogs().MessageBox(TMsgKind::Warning, WordToPdfFailedMessage);
}

// --- Tool dialogs (each frees itself when closed) ---

void TToolCommands::mnuImahe2PDFClick() {
  auto* dialog = new TfrmImage2Pdf(Ctx.Dialogs(), Ctx.Ui.Window);
  dialog->exec();
}

void TToolCommands::mnuPDFMergeClick() {
  auto* dialog = new TfrmPDFMerge(Ctx.Dialogs(), Ctx.Ui.Window);
  dialog->exec();
}

void TToolCommands::mnuPDFInformationClick() {
  TPdfViewer& view = *Ctx.Docs.PdfView;
  if (!view.Active()) return;
  auto* dialog = new TfrmPDFInformation(GetPdfInformation(Ctx.Docs.Pdf, view.View(), DocumentFileName()),
                                        Ctx.Ui.Window);
  dialog->exec();
}

// --- Text and images out of the document ---

void TToolCommands::mnuPageTextClick() {
  TPdfViewer& view = *Ctx.Docs.PdfView;
  if (!view.Active()) return;
  QStringList lines;
  // Each line becomes one paragraph, joined with \n, and replaces the text tab's contents; the tab
  // is then brought forward and focused.
  for (const std::string& line : PageTextLines(view.View())) lines << QString::fromStdString(line);
  Ctx.Ui.Memo1->setPlainText(lines.join(QLatin1Char('\n')));
  Ctx.Ui.PageControl1->setCurrentWidget(Ctx.Ui.TabText);
  Ctx.Ui.Memo1->setFocus();
}

void TToolCommands::mnuPDFToTextClick() {
  TPdfViewer& view = *Ctx.Docs.PdfView;
  if (!view.Active()) return;
  // The pages are stepped and the queue runs between them: no other long
  // run under it, and closing stops it.
  TJobSeam::TLoop loop(Ctx.Jobs, TJobKind::Export);
  if (!loop) return;
  std::vector<std::string> lines;
  std::vector<TCutPage> cutShort;  // pages read only as far as their reading got
  try {
    TWaitCursor wait;
    lines = DocumentTextLines(
        view.View(),
        [this, &view, &cutShort](int page, int count) {
          if (view.View().CutShort()) cutShort.push_back({page, view.View().Cut()});
          Ctx.Status.SetText(4, QString::fromStdString(TextExportStatus(page, count)));
          Ctx.Jobs.Pump();
        },
        [this] { return Ctx.Jobs.Cancelled(); });
  } catch (...) {
    Ctx.Status.SetText(4, Q(TextExportFailedStatus));
    throw;
  }
  // A cancelled export offers no save, and the lines read so far are dropped.
  if (Ctx.Jobs.Cancelled()) {
    Ctx.Status.SetText(4, Q(TextExportCancelledStatus));
    return;
  }
  // The pages cut short first, so that the status shows them all.
  Ctx.Status.SetText(4, Q(cutShort.empty() ? std::string(TextExportDoneStatus)
                                            : PagesCutShortStatus(cutShort) + " " + TextExportDoneStatus));
  // The suggested name stands in the document's folder.
  TFileDialogOptions o;
  o.DefaultExt = ".txt";
  o.InitialDir = ExtractFilePath(DocumentFileName());
  o.FileName = TextExportFileName(DocumentFileName());
  std::string file;
  if (!Ctx.Dialogs().SaveFileName(o, file)) return;
  std::string reason;
  // SaveTextLines fills reason on failure; a saved file is handed to OpenDocument.
  if (SaveTextLines(lines, file, &reason)) {
    Ctx.Dialogs().OpenDocument(file);
  } else {
    Ctx.Status.SetText(4, Q(TextExportFailedStatus));
    Ctx.Dialogs().MessageBox(TMsgKind::Error, SaveFailedMessage(file, reason));
  }
}

void TToolCommands::mnuPDFToImageClick() {
  if (!Ctx.Docs.PdfView->Active()) return;
  const std::string fileName = DocumentFileName();
  std::vector<TCutPage> cutShort;
  {
    TWaitCursor wait;
    // This is not a job, so there is no pumping and no cancel; the pages are rendered at the
    // screen's pixels per inch, and the list returned holds the pages cut short.
    cutShort = ExportJpegPages(Ctx.Docs.Pdf, fileName, ScreenPixelsPerInch());
  }
  if (!cutShort.empty()) Ctx.Status.SetText(4, Q(PagesCutShortStatus(cutShort)));
  // The done message comes even when pages were cut short; the status keeps their list.
  Ctx.Dialogs().MessageBox(TMsgKind::Information, JpegExportDoneMessage(fileName));
}

#include "ui/commands/ocr.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <filesystem>

#include "core/filenames.h"
#include "core/inifile.h"
#include "core/settings.h"
#include "jobs/jobseam.h"
#include "layout/yoloclient.h"
#include "ocr/tesseractocr.h"
#include "ui/commands/engines.h"
#include "ui/commands/translation.h"
#include "ui/commands/view.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/progress.h"
#include "ui/dialogs/transresult.h"
#include "ui/dialogs/waitcursor.h"
#include "ui/menus.h"
#include "ui/models/ocrmodel.h"
#include "ui/qtext.h"
#include "ui/widgets/pdfviewer.h"
#include "ui/widgets/statuspanels.h"

namespace {

constexpr int StatusPanel = 4;


}  // namespace

TOcrCommands::TOcrCommands(TCommandContext& context) : TCommandGroup(context) {}

TOcrCommands::~TOcrCommands() { Shutdown(); }

void TOcrCommands::Bind() {
  Ctx.BindItem("mnuOCRPage", [this] { mnuOCRPageClick(); });
  Ctx.BindItem("mnuOCRDocument", [this] { mnuOCRDocumentClick(); });
  Ctx.BindItem("mnuOCRSelect", [this] { mnuOCRSelectClick(); });
  Ctx.BindItem("mnuOCRImage", [this] { mnuOCRImageClick(); });
  for (const char* item : {"mnuOCREng", "mnuOCRKor", "mnuOCRKorEng"})
    Ctx.BindItem(item, [this] { mnuOCREngClick(); });
}

// --- The engine and its languages ---

void TOcrCommands::LoadOCREngine() {
  // Once per process: hiding and showing the window again keeps the engine
  // and the language it loaded.
  if (FLoadTried) return;
  FLoadTried = true;
  try {
    FTesseract = EngineFactory ? EngineFactory(Ctx.Jobs) : std::make_unique<TTesseractOCR5>(Ctx.Jobs);
    TTesseractOCR5* engine = FTesseract.get();
    QObject::connect(engine, &TTesseractOCR5::OnRecognizeBegin, engine, [this] { OnRecognizeBegin(); });
    QObject::connect(engine, &TTesseractOCR5::OnRecognizeEnd, engine, [this](bool c) { OnRecognizeEnd(c); });
    QObject::connect(engine, &TTesseractOCR5::OnDeferredInitialize, engine, [this](bool ok) {
      if (!ok) Ctx.Dialogs().MessageBox(TMsgKind::Error, OcrDataErrorMessage);
    });
    if (!ReloadLanguage()) Ctx.Dialogs().MessageBox(TMsgKind::Error, OcrDataErrorMessage);
  } catch (...) {
    FTesseract.reset();
    Ctx.Menus.Action("mnuOCR")->setEnabled(false);
    Ctx.Dialogs().MessageBox(TMsgKind::Error,
                             std::string(OcrLoadFailedMessage) + ExceptionMessage(std::current_exception()));
  }
}

bool TOcrCommands::ReloadLanguage() {
  const std::string language = GetTestData();
  return FTesseract->Initialize(TessDataPath(language), language);
}

TOcrLanguage TOcrCommands::CheckedLanguage() const {
  if (Ctx.Menus.Action("mnuOCREng")->isChecked()) return TOcrLanguage::English;
  if (Ctx.Menus.Action("mnuOCRKor")->isChecked()) return TOcrLanguage::Korean;
  return TOcrLanguage::KoreanEnglish;
}

std::string TOcrCommands::GetTestData() const { return OcrTessLanguage(Ctx.Config(), CheckedLanguage()); }

void TOcrCommands::mnuOCREngClick() {
  if (Ctx.Config()) Write(*Ctx.Config(), cfg::OcrLang, OcrLangSetting(CheckedLanguage()));
  // While a page is recognised the engine takes the language once that
  // recognition has ended, and reports a failure then.
  if (FTesseract && !ReloadLanguage()) Ctx.Dialogs().MessageBox(TMsgKind::Error, OcrDataErrorMessage);
}

// --- Page and document OCR ---

void TOcrCommands::mnuOCRPageClick() {
  if (!FTesseract || !Ctx.Docs.PdfView->Active()) return;
  // A recognition holds the seam until its end event: no translation,
  // second OCR, open or close starts under it.
  if (!Ctx.Jobs.BeginLoop(TJobKind::OCR)) return;
  FHoldsSeam = true;
  OCRCurrentPage();
}

bool TOcrCommands::OCRCurrentPage() {
  TDocuments& d = Ctx.Docs;
  const int page = d.PdfView->PageNumber();
  Ctx.Status.SetText(StatusPanel, Q(OcrPageStatus(page)));
  Ctx.Status.Panel(StatusPanel)->repaint();
  bool started = false;
  std::string error;
  {
    TWaitCursor wait;
    try {
      started = StartPageRecognition(*FTesseract, d.Pdf, page, ScreenPixelsPerInch(), FJob);
      if (!started) error = OcrImageRefusedMessage;
    } catch (...) {
      error = ExceptionMessage(std::current_exception());
    }
  }
  if (!started) StopRun(TMsgKind::Error, error);
  return started;
}

void TOcrCommands::mnuOCRDocumentClick() {
  TDocuments& d = Ctx.Docs;
  if (!FTesseract || !d.PdfView->Active() || Ctx.Jobs.Busy()) return;
  // The run empties the document translation's result: a kept one is not
  // thrown away unasked.
  if (d.PdfNew.Active() && d.PdfNew.GetPageCount() > 0 &&
      Ctx.Dialogs().MessageBox(TMsgKind::Confirmation, OcrDiscardTranslationQuestion) != TModalResult::Yes)
    return;
  const int pageCount = d.PdfView->GetPageCount();
  std::string answer = OcrRangePreset(pageCount);
  if (!Ctx.Dialogs().InputQuery(OcrRangeCaption, OcrRangePrompt(pageCount), answer)) return;
  const TPageRange range = ParseOcrPageRange(answer, pageCount, d.PdfView->PageNumber());

  if (!Ctx.Jobs.BeginLoop(TJobKind::OCR)) return;
  FHoldsSeam = true;
  FDocumentOCR = true;
  FRange = range;
  FShortPages.clear();
  try {
    d.PdfNew.SetActive(false);
    d.PdfNew.CreateDocument();
    TfrmProgress& progress = *Ctx.Ui.Progress;
    progress.SetTitle(OcrProgressTitle);
    progress.SetPageCount(range.Last - range.First + 1);
    progress.CentreOver(Ctx.Ui.Window);
    progress.SetPageNumber(1);
    progress.UpdateCaption(OcrFirstPageCaption(range.First));
    progress.show();
    // A first page outside the document is refused here.
    if (d.PdfView->PageNumber() != range.First) d.PdfView->SetPageNumber(range.First);
  } catch (...) {
    StopRun(TMsgKind::Error, ExceptionMessage(std::current_exception()));
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  OCRCurrentPage();
}

void TOcrCommands::NextPageOCR() {
  TDocuments& d = Ctx.Docs;
  TfrmProgress& progress = *Ctx.Ui.Progress;
  const TOcrNextStep step = OcrNextStep(Ctx.Jobs.Cancelled(), FJob.PageNumber, FRange);
  switch (step.Kind) {
    case TOcrNextKind::Cancelled:
      // The pages built so far stay in the translated document.
      EndRun();
      Ctx.Status.SetText(StatusPanel, Q(OcrCancelledStatus));
      return;
    case TOcrNextKind::NextPage:
      try {
        if (d.PdfView->PageNumber() != step.Page) d.PdfView->SetPageNumber(step.Page);
      } catch (...) {
        StopRun(TMsgKind::Error, ExceptionMessage(std::current_exception()));
        return;
      }
      progress.SetPageNumber(step.Position);
      progress.UpdateCaption(OcrNextPageCaption(step.Page));
      progress.show();
      OCRCurrentPage();
      return;
    case TOcrNextKind::Finished:
      progress.hide();
      RestoreCursor();
      // Pages recognised from an image drawn only in part are named first,
      // so that the status shows them all.
      Ctx.Status.SetText(StatusPanel, Q(FShortPages.empty() ? std::string(OcrDocumentDoneStatus)
                                                          : PagesCutShortStatus(FShortPages) + " " +
                                                                OcrDocumentDoneStatus));
      SaveDocumentOCR();
      EndRun();
      return;
  }
}

// The whole per-page translated document is offered, with the pages it held
// before the run.
void TOcrCommands::SaveDocumentOCR() {
  TDocuments& d = Ctx.Docs;
  TFileDialogOptions o;
  o.Filter = "PDF file (*.pdf)|*.pdf";
  o.DefaultExt = ".pdf";
  o.InitialDir = std::filesystem::path(d.FPdfName).parent_path().string();
  o.FileName = OcrDocumentName(d.Pdf.FileName().empty() ? d.FPdfName : d.Pdf.FileName());
  std::string file;
  if (!Ctx.Dialogs().SaveFileName(o, file)) return;
  // A file that could not be written is reported and not opened.
  if (Ctx.Groups.Translation->SaveDocument(d.PdfKR, file)) Ctx.Dialogs().OpenDocument(file);
}

void TOcrCommands::EndRun() {
  if (FDocumentOCR) {
    FDocumentOCR = false;
    if (Ctx.Ui.Progress) Ctx.Ui.Progress->hide();
    Ctx.Docs.PdfNew.SetActive(false);
  }
  RestoreCursor();
  if (FHoldsSeam) {
    FHoldsSeam = false;
    Ctx.Jobs.EndLoop();
  }
}

void TOcrCommands::StopRun(TMsgKind Kind, const std::string& Message) {
  Ctx.Status.SetText(StatusPanel, Q(FDocumentOCR ? OcrDocumentFailedStatus : OcrFailedStatus));
  EndRun();
  Ctx.Dialogs().MessageBox(Kind, Message);
}

// --- The engine's events ---

void TOcrCommands::OnRecognizeBegin() { Ctx.Ui.Memo1->clear(); }

void TOcrCommands::OnRecognizeEnd(bool) {
  // Only the recognitions these commands started build pages.
  if (!FHoldsSeam) return;
  try {
    RecognizeEnd();
  } catch (...) {
    StopRun(TMsgKind::Error, ExceptionMessage(std::current_exception()));
  }
}

void TOcrCommands::RecognizeEnd() {
  TDocuments& d = Ctx.Docs;
  // The results first: a next page started below replaces them.
  const std::string text = FTesseract->UTF8Text();
  const TTesseractPageLayout layout = FTesseract->PageLayout();
  QString memoText = Q(text);
  memoText.replace("\r\n", "\n");

  switch (OcrEndAction(text.empty(), FDocumentOCR, FJob.Region)) {
    case TOcrEndAction::NoText:
      Ctx.Status.SetText(StatusPanel, Q(OcrNoTextStatus));
      EndRun();
      return;
    case TOcrEndAction::ShowRegion:
      Ctx.Ui.Memo1->setPlainText(memoText);
      d.FOCRSelecting = false;
      d.FSelectedRect.setLeft(0);
      d.PdfView->Invalidate();
      Ctx.Status.SetText(StatusPanel, Q(OcrRegionDoneStatus));
      EndRun();
      Ctx.Ui.ResultWindow->ShowOCRResult(text);
      Ctx.Ui.ResultWindow->show();
      return;
    case TOcrEndAction::BuildPage:
      break;
  }

  Ctx.Ui.Memo1->setPlainText(memoText);
  const std::string font = Ctx.Groups.Engines->GetFontName();
  if (!d.PdfKR.Active()) {
    if (!FileExists(font)) {
      StopRun(TMsgKind::Warning, OcrFontMissingMessage);
      return;
    }
    d.PdfKR.CreateDocument();
    d.PdfKR.LoadFont(font);
  }
  TOcrPageOptions options;
  options.FontFile = font;
  options.NoServer = Read(Ctx.Config(), cfg::NoServer);
  if (!options.NoServer) options.LayoutURL = LayoutServiceURL(Read(Ctx.Config(), cfg::DefaultEngine));
  // The layout request pumps the window and ends at Esc or Cancel.
  if (!options.NoServer) Ctx.ShowLayoutWaiting();
  const int built = BuildOcrPage(d.PdfKR, FJob, layout, options, Ctx.NetworkWait());
  if (!options.NoServer) Ctx.Status.SetText(StatusPanel, QString());
  if (built == 0) {
    // Cancelled while the layout service was asked: no page.
    if (FDocumentOCR) {
      NextPageOCR();
      return;
    }
    Ctx.Status.SetText(StatusPanel, Q(OcrPageCancelledStatus));
    EndRun();
    return;
  }
  ShowBuiltPage();

  if (FDocumentOCR) {
    if (FJob.Cut != TPdfPassCut::None) FShortPages.push_back({FJob.PageNumber, FJob.Cut});
    NextPageOCR();
    return;
  }
  Ctx.Ui.PageControl1->setCurrentWidget(Ctx.Ui.TabPDFKR);
  // A page recognised from an image drawn only in part is said so.
  Ctx.Status.SetText(StatusPanel, Q(FJob.Cut == TPdfPassCut::None ? OcrPageDoneStatus(FJob.PageNumber)
                                                                   : PageCutShortStatus(FJob.PageNumber, FJob.Cut)));
  EndRun();
}

void TOcrCommands::ShowBuiltPage() {
  TDocuments& d = Ctx.Docs;
  Ctx.Groups.View->CalcResultPdfSize();
  if (!d.PdfViewKR->Active()) d.PdfViewKR->SetActive(true);
  if (d.PdfViewKR->PageNumber() != d.PdfKR.GetPageCount()) d.PdfViewKR->SetPageNumber(d.PdfKR.GetPageCount());
  d.PdfViewKR->show();
  d.PdfViewKR->Invalidate();
}

// --- Hidden commands ---

void TOcrCommands::mnuOCRSelectClick() {
  TDocuments& d = Ctx.Docs;
  if (!FTesseract || !d.PdfView->Active() || Ctx.Jobs.Busy()) return;
  TRect band{d.FSelectedRect.left(), d.FSelectedRect.top(), d.FSelectedRect.right(), d.FSelectedRect.bottom()};
  const TOcrRegionCheck check = CheckOcrRegion(d.FOCRSelecting, band);
  if (check == TOcrRegionCheck::None) {
    Ctx.Dialogs().MessageBox(TMsgKind::Information, OcrNoRegionMessage);
    return;
  }
  d.FSelectedRect = QRect(QPoint(band.Left, band.Top), QPoint(band.Right, band.Bottom));
  if (check == TOcrRegionCheck::TooSmall) return;
  // The band as the view shows it, cut from the page at the view's layout;
  // a band dragged past the view's edge is cut at the edge.
  const QRect area = QRect(QPoint(band.Left, band.Top), QPoint(band.Right - 1, band.Bottom - 1))
                         .intersected(QRect(0, 0, d.PdfView->width(), d.PdfView->height()));
  if (area.isEmpty()) return;

  if (!Ctx.Jobs.BeginLoop(TJobKind::OCR)) return;
  FHoldsSeam = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);  // until the end event
  Ctx.Status.SetText(StatusPanel, Q(OcrRegionStatus));
  Ctx.Status.Panel(StatusPanel)->repaint();
  std::string error;
  try {
    const QImage image = d.PdfView->View().RenderTile(area.x(), area.y(), area.width(), area.height(),
                                                      d.PdfView->width(), d.PdfView->height());
    if (!StartRegionRecognition(*FTesseract, image, ScreenPixelsPerInch(), FJob)) error = OcrImageRefusedMessage;
  } catch (...) {
    error = ExceptionMessage(std::current_exception());
  }
  if (!error.empty()) StopRun(TMsgKind::Error, error);
}

void TOcrCommands::mnuOCRImageClick() {
  if (!FTesseract || Ctx.Jobs.Busy()) return;
  TFileDialogOptions o;
  o.Filter = OcrImageFilter;
  std::string file;
  if (!Ctx.Dialogs().OpenFileName(o, file)) return;
  TJobSeam::TLoop loop(Ctx.Jobs, TJobKind::OCR);
  if (!loop) return;
  TWaitCursor wait;
  if (!FTesseract->SetImage(file)) return;
  Ctx.Jobs.Pump();
  FTesseract->SetPageSegMode(PSM_AUTO);
  QString text = Q(FTesseract->RecognizeAsText(true));
  text.replace("\r\n", "\n");
  Ctx.Ui.Memo1->setPlainText(text);
  Ctx.Ui.PageControl1->setCurrentWidget(Ctx.Ui.TabText);
}

// --- Shutdown ---

void TOcrCommands::Shutdown() {
  if (!FTesseract) return;
  // Nothing is built or shown any more: the recognition is stopped and
  // waited for, and the run it belonged to ends.
  QObject::disconnect(FTesseract.get(), nullptr, nullptr, nullptr);
  FTesseract->CancelAndWait();
  if (FHoldsSeam) EndRun();
  FTesseract.reset();
}

/*
 * Implements the translation commands: one page into the per-page document PdfKR, a page range
 * into PdfNew for saving, the selected text, and saving or showing the built page's text. Both
 * page paths gather their options in PageBuildOptions and call the replaceable PageBuilder on the
 * source view at its current device size. They switch the zoom box to Zoom100 for the build and
 * restore it afterwards. They run as jobs that pump the window's events, so each step after a
 * build checks Cancelled and the views' state again. Failures go to status panel 4 or to message
 * boxes.
 */
#include "ui/commands/translation.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "core/filenames.h"
#include "core/inifile.h"
#include "core/settings.h"
#include "jobs/jobseam.h"
#include "layout/yoloclient.h"
#include "tools/messages.h"
#include "translation/translator.h"
#include "ui/commands/engines.h"
#include "ui/commands/view.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/progress.h"
#include "ui/dialogs/transresult.h"
#include "ui/dialogs/waitcursor.h"
#include "ui/menus.h"
#include "ui/models/translatemodel.h"
#include "ui/models/zoomlayout.h"
#include "ui/qtext.h"
#include "ui/widgets/pdfviewer.h"
#include "ui/widgets/statuspanels.h"

namespace {

// The zoom box row that page builds switch to; ZoomActualSize is also left alone.
constexpr int Zoom100 = 2;


// Takes a printf format with a single int; output longer than the buffer is cut to 255 characters.
// Format("1-%d", 12) gives "1-12".
std::string Format(const char* format, int value) {
  char buf[256];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

}  // namespace

// PageBuilder starts as the default page creator and is called for every page of both page
// commands.
TTranslationCommands::TTranslationCommands(TCommandContext& context)
    : TCommandGroup(context), PageBuilder(DefaultPageBuilder()) {}

void TTranslationCommands::Bind() {
  Ctx.BindItem("mnuTranslatePage", [this] { mnuTranslatePageClick(); });
  Ctx.BindItem("mnuTranslateSelText", [this] { mnuTranslateSelTextClick(); });
  Ctx.BindItem("mnuTranslateDocument", [this] { mnuTranslateDocumentClick(); });
  Ctx.BindItem("mnuSavePDF", [this] { mnuSavePDFClick(); });
  Ctx.BindItem("mnuTextOnly", [this] { mnuTextOnlyClick(); });
  Ctx.BindItem("mnuWordDictionary", [this] { mnuWordDictionaryClick(); });
  Ctx.BindButton(Ctx.Ui.SpeedButtonTranslate, [this] { mnuTranslatePageClick(); });
  Ctx.BindButton(Ctx.Ui.SpeedButtonTranslateSelected, [this] { mnuTranslateSelTextClick(); });
  Ctx.BindButton(Ctx.Ui.SpeedButtonTranslatePDF, [this] { mnuTranslateDocumentClick(); });
  // The progress window of the page loops has the focus while they run:
  // the program's exit shortcut works from it too.
  if (Ctx.Ui.Progress) Ctx.Ui.Progress->addAction(Ctx.Menus.Action("mnuClose"));
}

// --- Page translation ---

TPageBuildOptions TTranslationCommands::PageBuildOptions() const {
  // The options are gathered anew for each page, so a range run picks up the engine, language,
  // font and settings current at each page.
  const TEngineCommands& engines = *Ctx.Groups.Engines;
  TPageBuildOptions o;
  o.Settings.EngineInfo = engines.GetEngineInfo();
  o.Engine = o.Settings.EngineInfo.Engine;
  o.LanguagePair = engines.SelectedLanguage();
  o.FontName = engines.GetFontName();
  o.LanguageScale = engines.LanguageScale();
  o.ShiftY = Ctx.Docs.ShiftY;
  // NoServer is read only when a settings store exists, and is false otherwise.
  o.NoServer = Ctx.Config() && Read(*Ctx.Config(), cfg::NoServer);
  // The layout service address is derived from the DefaultEngine setting, not from the engine
  // chosen in the window.
  o.Settings.LayoutURL = LayoutServiceURL(Read(Ctx.Config(), cfg::DefaultEngine));
  o.Settings.Confidence = Read(Ctx.Config(), cfg::Confidence);
  o.Settings.Table = Read(Ctx.Config(), cfg::Table);
  o.Wait = Ctx.NetworkWait();
  // The engine is captured by value, so the waiting message names the engine this page's options
  // were built with.
  o.Waiting = [this, engine = o.Engine](size_t block, size_t blocks) { Ctx.ShowWaiting(engine, block, blocks); };
  o.LayoutWaiting = [this] { Ctx.ShowLayoutWaiting(); };
  return o;
}

void TTranslationCommands::mnuTranslatePageClick() {
  TDocuments& d = Ctx.Docs;
  // The command returns silently while any job runs; a page without characters gets a message
  // before the job starts or the zoom changes.
  if (!d.PdfView->Active() || Ctx.Jobs.Busy()) return;
  if (d.PdfView->View().GetCharacterCount() == 0) {
    Ctx.Dialogs().MessageBox(TMsgKind::Information, "현재 페이지에는 번역할 텍스트가 없습니다.");
    return;
  }
  TJobSeam::TLoop loop(Ctx.Jobs, TJobKind::Translation);
  if (!loop) return;
  // The zoom is restored after every normal return of TranslatePageToPdf, including a failed or
  // cancelled page.
  const int rememberedZoom = ZoomForPageBuild();
  TranslatePageToPdf();
  RestoreZoom(rememberedZoom);
}

// Returns the row to restore, or -1 when the box is already at Zoom100 or ZoomActualSize and
// nothing changed. For example, at row 5 the box goes to row 2, the view re-zooms, and 5 is
// returned.
int TTranslationCommands::ZoomForPageBuild() {
  const int zoom = Ctx.Ui.ComboBoxZoom->currentIndex();
  if (zoom == Zoom100 || zoom == ZoomActualSize) return -1;
  Ctx.Ui.ComboBoxZoom->setCurrentIndex(Zoom100);
  Ctx.Groups.View->DoZoom();
  return zoom;
}

void TTranslationCommands::RestoreZoom(int zoom) {
  if (zoom < 0) return;
  Ctx.Ui.ComboBoxZoom->setCurrentIndex(zoom);
  Ctx.Groups.View->DoZoom();
}

bool TTranslationCommands::CreateTranslationDocument(TPdf& pdf) {
  const std::string font = Ctx.Groups.Engines->GetFontName();
  // The font is checked before the document is made, so a missing font leaves the document
  // inactive and the callers stop.
  if (!FileExists(font)) {
    Ctx.Dialogs().MessageBox(TMsgKind::Warning, "글꼴 파일을 찾을 수 없습니다.");
    return false;
  }
  pdf.CreateDocument();
  pdf.LoadFont(font);
  return true;
}

void TTranslationCommands::TranslatePageToPdf() {
  TDocuments& d = Ctx.Docs;
  if (!d.PdfView->Active() || d.PdfView->View().GetCharacterCount() == 0) return;
  TWaitCursor wait;
  // PdfKR is created on the first page translated; later pages are appended to the same document.
  if (!d.PdfKR.Active() && !CreateTranslationDocument(d.PdfKR)) return;
  // When the second source view is visible and open, it is moved to the main view's page.
  if (!d.PdfViewSrc->isHidden() && d.PdfViewSrc->Active() && d.PdfViewSrc->PageNumber() != d.PdfView->PageNumber())
    d.PdfViewSrc->SetPageNumber(d.PdfView->PageNumber());
  Ctx.Groups.View->CalcResultPdfSize();

  // The character boxes are read in the view's pixels as laid out now.
  TPdfView& source = d.PdfView->View();
  if (source.DeviceWidth() != d.PdfView->width() || source.DeviceHeight() != d.PdfView->height())
    source.SetDeviceSize(d.PdfView->width(), d.PdfView->height());
  TPageBuildResult result = PageBuilder(source, d.PdfKR, PageBuildOptions(), Ctx.Jobs.Pumper());
  // The waiting message of the requests is cleared whatever the outcome.
  Ctx.Status.SetText(4, QString());
  if (Ctx.Jobs.Cancelled()) {
    // Cancel (Esc), or the document or window closing: no page, no message.
    Ctx.Status.SetText(4, Q("번역이 취소되었습니다."));
    return;
  }
  // A failure with an empty message ends silently.
  if (!result.Ok) {
    if (!result.Message.empty()) Ctx.Dialogs().MessageBox(TMsgKind::Warning, result.Message);
    return;
  }
  // A page built with a note (a translation cut at its block's edge).
  if (!result.Message.empty()) Ctx.Dialogs().MessageBox(TMsgKind::Warning, result.Message);
  // Blocks left in the source language are said, not shown as translated.
  if (result.KeptSource > 0)
    Ctx.Status.SetText(4, Q(KeptSourceStatus(d.PdfView->PageNumber(), result.KeptSource, result.KeptSourceReason)));
  // This note is written after the kept-source note and replaces it in panel 4 when both apply.
  if (result.Cut != TPdfPassCut::None) Ctx.Status.SetText(4, Q(PageCutShortStatus(d.PdfView->PageNumber(), result.Cut)));
  d.FRects = std::move(result.Rects);
  // The blocks are sorted with CompareByPosition before the source and translation text is built
  // from them.
  GenericSort(d.FRects, CompareByPosition);
  QString text = Q(SourceAndTranslationText(d.FRects));
  Ctx.Ui.Memo1->setPlainText(text);

  // The translated view goes to PdfKR's last page, the one just appended.
  if (!d.PdfViewKR->Active()) d.PdfViewKR->SetActive(true);
  // With the source view visible, the translated view is placed one pixel past its width, keeping
  // its height position.
  if (!d.PdfViewSrc->isHidden()) d.PdfViewKR->move(d.PdfViewSrc->width() + 1, d.PdfViewKR->y());
  if (d.PdfViewKR->PageNumber() != d.PdfKR.GetPageCount()) d.PdfViewKR->SetPageNumber(d.PdfKR.GetPageCount());
  d.PdfViewKR->show();
  // Changing the current tab brings the view up; when tab 1 is already current, the view is
  // invalidated instead.
  if (Ctx.Ui.PageControl1->currentIndex() != 1) Ctx.Ui.PageControl1->setCurrentIndex(1);
  else d.PdfViewKR->Invalidate();
  // Saving and the text-only view become available once a page has been built.
  Ctx.Menus.Action("mnuSavePDF")->setEnabled(true);
  Ctx.Menus.Action("mnuTextOnly")->setEnabled(true);
}

bool TTranslationCommands::ShowSourcePage(int page) {
  TPdfViewer& view = *Ctx.Docs.PdfView;
  try {
    // Only an unreadable page is reported and answered with false; any other PDF error goes up to
    // the caller.
    if (view.PageNumber() != page) view.SetPageNumber(page);
    return true;
  } catch (const EPdfError& e) {
    if (e.Fault() != TPdfFault::PageUnreadable) throw;
    Ctx.Dialogs().MessageBox(TMsgKind::Warning, e.what());
    return false;
  }
}

bool TTranslationCommands::SaveDocument(TPdf& Doc, const std::string& FileName) {
  TPdfResult saved;
  try {
    // A throw becomes a failed result, and a reported success with no file on disk counts as a
    // failure too, so every failure reaches the one message box.
    saved = Doc.SaveAs(FileName, saNone, pvUnknown);
  } catch (const std::exception& e) {
    saved = TPdfResult::Failed(e.what());
  }
  if (saved && !FileExists(FileName)) saved = TPdfResult::Failed("저장한 파일이 없습니다");
  if (!saved) Ctx.Dialogs().MessageBox(TMsgKind::Error, SaveFailedMessage(FileName, saved.Message));
  return saved.Ok;
}

void TTranslationCommands::mnuSavePDFClick() {
  TDocuments& d = Ctx.Docs;
  // The documents are still being written while a page loop runs.
  if (Ctx.Jobs.Busy()) return;
  // PdfNew is preferred over PdfKR; it stays active after a cancelled or failed range run, so
  // those pages are what gets saved then.
  TPdf* doc = d.PdfNew.Active() ? &d.PdfNew : d.PdfKR.Active() ? &d.PdfKR : nullptr;
  if (!doc) {
    Ctx.Dialogs().MessageBox(TMsgKind::Information, "활성화된 번역 페이지가 없습니다.");
    return;
  }
  TFileDialogOptions o;
  o.Filter = "PDF file (*.pdf)|*.pdf";
  o.DefaultExt = ".pdf";
  // The suggestion sits in FPdfName's folder and joins its base name with the target language
  // code.
  o.InitialDir = std::filesystem::path(d.FPdfName).parent_path().string();
  o.FileName = TranslatedDocumentName(DocumentBaseName(d.FPdfName), Ctx.Groups.Engines->TargetLangCode());
  std::string file;
  if (!Ctx.Dialogs().SaveFileName(o, file)) return;
  SaveDocument(*doc, file);
}

void TTranslationCommands::mnuTextOnlyClick() {
  TDocuments& d = Ctx.Docs;
  if (d.FRects.empty()) return;
  QString text = Q(TranslationOnlyText(d.FRects));
  // Line ends become \n for the text box.
  text.replace("\r\n", "\n");
  Ctx.Ui.Memo1->setPlainText(text);
  Ctx.Ui.PageControl1->setCurrentIndex(2);
  Ctx.Ui.Memo1->setFocus();
}

// --- Document translation ---

void TTranslationCommands::mnuTranslateDocumentClick() {
  TDocuments& d = Ctx.Docs;
  if (!d.PdfView->Active() || Ctx.Jobs.Busy()) return;
  const int pageCount = d.PdfView->GetPageCount();
  // The range defaults to the whole document, e.g. "1-12" for 12 pages.
  std::string answer = Format("1-%d", pageCount);
  if (!Ctx.Dialogs().InputQuery("페이지 범위", Format("번역할 페이지 범위를 입력하세요.(1 ~ %d)", pageCount), answer))
    return;
  // ParsePageRange also receives the shown page; a range it returns empty gets the warning with
  // the page count.
  const TPageRange range = ParsePageRange(answer, pageCount, d.PdfView->PageNumber());
  if (PageRangeIsEmpty(range)) {
    Ctx.Dialogs().MessageBox(TMsgKind::Warning, InvalidPageRangeMessage(pageCount));
    return;
  }
  TJobSeam::TLoop loop(Ctx.Jobs, TJobKind::Translation);
  if (!loop) return;
  TfrmProgress& progress = *Ctx.Ui.Progress;
  const QMainWindow* window = Ctx.Ui.Window;
  try {
    // Any earlier range document is dropped, and a new one is created with the current font.
    d.PdfNew.SetActive(false);
    if (!CreateTranslationDocument(d.PdfNew)) return;

    // Progress counts pages within the range: the range 3-7 gives 5 pages, and page 5 shows as the
    // 3rd.
    progress.SetPageCount(range.Last - range.First + 1);
    progress.SetTitle("문서 번역 진행 상황");
    progress.CentreOver(window);
    progress.SetPageNumber(0);
    progress.show();

    const int shownPage = d.PdfView->PageNumber();
    const int rememberedZoom = ZoomForPageBuild();
    // Save stays disabled while PdfNew is written; cancel and failure enable it again, and a
    // finished run deactivates PdfNew instead.
    Ctx.Menus.Action("mnuSavePDF")->setEnabled(false);
    // Said once at the end: an unattended run does not stop at each page.
    TRunNotes notes;

    // A Cancel keeps the pages built so far for the save command; one
    // pressed during the last page ends the run as cancelled too.
    auto endCancelled = [&] {
      progress.hide();
      Ctx.Menus.Action("mnuSavePDF")->setEnabled(true);
      Ctx.Status.SetText(4, Q("문서 번역이 취소되었습니다."));
    };
    for (int page = range.First; page <= range.Last; ++page) {
      // Pumping at the top of each page lets a Cancel pressed between pages end the run before the
      // next page is shown.
      Ctx.Jobs.Pump();
      if (Ctx.Jobs.Cancelled()) {
        endCancelled();
        return;
      }
      progress.show();
      progress.SetPageNumber(page - range.First + 1);
      // A page that cannot be loaded is named and left out.
      if (!ShowSourcePage(page)) continue;
      TPdfView& source = d.PdfView->View();
      // Each page is measured at the view's current size, as for the single page.
      if (source.DeviceWidth() != d.PdfView->width() || source.DeviceHeight() != d.PdfView->height())
        source.SetDeviceSize(d.PdfView->width(), d.PdfView->height());
      TPageBuildResult result;
      try {
        result = PageBuilder(source, d.PdfNew, PageBuildOptions(), Ctx.Jobs.Pumper());
      } catch (const EPdfError& e) {
        // A page the PDF library cannot build left nothing behind; the run
        // goes on and names it at its end.
        Ctx.Status.SetText(4, QString());
        notes.NotBuiltPages.push_back(page);
        notes.NotBuilt.push_back(PageNotBuiltStatus(page, e.what()));
        continue;
      }
      Ctx.Status.SetText(4, QString());
      // A cancelled page was not appended; the loop's check ends the run.
      if (Ctx.Jobs.Cancelled()) continue;
      // A failed page is reported at once in a message box, which halts the run until it is
      // closed, and the page is left out.
      if (!result.Ok) {
        if (!result.Message.empty()) Ctx.Dialogs().MessageBox(TMsgKind::Warning, result.Message);
        continue;
      }
      // A built page with a message counts as cut; the message text itself is not kept.
      if (!result.Message.empty()) notes.CutPages.push_back(page);
      if (result.KeptSource > 0) {
        notes.KeptSourcePages.push_back(page);
        notes.KeptSource.push_back(KeptSourceStatus(page, result.KeptSource, result.KeptSourceReason));
      }
      if (result.Cut != TPdfPassCut::None) notes.ShortPages.push_back({page, result.Cut});
    }
    if (Ctx.Jobs.Cancelled()) {
      endCancelled();
      return;
    }
    progress.hide();
    // The status shows failure when no page was appended, done when there are no notes, and
    // otherwise the notes summary; notes also open a single warning box.
    const bool built = d.PdfNew.GetPageCount() > 0;
    Ctx.Status.SetText(4, Q(!built ? DocumentTranslationFailedStatus
                            : notes.Empty() ? DocumentTranslationDoneStatus : RunNotesStatus(notes)));
    if (!notes.Empty()) Ctx.Dialogs().MessageBox(TMsgKind::Warning, RunNotesMessage(notes));

    if (d.PdfNew.GetPageCount() > 0) {
      // The base name comes from the document's file name, or from FPdfName when it has none.
      const std::string base = DocumentBaseName(d.Pdf.FileName().empty() ? d.FPdfName : d.Pdf.FileName());
      TFileDialogOptions o;
      o.Filter = "PDF file (*.pdf)|*.pdf";
      o.DefaultExt = ".pdf";
      o.InitialDir = std::filesystem::path(d.FPdfName).parent_path().string();
      // The whole document gets the translated name with the target language code; a part gets the
      // range form, built from e.g. 3 and 7.
      o.FileName = range.First == 1 && range.Last == pageCount
                       ? TranslatedDocumentName(base, Ctx.Groups.Engines->TargetLangCode())
                       : RangeDocumentName(base, range.First, range.Last);
      std::string file;
      // The saved file is opened only when both the dialog and the save succeed.
      if (Ctx.Dialogs().SaveFileName(o, file) && SaveDocument(d.PdfNew, file)) Ctx.Dialogs().OpenDocument(file);
    }
    // PdfNew is closed whether or not it was saved, and the view returns to the page shown before
    // the run.
    d.PdfNew.SetActive(false);
    ShowSourcePage(shownPage);
    RestoreZoom(rememberedZoom);
  } catch (...) {
    progress.hide();
    Ctx.Menus.Action("mnuSavePDF")->setEnabled(true);
    Ctx.Status.SetText(4, Q(DocumentTranslationFailedStatus));
    Ctx.Dialogs().MessageBox(TMsgKind::Error, ExceptionMessage(std::current_exception()));
  }
}

// --- Selected text ---

std::string TTranslationCommands::TranslateText(const std::string& Text, std::string& ErrorMessage) {
  TTranslator translator;
  const TEngineCommands& engines = *Ctx.Groups.Engines;
  const TEngineInfo info = engines.GetEngineInfo();
  translator.TranslationEngine = info.Engine;
  const TLanguagePair pair = engines.SelectedLanguage();
  // Identical languages return the text unchanged with no request.
  if (pair.Source == pair.Target) return Text;
  // The local server translates only from English.
  if (!LocalEngineReads(pair.Source) && Ctx.Menus.Action("mnuEngineDefault")->isChecked()) return Text;
  translator.SourceLang = pair.Source;
  translator.TargetLang = pair.Target;
  translator.ApplyEngineSettings(info);
  translator.Hook = Ctx.NetworkWait();
  // Block 0 of 0 gives the waiting message for one request without a block count.
  Ctx.ShowWaiting(info.Engine, 0, 0);
  const std::string result = translator.TranslateText(Text, ErrorMessage);
  Ctx.Status.SetText(4, QString());
  return result;
}

void TTranslationCommands::mnuTranslateSelTextClick() {
  TDocuments& d = Ctx.Docs;
  if (!d.PdfView->Active() || Ctx.Jobs.Busy()) return;
  if (d.SelectionStart == -1 || d.SelectionEnd == -1) {
    Ctx.Dialogs().MessageBox(TMsgKind::Information, "선택한 텍스트가 없습니다.");
    return;
  }
  // With the default engine ticked, a target language it cannot write is refused before any job or
  // request.
  if (!LocalEngineWrites(Ctx.Groups.Engines->SelectedLanguage().Target) &&
      Ctx.Menus.Action("mnuEngineDefault")->isChecked()) {
    Ctx.Dialogs().MessageBox(TMsgKind::Information, LocalEngineEnglishOnly);
    return;
  }
  // The request pumps the window's events: no other run starts under it.
  TJobSeam::TLoop loop(Ctx.Jobs, TJobKind::Translation);
  if (!loop) return;
  std::string error;
  TWaitCursor wait;
  // A missing selection text becomes an empty string before preparation.
  const std::string source = PrepareSelectedText(d.SelectedText().value_or(""));
  const std::string target = TranslateText(source, error);
  // A cancel is reported in place of any error from the request.
  if (Ctx.Jobs.Cancelled()) {
    Ctx.Status.SetText(4, Q("번역이 취소되었습니다."));
    return;
  }
  if (!error.empty()) {
    Ctx.Dialogs().MessageBox(TMsgKind::Error, error);
    return;
  }
  Ctx.Ui.ResultWindow->ShowTranslationResult(source, target);
  Ctx.Ui.ResultWindow->show();
  Ctx.Ui.ResultWindow->raise();
}

void TTranslationCommands::mnuWordDictionaryClick() {
  const std::optional<std::string> word = Ctx.Docs.SelectedText();
  if (!word) {
    Ctx.Dialogs().MessageBox(TMsgKind::Error, "선택한 텍스트가 없습니다.");
    return;
  }
  // A selection that is present but empty is still passed to DictionaryUrl and opened.
  Ctx.Dialogs().OpenDocument(DictionaryUrl(*word));
}

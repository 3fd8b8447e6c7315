// The main window's view interaction (mouse, keys, hover hints) and its
// translation commands: the current page, a page range of the document,
// and the selected text; saving the translated document and the text-only
// view; and the guard that keeps long page loops from running twice.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "ui/dialogs/dialogs.h"
#include "core/inifile.h"
#include "ui/mainfrm.h"
#include "ui/pagebuild.h"
#include "ui/widgets/pdfviewer.h"
#include "ui/dialogs/progress.h"
#include "core/settings.h"
#include "ui/models/translatemodel.h"
#include "translation/translator.h"
#include "ui/dialogs/transresult.h"
#include "ui/models/viewmodel.h"
#include "ui/models/zoomlayout.h"

namespace {

// Colour handed to PaintRect for every highlight in this file: the region OCR rubber band, the
// hovered translated block and the matching box on the source pane.
constexpr TColor HighlightColor = 0xF0C080;  // light blue, mask mode
// Index into ComboBoxZoom that both translation commands switch to while they build pages, unless
// the zoom is already this index or ZoomActualSize; the earlier index is restored afterwards.
constexpr int Zoom100 = 2;

// Converts between std::string holding UTF-8 and the Qt and UTF-16 strings used by the views.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string U8(const std::u16string& s) { return QString::fromStdU16String(s).toStdString(); }

// Hint texts use CR LF or CR for line breaks. The hint window would take
// text that looks like markup as rich text, so the text is handed over as
// rich text that shows it literally: escaped, its own line breaks and
// blanks kept, and not wrapped again.
QString HintText(const std::string& s) {
  // Example: "a<b\r\nc" becomes "a\nc" with the "<" escaped, wrapped in the pre-styled paragraph.
  // Any CR left after the CR LF pass is a line break too.
  QString q = Q(s);
  q.replace("\r\n", "\n");
  q.replace('\r', '\n');
  // An empty hint stays empty, so setToolTip with it clears the tooltip instead of showing an
  // empty paragraph.
  if (q.isEmpty()) return q;
  return "<p style=\"white-space:pre\">" + q.toHtmlEscaped() + "</p>";
}

// Takes an exclusive right and bottom edge and turns them into QRect's inclusive corners. Example:
// (10, 20, 30, 40) gives a 20 by 20 rectangle from (10, 20) to (29, 39); normalized() swaps the
// corners when they arrive reversed.
QRect PixelRect(int left, int top, int right, int bottom) {
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).normalized();
}

// Uses the error_code overload so a path that cannot be checked yields false instead of throwing;
// an empty name and a directory are both false.
bool FileExists(const std::string& fileName) {
  std::error_code ec;
  return !fileName.empty() && std::filesystem::is_regular_file(fileName, ec);
}

// Formats one int into a 256-byte buffer; longer output is cut off by snprintf rather than
// overrunning it.
std::string Format(const char* format, int value) {
  char buf[256];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

// The hour-glass cursor until the scope ends; then the default cursor.
class TWaitCursor {
 public:
  // Pushes a wait cursor; the destructor pops every override cursor on the stack, not just this
  // one, so it always ends on the default cursor.
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() {
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  }
};

// Creates the shared progress window on first use with the given owner and reuses it afterwards;
// RunWhenIdle also reaches it through the same global.
TfrmProgress& Progress(QWidget* owner) {
  if (!frmProgress) frmProgress = new TfrmProgress(owner);
  return *frmProgress;
}

}  // namespace

// --- Wiring ---

void TfrmMain::BindTranslationCommands() {
  // frmResult is set to the same window, so code reaching the global sees the window created here.
  ResultWindow = new TfrmResult(this);
  frmResult = ResultWindow;
  PageBuilder = DefaultPageBuilder();

  Bind("mnuTranslatePage", [this] { mnuTranslatePageClick(); });
  Bind("mnuTranslateSelText", [this] { mnuTranslateSelTextClick(); });
  Bind("mnuTranslateDocument", [this] { mnuTranslateDocumentClick(); });
  Bind("mnuSavePDF", [this] { mnuSavePDFClick(); });
  Bind("mnuTextOnly", [this] { mnuTextOnlyClick(); });
  Bind("mnuWordDictionary", [this] { mnuWordDictionaryClick(); });
  // The tool buttons go through RunCommand just as the bound menu items, so both paths reach the
  // same handlers.
  connect(SpeedButtonTranslate, &QToolButton::clicked, this,
          [this] { RunCommand([this] { mnuTranslatePageClick(); }); });
  connect(SpeedButtonTranslateSelected, &QToolButton::clicked, this,
          [this] { RunCommand([this] { mnuTranslateSelTextClick(); }); });
  connect(SpeedButtonTranslatePDF, &QToolButton::clicked, this,
          [this] { RunCommand([this] { mnuTranslateDocumentClick(); }); });

  // Each view callback turns the event position into integer pixels before handing it to the
  // handler, which works in whole device pixels.
  PdfView->OnMouseDown = [this](QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    const bool dbl = e->type() == QEvent::MouseButtonDblClick;
    RunCommand([&] { PdfViewMouseDown(e->button(), e->modifiers(), dbl, p.x(), p.y()); });
  };
  PdfView->OnMouseMove = [this](QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    RunCommand([&] { PdfViewMouseMove(e->buttons(), e->modifiers(), p.x(), p.y()); });
  };
  PdfView->OnMouseUp = [this](QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    RunCommand([&] { PdfViewMouseUp(e->button(), e->modifiers(), p.x(), p.y()); });
  };
  // key is passed by reference: the page keys set it to 0 inside PdfViewKeyDown, and the value
  // left afterwards decides whether the event counts as handled. Up and Down count as handled even
  // though they keep their code; any other key is left unaccepted.
  PdfView->OnKeyDown = [this](QKeyEvent* e) {
    int key = e->key();
    const int before = key;
    RunCommand([&] { PdfViewKeyDown(key, e->modifiers()); });
    const bool handled = key == 0 || ((e->modifiers() & Qt::ControlModifier) &&
                                      (before == Qt::Key_C || before == Qt::Key_A)) ||
                         before == Qt::Key_Escape || before == Qt::Key_Up || before == Qt::Key_Down;
    e->setAccepted(handled);
  };
  PdfViewKR->OnMouseMove = [this](QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    RunCommand([&] { PdfViewKRMouseMove(e->buttons(), e->modifiers(), p.x(), p.y()); });
  };
}

// --- Page loops ---

bool TfrmMain::BeginLoop(TLoopKind kind) {
  // Refuses when any loop already runs, so a second page loop cannot start over the first one;
  // None is never a valid kind to start.
  if (FLoop != TLoopKind::None || kind == TLoopKind::None) return false;
  FLoop = kind;
  return true;
}

void TfrmMain::EndLoop() {
  FLoop = TLoopKind::None;
  // Nothing was queued, so no deferred call is posted.
  if (FIdleActions.empty()) return;
  // The waiting actions run once the command that ran the loop returned.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Swapping first means an action that queues again while it runs lands in a fresh list
        // instead of the one being walked.
        std::vector<std::function<void()>> actions;
        actions.swap(FIdleActions);
        for (auto& a : actions) RunCommand(a);
      },
      Qt::QueuedConnection);
}

// With no loop the action runs at once. Otherwise the progress dialog is told to stop, so the
// running loop ends at its next page, and EndLoop later runs the action.
void TfrmMain::RunWhenIdle(std::function<void()> action) {
  if (!LoopRunning()) {
    action();
    return;
  }
  // frmProgress may not exist yet if no document loop ever ran.
  if (frmProgress) frmProgress->SetStop(true);
  FIdleActions.push_back(std::move(action));
}

void TfrmMain::ProcessMessages() { QApplication::processEvents(); }

void TfrmMain::closeEvent(QCloseEvent* event) {
  // Closing during a loop would tear down the documents being written, so the close is refused now
  // and asked again once the loop has ended.
  if (LoopRunning()) {
    event->ignore();
    RunWhenIdle([this] { close(); });
    return;
  }
  QMainWindow::closeEvent(event);
}

namespace {
// Ends the loop when the scope is left, also by an exception.
struct TLoopScope {
  // Only created after BeginLoop succeeded, so leaving a command that was refused never ends
  // another command's loop.
  TfrmMain* Window;
  ~TLoopScope() { Window->EndLoop(); }
};
}  // namespace

// --- Mouse and keys on the source view ---

void TfrmMain::PdfViewMouseDown(Qt::MouseButton, Qt::KeyboardModifiers shift, bool doubleClick, int X,
                                int Y) {
  // Every later step reads the view, so nothing happens without an open document.
  if (!PdfView->Active()) return;
  PdfView->setFocus();
  TPdfView& v = PdfView->View();

  // Links open on the press; the second press of a double click is the
  // same click and opens nothing again.
  int link = v.WebLinkAtPos(X, Y);
  // Web links win over annotations and selection; a press on one opens it and stops there.
  if (link != -1) {
    if (!doubleClick) Dialogs().OpenDocument(U8(v.GetWebLink(link).Url));
    return;
  }
  int annot = v.LinkAnnotationAtPos(X, Y);
  if (annot != -1) {
    if (doubleClick) return;
    TLinkAnnotation a = v.GetLinkAnnotation(annot);
    // Remote, URI and launch actions open their path; other annotations jump within the document,
    // and only to a page inside 1..page count.
    if (a.Action == acGotoRemote || a.Action == acUri || a.Action == acLaunch) {
      Dialogs().OpenDocument(U8(a.ActionPath));
    } else if (!LoopRunning() && a.PageNumber >= 1 && a.PageNumber <= PdfView->GetPageCount()) {
      // A running page loop owns the shown page.
      PdfView->SetPageNumber(a.PageNumber);
    }
    return;
  }

  // A double click selects the word under the pointer, or with Shift the sentence, found in the
  // whole page text.
  if (doubleClick) {
    int i = v.CharacterIndexAtPos(X, Y, 2.0, 2.0);
    SelectionStart = SelectionEnd = i;
    // On a blank spot the selection is cleared and selection mode is kept on, so a following drag
    // can start a new one.
    if (i < 0) {
      Selecting = true;
      SelectionStart = SelectionEnd = -1;
      PdfView->Invalidate();
      return;
    }
    const std::u16string text = v.Text(0, v.GetCharacterCount());
    TCharRange r = (shift & Qt::ShiftModifier) ? SentenceAt(text, i) : WordAt(text, i);
    SelectionStart = r.Start;
    SelectionEnd = r.End;
    PdfView->Invalidate();
    // Ctrl translates the new selection at once; Shift does so only when the ImmediateTranslate
    // setting is on.
    if (shift & Qt::ControlModifier)
      mnuTranslateSelTextClick();
    else if ((shift & Qt::ShiftModifier) && ConfigIni && Read(*ConfigIni, cfg::ImmediateTranslate))
      mnuTranslateSelTextClick();
    return;
  }

  // A single press on a page with text only arms selecting; the first mouse move over a character
  // sets the start.
  if (v.GetCharacterCount() > 0) {
    Selecting = true;
    SelectionStart = SelectionEnd = -1;
    return;
  }
  // A page without text: a new rubber band for the region OCR.
  if (FOCRSelecting) PdfView->Invalidate();
  FOCRSelecting = true;
  FSelectedRect.setLeft(X);
  FSelectedRect.setTop(Y);
  FSelectedRect.setRight(X);
  FSelectedRect.setBottom(Y);
}

void TfrmMain::PdfViewMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers, int X, int Y) {
  if (!PdfView->Active()) return;
  TPdfView& v = PdfView->View();
  const int count = v.GetCharacterCount();

  // The band is drawn only while the left button is held on a page without text.
  if (FOCRSelecting && count == 0 && (buttons & Qt::LeftButton)) {
    FSelectedRect.setRight(X);
    FSelectedRect.setBottom(Y);
    // Only the band as it is now: the earlier positions are wiped.
    PdfView->Invalidate();
    PdfView->PaintRect(QRect(QPoint(FSelectedRect.left(), FSelectedRect.top()), QPoint(X, Y)).normalized(),
                       HighlightColor);
    return;
  }

  // The cursor is chosen in order: link hand, annotation hand, I-beam over a character, otherwise
  // arrow. Links show no hand while selecting.
  const int i = v.CharacterIndexAtPos(X, Y, 2.0, 2.0);
  Qt::CursorShape viewCursor = Qt::ArrowCursor;
  if (!Selecting && v.WebLinkAtPos(X, Y) != -1) viewCursor = Qt::PointingHandCursor;
  else if (!Selecting && v.LinkAnnotationAtPos(X, Y) != -1) viewCursor = Qt::PointingHandCursor;
  else if (i >= 0) viewCursor = Qt::IBeamCursor;
  PdfView->setCursor(viewCursor);

  // The start is fixed at the first character crossed and the end follows the pointer; the view is
  // repainted only when either moved.
  if (Selecting && i >= 0) {
    bool changed = false;
    if (SelectionStart == -1) {
      SelectionStart = i;
      changed = true;
    }
    if (SelectionEnd != i) {
      SelectionEnd = i;
      changed = true;
    }
    if (changed) PdfView->Invalidate();
  }

  // The translation of the block under the mouse.
  if (!ConfigIni || !Read(*ConfigIni, cfg::ShowTragetText) || FRects.empty()) return;
  // At the fit-page indices and beyond, no block hint is shown and any old highlight is wiped.
  if (ComboBoxZoom->currentIndex() >= ZoomFitPage) {
    PdfView->setToolTip(QString());
    PdfView->Invalidate();
    return;
  }
  // The first block of FRects under the pointer gets its translation as tooltip and a highlight; a
  // block whose wrapped translation is empty falls through to clearing.
  const int b = BlockAt(FRects, X, Y);
  if (b >= 0) {
    const TTextRect& block = FRects[static_cast<size_t>(b)];
    const std::string hint = WrapHintText(block.TargetText);
    if (!hint.empty()) {
      TIntRect r = CeilRect(block);
      PdfView->setToolTip(HintText(hint));
      PdfView->Invalidate();
      PdfView->PaintRect(PixelRect(r.Left, r.Top, r.Right, r.Bottom), HighlightColor);
      PdfView->setCursor(Qt::PointingHandCursor);
      return;
    }
  }
  PdfView->setToolTip(QString());
  PdfView->Invalidate();
  // Back to the cursor the point itself asks for (a link keeps its hand).
  PdfView->setCursor(viewCursor);
}

void TfrmMain::PdfViewMouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
  // Selecting ends only on a page with text; on a page without text a click arms the OCR band
  // instead.
  if (Selecting && PdfView->Active() && PdfView->View().GetCharacterCount() >= 1) Selecting = false;
}

void TfrmMain::PdfViewKeyDown(int& Key, Qt::KeyboardModifiers shift) {
  // A page key runs its button's handler only when the button is enabled and one of the first two
  // tabs is current; the key is zeroed either way so OnKeyDown treats it as handled.
  auto click = [&](QToolButton* button, void (TfrmMain::*handler)()) {
    if (button->isEnabled() && PageControl1->currentIndex() <= 1) (this->*handler)();
    Key = 0;
  };
  auto scroll = [&](int direction) {
    // Up and Down scroll by one scroll-bar step, and only while the scroll box is shown.
    if (!ScrollBox->isVisible()) return;
    QScrollBar* bar = ScrollBox->verticalScrollBar();
    bar->setValue(bar->value() + direction * bar->singleStep());
  };
  switch (Key) {
    case Qt::Key_PageUp:
    case Qt::Key_Left: click(SpeedButtonPreviousPage, &TfrmMain::SpeedButtonPreviousPageClick); break;
    case Qt::Key_PageDown:
    case Qt::Key_Right: click(SpeedButtonNextPage, &TfrmMain::SpeedButtonNextPageClick); break;
    case Qt::Key_Home: click(SpeedButtonFirstPage, &TfrmMain::SpeedButtonFirstPageClick); break;
    case Qt::Key_End: click(SpeedButtonLastPage, &TfrmMain::SpeedButtonLastPageClick); break;
    case Qt::Key_Up: scroll(-1); break;
    case Qt::Key_Down: scroll(1); break;
    default: break;
  }
  const bool ctrl = shift & Qt::ControlModifier;
  // The switch does not touch C, A or Esc, so these checks still see the key pressed.
  if (ctrl && Key == Qt::Key_C) {
    // Nothing selected leaves the clipboard as it was.
    if (SelectionStart >= 0 && SelectionEnd >= 0 && PdfView->Active()) {
      // The selection ends are inclusive and may be in either order. Example: start 7, end 3 gives
      // lo 3 and n 5, characters 3 through 7.
      int lo = std::min(SelectionStart, SelectionEnd);
      int n = std::abs(SelectionEnd - SelectionStart) + 1;
      QApplication::clipboard()->setText(QString::fromStdU16String(PdfView->View().Text(lo, n)));
    }
  } else if (ctrl && Key == Qt::Key_A) {
    SelectAll();
  } else if (Key == Qt::Key_Escape) {
    if (SelectionStart > -1 && SelectionEnd > -1) {
      SelectionStart = SelectionEnd = -1;
      PdfView->Invalidate();
    }
  }
}

void TfrmMain::SelectAll() {
  if (!PdfView->Active()) return;
  SelectionStart = 0;
  // On a page without characters this gives -1, so a following Ctrl+C copies nothing.
  SelectionEnd = PdfView->View().GetCharacterCount() - 1;
  PdfView->Invalidate();
}

// --- Hover on the translated view ---

void TfrmMain::PdfViewKRMouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, int X, int Y) {
  // FRects holds the blocks of the last translated page; without them there is nothing to match.
  if (!PdfViewKR->Active() || FRects.empty()) return;
  TPdfView& kv = PdfViewKR->View();
  const bool showSource = Action("mnuViewSourceText")->isChecked();
  const bool paneShown = !PdfViewSrc->isHidden() && PdfViewSrc->isVisible();
  for (const TTextRect& block : FRects) {
    // Block rectangles are in page units; PageToDevice maps them to this view's pixels, then they
    // are raised by the font size rounded up. Example: FontSize 10.2 moves the box 11 pixels up.
    TRect r = kv.PageToDevice(block.PdfRect);
    const int shiftUp = static_cast<int>(std::ceil(block.FontSize));
    r.Top -= shiftUp;
    r.Bottom -= shiftUp;
    // Half-open test: a point on the right or bottom edge belongs to no block.
    if (!(r.Left <= X && X < r.Right && r.Top <= Y && Y < r.Bottom)) continue;
    const QRect here = PixelRect(r.Left, r.Top, r.Right, r.Bottom);
    // The highlight is drawn when the source-text hint is on or the source pane is visible.
    if (showSource || paneShown) {
      PdfViewKR->Invalidate();
      PdfViewKR->PaintRect(here, HighlightColor);
    }
    if (showSource) PdfViewKR->setToolTip(HintText(CollapseDoubleCr(block.Text)));
    // The source pane is mirrored only when the two views are within 10 pixels in width. At equal
    // widths the same box is used; otherwise it is rebuilt from the block with CeilRect.
    if (paneShown && std::abs(PdfViewKR->width() - PdfViewSrc->width()) < 10) {
      QRect there = here;
      if (PdfViewKR->width() != PdfViewSrc->width()) {
        TIntRect c = CeilRect(block);
        there = PixelRect(c.Left, c.Top, c.Right, c.Bottom);
      }
      PdfViewSrc->Invalidate();
      PdfViewSrc->PaintRect(there, HighlightColor);
    }
    // Only the first block hit is shown, so with overlapping blocks the order of FRects decides.
    return;
  }
  // No block under the pointer: the hint and the highlights on both views are cleared.
  PdfViewKR->setToolTip(QString());
  PdfViewKR->Invalidate();
  if (paneShown) PdfViewSrc->Invalidate();
}

// --- Page translation ---

TfrmMain::TPageBuildOptions TfrmMain::PageBuildOptions() const {
  // Read fresh on each call, so a change of engine, language or font between pages takes effect at
  // the next page.
  TPageBuildOptions o;
  o.Engine = GetEngineInfo().Engine;
  o.LanguagePair = SelectedLanguage();
  o.FontName = GetFontName();
  o.LanguageScale = LanguageScale();
  o.ShiftY = ShiftY;
  o.NoServer = ConfigIni && Read(*ConfigIni, cfg::NoServer);
  return o;
}

void TfrmMain::mnuTranslatePageClick() {
  // Refused while any page loop runs.
  if (!PdfView->Active() || LoopRunning()) return;
  if (PdfView->View().GetCharacterCount() == 0) {
    Dialogs().MessageBox(TMsgKind::Information, "현재 페이지에는 번역할 텍스트가 없습니다.");
    return;
  }
  // The loop guard is taken before the zoom is changed, and TLoopScope releases it after the zoom
  // is restored, also when TranslatePageToPdf throws.
  if (!BeginLoop(TLoopKind::Translation)) return;
  TLoopScope loop{this};
  int rememberedZoom = -1;
  const int zoom = ComboBoxZoom->currentIndex();
  if (zoom != Zoom100 && zoom != ZoomActualSize) {
    rememberedZoom = zoom;
    ComboBoxZoom->setCurrentIndex(Zoom100);
    DoZoom();
  }
  TranslatePageToPdf();
  if (rememberedZoom >= 0) {
    ComboBoxZoom->setCurrentIndex(rememberedZoom);
    DoZoom();
  }
}

// A new document for translated pages with the PDF font loaded; a warning
// and false when the font file is missing.
bool TfrmMain::CreateTranslationDocument(TPdf& pdf) {
  // GetFontName is used as a file path here and is loaded into the new document.
  const std::string font = GetFontName();
  if (!FileExists(font)) {
    Dialogs().MessageBox(TMsgKind::Warning, "글꼴 파일을 찾을 수 없습니다.");
    return false;
  }
  pdf.CreateDocument();
  pdf.LoadFont(font);
  return true;
}

void TfrmMain::TranslatePageToPdf() {
  if (!PdfView->Active() || PdfView->View().GetCharacterCount() == 0) return;
  TWaitCursor wait;
  // PdfKR is created on the first page translation and reused afterwards; the view below shows its
  // last page, the one just built.
  if (!PdfKR.Active() && !CreateTranslationDocument(PdfKR)) return;
  // A visible source pane is moved to the page being translated so the hover boxes match it.
  if (!PdfViewSrc->isHidden() && PdfViewSrc->Active() && PdfViewSrc->PageNumber() != PdfView->PageNumber())
    PdfViewSrc->SetPageNumber(PdfView->PageNumber());
  CalcResultPdfSize();

  // The character boxes are read in the view's pixels as laid out now.
  TPdfView& source = PdfView->View();
  // The character boxes are read at the widget's current size so that the block rectangles match
  // the pixels the hover handlers test.
  if (source.DeviceWidth() != PdfView->width() || source.DeviceHeight() != PdfView->height())
    source.SetDeviceSize(PdfView->width(), PdfView->height());
  TPageBuildResult result = PageBuilder(source, PdfKR, PageBuildOptions(), &TfrmMain::ProcessMessages);
  // A failure with a message stops here; a failure without one goes on with the rectangles
  // returned.
  if (!result.Ok && !result.Message.empty()) {
    Dialogs().MessageBox(TMsgKind::Warning, result.Message);
    return;
  }
  // Sorted by position so the text pane and the first-hit lookups on hover follow the page order.
  FRects = std::move(result.Rects);
  GenericSort(FRects, CompareByPosition);
  QString text = Q(SourceAndTranslationText(FRects));
  Memo1->setPlainText(text);

  if (!PdfViewKR->Active()) PdfViewKR->SetActive(true);
  // The translated view is placed just right of a visible source pane, one pixel apart.
  if (!PdfViewSrc->isHidden()) PdfViewKR->move(PdfViewSrc->width() + 1, PdfViewKR->y());
  if (PdfViewKR->PageNumber() != PdfKR.GetPageCount()) PdfViewKR->SetPageNumber(PdfKR.GetPageCount());
  PdfViewKR->show();
  if (PageControl1->currentIndex() != 1) PageControl1->setCurrentIndex(1);
  else PdfViewKR->Invalidate();
  // Save and text-only are enabled only once a translated page exists.
  Action("mnuSavePDF")->setEnabled(true);
  Action("mnuTextOnly")->setEnabled(true);
}

// Success needs both SaveAs returning true and the file existing afterwards; a std::exception
// counts as failure. Every failure shows one error message naming the file.
bool TfrmMain::SaveDocument(TPdf& Doc, const std::string& FileName) {
  bool ok = false;
  try {
    ok = Doc.SaveAs(FileName, saNone, pvUnknown) && FileExists(FileName);
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) Dialogs().MessageBox(TMsgKind::Error, "파일을 저장할 수 없습니다: " + FileName);
  return ok;
}

void TfrmMain::mnuSavePDFClick() {
  // The documents are still being written while a page loop runs.
  if (LoopRunning()) return;
  // PdfNew, which a document translation fills, is preferred over PdfKR, which holds the
  // single-page results.
  TPdf* doc = PdfNew.Active() ? &PdfNew : PdfKR.Active() ? &PdfKR : nullptr;
  if (!doc) {
    Dialogs().MessageBox(TMsgKind::Information, "활성화된 번역 페이지가 없습니다.");
    return;
  }
  TFileDialogOptions o;
  o.Filter = "PDF file (*.pdf)|*.pdf";
  o.DefaultExt = ".pdf";
  o.InitialDir = std::filesystem::path(FPdfName).parent_path().string();
  // The suggested name comes from the open document's base name and the target language code, in
  // that document's folder.
  o.FileName = TranslatedDocumentName(DocumentBaseName(FPdfName), TargetLangCode());
  std::string file;
  if (!Dialogs().SaveFileName(o, file)) return;
  SaveDocument(*doc, file);
}

void TfrmMain::mnuTextOnlyClick() {
  if (FRects.empty()) return;
  QString text = Q(TranslationOnlyText(FRects));
  // CR LF becomes LF for the plain-text editor; the result goes to the third tab, which gets the
  // focus.
  text.replace("\r\n", "\n");
  Memo1->setPlainText(text);
  PageControl1->setCurrentIndex(2);
  Memo1->setFocus();
}

// --- Document translation ---

void TfrmMain::mnuTranslateDocumentClick() {
  if (!PdfView->Active() || LoopRunning()) return;
  const int pageCount = PdfView->GetPageCount();
  // The prompt starts with the whole document, e.g. "1-12" for twelve pages. The current page is
  // passed to ParsePageRange with the answer.
  std::string answer = Format("1-%d", pageCount);
  if (!Dialogs().InputQuery("페이지 범위", Format("번역할 페이지 범위를 입력하세요.(1 ~ %d)", pageCount), answer))
    return;
  const TPageRange range = ParsePageRange(answer, pageCount, PdfView->PageNumber());
  // The guard is taken only after the dialog, so cancelling the prompt never starts a loop.
  if (!BeginLoop(TLoopKind::Translation)) return;
  TLoopScope loop{this};
  TfrmProgress& progress = Progress(this);
  try {
    PdfNew.SetActive(false);
    // PdfNew is recreated for each run, so pages from an earlier run are dropped.
    if (!CreateTranslationDocument(PdfNew)) return;

    // Count of pages in the range. Example: pages 3 to 7 give 5, and progress then runs 1 through
    // 5.
    progress.SetPageCount(range.Last - range.First + 1);
    progress.SetStop(false);
    progress.SetTitle("문서 번역 진행 상황");
    // Centres the progress window over the main window, with odd differences rounded up.
    progress.move(x() + static_cast<int>(std::ceil((width() - progress.width()) * 0.5)),
                  y() + static_cast<int>(std::ceil((height() - progress.height()) * 0.5)));
    progress.SetPageNumber(0);
    progress.show();

    const int shownPage = PdfView->PageNumber();
    int rememberedZoom = -1;
    const int zoom = ComboBoxZoom->currentIndex();
    if (zoom != Zoom100 && zoom != ZoomActualSize) {
      rememberedZoom = zoom;
      ComboBoxZoom->setCurrentIndex(Zoom100);
      DoZoom();
    }
    progress.SetStop(false);
    Action("mnuSavePDF")->setEnabled(false);

    for (int page = range.First; page <= range.Last; ++page) {
      // Events are handled before each page, so the stop button, or RunWhenIdle after a close or a
      // queued command, can end the loop here.
      ProcessMessages();
      if (progress.Stop()) {
        // On stop, PdfNew keeps the pages built so far and stays active, so Save PDF is enabled
        // again and offers them.
        progress.hide();
        Action("mnuSavePDF")->setEnabled(true);
        SetStatusText(4, Q("문서 번역이 취소되었습니다."));
        return;
      }
      progress.show();
      if (PdfView->PageNumber() != page) PdfView->SetPageNumber(page);
      progress.SetPageNumber(page - range.First + 1);
      TPdfView& source = PdfView->View();
      if (source.DeviceWidth() != PdfView->width() || source.DeviceHeight() != PdfView->height())
        source.SetDeviceSize(PdfView->width(), PdfView->height());
      TPageBuildResult result = PageBuilder(source, PdfNew, PageBuildOptions(), &TfrmMain::ProcessMessages);
      // A failing page is reported and the loop goes on with the next page.
      if (!result.Ok && !result.Message.empty()) Dialogs().MessageBox(TMsgKind::Warning, result.Message);
    }
    progress.hide();

    // Nothing is offered for saving when no page was built.
    if (PdfNew.GetPageCount() > 0) {
      const std::string base = DocumentBaseName(Pdf.FileName().empty() ? FPdfName : Pdf.FileName());
      TFileDialogOptions o;
      o.Filter = "PDF file (*.pdf)|*.pdf";
      o.DefaultExt = ".pdf";
      o.InitialDir = std::filesystem::path(FPdfName).parent_path().string();
      // The whole document gets the translated-document name; a part gets a name built from the
      // first and last page.
      o.FileName = range.First == 1 && range.Last == pageCount
                       ? TranslatedDocumentName(base, TargetLangCode())
                       : RangeDocumentName(base, range.First, range.Last);
      std::string file;
      if (Dialogs().SaveFileName(o, file) && SaveDocument(PdfNew, file)) Dialogs().OpenDocument(file);
    }
    // After a finished run PdfNew is released, and the shown page and zoom are put back as they
    // were before the loop.
    PdfNew.SetActive(false);
    if (PdfView->PageNumber() != shownPage) PdfView->SetPageNumber(shownPage);
    if (rememberedZoom >= 0) {
      ComboBoxZoom->setCurrentIndex(rememberedZoom);
      DoZoom();
    }
  } catch (...) {
    progress.hide();
    Action("mnuSavePDF")->setEnabled(true);
    Dialogs().MessageBox(TMsgKind::Error, ExceptionMessage(std::current_exception()));
  }
}

// --- Selected text ---

std::string TfrmMain::TranslateText(const std::string& Text, std::string& ErrorMessage) {
  TTranslator translator;
  const TEngineInfo info = GetEngineInfo();
  translator.TranslationEngine = info.Engine;
  const TLanguagePair pair = SelectedLanguage();
  // Same source and target language: the text is returned unchanged and no error is set.
  if (pair.Source == pair.Target) return Text;
  // The local server translates only from English.
  if (!LocalEngineReads(pair.Source) && Action("mnuEngineDefault")->isChecked()) return Text;
  translator.SourceLang = pair.Source;
  translator.TargetLang = pair.Target;
  translator.ApplyEngineSettings(info);
  // Errors come back through ErrorMessage; the caller tests that string rather than the result.
  return translator.TranslateText(Text, ErrorMessage);
}

void TfrmMain::mnuTranslateSelTextClick() {
  if (!PdfView->Active() || LoopRunning()) return;
  if (SelectionStart == -1 || SelectionEnd == -1) {
    Dialogs().MessageBox(TMsgKind::Information, "선택한 텍스트가 없습니다.");
    return;
  }
  // With the default engine checked, a target language the local engine cannot write is refused
  // before any text is read.
  if (!LocalEngineWrites(SelectedLanguage().Target) && Action("mnuEngineDefault")->isChecked()) {
    Dialogs().MessageBox(TMsgKind::Information, LocalEngineEnglishOnly);
    return;
  }
  std::string error;
  TWaitCursor wait;
  const int lo = std::min(SelectionStart, SelectionEnd);
  const int n = std::abs(SelectionEnd - SelectionStart) + 1;
  // The selection ends are inclusive and may be in either order, as in copying; the prepared text
  // is both translated and shown as the source.
  const std::string source = PrepareSelectedText(U8(PdfView->View().Text(lo, n)));
  const std::string target = TranslateText(source, error);
  if (!error.empty()) {
    Dialogs().MessageBox(TMsgKind::Error, error);
    return;
  }
  // The result window is reused and brought to the front on each translation.
  ResultWindow->ShowTranslationResult(source, target);
  ResultWindow->show();
  ResultWindow->raise();
}

void TfrmMain::mnuWordDictionaryClick() {
  // Same inclusive selection as translation, but a missing selection is shown as an error instead
  // of information.
  if (SelectionStart == -1 || SelectionEnd == -1 || !PdfView->Active()) {
    Dialogs().MessageBox(TMsgKind::Error, "선택한 텍스트가 없습니다.");
    return;
  }
  const int lo = std::min(SelectionStart, SelectionEnd);
  const int n = std::abs(SelectionEnd - SelectionStart) + 1;
  Dialogs().OpenDocument(DictionaryUrl(U8(PdfView->View().Text(lo, n))));
}

/*
 * Turns the two page views' events into changes of the shared state in Ctx.Docs: the selection
 * range, the search range, the rubber band for region OCR and the translated block rectangles
 * FRects. Bind routes each view callback through RunCommand. A page change clears everything tied
 * to the old page, and painting then draws the two ranges over the new one. On the source view a
 * press starts a selection, picks a word or sentence, follows a link or starts a band, and a move
 * extends it or shows the hovered block's translation as a hint. On the translated view, hover
 * marks the block and its counterpart in the source pane.
 */
#include "ui/commands/interaction.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "core/inifile.h"
#include "core/settings.h"
#include "core/utf.h"
#include "jobs/jobseam.h"
#include "ui/commands/navigation.h"
#include "ui/commands/translation.h"
#include "ui/commands/view.h"
#include "ui/dialogs/dialogs.h"
#include "ui/menus.h"
#include "ui/models/translatemodel.h"
#include "ui/models/viewmodel.h"
#include "ui/models/zoomlayout.h"
#include "ui/qtext.h"
#include "ui/widgets/pdfviewer.h"
#include "ui/widgets/scrollbox.h"
#include "ui/widgets/statuspanels.h"

namespace {

// Highlight colours, 0x00BBGGRR, drawn in mask mode.
constexpr TColor HighlightColor = 0xF0C080;  // light blue
constexpr TColor SearchColor = 0x00E000;

// Hint texts use CR LF or CR for line breaks. The hint window would take
// text that looks like markup as rich text, so the text is handed over as
// rich text that shows it literally: escaped, its own line breaks and
// blanks kept, and not wrapped again.
QString HintText(const std::string& s) {
  QString q = Q(s);
  // CR LF goes first so the pair becomes one break, not two: "a\r\nb\rc" turns into "a\nb\nc".
  q.replace("\r\n", "\n");
  q.replace('\r', '\n');
  // An empty hint stays empty, so setting it as tool tip removes the tip instead of showing an
  // empty paragraph.
  if (q.isEmpty()) return q;
  return "<p style=\"white-space:pre\">" + q.toHtmlEscaped() + "</p>";
}

// Takes an exclusive right and bottom and builds the inclusive QRect: (10, 20, 30, 40) gives
// corners (10, 20) and (29, 39), 20 by 20 pixels; normalized() repairs a band dragged up or left.
QRect PixelRect(int left, int top, int right, int bottom) {
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).normalized();
}

}  // namespace

void TViewInteraction::Bind() {
  TDocuments& d = Ctx.Docs;
  d.PdfView->OnPageChange = [this] { PdfViewPageChange(); };
  d.PdfView->OnPaint = [this](QPainter& p) { PdfViewPaint(p); };
  d.PdfViewKR->OnPageChange = [this] { PdfViewKRPageChange(); };
  // A page drawn or read only in part is said in the status bar.
  for (TPdfViewer* viewer : {d.PdfView, d.PdfViewKR})
    viewer->OnCutShort = [this, viewer] {
      Ctx.Status.SetText(4, Q(PageCutShortStatus(viewer->PageNumber(), viewer->View().Cut())));
    };
  d.PdfView->OnMouseDown = [this](QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    // A double click arrives as a press event of its own, and the flag lets the handler treat it
    // as the second press of the same click.
    const bool dbl = e->type() == QEvent::MouseButtonDblClick;
    RunCommand([&] { PdfViewMouseDown(e->button(), e->modifiers(), dbl, p.x(), p.y()); });
  };
  d.PdfView->OnMouseMove = [this](QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    RunCommand([&] { PdfViewMouseMove(e->buttons(), e->modifiers(), p.x(), p.y()); });
  };
  d.PdfView->OnMouseUp = [this](QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    RunCommand([&] { PdfViewMouseUp(e->button(), e->modifiers(), p.x(), p.y()); });
  };
  d.PdfView->OnKeyDown = [this](QKeyEvent* e) {
    int key = e->key();
    // The handler zeroes key when it consumes it, so the code as pressed is kept for the checks
    // below.
    const int before = key;
    RunCommand([&] { PdfViewKeyDown(key, e->modifiers()); });
    // Ctrl+C, Ctrl+A, Esc, Up and Down are acted on without zeroing the key, so they are listed
    // here; any other unconsumed key stays unaccepted and travels on to the parent widgets.
    const bool handled = key == 0 || ((e->modifiers() & Qt::ControlModifier) &&
                                      (before == Qt::Key_C || before == Qt::Key_A)) ||
                         before == Qt::Key_Escape || before == Qt::Key_Up || before == Qt::Key_Down;
    e->setAccepted(handled);
  };
  d.PdfViewKR->OnMouseMove = [this](QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    RunCommand([&] { PdfViewKRMouseMove(e->buttons(), e->modifiers(), p.x(), p.y()); });
  };
  // Right clicks on the translated view open the main popup menu at the click point, mapped to
  // screen coordinates.
  d.PdfViewKR->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(d.PdfViewKR, &QWidget::customContextMenuRequested, d.PdfViewKR, [this](const QPoint& p) {
    Ctx.Ui.PopupMenu->popup(Ctx.Docs.PdfViewKR->mapToGlobal(p));
  });
}

// --- Page changes and painting ---

void TViewInteraction::PdfViewPageChange() {
  TDocuments& d = Ctx.Docs;
  d.Selecting = false;
  // The selection, search hit and block rectangles all refer to the old page's characters, so they
  // are dropped before anything repaints.
  d.SelectionStart = d.SelectionEnd = d.SearchStart = d.SearchEnd = -1;
  d.PdfView->setToolTip(QString());
  d.FRects.clear();
  d.PdfView->Invalidate();
  Ctx.Groups.View->RelayoutIfPageSizeChanged();
  const int page = d.PdfView->PageNumber(), count = d.PdfView->GetPageCount();
  Ctx.Status.SetText(1, QString::asprintf("%d / %d 페이지", page, count));
  Ctx.Status.SetText(2, QString::asprintf("%d 문자", d.PdfView->View().GetCharacterCount()));
  // Width and height are each scaled by 0.3528: a page of 595 by 842 reads 209.9 x 297.1.
  Ctx.Status.SetText(3, QString::asprintf("%.1f x %.1f 밀리미터", d.PdfView->GetPageWidth() * 0.3528,
                                          d.PdfView->GetPageHeight() * 0.3528));
  Ctx.Ui.SpeedButtonPageNumber->setText(QString("%1 of %2").arg(page).arg(count));
  Ctx.Ui.ScrollBox->horizontalScrollBar()->setValue(0);
  Ctx.Ui.ScrollBox->verticalScrollBar()->setValue(0);
  // Saving and the text-only view are switched off on every page change.
  Ctx.Menus.Action("mnuSavePDF")->setEnabled(false);
  Ctx.Menus.Action("mnuTextOnly")->setEnabled(false);
  // The source pane follows only while it is shown and has a document, and is not told again when
  // it is already on that page.
  if (!d.PdfViewSrc->isHidden() && d.PdfViewSrc->Active() && d.PdfViewSrc->PageNumber() != page)
    d.PdfViewSrc->SetPageNumber(page);
  QApplication::restoreOverrideCursor();
}

void TViewInteraction::PdfViewPaint(QPainter& painter) {
  TDocuments& d = Ctx.Docs;
  // Runs inside the paint event: marks that cannot be drawn are left out
  // rather than raised into the event loop.
  try {
    d.PdfView->PaintSelection(painter, d.SelectionStart, d.SelectionEnd, HighlightColor);
    d.PdfView->PaintSelection(painter, d.SearchStart, d.SearchEnd, SearchColor);
  } catch (...) {
  }
}

void TViewInteraction::PdfViewKRPageChange() {
  QApplication::restoreOverrideCursor();
  Ctx.Docs.PdfViewKR->Invalidate();
}

// --- Mouse and keys on the source view ---

void TViewInteraction::PdfViewMouseDown(Qt::MouseButton, Qt::KeyboardModifiers shift, bool doubleClick, int X,
                                        int Y) {
  TDocuments& d = Ctx.Docs;
  if (!d.PdfView->Active()) return;
  d.PdfView->setFocus();
  TPdfView& v = d.PdfView->View();

  // Links open on the press; the second press of a double click is the
  // same click and opens nothing again.
  int link = v.WebLinkAtPos(X, Y);
  if (link != -1) {
    if (!doubleClick) Ctx.Dialogs().OpenDocument(Utf16ToUtf8(v.GetWebLink(link).Url));
    return;
  }
  int annot = v.LinkAnnotationAtPos(X, Y);
  if (annot != -1) {
    if (doubleClick) return;
    TLinkAnnotation a = v.GetLinkAnnotation(annot);
    // Links to other files, URIs and launch actions are handed to OpenDocument. Any other action
    // is a jump within this document, made only for a page in 1..count.
    if (a.Action == acGotoRemote || a.Action == acUri || a.Action == acLaunch) {
      Ctx.Dialogs().OpenDocument(Utf16ToUtf8(a.ActionPath));
    } else if (!Ctx.Jobs.Busy() && a.PageNumber >= 1 && a.PageNumber <= d.PdfView->GetPageCount()) {
      // A running page loop owns the shown page.
      d.PdfView->SetPageNumber(a.PageNumber);
    }
    return;
  }

  if (doubleClick) {
    int i = v.CharacterIndexAtPos(X, Y, 2.0, 2.0);
    d.SelectionStart = d.SelectionEnd = i;
    // Off any character, a double click still arms an empty selection that a drag can fill.
    if (i < 0) {
      d.Selecting = true;
      d.SelectionStart = d.SelectionEnd = -1;
      d.PdfView->Invalidate();
      return;
    }
    // WordAt and SentenceAt search the page's whole text, so the range can reach past what lies
    // under the mouse.
    const std::u16string text = v.Text(0, v.GetCharacterCount());
    TCharRange r = (shift & Qt::ShiftModifier) ? SentenceAt(text, i) : WordAt(text, i);
    d.SelectionStart = r.Start;
    d.SelectionEnd = r.End;
    d.PdfView->Invalidate();
    // Ctrl always translates the pick at once; Shift does so only when the ImmediateTranslate
    // setting is on.
    if (shift & Qt::ControlModifier)
      Ctx.Groups.Translation->mnuTranslateSelTextClick();
    else if ((shift & Qt::ShiftModifier) && Ctx.Config() && Read(*Ctx.Config(), cfg::ImmediateTranslate))
      Ctx.Groups.Translation->mnuTranslateSelTextClick();
    return;
  }

  // On a page with text a press only arms the selection; its ends come from the characters the
  // mouse then moves over.
  if (v.GetCharacterCount() > 0) {
    d.Selecting = true;
    d.SelectionStart = d.SelectionEnd = -1;
    return;
  }
  // A page without text: a new rubber band for the region OCR.
  if (d.FOCRSelecting) d.PdfView->Invalidate();
  d.FOCRSelecting = true;
  d.FSelectedRect.setLeft(X);
  d.FSelectedRect.setTop(Y);
  d.FSelectedRect.setRight(X);
  d.FSelectedRect.setBottom(Y);
}

void TViewInteraction::PdfViewMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers, int X, int Y) {
  TDocuments& d = Ctx.Docs;
  if (!d.PdfView->Active()) return;
  TPdfView& v = d.PdfView->View();
  const int count = v.GetCharacterCount();

  // The band grows only while the left button is held on a page without text; its anchor stays at
  // the press point.
  if (d.FOCRSelecting && count == 0 && (buttons & Qt::LeftButton)) {
    d.FSelectedRect.setRight(X);
    d.FSelectedRect.setBottom(Y);
    // Only the band as it is now: the earlier positions are wiped.
    d.PdfView->Invalidate();
    d.PdfView->PaintRect(QRect(QPoint(d.FSelectedRect.left(), d.FSelectedRect.top()), QPoint(X, Y)).normalized(),
                         HighlightColor);
    return;
  }

  const int i = v.CharacterIndexAtPos(X, Y, 2.0, 2.0);
  Qt::CursorShape viewCursor = Qt::ArrowCursor;
  // Links show the hand only while no selection is in progress; plain characters show the I-beam,
  // and anything else the arrow.
  if (!d.Selecting && v.WebLinkAtPos(X, Y) != -1) viewCursor = Qt::PointingHandCursor;
  else if (!d.Selecting && v.LinkAnnotationAtPos(X, Y) != -1) viewCursor = Qt::PointingHandCursor;
  else if (i >= 0) viewCursor = Qt::IBeamCursor;
  d.PdfView->setCursor(viewCursor);

  // The first character reached fixes the start, the end follows the mouse, and the view repaints
  // only when either changed.
  if (d.Selecting && i >= 0) {
    bool changed = false;
    if (d.SelectionStart == -1) {
      d.SelectionStart = i;
      changed = true;
    }
    if (d.SelectionEnd != i) {
      d.SelectionEnd = i;
      changed = true;
    }
    if (changed) d.PdfView->Invalidate();
  }

  // The translation of the block under the mouse.
  if (!Ctx.Config() || !Read(*Ctx.Config(), cfg::ShowTragetText) || d.FRects.empty()) return;
  // At the zoom entries from ZoomFitPage on, no hints are shown and any highlight is cleared.
  if (Ctx.Ui.ComboBoxZoom->currentIndex() >= ZoomFitPage) {
    d.PdfView->setToolTip(QString());
    d.PdfView->Invalidate();
    return;
  }
  // The block under the point, its rect taken through CeilRect, is highlighted, and its wrapped
  // target text becomes the hint.
  const int b = BlockAt(d.FRects, X, Y);
  if (b >= 0) {
    const TTextRect& block = d.FRects[static_cast<size_t>(b)];
    const std::string hint = WrapHintText(block.TargetText);
    if (!hint.empty()) {
      TIntRect r = CeilRect(block);
      d.PdfView->setToolTip(HintText(hint));
      d.PdfView->Invalidate();
      d.PdfView->PaintRect(PixelRect(r.Left, r.Top, r.Right, r.Bottom), HighlightColor);
      d.PdfView->setCursor(Qt::PointingHandCursor);
      return;
    }
  }
  d.PdfView->setToolTip(QString());
  d.PdfView->Invalidate();
  // Back to the cursor the point itself asks for (a link keeps its hand).
  d.PdfView->setCursor(viewCursor);
}

void TViewInteraction::PdfViewMouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
  TDocuments& d = Ctx.Docs;
  // Only a page with text has a selection to end; the rubber band's flag is left as it is.
  if (d.Selecting && d.PdfView->Active() && d.PdfView->View().GetCharacterCount() >= 1) d.Selecting = false;
}

void TViewInteraction::PdfViewKeyDown(int& Key, Qt::KeyboardModifiers shift) {
  TDocuments& d = Ctx.Docs;
  TNavigationCommands& nav = *Ctx.Groups.Navigation;
  // Page keys are consumed even when the button is disabled or a later tab is current, so they
  // never reach other widgets.
  auto click = [&](QToolButton* button, void (TNavigationCommands::*handler)()) {
    if (button->isEnabled() && Ctx.Ui.PageControl1->currentIndex() <= 1) (nav.*handler)();
    Key = 0;
  };
  auto scroll = [&](int direction) {
    if (!Ctx.Ui.ScrollBox->isVisible()) return;
    QScrollBar* bar = Ctx.Ui.ScrollBox->verticalScrollBar();
    bar->setValue(bar->value() + direction * bar->singleStep());
  };
  switch (Key) {
    case Qt::Key_PageUp:
    case Qt::Key_Left: click(Ctx.Ui.SpeedButtonPreviousPage, &TNavigationCommands::SpeedButtonPreviousPageClick); break;
    case Qt::Key_PageDown:
    case Qt::Key_Right: click(Ctx.Ui.SpeedButtonNextPage, &TNavigationCommands::SpeedButtonNextPageClick); break;
    case Qt::Key_Home: click(Ctx.Ui.SpeedButtonFirstPage, &TNavigationCommands::SpeedButtonFirstPageClick); break;
    case Qt::Key_End: click(Ctx.Ui.SpeedButtonLastPage, &TNavigationCommands::SpeedButtonLastPageClick); break;
    case Qt::Key_Up: scroll(-1); break;
    case Qt::Key_Down: scroll(1); break;
    default: break;
  }
  const bool ctrl = shift & Qt::ControlModifier;
  if (ctrl && Key == Qt::Key_C) {
    // Nothing selected leaves the clipboard as it was.
    if (d.SelectionStart >= 0 && d.SelectionEnd >= 0 && d.PdfView->Active()) {
      // The ends are inclusive and may come in either order: start 12 and end 5 copy 8 characters
      // from index 5.
      int lo = std::min(d.SelectionStart, d.SelectionEnd);
      int n = std::abs(d.SelectionEnd - d.SelectionStart) + 1;
      QApplication::clipboard()->setText(QString::fromStdU16String(d.PdfView->View().ReadableText(lo, n)));
    }
  } else if (ctrl && Key == Qt::Key_A) {
    SelectAll();
  } else if (Key == Qt::Key_Escape) {
    if (d.SelectionStart > -1 && d.SelectionEnd > -1) {
      d.SelectionStart = d.SelectionEnd = -1;
      d.PdfView->Invalidate();
    }
  }
}

void TViewInteraction::SelectAll() {
  TDocuments& d = Ctx.Docs;
  if (!d.PdfView->Active()) return;
  d.SelectionStart = 0;
  // On a page without characters the end becomes -1, which the copy and Esc checks treat as no
  // selection.
  d.SelectionEnd = d.PdfView->View().GetCharacterCount() - 1;
  d.PdfView->Invalidate();
}

// --- Hover on the translated view ---

void TViewInteraction::PdfViewKRMouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, int X, int Y) {
  TDocuments& d = Ctx.Docs;
  if (!d.PdfViewKR->Active() || d.FRects.empty()) return;
  TPdfView& kv = d.PdfViewKR->View();
  const bool showSource = Ctx.Menus.Action("mnuViewSourceText")->isChecked();
  const bool paneShown = !d.PdfViewSrc->isHidden() && d.PdfViewSrc->isVisible();
  for (const TTextRect& block : d.FRects) {
    TRect r = kv.PageToDevice(block.PdfRect);
    // Each block's PDF rect is mapped into this view and raised by its font size rounded up, so
    // 11.2 gives 12 pixels.
    const int shiftUp = static_cast<int>(std::ceil(block.FontSize));
    r.Top -= shiftUp;
    r.Bottom -= shiftUp;
    // The hit test is half-open, and the first block that contains the point wins.
    if (!(r.Left <= X && X < r.Right && r.Top <= Y && Y < r.Bottom)) continue;
    const QRect here = PixelRect(r.Left, r.Top, r.Right, r.Bottom);
    if (showSource || paneShown) {
      d.PdfViewKR->Invalidate();
      d.PdfViewKR->PaintRect(here, HighlightColor);
    }
    if (showSource) d.PdfViewKR->setToolTip(HintText(CollapseDoubleCr(block.Text)));
    // The counterpart is marked only when the views differ by less than 10 pixels in width. At
    // equal widths the same rect is reused; otherwise the block's rect comes from CeilRect.
    if (paneShown && std::abs(d.PdfViewKR->width() - d.PdfViewSrc->width()) < 10) {
      QRect there = here;
      if (d.PdfViewKR->width() != d.PdfViewSrc->width()) {
        TIntRect c = CeilRect(block);
        there = PixelRect(c.Left, c.Top, c.Right, c.Bottom);
      }
      d.PdfViewSrc->Invalidate();
      d.PdfViewSrc->PaintRect(there, HighlightColor);
    }
    return;
  }
  // Off every block, the hint and the marks are cleared in both views.
  d.PdfViewKR->setToolTip(QString());
  d.PdfViewKR->Invalidate();
  if (paneShown) d.PdfViewSrc->Invalidate();
}

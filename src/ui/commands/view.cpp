/*
 * Lays out the source PDF view and the translated view in response to the zoom controls, the
 * splitters, window resizes and tab switches. Bind connects each menu item, button, combo box and
 * splitter to a handler, most of them wrapped in RunCommand. DoZoom places the source view from
 * the zoom list's index and the page size. When the source pane is shown, DoZoom then calls
 * CalcResultPdfSize, which sizes the translated tab from the source view's geometry. FInZoom,
 * FAppliedZoom and FLaidOutSize hold the layout in effect: they stop nested layouts, undo zoom
 * changes while a job is busy, and let a page-size change trigger a new layout.
 */
#include "ui/commands/view.h"

#include <QAction>
#include <QComboBox>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>

#include "core/inifile.h"
#include "core/settings.h"
#include "jobs/jobseam.h"
#include "ui/dialogs/dialogs.h"
#include "ui/menus.h"
#include "ui/models/zoomlayout.h"
#include "ui/widgets/pdfviewer.h"
#include "ui/widgets/scrollbox.h"
#include "ui/widgets/splitterbar.h"
#include "ui/widgets/statuspanels.h"

void TViewCommands::Bind() {
  TControls& ui = Ctx.Ui;
  // Tags of mnuZoom items are indexes into the zoom list. Tags of mnuResultZoom items are passed
  // on as the translated view's zoom tag.
  for (const auto& [name, tag] : Ctx.Menus.ItemsOf("mnuZoom")) {
    const int index = tag;
    Ctx.BindItem(name, [this, index] { SelectZoom(index); });
  }
  for (const auto& [name, tag] : Ctx.Menus.ItemsOf("mnuResultZoom")) {
    const int zoom = tag;
    Ctx.BindItem(name, [this, zoom] { mnuPopupZoom25Click(zoom); });
  }
  Ctx.BindItem("mnuBothSrcTgt", [this] { mnuBothSrcTgtClick(); });
  Ctx.BindItem("mnuToolbar", [this] { mnuToolbarClick(); });
  Ctx.BindItem("mnuBookmark", [this] { mnuBookmarkClick(); });
  Ctx.BindItem("mnuFullScreen", [this] { FullScreen(true); });
  Ctx.BindItem("mnuViewSourceText", [this] { mnuViewSourceTextClick(); });
  Ctx.BindButton(ui.SpeedButtonZoomOut, [this] { SpeedButtonZoomOutClick(); });
  Ctx.BindButton(ui.SpeedButtonZoomIn, [this] { SpeedButtonZoomInClick(); });
  QObject::connect(ui.ComboBoxZoom, &QComboBox::activated, ui.ComboBoxZoom,
                   [this] { RunCommand([this] { ComboBoxZoomChange(); }); });
  ui.PdfSplitter->OnMoved = [this] { RunCommand([this] { PdfSplitterMoved(); }); };
  ui.SplitterLLM->OnMoved = [this] { RunCommand([this] { SplitterLLMMoved(); }); };
  // The source view follows its box (the window, the bookmark pane, the
  // language-model panel).
  ui.ScrollBox->OnResize = [this] { RunCommand([this] { DoZoom(); }); };
  // Only the switch to tab 1, the translated tab, lays that tab out again.
  QObject::connect(ui.PageControl1, &QTabWidget::currentChanged, ui.PageControl1, [this](int index) {
    if (index == 1) RunCommand([this] { CalcResultPdfSize(); });
  });
}

QSizeF TViewCommands::SourcePageSize() const {
  const TPdfViewer* view = Ctx.Docs.PdfView;
  double w = view->GetPageWidth(), h = view->GetPageHeight();
  // At 90 or 270 degrees the shown width and height swap: a 612 x 792 page is laid out as 792 x
  // 612.
  if (view->Rotation() == ro90 || view->Rotation() == ro270) std::swap(w, h);
  return QSizeF(w, h);
}

void TViewCommands::DoZoom() {
  TPdfViewer* view = Ctx.Docs.PdfView;
  TScrollBox* box = Ctx.Ui.ScrollBox;
  // The FInZoom guard matters because scroll bar and child-bounds changes made below can resize
  // the box, and its OnResize calls DoZoom again.
  if (!view->Active() || FInZoom) return;
  FInZoom = true;
  box->setUpdatesEnabled(false);
  // If the layout throws, the catch turns drawing back on and clears FInZoom before rethrowing.
  // Otherwise the box would stay frozen and every later zoom would be ignored.
  try {
    QSizeF page = SourcePageSize();
    TBoxSize size{box->width(), box->height(), box->ScrollBarExtent()};
    TViewPlacement p = PlaceSourceView(Ctx.Ui.ComboBoxZoom->currentIndex(), page.width(), page.height(),
                                       view->View().PixelsPerInch(), size);
    FSourceBarH = p.HBarShown;
    FSourceBarV = p.VBarShown;
    box->SetBars(p.HBarNeeded ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff,
                 p.VBarNeeded ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    if (p.FixedZoom)
      Ctx.Status.SetText(3, QString::asprintf("%.f x %.f 픽셀", p.PixelWidth, p.PixelHeight));
    view->show();
    box->SetChildBounds(view, p.Bounds);
    // FLaidOutSize feeds RelayoutIfPageSizeChanged. FAppliedZoom is the index that
    // ComboBoxZoomChange restores while a job is busy.
    FLaidOutSize = page;
    FAppliedZoom = Ctx.Ui.ComboBoxZoom->currentIndex();
    if (!Ctx.Docs.PdfViewSrc->isHidden()) CalcResultPdfSize();
    Ctx.Ui.ScrollBoxKR->SetBars(FSourceBarH ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff,
                                FSourceBarV ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  } catch (...) {
    box->setUpdatesEnabled(true);
    FInZoom = false;
    throw;
  }
  box->setUpdatesEnabled(true);
  FInZoom = false;
  box->update();
  Ctx.Ui.ScrollBoxKR->update();
  view->update();
}

// While a page loop runs, the blocks it writes are placed with the view's
// scale as the loop set it: the user's zoom changes are turned away, and the
// list goes back to the zoom in use.
void TViewCommands::ComboBoxZoomChange() {
  if (Ctx.Jobs.Busy()) {
    // When no layout has happened yet (FAppliedZoom is -1), the list keeps the user's choice, but
    // no layout is done.
    if (FAppliedZoom >= 0) Ctx.Ui.ComboBoxZoom->setCurrentIndex(FAppliedZoom);
    return;
  }
  DoZoom();
}

void TViewCommands::SelectZoom(int index) {
  if (Ctx.Jobs.Busy()) return;
  Ctx.Ui.ComboBoxZoom->setCurrentIndex(index);
  ComboBoxZoomChange();
}

void TViewCommands::SpeedButtonZoomInClick() {
  if (Ctx.Jobs.Busy()) return;
  // Calls DoZoom directly, because the busy check has already been made.
  Ctx.Ui.ComboBoxZoom->setCurrentIndex(ZoomInIndex(Ctx.Ui.ComboBoxZoom->currentIndex()));
  DoZoom();
}

void TViewCommands::SpeedButtonZoomOutClick() {
  if (Ctx.Jobs.Busy()) return;
  Ctx.Ui.ComboBoxZoom->setCurrentIndex(ZoomOutIndex(Ctx.Ui.ComboBoxZoom->currentIndex()));
  DoZoom();
}

void TViewCommands::mnuPopupZoom25Click(int tag) {
  TPdfViewer* kr = Ctx.Docs.PdfViewKR;
  TPdfViewer* src = Ctx.Docs.PdfViewSrc;
  TScrollBox* box = Ctx.Ui.ScrollBoxKR;
  if (!kr->Active() || Ctx.Jobs.Busy()) return;
  QAction* item = nullptr;
  // Checks the menu item whose data equals the tag. If no item matches, the checks stay as they
  // were and the layout still proceeds.
  for (QAction* a : Ctx.Menus.Menu("mnuResultZoom")->actions())
    if (a->data().toInt() == tag) item = a;
  if (item) item->setChecked(true);
  double w = kr->GetPageWidth(), h = kr->GetPageHeight();
  if (kr->Rotation() == ro90 || kr->Rotation() == ro270) std::swap(w, h);
  double z = ResultZoomFactor(tag);
  double ppi = kr->View().PixelsPerInch();
  // Page points (1/72 inch) are turned into pixels: 612 points at a factor of 1.0 and 96 ppi gives
  // 816 pixels.
  double pw = w * z * ppi / 72.0, ph = h * z * ppi / 72.0;
  // The translated view starts one pixel to the right of the source pane. With the pane hidden it
  // starts at x = 1.
  int srcW = src->isHidden() ? 0 : src->width();
  // Drawing of the translated tab is suspended while the view moves, and
  // switched on again whatever happens.
  box->setUpdatesEnabled(false);
  try {
    box->SetBars(Qt::ScrollBarAsNeeded, Qt::ScrollBarAsNeeded);
    TBoxSize size{box->width(), box->height(), box->ScrollBarExtent()};
    bool hn = false, vn = false;
    BarsNeeded(srcW + 1 + RoundHalfEven(pw), RoundHalfEven(ph), size, true, true, hn, vn);
    // Centres the page vertically in the height that is left after a horizontal bar. The top is
    // clamped at 0: a client height of 900 and a page height of 800 give 50, while a client height
    // of 600 gives 0.
    int ch = size.Height - (hn ? size.ScrollBarExtent : 0);
    double top = std::max(0.0, (ch - ph) * 0.5);
    box->SetChildBounds(kr, QRect(srcW + 1, RoundHalfEven(top), RoundHalfEven(pw), RoundHalfEven(ph)));
  } catch (...) {
    box->setUpdatesEnabled(true);
    throw;
  }
  box->setUpdatesEnabled(true);
  box->update();
  kr->update();
}

void TViewCommands::CalcResultPdfSize() {
  TDocuments& d = Ctx.Docs;
  // Does nothing until a translated document is active.
  if (!d.PdfKR.Active()) return;
  const QRect src = d.PdfView->geometry();
  if (!d.PdfViewSrc->isHidden()) {
    // Side by side, the source pane copies the source view's size at x = 0, and the translated
    // view gets the same size one pixel to its right.
    QRect pane(0, src.top(), src.width(), src.height());
    d.PdfViewSrc->setGeometry(pane);
    d.PdfViewKR->setGeometry(pane.width() + 1, pane.top(), src.width(), src.height());
    // Shows the same page in the source pane as in the main source view.
    if (!d.PdfViewSrc->Active() && d.Pdf.Active()) d.PdfViewSrc->SetActive(true);
    if (d.PdfViewSrc->Active() && d.PdfView->Active() && d.PdfViewSrc->PageNumber() != d.PdfView->PageNumber())
      d.PdfViewSrc->SetPageNumber(d.PdfView->PageNumber());
    // The 5-pixel splitter sits on the pane's right edge and is raised so the views do not cover
    // it.
    Ctx.Ui.PdfSplitter->setGeometry(pane.width(), pane.top(), 5, pane.height());
    Ctx.Ui.PdfSplitter->show();
    Ctx.Ui.PdfSplitter->raise();
  } else {
    // With the pane hidden, it collapses to zero size and the translated view takes the source
    // view's rectangle.
    d.PdfViewSrc->setGeometry(src.left(), src.top(), 0, 0);
    d.PdfViewKR->setGeometry(src);
  }
  d.PdfViewKR->show();
  Ctx.Ui.ScrollBoxKR->FitContent();
}

void TViewCommands::FormResize() {
  // A hidden tab keeps its old size until it is shown again: while another
  // tab is in front, the first tab is given the page area now, so that the
  // source view (and the side-by-side layout taken from it) is laid out for
  // the window as it is.
  QWidget* page = Ctx.Ui.PageControl1->currentWidget();
  QWidget* first = Ctx.Ui.TabPDF;
  if (page && page != first && first->geometry() != page->geometry()) {
    first->setGeometry(page->geometry());
    first->layout()->setGeometry(first->rect());
  }
  DoZoom();
  // DoZoom only places the translated view when the source pane is shown, so the visible
  // translated tab is laid out here in every case.
  if (Ctx.Ui.PageControl1->currentIndex() == 1) CalcResultPdfSize();
}

void TViewCommands::PdfSplitterMoved() {
  TDocuments& d = Ctx.Docs;
  int paneWidth = Ctx.Ui.PdfSplitter->x();
  d.PdfViewSrc->resize(paneWidth, d.PdfViewSrc->height());
  if (d.PdfViewSrc->isVisible() && d.PdfViewKR->isVisible()) {
    int available = Ctx.Ui.PageControl1->width() - paneWidth;
    // The width is at least the source view's width and at most 1.5 times it, rounded up. With a
    // source view of 800, a page control of 1500 and a pane of 100, the available 1400 is capped
    // to 1200.
    int w = std::max(d.PdfView->width(), available);
    if (w > 1.5 * d.PdfView->width()) w = static_cast<int>(std::ceil(1.5 * d.PdfView->width()));
    d.PdfViewKR->setGeometry(paneWidth + 1, d.PdfViewSrc->y(), w, d.PdfViewSrc->height());
  }
  Ctx.Ui.ScrollBoxKR->FitContent();
}

void TViewCommands::SplitterLLMMoved() {
  // The panel's left edge follows the splitter: its width is what remains.
  QWidget* panel = Ctx.Ui.plLLM;
  TSplitterBar* splitter = Ctx.Ui.SplitterLLM;
  int right = panel->geometry().right();
  // With a right edge of 999 and a splitter at x 700 that is 5 wide, the width is 999 - 705 + 1 =
  // 295. The width never drops below 0. DoZoom follows because the source box has changed width.
  panel->setFixedWidth(std::max(0, right - (splitter->x() + splitter->width()) + 1));
  DoZoom();
}

void TViewCommands::mnuBothSrcTgtClick() {
  Ctx.Docs.PdfViewSrc->setVisible(Ctx.Menus.Action("mnuBothSrcTgt")->isChecked());
  // The splitter's visibility follows the source pane's.
  Ctx.Ui.PdfSplitter->setVisible(!Ctx.Docs.PdfViewSrc->isHidden());
  CalcResultPdfSize();
}

void TViewCommands::mnuToolbarClick() {
  Ctx.Ui.PanelToolbar->setVisible(Ctx.Menus.Action("mnuToolbar")->isChecked());
}

void TViewCommands::mnuBookmarkClick() { SetBookmarkPaneVisible(Ctx.Menus.Action("mnuBookmark")->isChecked()); }

void TViewCommands::mnuViewSourceTextClick() {
  bool on = Ctx.Menus.Action("mnuViewSourceText")->isChecked();
  // The setting is only saved when a config exists, but the view's hint property is set in every
  // case.
  if (Ctx.Config()) Write(*Ctx.Config(), cfg::ShowSourceText, on);
  Ctx.Docs.PdfViewKR->setProperty("showHint", on);
}

void TViewCommands::SetBookmarkPaneVisible(bool visible) { Ctx.Ui.TreeViewBookmarks->setVisible(visible); }

void TViewCommands::FullScreen(bool value) {
  QMainWindow* window = Ctx.Ui.Window;
  // Maximises the window and hides the toolbar, the status bar and the menu bar, rather than using
  // a true full-screen mode.
  if (value) {
    Ctx.Ui.PanelToolbar->hide();
    window->statusBar()->hide();
    window->showMaximized();
    window->menuBar()->hide();
  } else {
    Ctx.Ui.PanelToolbar->show();
    window->statusBar()->show();
    window->showNormal();
    window->menuBar()->show();
  }
}

// Relies on FullScreen being the only thing here that hides the menu bar.
bool TViewCommands::IsFullScreenView() const { return Ctx.Ui.Window->menuBar()->isHidden(); }

void TViewCommands::RelayoutIfPageSizeChanged() {
  if (!FLaidOutSize.isValid()) return;  // the opening lays the view out itself
  // Any difference from the laid-out size, rotation included, triggers a new layout.
  if (SourcePageSize() != FLaidOutSize) {
    DoZoom();
    if (!Ctx.Docs.PdfViewSrc->isHidden()) CalcResultPdfSize();
  }
}

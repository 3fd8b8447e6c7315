// The widget that shows one page of a PDF document: it wraps the page model
// of the PDF layer and renders only the part of the page that can be seen
// (the widget usually sits, page-sized, in a scroll box), so a page of any
// size at any zoom costs no more memory than the window. That part is kept
// in a cache: selection, search hit and hover marks are painted over it
// without rendering again, and scrolling renders only what comes into view.
#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/pageimage.h"
#include "platform/pdfview.h"

// Pixels per inch of the screen; a test may fix the value (0 = the screen's).
double ScreenPixelsPerInch();
void SetScreenPixelsPerInch(double ppi);

class TPdfViewer : public QWidget {
  Q_OBJECT
 public:
  explicit TPdfViewer(QWidget* parent = nullptr, double pixelsPerInch = 0);
  ~TPdfViewer() override;

  // The page model (characters, links, coordinate conversion, rendering).
  TPdfView& View() { return FView; }
  const TPdfView& View() const { return FView; }

  void SetDocument(TPdf* pdf);
  bool Active() const { return FView.Active(); }
  void SetActive(bool active);
  int PageNumber() const { return FView.PageNumber(); }
  void SetPageNumber(int page) { FView.SetPageNumber(page); }
  int GetPageCount() const { return FView.GetPageCount(); }
  double GetPageWidth() const { return FView.GetPageWidth(); }
  double GetPageHeight() const { return FView.GetPageHeight(); }
  TRotation Rotation() const { return FView.Rotation(); }

  // Raised when the shown page changes (after the new page is loaded).
  std::function<void()> OnPageChange;
  // Called after the page image is drawn, to paint marks over it.
  std::function<void(QPainter&)> OnPaint;
  std::function<void(QMouseEvent*)> OnMouseDown;
  std::function<void(QMouseEvent*)> OnMouseMove;
  std::function<void(QMouseEvent*)> OnMouseUp;
  std::function<void(QKeyEvent*)> OnKeyDown;

  // A page that cannot be drawn is painted blank, and the first failure
  // after a document is shown is reported here, after the paint has ended
  // (the message is ready for the user). Unset, it goes to an error box.
  std::function<void(const std::string&)> OnRenderFailed;
  // Raised once for the page shown when a pass over it (its drawing, the
  // reading of its characters) was cut short, after the paint or the
  // handler that found it (platform/pdfpass.h).
  std::function<void()> OnCutShort;

  // Paints the boxes of the characters from a to b (either order, both
  // included) in mask mode: the colour is ANDed into the page's pixels.
  void PaintSelection(QPainter& painter, int a, int b, TColor mask);
  // Paints a rectangle in mask mode until the next full repaint.
  void PaintRect(const QRect& rect, TColor mask);
  // Repaints the page, dropping the marks painted with PaintRect.
  void Invalidate();

  // The rendered part of the page, rendered now when the cache does not
  // hold the visible part; CachedRect tells where it lies in the widget.
  const QImage& PageImage();
  QRect CachedRect() const { return FCacheRect; }
  // The part of the widget that can be seen now (empty while hidden).
  QRect VisibleRect() const;
  // Number of renderings of a part of the page; for tests and measurements.
  int RenderCount() const { return FRenderCount; }

  // The most pixels rendered into one image (64 MB): more than the visible
  // part of a page on any screen, with a margin for scrolling.
  static constexpr std::int64_t MaxRenderPixels = MaxImagePixels;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 protected:
  // Renders Area (widget pixels) of the page laid out at the widget's size;
  // throws when the page cannot be drawn.
  virtual QImage RenderArea(const QRect& area);

 private:
  void PageChanged();
  void DropCache();
  void PaintPage(QPainter& painter, const QRect& exposed);
  // Makes the cache hold Needed (clipped to the widget and to
  // MaxRenderPixels); returns false when the page is not shown.
  bool UpdateCache(const QRect& needed);
  QRect CacheTarget(const QRect& needed) const;
  // Area rendered; a failure gives a white image (null when even that
  // cannot be had) and is reported.
  QImage RenderPart(const QRect& area);
  void ReportFailure(const std::string& detail);
  void NoteCutShort();
  // Draws the cache again under the pass bound, outside the paint, when
  // the paint's first try was stopped by its shorter bound.
  void FinishDrawing();

  TPdfView FView;
  QImage FCache;
  QRect FCacheRect;   // where FCache lies in the widget
  int FCachePage = 0;
  QSize FCacheSize;   // the widget's size the cache was rendered for
  bool FCachePartial = false;  // drawn only as far as the paint's try got
  bool FFinishQueued = false;
  int FRenderCount = 0;
  bool FFailureReported = false;
  bool FCutNoted = false;  // OnCutShort raised for the page shown
  struct Mark {
    QRect Rect;
    TColor Mask;
  };
  std::vector<Mark> FMarks;
};

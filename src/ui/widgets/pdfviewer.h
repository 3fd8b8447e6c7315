// The widget that shows one page of a PDF document: it wraps the page model
// of the PDF layer, renders the page once per size into a cache and paints
// selection, search hit and hover marks over it without rendering again.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <vector>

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

  void SetDocument(TPdf* pdf) { FView.SetDocument(pdf); }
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

  // Paints the boxes of the characters from a to b (either order, both
  // included) in mask mode: the colour is ANDed into the page's pixels.
  void PaintSelection(QPainter& painter, int a, int b, TColor mask);
  // Paints a rectangle in mask mode until the next full repaint.
  void PaintRect(const QRect& rect, TColor mask);
  // Repaints the page, dropping the marks painted with PaintRect.
  void Invalidate();

  // The rendered page image (rendered now when the cache is stale).
  const QImage& PageImage();
  // Number of times the page was rendered; for tests and measurements.
  int RenderCount() const { return FRenderCount; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void PageChanged();
  void MaskRect(QImage& image, const QRect& rect, TColor mask) const;

  TPdfView FView;
  QImage FCache;
  int FCachePage = 0;
  int FRenderCount = 0;
  struct Mark {
    QRect Rect;
    TColor Mask;
  };
  std::vector<Mark> FMarks;
  std::vector<Mark> FPaintMarks;  // collected by PaintSelection during a paint
  bool FInPaint = false;
};

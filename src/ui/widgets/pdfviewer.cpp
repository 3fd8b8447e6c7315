#include "ui/widgets/pdfviewer.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>

namespace {
double& PpiOverride() {
  static double ppi = 0;
  return ppi;
}

QRgb MaskRgb(TColor mask) {
  return qRgb(static_cast<int>(mask & 0xFF), static_cast<int>((mask >> 8) & 0xFF),
              static_cast<int>((mask >> 16) & 0xFF));
}
}  // namespace

double ScreenPixelsPerInch() {
  if (PpiOverride() > 0) return PpiOverride();
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    double dpi = s->logicalDotsPerInch();
    if (dpi > 0) return dpi;
  }
  return 96.0;
}

void SetScreenPixelsPerInch(double ppi) { PpiOverride() = ppi; }

// --- TPdfViewer ---

TPdfViewer::TPdfViewer(QWidget* parent, double pixelsPerInch)
    : QWidget(parent), FView(pixelsPerInch > 0 ? pixelsPerInch : ScreenPixelsPerInch()) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);  // a tab stop
  setMouseTracking(true);
  setAutoFillBackground(false);
  FView.OnPageChange = [this] { PageChanged(); };
}

TPdfViewer::~TPdfViewer() { FView.OnPageChange = nullptr; }

void TPdfViewer::SetActive(bool active) {
  FView.SetActive(active);
  if (!active) {
    FCache = QImage();
    FCachePage = 0;
    FMarks.clear();
    update();
  }
}

void TPdfViewer::PageChanged() {
  FCache = QImage();
  FCachePage = 0;
  FMarks.clear();
  if (OnPageChange) OnPageChange();
  update();
}

const QImage& TPdfViewer::PageImage() {
  if (!FView.Active() || width() <= 0 || height() <= 0) {
    FCache = QImage();
    return FCache;
  }
  if (FCache.isNull() || FCache.size() != size() || FCachePage != FView.PageNumber()) {
    if (FView.DeviceWidth() != width() || FView.DeviceHeight() != height())
      FView.SetDeviceSize(width(), height());
    QImage img = FView.RenderPage(0, 0, width(), height());
    if (!img.isNull() && img.format() != QImage::Format_RGB32 && img.format() != QImage::Format_ARGB32)
      img = img.convertToFormat(QImage::Format_RGB32);
    FCache = img;
    FCachePage = FView.PageNumber();
    ++FRenderCount;
  }
  return FCache;
}

void TPdfViewer::MaskRect(QImage& image, const QRect& rect, TColor mask) const {
  QRect r = rect.normalized().intersected(image.rect());
  if (r.isEmpty()) return;
  const QRgb m = MaskRgb(mask) | 0xFF000000u;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = r.left(); x <= r.right(); ++x) line[x] &= m;
  }
}

void TPdfViewer::PaintSelection(QPainter& painter, int a, int b, TColor mask) {
  if (a < 0 || b < 0 || !FView.Active() || FCache.isNull()) return;
  int count = FView.GetCharacterCount();
  int lo = std::min(a, b), hi = std::min(std::max(a, b), count - 1);
  for (int i = lo; i <= hi; ++i) {
    TRect c = FView.GetCharacterRectangle(i);
    QRect r = QRect(QPoint(c.Left, c.Top), QPoint(c.Right - 1, c.Bottom - 1)).normalized();
    r = r.intersected(FCache.rect());
    if (r.isEmpty()) continue;
    QImage part = FCache.copy(r);
    MaskRect(part, part.rect(), mask);
    painter.drawImage(r.topLeft(), part);
  }
}

void TPdfViewer::PaintRect(const QRect& rect, TColor mask) {
  FMarks.push_back({rect.normalized(), mask});
  update();
}

void TPdfViewer::Invalidate() {
  FMarks.clear();
  update();
}

void TPdfViewer::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QImage& page = PageImage();
  if (page.isNull()) {
    painter.fillRect(event->rect(), Qt::white);
    return;
  }
  painter.drawImage(event->rect().topLeft(), page, event->rect());
  if (OnPaint) OnPaint(painter);
  for (const Mark& m : FMarks) {
    QRect r = m.Rect.intersected(page.rect());
    if (r.isEmpty()) continue;
    QImage part = page.copy(r);
    MaskRect(part, part.rect(), m.Mask);
    painter.drawImage(r.topLeft(), part);
  }
}

void TPdfViewer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (FView.Active() && width() > 0 && height() > 0) FView.SetDeviceSize(width(), height());
  FCache = QImage();
}

void TPdfViewer::mousePressEvent(QMouseEvent* event) {
  if (OnMouseDown) OnMouseDown(event);
}
void TPdfViewer::mouseDoubleClickEvent(QMouseEvent* event) {
  if (OnMouseDown) OnMouseDown(event);
}
void TPdfViewer::mouseMoveEvent(QMouseEvent* event) {
  if (OnMouseMove) OnMouseMove(event);
}
void TPdfViewer::mouseReleaseEvent(QMouseEvent* event) {
  if (OnMouseUp) OnMouseUp(event);
}
void TPdfViewer::keyPressEvent(QKeyEvent* event) {
  if (OnKeyDown) OnKeyDown(event);
  if (!event->isAccepted()) QWidget::keyPressEvent(event);
}

#include "ui/widgets/pdfviewer.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "core/errortext.h"
#include "platform/pdfpass.h"
#include "ui/dialogs/dialogs.h"

namespace {
double& PpiOverride() {
  static double ppi = 0;
  return ppi;
}

QColor MaskColor(TColor mask) {
  return QColor(static_cast<int>(mask & 0xFF), static_cast<int>((mask >> 8) & 0xFF),
                static_cast<int>((mask >> 16) & 0xFF));
}

std::int64_t Pixels(const QRect& r) {
  return r.isEmpty() ? 0 : std::int64_t{r.width()} * r.height();
}

// The part of R, from its top-left corner, that holds at most Limit pixels.
QRect Bounded(const QRect& r, std::int64_t limit) {
  if (Pixels(r) <= limit) return r;
  const int w = static_cast<int>(std::min<std::int64_t>(r.width(), limit));
  const int h = static_cast<int>(std::max<std::int64_t>(1, std::min<std::int64_t>(r.height(), limit / w)));
  return QRect(r.topLeft(), QSize(w, h));
}

// Fills R on the painter in mask mode: Mask is ANDed into the pixels there,
// so white paper takes the colour and dark text stays dark.
void MaskFill(QPainter& painter, const std::vector<QRect>& rects, TColor mask) {
  if (rects.empty()) return;
  painter.save();
  painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
  const QColor colour = MaskColor(mask);
  for (const QRect& r : rects) painter.fillRect(r, colour);
  painter.restore();
}

// How long a paint may draw the page: the window answers no event in a
// paint. A page that takes longer is shown as far as it got and drawn
// again outside the paint, where the window answers while it is drawn.
constexpr double PaintTrySeconds = 1.0;

std::string FailureMessage(const std::string& detail) {
  return "페이지를 화면에 그릴 수 없습니다: " + detail;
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

void TPdfViewer::SetDocument(TPdf* pdf) {
  FView.SetDocument(pdf);
  DropCache();
  FMarks.clear();
  FFailureReported = false;
  FCutNoted = false;
  update();
}

void TPdfViewer::SetActive(bool active) {
  if (active) FFailureReported = false;
  FView.SetActive(active);
  if (!active) {
    DropCache();
    FMarks.clear();
    update();
  }
}

void TPdfViewer::DropCache() {
  FCachePartial = false;
  FCache = QImage();
  FCacheRect = QRect();
  FCachePage = 0;
  FCacheSize = QSize();
}

void TPdfViewer::PageChanged() {
  DropCache();
  FMarks.clear();
  FCutNoted = false;
  if (OnPageChange) OnPageChange();
  update();
}

QRect TPdfViewer::VisibleRect() const { return visibleRegion().boundingRect() & rect(); }

QImage TPdfViewer::RenderArea(const QRect& area) {
  return FView.RenderTile(area.x(), area.y(), area.width(), area.height(), width(), height());
}

void TPdfViewer::ReportFailure(const std::string& detail) {
  if (FFailureReported) return;
  FFailureReported = true;
  // Reported once the paint is over: a message box must not run its event
  // loop inside a paint.
  const std::string message = FailureMessage(detail);
  QMetaObject::invokeMethod(
      this,
      [this, message] {
        RunCommand([&] {
          if (OnRenderFailed) OnRenderFailed(message);
          else Dialogs().MessageBox(TMsgKind::Error, message);
        });
      },
      Qt::QueuedConnection);
}

void TPdfViewer::NoteCutShort() {
  if (FCutNoted || !FView.Active() || !FView.CutShort()) return;
  FCutNoted = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (OnCutShort) RunCommand([&] { OnCutShort(); });
      },
      Qt::QueuedConnection);
}

void TPdfViewer::FinishDrawing() {
  FFinishQueued = false;
  if (!FCachePartial || FCache.isNull() || !FView.Active()) return;
  if (PdfPassWaiting()) {
    // Another pass runs beside the window: this one comes after it.
    FFinishQueued = true;
    QTimer::singleShot(50, this, [this] { FinishDrawing(); });
    return;
  }
  const QRect area = FCacheRect;
  const int page = FCachePage;
  const QSize drawnFor = FCacheSize;
  QImage image = RenderPart(area);
  // The page, its size or the cache changed while it was drawn: the next
  // paint tries again.
  if (FCache.isNull() || FCacheRect != area || FCachePage != page || FCacheSize != drawnFor) return;
  FCache = std::move(image);
  FCachePartial = false;
  update();
  NoteCutShort();
}

QImage TPdfViewer::RenderPart(const QRect& area) {
  ++FRenderCount;
  std::string failure;
  try {
    QImage part = RenderArea(area);
    if (part.size() == area.size()) return part;
    failure = OutOfMemoryMessage;
  } catch (...) {
    failure = ExceptionMessage(std::current_exception());
  }
  ReportFailure(failure);
  QImage blank(area.size(), QImage::Format_RGB32);
  blank.fill(Qt::white);
  return blank;
}

QRect TPdfViewer::CacheTarget(const QRect& needed) const {
  const QRect all = rect();
  const QRect visible = VisibleRect();
  // What is asked for and what can be seen; when that is too much (a part
  // far from the visible one, or a page larger than any window painted
  // whole), what can be seen or else the first part of what is asked for.
  QRect base = (visible.isEmpty() ? needed : needed.united(visible)) & all;
  if (Pixels(base) > MaxRenderPixels)
    base = !visible.isEmpty() && Pixels(visible) <= MaxRenderPixels ? visible : Bounded(needed & all, MaxRenderPixels);
  // A margin of a quarter on each side, so that scrolling by small steps
  // finds the page already drawn.
  const int dx = base.width() / 4, dy = base.height() / 4;
  const QRect grown = base.adjusted(-dx, -dy, dx, dy) & all;
  return Pixels(grown) <= MaxRenderPixels ? grown : base;
}

bool TPdfViewer::UpdateCache(const QRect& needed) {
  if (!FView.Active() || width() <= 0 || height() <= 0) {
    DropCache();
    return false;
  }
  if (FView.DeviceWidth() != width() || FView.DeviceHeight() != height())
    FView.SetDeviceSize(width(), height());
  const bool current = !FCache.isNull() && FCachePage == FView.PageNumber() && FCacheSize == size();
  const QRect want = needed & rect();
  if (current && (want.isEmpty() || FCacheRect.contains(want))) {
    const QRect visible = VisibleRect();
    if (visible.isEmpty() || FCacheRect.contains(visible)) return true;
  }
  const QRect target = CacheTarget(want.isEmpty() ? VisibleRect() : want);
  if (target.isEmpty() || (current && target == FCacheRect)) return current;
  const QRect kept = current ? FCacheRect & target : QRect();
  QImage image;
  if (kept.isEmpty()) {
    FCachePartial = false;
    image = RenderPart(target);
  } else {
    // What the old cache holds is kept; only the rest is rendered.
    image = QImage(target.size(), QImage::Format_RGB32);
    if (!image.isNull()) {
      QPainter p(&image);
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.drawImage(kept.topLeft() - target.topLeft(), FCache, kept.translated(-FCacheRect.topLeft()));
      for (const QRect& r : QRegion(target) - QRegion(kept)) {
        const QImage part = RenderPart(r);
        if (part.isNull()) p.fillRect(r.translated(-target.topLeft()), Qt::white);
        else p.drawImage(r.topLeft() - target.topLeft(), part);
      }
    }
  }
  if (image.isNull()) {
    DropCache();
    ReportFailure(OutOfMemoryMessage);
    return false;
  }
  FCache = std::move(image);
  FCacheRect = target;
  FCachePage = FView.PageNumber();
  FCacheSize = size();
  return true;
}

const QImage& TPdfViewer::PageImage() {
  QRect visible = VisibleRect();
  if (visible.isEmpty()) visible = Bounded(rect(), MaxRenderPixels);
  if (!UpdateCache(visible)) DropCache();
  return FCache;
}

void TPdfViewer::PaintSelection(QPainter& painter, int a, int b, TColor mask) {
  if (a < 0 || b < 0 || !FView.Active()) return;
  int count = FView.GetCharacterCount();
  int lo = std::min(a, b), hi = std::min(std::max(a, b), count - 1);
  std::vector<QRect> boxes;
  for (int i = lo; i <= hi; ++i) {
    TRect c = FView.GetCharacterRectangle(i);
    QRect r = QRect(QPoint(c.Left, c.Top), QPoint(c.Right - 1, c.Bottom - 1)).normalized() & rect();
    if (!r.isEmpty()) boxes.push_back(r);
  }
  MaskFill(painter, boxes, mask);
}

void TPdfViewer::PaintRect(const QRect& rect, TColor mask) {
  FMarks.push_back({rect.normalized(), mask});
  update();
}

void TPdfViewer::Invalidate() {
  FMarks.clear();
  update();
}

void TPdfViewer::PaintPage(QPainter& painter, const QRect& exposed) {
  if (PdfPassWaiting()) {
    // A pass over a page runs beside the window, which waits for it: what
    // is drawn already is shown, the rest once the pass has ended.
    const bool current = !FCache.isNull() && FCachePage == FView.PageNumber() && FCacheSize == size();
    painter.fillRect(exposed, Qt::white);
    if (current) painter.drawImage(FCacheRect.topLeft(), FCache);
    QTimer::singleShot(50, this, [this] { update(); });
    return;
  }
  TPdfPassTrial trial(PaintTrySeconds);
  const bool cached = UpdateCache(exposed);
  if (cached && trial.Cut()) {
    FCachePartial = true;
    if (!FFinishQueued) {
      FFinishQueued = true;
      QMetaObject::invokeMethod(this, [this] { FinishDrawing(); }, Qt::QueuedConnection);
    }
  }
  if (!cached) {
    painter.fillRect(exposed, Qt::white);
    return;
  }
  const QRect shown = FCacheRect & exposed;
  if (!shown.isEmpty()) painter.drawImage(shown.topLeft(), FCache, shown.translated(-FCacheRect.topLeft()));
  // Parts outside the cache are asked for only when the widget is drawn
  // elsewhere whole (a grab of a page larger than the window): they are
  // rendered in bounded pieces and not kept.
  QRegion rest = QRegion(exposed & rect()) - QRegion(FCacheRect);
  for (const QRect& r : rest) {
    for (int y = r.top(); y <= r.bottom();) {
      const QRect piece = Bounded(QRect(r.left(), y, r.width(), r.bottom() + 1 - y), MaxRenderPixels);
      const QImage image = RenderPart(piece);
      if (image.isNull()) painter.fillRect(piece, Qt::white);
      else painter.drawImage(piece.topLeft(), image);
      y = piece.bottom() + 1;
    }
  }
}

void TPdfViewer::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // No events may run inside a paint: the page is drawn here, under the
  // pass bound.
  TPdfPassHere here;
  try {
    PaintPage(painter, event->rect());
    NoteCutShort();
    if (!FView.Active()) return;
    if (OnPaint) OnPaint(painter);
    for (const Mark& m : FMarks) MaskFill(painter, {m.Rect & rect()}, m.Mask);
  } catch (...) {
    ReportFailure(ExceptionMessage(std::current_exception()));
  }
}

void TPdfViewer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (FView.Active() && width() > 0 && height() > 0) FView.SetDeviceSize(width(), height());
  DropCache();
}

// The handlers behind the events are commands: what they throw ends them
// with an error box and never crosses the event loop.
void TPdfViewer::mousePressEvent(QMouseEvent* event) {
  if (OnMouseDown) RunCommand([&] { OnMouseDown(event); });
  NoteCutShort();
}
void TPdfViewer::mouseDoubleClickEvent(QMouseEvent* event) {
  if (OnMouseDown) RunCommand([&] { OnMouseDown(event); });
  NoteCutShort();
}
void TPdfViewer::mouseMoveEvent(QMouseEvent* event) {
  if (OnMouseMove) RunCommand([&] { OnMouseMove(event); });
  NoteCutShort();
}
void TPdfViewer::mouseReleaseEvent(QMouseEvent* event) {
  if (OnMouseUp) RunCommand([&] { OnMouseUp(event); });
  NoteCutShort();
}
void TPdfViewer::keyPressEvent(QKeyEvent* event) {
  if (OnKeyDown) RunCommand([&] { OnKeyDown(event); });
  NoteCutShort();
  if (!event->isAccepted()) QWidget::keyPressEvent(event);
}

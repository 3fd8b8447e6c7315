#include "ui/dialogs/capturewindow.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

#include "ui/dialogs/dialogs.h"
#include "ui/models/capturemodel.h"

namespace {

// The window's own colour (the system's grey text colour) and the overlays.
const QColor FormColor(0x6D, 0x6D, 0x6D);
const QColor VeilFill(220, 220, 220, 32);
const QColor SelectionBorder(255, 0, 0, 200);
const QColor SelectionFill(0, 64, 0, 200);

// How long the window waits for the window system to let it take the
// keyboard after showing: tries times the pause.
constexpr int KeyboardTries = 25;
constexpr int KeyboardPauseMs = 20;

QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }

// A rectangle blended over the image: a one-pixel border along its inside
// and the fill within.
void BlendRectangle(QImage& image, const TRect& r, const QColor& border, const QColor& fill) {
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  QPainter p(&image);
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  QRect outer = ToQRect(r);
  if (border.alpha() > 0) {
    p.fillRect(QRect(outer.left(), outer.top(), outer.width(), 1), border);
    if (outer.height() > 1) p.fillRect(QRect(outer.left(), outer.bottom(), outer.width(), 1), border);
    if (outer.height() > 2) {
      p.fillRect(QRect(outer.left(), outer.top() + 1, 1, outer.height() - 2), border);
      if (outer.width() > 1) p.fillRect(QRect(outer.right(), outer.top() + 1, 1, outer.height() - 2), border);
    }
  }
  QRect inner = outer.adjusted(1, 1, -1, -1);
  if (inner.isValid()) p.fillRect(inner, fill);
}

// Message boxes asked from here stand over this window, which covers the
// screen, and get the keyboard while they are open.
class TOverCaptureWindow {
 public:
  explicit TOverCaptureWindow(QWidget* w) : FWindow(w), FParent(DialogParent()) {
    FWindow->releaseKeyboard();
    SetDialogParent(FWindow);
  }
  ~TOverCaptureWindow() { SetDialogParent(FParent); }
  TOverCaptureWindow(const TOverCaptureWindow&) = delete;
  TOverCaptureWindow& operator=(const TOverCaptureWindow&) = delete;

 private:
  QWidget* FWindow;
  QWidget* FParent;
};

}  // namespace

TfrmCaptureWindow::TfrmCaptureWindow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
  setObjectName("frmCaptureWindow");
  setWindowTitle(QStringLiteral("캡처 윈도우"));
  setAttribute(Qt::WA_QuitOnClose, false);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setCursor(Qt::CrossCursor);
  setFocusPolicy(Qt::StrongFocus);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, FormColor);
  setPalette(pal);
  resize(580, 442);
  FBitmap = QImage(size(), QImage::Format_ARGB32_Premultiplied);
  FBitmap.fill(FormColor);
}

void TfrmCaptureWindow::StartCapure(const QImage& Screen, std::function<void()> OnFinish) {
  FBitmap = QImage(size(), QImage::Format_ARGB32_Premultiplied);
  FBitmap.fill(FormColor);
  SSBMP = Screen;
  FOnFinish = std::move(OnFinish);
  FRegion = {};
  update();
}

void TfrmCaptureWindow::ShowOver(const QRect& ScreenGeometry) {
  // Without a window manager a full-screen request alone leaves the window
  // at its own size: the geometry is set as well.
  setGeometry(ScreenGeometry);
  showFullScreen();
  raise();
  activateWindow();
}

// --- Painting ---

void TfrmCaptureWindow::PaintBuffer() {
  if (FBitmap.size() != size()) FBitmap = QImage(size(), QImage::Format_ARGB32_Premultiplied);
  // The buffer is cleared first, so that no overlay of an earlier paint
  // stays beside a screenshot that does not fill the window.
  FBitmap.fill(FormColor);
  {
    QPainter p(&FBitmap);
    const TRect place = PlaceScreenshot(SSBMP.size(), size());
    p.setRenderHint(QPainter::SmoothPixmapTransform, SSBMP.size() != ToQRect(place).size());
    p.drawImage(ToQRect(place), SSBMP);
  }
  BlendRectangle(FBitmap, {0, 0, FBitmap.width(), FBitmap.height()}, QColor(255, 0, 0, 0), VeilFill);
  if (MD) BlendRectangle(FBitmap, DR, SelectionBorder, SelectionFill);
}

void TfrmCaptureWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (SSBMP.isNull()) {
    p.fillRect(rect(), FormColor);
    return;
  }
  PaintBuffer();
  p.drawImage(0, 0, FBitmap);
}

// --- Mouse ---

void TfrmCaptureWindow::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  MD = true;
  DR = DragSelection(at.x(), at.y(), at.x(), at.y(), size());
  DS = QPoint(DR.Left, DR.Top);
}

void TfrmCaptureWindow::CalculateDR(int X, int Y) { DR = DragSelection(DS.x(), DS.y(), X, Y, size()); }

void TfrmCaptureWindow::mouseMoveEvent(QMouseEvent* event) {
  if (!MD) return;
  const QPoint at = event->position().toPoint();
  CalculateDR(at.x(), at.y());
  update();
}

void TfrmCaptureWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (!MD) return;
  const QPoint at = event->position().toPoint();
  CalculateDR(at.x(), at.y());
  MD = false;
  if (SelectionTooSmall(DR)) {
    {
      TOverCaptureWindow over(this);
      Dialogs().MessageBox(TMsgKind::Information, "영역 범위를 잘못 선택했습니다. ");
    }
    // The window stays for another try.
    update();
    if (isVisible()) TakeKeyboard(KeyboardTries);
    return;
  }
  update();
  Finish(SelectionInScreenshot(DR, SSBMP.size(), size()));
}

// --- Keys ---

void TfrmCaptureWindow::keyReleaseEvent(QKeyEvent* event) {
  if (event->isAutoRepeat()) return;
  FormKeyUp(event->key(), event->modifiers());
}

void TfrmCaptureWindow::FormKeyUp(int Key, Qt::KeyboardModifiers Shift) {
  const bool ctrl = Shift.testFlag(Qt::ControlModifier);
  if (Key == Qt::Key_Escape) {
    MD = false;
    hide();
  } else if (Key == Qt::Key_A && ctrl) {
    MD = false;
    DR = {0, 0, SSBMP.width(), SSBMP.height()};
    Finish({0, 0, SSBMP.width(), SSBMP.height()});
  } else if (Key == Qt::Key_R && ctrl) {
    MD = false;
    // The rectangle of an earlier selection, on the new screenshot.
    if (DR.Right > 0 && DR.Bottom > 0) Finish(SelectionInScreenshot(DR, SSBMP.size(), size()));
  }
}

void TfrmCaptureWindow::Finish(const TRect& Region) {
  FRegion = Region;
  hide();
  if (FOnFinish) FOnFinish();
}

// --- Keyboard grab ---

void TfrmCaptureWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  TakeKeyboard(KeyboardTries);
}

void TfrmCaptureWindow::hideEvent(QHideEvent* event) {
  releaseKeyboard();
  QWidget::hideEvent(event);
}

// The X server refuses the grab until the window is on the screen; Qt's
// own grab already routes the program's key events here. Other platforms
// have no grab to take.
void TfrmCaptureWindow::TakeKeyboard(int Tries) {
  if (!isVisible() || QGuiApplication::platformName() != QLatin1String("xcb")) return;
  if (Tries == KeyboardTries) grabKeyboard();
  QWindow* w = windowHandle();
  if (w && w->setKeyboardGrabEnabled(true)) return;
  if (Tries > 1) QTimer::singleShot(KeyboardPauseMs, this, [this, Tries] { TakeKeyboard(Tries - 1); });
}

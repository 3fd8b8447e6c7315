/*
 * Runs the floating result window: the text given to ShowTranslationResult or ShowOCRResult is
 * split into lines and rendered into the off-screen image FPicture, and paintEvent only copies
 * that image. Scrolling, resizing, the source toggle and appearance changes all re-render it
 * through ScrollImage, with FScrollPos shifting the text upward. A left press near an edge resizes
 * the window, by the window manager where it can and otherwise through the free helper functions,
 * and a press in the body drags it. Geometry and opacity go to and from the settings store in
 * ReadConfig and WriteConfig.
 */
#include "ui/dialogs/transresult.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>

#include "core/filereplace.h"
#include "core/globaltypes.h"
#include "core/inifile.h"
#include "core/programdir.h"
#include "core/settings.h"
#include "core/textsplit.h"
#include "tools/messages.h"
#include "ui/dialogs/dialogs.h"
#include "ui/qtext.h"

// Set by the main window; the destructor clears it when it still names the dying window.
TfrmResult* frmResult = nullptr;

namespace {

// A corner gets the diagonal that runs through it, so top-left and bottom-right get the falling
// diagonal and top-right and bottom-left the rising one; a single edge gets the horizontal or
// vertical arrow.
Qt::CursorShape ResizeCursor(Qt::Edges edges) {
  const bool h = edges & (Qt::LeftEdge | Qt::RightEdge), v = edges & (Qt::TopEdge | Qt::BottomEdge);
  if (h && v) {
    // With the left edge the diagonal falls toward the top, otherwise toward the bottom. Example:
    // Left|Bottom gives falling false, so SizeBDiagCursor.
    const bool falling = (edges & Qt::LeftEdge) ? bool(edges & Qt::TopEdge) : bool(edges & Qt::BottomEdge);
    return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
  }
  return h ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}
}  // namespace

// A point outside the window gives no edges, and the else branches give only the left or top edge
// when a tiny window would match both sides. Example: Size 478x151 and Pos (2, 149): x 2 < 5 gives
// LeftEdge, and y 149 >= 146 gives BottomEdge.
Qt::Edges ResultResizeEdgesAt(const QSize& Size, const QPoint& Pos) {
  Qt::Edges edges;
  if (Pos.x() < 0 || Pos.y() < 0 || Pos.x() >= Size.width() || Pos.y() >= Size.height()) return edges;
  if (Pos.x() < ResultResizeBorder) edges |= Qt::LeftEdge;
  else if (Pos.x() >= Size.width() - ResultResizeBorder) edges |= Qt::RightEdge;
  if (Pos.y() < ResultResizeBorder) edges |= Qt::TopEdge;
  else if (Pos.y() >= Size.height() - ResultResizeBorder) edges |= Qt::BottomEdge;
  return edges;
}

// Only the named edges move, each by its Delta component, and each is held back so at least
// Minimum (floored at 1x1) stays between it and the opposite edge. Right and bottom are inclusive,
// hence the ±1. Example: left 100, right 577, minimum width 40, LeftEdge with Delta.x 500 gives
// left min(600, 538) = 538, a width of 577 − 538 + 1 = 40.
QRect ResultResizedGeometry(const QRect& Start, Qt::Edges Edges, const QPoint& Delta, const QSize& Minimum) {
  int left = Start.left(), top = Start.top(), right = Start.right(), bottom = Start.bottom();
  const int minW = std::max(1, Minimum.width()), minH = std::max(1, Minimum.height());
  if (Edges & Qt::LeftEdge) left = std::min(left + Delta.x(), right - minW + 1);
  if (Edges & Qt::RightEdge) right = std::max(right + Delta.x(), left + minW - 1);
  if (Edges & Qt::TopEdge) top = std::min(top + Delta.y(), bottom - minH + 1);
  if (Edges & Qt::BottomEdge) bottom = std::max(bottom + Delta.y(), top + minH - 1);
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

TfrmResult::TfrmResult(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("frmResult");
  setWindowTitle(QStringLiteral("frmResult"));
  setGeometry(557, 214, 478, 151);
  // The same 40x20 floor is applied to stored sizes in ReadConfig and passed as Minimum during a
  // manual resize.
  setMinimumSize(40, 20);
  // Moves without a button show the resize cursor over the edges.
  setMouseTracking(true);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  // Each entry runs its handler through RunCommand instead of calling it directly; the member
  // pointer is captured by value, so the connection outlives this lambda.
  auto item = [this](QAction*& a, const char* name, const char* caption, const char* shortcut,
                     void (TfrmResult::*handler)()) {
    a = PopupMenu1->addAction(QString::fromUtf8(caption));
    a->setObjectName(name);
    if (*shortcut) {
      a->setShortcut(QKeySequence(QString::fromUtf8(shortcut)));
      a->setShortcutContext(Qt::WindowShortcut);
      addAction(a);  // the shortcut works while the window has the focus
    }
    connect(a, &QAction::triggered, this, [this, handler] { RunCommand([this, handler] { (this->*handler)(); }); });
  };
  item(mnuShowSourceText, "mnuShowSourceText", "영어원문 같이보기", "", &TfrmResult::mnuShowSourceTextClick);
  mnuShowSourceText->setCheckable(true);
  mnuShowSourceText->setChecked(false);
  item(mnuSaveToFile, "mnuSaveToFile", "파일로 저장", "", &TfrmResult::mnuSaveToFileClick);
  item(mnuCopyClipboard, "mnuCopyClipboard", "클립보드로 복사", "", &TfrmResult::mnuCopyClipboardClick);
  item(mnuHide, "mnuHide", "창 숨기기", "", &TfrmResult::mnuHideClick);
  item(MenuItem1, "MenuItem1", "투명도 높이기", "Shift+Up", &TfrmResult::MenuItem1Click);
  item(MenuItem2, "MenuItem2", "투명도 낮추기", "Shift+Down", &TfrmResult::MenuItem2Click);

  // Set before ReadConfig, so the window keeps 170 when there is no store.
  SetAlphaBlendValue(170);
  ReadConfig();
  // Renders the empty text once, so paintEvent has an image from the start.
  UpdateResult();
}

TfrmResult::~TfrmResult() {
  // Destroyed as the program quits: a settings file that cannot be written
  // is reported, never thrown out of here.
  if (ConfigIni) RunShutdownWrite([this] { WriteConfig(); });
  if (frmResult == this) frmResult = nullptr;
}

// --- Settings ---

void TfrmResult::ReadConfig() {
  if (!ConfigIni) return;
  const TIniFile& c = *ConfigIni;
  // Stored width and height are floored at 40x20; the position has no floor here.
  QRect r(Read(c, cfg::ResultLeft), Read(c, cfg::ResultTop), std::max(40, Read(c, cfg::ResultWidth, width())),
          std::max(20, Read(c, cfg::ResultHeight, height())));
  // A position stored for a screen that is gone is brought back onto the
  // nearest visible one, so the window can always be reached.
  const auto screens = QGuiApplication::screens();
  bool visible = false;
  // The stored rectangle counts as reachable when at least 40x20 pixels of it lie inside one
  // screen's available area.
  for (QScreen* s : screens) {
    QRect common = s->availableGeometry().intersected(r);
    if (common.width() >= 40 && common.height() >= 20) visible = true;
  }
  // Otherwise it goes onto the screen under its centre, or else the primary screen, is shrunk to
  // fit and clamped inside. Example: area 0..1919 by 0..1079, r 478 wide at x 3000: left becomes
  // clamp(3000, 0, 1920 − 478) = 1442.
  if (!visible && !screens.isEmpty()) {
    QScreen* target = QGuiApplication::screenAt(r.center());
    if (!target) target = QGuiApplication::primaryScreen();
    QRect area = target->availableGeometry();
    r.setSize(r.size().boundedTo(area.size()));
    r.moveLeft(std::clamp(r.left(), area.left(), area.right() + 1 - r.width()));
    r.moveTop(std::clamp(r.top(), area.top(), area.bottom() + 1 - r.height()));
  }
  setGeometry(r);
  // Goes through SetAlphaBlendValue, so an out-of-range stored value is clamped.
  SetAlphaBlendValue(Read(c, cfg::ResultTransparent));
}

void TfrmResult::ApplyAppearance() {
  if (!ConfigIni) return;
  // Re-renders with the store's current font through ScrollImage and keeps the scroll position.
  SetAlphaBlendValue(Read(*ConfigIni, cfg::ResultTransparent));
  ScrollImage();
}

void TfrmResult::WriteConfig() {
  if (!ConfigIni) return;
  TIniFile& c = *ConfigIni;
  Write(c, cfg::ResultLeft, x());
  Write(c, cfg::ResultTop, y());
  Write(c, cfg::ResultWidth, width());
  Write(c, cfg::ResultHeight, height());
  Write(c, cfg::ResultTransparent, FAlpha);
}

// Maps 0..255 linearly onto Qt's 0.0..1.0 opacity; 170 gives about 0.67.
void TfrmResult::SetAlphaBlendValue(int value) {
  FAlpha = std::clamp(value, 0, 255);
  setWindowOpacity(FAlpha / 255.0);
}

// --- Content ---

void TfrmResult::ShowTranslationResult(const std::string& Source, const std::string& Target) {
  FSource = Source;
  FTarget = Target;
  // The source toggle is offered only for translations; ShowOCRResult hides it and clears FSource.
  mnuShowSourceText->setVisible(true);
  UpdateResult();
}

void TfrmResult::ShowOCRResult(const std::string& OCRText) {
  FSource.clear();
  FTarget = OCRText;
  mnuShowSourceText->setVisible(false);
  UpdateResult();
}

std::string TfrmResult::ResultText() const {
  // The source follows the target only when the toggle is checked and shown and there is source
  // text.
  if (mnuShowSourceText->isChecked() && mnuShowSourceText->isVisible() && !FSource.empty())
    return FTarget + "\n" + FSource;
  return FTarget;
}

// No store, or a stored size of 0 or less, falls back to 12 pixels.
QFont TfrmResult::TextFont() const {
  QFont f;
  if (ConfigIni) {
    f.setFamily(Q(Read(*ConfigIni, cfg::ResultFontName)));
    int size = Read(*ConfigIni, cfg::ResultFontSize);
    f.setPixelSize(size > 0 ? size : 12);
  } else {
    f.setPixelSize(12);
  }
  return f;
}

int TfrmResult::ScreenHeight() const {
  QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  // With no screen at all this is 0, which pins scrolling at 0 in ScrollBy.
  return s ? s->geometry().height() : 0;
}

void TfrmResult::UpdateResult() {
  // New content, the toggle and every resize start again at the top.
  FScrollPos = 0;
  DrawText();
}

void TfrmResult::DrawText() {
  // Target lines come first, then the source lines when the toggle is checked, each ended with
  // CRLF; ScrollImage turns them back into newlines for drawing.
  std::vector<std::string> lines = txt::SplitLines(FTarget);
  if (mnuShowSourceText->isChecked())
    for (const std::string& l : txt::SplitLines(FSource)) lines.push_back(l);
  FDisplayText.clear();
  for (const std::string& l : lines) FDisplayText += l + "\r\n";
  ScrollImage();
}

void TfrmResult::ScrollImage() {
  // The image is rebuilt at the window's current size, at least 1x1, each time.
  const int w = std::max(1, width()), h = std::max(1, ActualHeight());
  FPicture = QImage(w, h, QImage::Format_RGB32);
  FPicture.fill(Qt::white);
  QPainter p(&FPicture);
  p.setFont(TextFont());
  p.setPen(QColor(0, 0, 0, 200));
  QString text = Q(FDisplayText);
  text.replace("\r\n", "\n");
  // The whole text is laid out from the top; the scroll offset moves it up.
  QRect area(3, 3 - FScrollPos, w - 3, h + FScrollPos);
  // Example: FScrollPos 40 puts the text's top at y −37, so its first 40 pixels fall off the
  // image; the height grows by the same amount, so the bottom still reaches the image's edge.
  p.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
  p.end();
  update();
}

void TfrmResult::ScrollBy(int delta) {
  // Held between 0 and the screen's height, not the text's. Example: at 10, ScrollBy(-20) gives 0.
  FScrollPos = std::clamp(FScrollPos + delta, 0, std::max(0, ScreenHeight()));
  ScrollImage();
}

// --- Menu ---

void TfrmResult::mnuShowSourceTextClick() {
  // The action toggled its own check mark already.
  UpdateResult();
}

// Saves what copying would give, one CRLF-ended line at a time, to Results.txt and then opens it;
// on failure only the error message appears.
void TfrmResult::mnuSaveToFileClick() {
  std::string text;
  for (const std::string& l : txt::SplitLines(ResultText())) text += l + "\r\n";
  const std::string fileName = ProgramPath("Results.txt");
  std::string reason;
  if (!ReplaceFileContents(fileName, text, &reason)) {
    Dialogs().MessageBox(TMsgKind::Error, SaveFailedMessage(fileName, reason));
    return;
  }
  Dialogs().OpenDocument(fileName);
}

void TfrmResult::mnuCopyClipboardClick() { QApplication::clipboard()->setText(Q(ResultText())); }

void TfrmResult::mnuHideClick() { hide(); }

void TfrmResult::MenuItem1Click() {
  // One step of 1/255 toward transparent, stopping at 0.
  if (FAlpha > 0) SetAlphaBlendValue(FAlpha - 1);
  update();
}

void TfrmResult::MenuItem2Click() {
  // One step toward opaque, stopping at 255.
  if (FAlpha < 255) SetAlphaBlendValue(FAlpha + 1);
  update();
}

// --- Events ---

void TfrmResult::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Before any rendering the window is plain white.
  if (FPicture.isNull()) p.fillRect(rect(), Qt::white);
  else p.drawImage(0, 0, FPicture);
}

void TfrmResult::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  UpdateResult();  // also takes a changed font into use
}

void TfrmResult::keyReleaseEvent(QKeyEvent* event) {
  // One step per release: a held key's repeats do not scroll.
  if (event->isAutoRepeat()) {
    event->accept();
    return;
  }
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  switch (event->key()) {
    // Shift+Up and Shift+Down are the opacity shortcuts, so with Shift the release only
    // re-renders; Up and Down scroll 20 pixels and the Page keys 100.
    case Qt::Key_Down: shift ? ScrollImage() : ScrollBy(20); break;
    case Qt::Key_Up: shift ? ScrollImage() : ScrollBy(-20); break;
    case Qt::Key_PageDown: ScrollBy(100); break;
    case Qt::Key_PageUp: ScrollBy(-100); break;
    // Other keys go on to QWidget and are not accepted here.
    default: QWidget::keyReleaseEvent(event); return;
  }
  event->accept();
}

void TfrmResult::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const Qt::Edges edges = ResultResizeEdgesAt(size(), pos);
  // Only a left press on an edge resizes; any other press, even a right press on an edge, starts a
  // drag.
  if (edges && event->button() == Qt::LeftButton) {
    // The window manager resizes where it can; otherwise the window follows
    // the mouse itself.
    if (windowHandle() && windowHandle()->startSystemResize(edges)) return;
    // The start geometry and global point are kept, so each move recomputes from the start and
    // errors never add up.
    FResizeEdges = edges;
    FResizeStart = event->globalPosition().toPoint();
    FResizeGeometry = geometry();
    return;
  }
  // In window coordinates: the window follows the mouse, so the pointer stays at this local point
  // and each move shifts the window by the offset from it.
  OldPos = pos;
  InReposition = true;
}

void TfrmResult::mouseMoveEvent(QMouseEvent* event) {
  if (FResizeEdges) {
    setGeometry(ResultResizedGeometry(FResizeGeometry, FResizeEdges,
                                      event->globalPosition().toPoint() - FResizeStart, minimumSize()));
    return;
  }
  // With no button down, hovering over an edge shows the matching resize cursor.
  if (!InReposition) {
    const Qt::Edges edges = ResultResizeEdgesAt(size(), event->position().toPoint());
    if (edges) setCursor(ResizeCursor(edges));
    else unsetCursor();
    return;
  }
  setCursor(Qt::SizeAllCursor);
  QPoint d = event->position().toPoint() - OldPos;
  move(x() + d.x(), y() + d.y());
}

void TfrmResult::mouseReleaseEvent(QMouseEvent*) {
  // Any release ends both dragging and a manual resize.
  InReposition = false;
  FResizeEdges = {};
  unsetCursor();
}

void TfrmResult::wheelEvent(QWheelEvent* event) {
  // One step of 20 pixels per notch of the wheel; finer wheels and touch
  // pads add up their travel until it makes a notch.
  const int dy = event->angleDelta().y();
  // A change of direction drops the unused travel, so reversing reacts at once. Example: three
  // turns of +40 reach 120 and scroll 20 pixels up; a following −40 then starts from 0.
  if ((dy > 0 && FWheelDelta < 0) || (dy < 0 && FWheelDelta > 0)) FWheelDelta = 0;
  FWheelDelta += dy;
  while (FWheelDelta <= -120) {
    FWheelDelta += 120;
    ScrollBy(20);
  }
  while (FWheelDelta >= 120) {
    FWheelDelta -= 120;
    ScrollBy(-20);
  }
  event->accept();
}

void TfrmResult::contextMenuEvent(QContextMenuEvent* event) {
  // The menu takes the next release, so a drag or resize under way is ended here.
  InReposition = false;
  FResizeEdges = {};
  unsetCursor();
  PopupMenu1->popup(event->globalPos());
}

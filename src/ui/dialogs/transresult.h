// The floating result window: a small caption-less, translucent window that
// stays on top of every other window and shows a translation (with its
// source on demand) or an OCR text. The user drags it by its body, scrolls
// with the wheel and the keys, changes its opacity in steps, copies or
// saves the text, or hides it. Its geometry and opacity live in the
// "TransResult" section of the settings file.
//
// Translucency comes from the window opacity; on X11 it needs a compositing
// window manager, without one the window is drawn opaque.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <string>

class QAction;
class QMenu;

// The window has no caption but keeps a sizing frame: a press this close to
// an edge resizes the window instead of moving it.
inline constexpr int ResultResizeBorder = 5;
// The edges of a window of Size that lie within ResultResizeBorder pixels
// of Pos (window coordinates); none in the body.
Qt::Edges ResultResizeEdgesAt(const QSize& Size, const QPoint& Pos);
// Start resized by a mouse travel of Delta at the given edges, never
// smaller than Minimum; the edges opposite stay where they are.
QRect ResultResizedGeometry(const QRect& Start, Qt::Edges Edges, const QPoint& Delta, const QSize& Minimum);

class TfrmResult : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmResult(QWidget* parent = nullptr);
  ~TfrmResult() override;

  // Fill the window; neither shows it (the caller does).
  void ShowTranslationResult(const std::string& Source, const std::string& Target);
  void ShowOCRResult(const std::string& OCRText);

  // Geometry and opacity from and to the settings store.
  void ReadConfig();
  void WriteConfig();
  // Opacity and text font from the settings store, applied now (after the
  // settings dialog changed them); the geometry stays as it is.
  void ApplyAppearance();

  // 0 (fully transparent) .. 255 (opaque).
  int AlphaBlendValue() const { return FAlpha; }
  void SetAlphaBlendValue(int value);

  int ScrollPos() const { return FScrollPos; }
  const std::string& DisplayText() const { return FDisplayText; }
  const std::string& Source() const { return FSource; }
  const std::string& Target() const { return FTarget; }
  // The text that copying and saving hand on.
  std::string ResultText() const;
  // The picture as drawn now (text over the background, scrolled).
  const QImage& Picture() const { return FPicture; }

  // Pop-up menu.
  QMenu* PopupMenu1 = nullptr;
  QAction* mnuShowSourceText = nullptr;
  QAction* mnuSaveToFile = nullptr;
  QAction* mnuCopyClipboard = nullptr;
  QAction* mnuHide = nullptr;
  QAction* MenuItem1 = nullptr;  // more transparent
  QAction* MenuItem2 = nullptr;  // more opaque

  void mnuShowSourceTextClick();
  void mnuSaveToFileClick();
  void mnuCopyClipboardClick();
  void mnuHideClick();
  void MenuItem1Click();
  void MenuItem2Click();

  // Scroll by Delta pixels, kept within 0 .. the screen's height.
  void ScrollBy(int delta);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void UpdateResult();
  void DrawText();
  void ScrollImage();
  int ActualHeight() const { return height(); }
  int ScreenHeight() const;
  QFont TextFont() const;

  bool InReposition = false;
  QPoint OldPos;
  // A resize by the edges that this window carries out itself (where the
  // platform does not take it over): the edges, and where it started.
  Qt::Edges FResizeEdges;
  QPoint FResizeStart;
  QRect FResizeGeometry;
  // Wheel travel not yet turned into scroll steps (120 units per notch).
  int FWheelDelta = 0;
  std::string FSource;
  std::string FTarget;
  std::string FDisplayText;
  QImage FPicture;
  int FScrollPos = 0;
  int FAlpha = 170;
};

extern TfrmResult* frmResult;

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
  std::string FSource;
  std::string FTarget;
  std::string FDisplayText;
  QImage FPicture;
  int FScrollPos = 0;
  int FAlpha = 170;
};

extern TfrmResult* frmResult;

// The screen capture window: a borderless window over the whole screen that
// shows a screenshot under a light veil, in which the user drags the
// rectangle to recognise. Esc closes it; Ctrl+A takes the whole screenshot;
// Ctrl+R takes the rectangle of the previous selection again.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <functional>

#include "core/pagetext.h"  // TRect

class TfrmCaptureWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmCaptureWindow(QWidget* parent = nullptr);

  // Takes the screenshot to select from and what runs when a selection is
  // finished (the window is hidden by then). The previous selection stays
  // for Ctrl+R.
  void StartCapure(const QImage& Screen, std::function<void()> OnFinish);
  // Shows the window over the given screen area and takes the keyboard, so
  // that Esc, Ctrl+A and Ctrl+R arrive whatever window had the focus.
  void ShowOver(const QRect& ScreenGeometry);

  // The paint buffer as last painted: the placed screenshot under the veil.
  const QImage& Bitmap() const { return FBitmap; }
  // The selection in window pixels, normalised.
  const TRect& SelectedRIO() const { return DR; }
  // What a finished selection hands over: the screenshot as taken, without
  // the veil or the selection's colours, and the part of it selected (the
  // whole screenshot after Ctrl+A).
  const QImage& Screenshot() const { return SSBMP; }
  const TRect& SelectedRegion() const { return FRegion; }

  // The key handling (Esc, Ctrl+A, Ctrl+R) on key release.
  void FormKeyUp(int Key, Qt::KeyboardModifiers Shift);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void CalculateDR(int X, int Y);
  // Hides the window and hands the selection over.
  void Finish(const TRect& Region);
  // The window-system keyboard grab; retried while the window is not yet
  // on the screen.
  void TakeKeyboard(int Tries);
  void PaintBuffer();

  QImage SSBMP;    // the screenshot
  QImage FBitmap;  // the paint buffer
  QPoint DS;       // where the drag started
  TRect DR;        // the selection, window pixels
  bool MD = false; // a drag is in progress
  TRect FRegion;   // the part of SSBMP handed over
  std::function<void()> FOnFinish;
};

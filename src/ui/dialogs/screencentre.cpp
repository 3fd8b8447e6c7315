/*
 * Moves a window so that its size plus its native frame margins sits centred in the monitor's
 * available area.
 */
#include "ui/dialogs/screencentre.h"

#include <QScreen>
#include <QWidget>
#include <QWindow>

void CentreOnScreen(QWidget* Window, QScreen* Monitor) {
  if (!Window || !Monitor) return;
  // move() places the frame's corner.
  Window->winId();
  QMargins frame = Window->windowHandle() ? Window->windowHandle()->frameMargins() : QMargins();
  QRect r(QPoint(0, 0), Window->size().grownBy(frame));
  r.moveCenter(Monitor->availableGeometry().center());
  Window->move(r.topLeft());
}

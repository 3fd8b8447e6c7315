/*
 * Moves the bar along its parent's x axis during a left-button drag, then runs OnMoved once on
 * release.
 */
#include "ui/widgets/splitterbar.h"

#include <QMouseEvent>
#include <algorithm>

#include "ui/dialogs/dialogs.h"

TSplitterBar::TSplitterBar(QWidget* parent) : QWidget(parent) {
  setCursor(Qt::SplitHCursor);
  setAutoFillBackground(true);
}

void TSplitterBar::mousePressEvent(QMouseEvent* event) {
  // FGrab is the press's x within the bar, so the bar does not jump; -1 means no drag.
  if (event->button() == Qt::LeftButton) FGrab = event->position().toPoint().x();
}

void TSplitterBar::mouseMoveEvent(QMouseEvent* event) {
  if (FGrab < 0) return;
  int x = mapToParent(event->position().toPoint()).x() - FGrab;
  // Clamped at 0; y stays.
  move(std::max(0, x), y());
}

void TSplitterBar::mouseReleaseEvent(QMouseEvent* event) {
  if (FGrab < 0) return;
  FGrab = -1;
  if (OnMoved) RunCommand(OnMoved);
}

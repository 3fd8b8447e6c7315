/*
 * Implements the hand-laid scroll box. The constructor gives the area one content widget.
 * SetChildBounds places a child and then calls FitContent, which sizes the content to reach every
 * visible child but never below the viewport. resizeEvent passes each resize on to OnResize
 * through RunCommand.
 */
#include "ui/widgets/scrollbox.h"

#include <QScrollBar>
#include <QStyle>
#include <algorithm>

#include "ui/dialogs/dialogs.h"

TScrollBox::TScrollBox(QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  // Not resizable, so the content keeps the size FitContent gives it, and scroll bars appear when
  // that is larger than the viewport.
  setWidgetResizable(false);
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  setWidget(content);
  content->resize(0, 0);
}

int TScrollBox::ScrollBarExtent() const {
  return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

void TScrollBox::SetBars(Qt::ScrollBarPolicy horizontal, Qt::ScrollBarPolicy vertical) {
  setHorizontalScrollBarPolicy(horizontal);
  setVerticalScrollBarPolicy(vertical);
}

void TScrollBox::SetChildBounds(QWidget* child, const QRect& bounds) {
  child->setGeometry(bounds);
  FitContent();
}

void TScrollBox::FitContent() {
  QRect all(0, 0, 0, 0);
  for (QObject* o : Content()->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    // Each rectangle runs from the origin to the child's bottom-right corner, so the union reaches
    // the farthest corner; hidden children add nothing.
    if (w && !w->isHidden()) all = all.united(QRect(QPoint(0, 0), w->geometry().bottomRight()));
  }
  int vw = width() - (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ? ScrollBarExtent() : 0);
  int vh = height() - (horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ? ScrollBarExtent() : 0);
  // bottomRight is inclusive, hence +1: a child at (10,10) of size 100x50 needs content 110x60.
  Content()->resize(std::max(all.right() + 1, vw), std::max(all.bottom() + 1, vh));
}

void TScrollBox::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  if (OnResize) RunCommand(OnResize);
}

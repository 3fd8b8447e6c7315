// A thin bar the user drags sideways; OnMoved runs when the drag ends.
#pragma once

#include <QWidget>
#include <functional>

class TSplitterBar : public QWidget {
  Q_OBJECT
 public:
  explicit TSplitterBar(QWidget* parent = nullptr);
  std::function<void()> OnMoved;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int FGrab = -1;
};

// A borderless scroll box whose content is laid out by hand: its children
// sit at given bounds and the content grows to hold them.
#pragma once

#include <QScrollArea>
#include <functional>

class TScrollBox : public QScrollArea {
  Q_OBJECT
 public:
  explicit TScrollBox(QWidget* parent = nullptr);
  QWidget* Content() const { return widget(); }
  // Places a child of the content and resizes the content to hold every
  // visible child (at least the viewport's size).
  void SetChildBounds(QWidget* child, const QRect& bounds);
  void FitContent();
  void SetBars(Qt::ScrollBarPolicy horizontal, Qt::ScrollBarPolicy vertical);
  int ScrollBarExtent() const;
  std::function<void()> OnResize;

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

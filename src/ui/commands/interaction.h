// The views' own events: page changes, painting the selection and the
// search hit, the mouse (selection, links, the rubber band, hover hints over
// translated blocks) and the keys of the source view.
#pragma once

#include <Qt>

#include "ui/commands/commandcontext.h"

class QPainter;

class TViewInteraction : public TCommandGroup {
 public:
  using TCommandGroup::TCommandGroup;
  void Bind() override;

  void PdfViewPageChange();
  void PdfViewPaint(QPainter& painter);
  void PdfViewKRPageChange();
  void PdfViewMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, bool doubleClick, int X, int Y);
  void PdfViewMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int X, int Y);
  void PdfViewMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int X, int Y);
  // Key is a Qt key code; 0 afterwards when the key was consumed.
  void PdfViewKeyDown(int& Key, Qt::KeyboardModifiers shift);
  void PdfViewKRMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int X, int Y);
  void SelectAll();
};

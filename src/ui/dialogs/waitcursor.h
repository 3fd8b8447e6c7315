// The hour-glass cursor until the scope ends; then the default cursor.
#pragma once

#include <QApplication>

// Back to the default cursor, however many hour-glasses were set (a run
// that shows it across several events ends with this).
inline void RestoreCursor() {
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

class TWaitCursor {
 public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { RestoreCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// The five panels of the main window's status bar: the document's name, the
// page, the character count, the page or view size, and the progress and
// results of long runs.
#pragma once

#include <QString>

class QLabel;
class QStatusBar;

class TStatusPanels {
 public:
  static constexpr int Count = 5;

  // Adds the panels, with their fixed widths, to the bar.
  explicit TStatusPanels(QStatusBar* bar);

  QString Text(int panel) const;
  void SetText(int panel, const QString& text);
  QLabel* Panel(int panel) const { return FPanels[panel]; }

 private:
  QLabel* FPanels[Count] = {};
};

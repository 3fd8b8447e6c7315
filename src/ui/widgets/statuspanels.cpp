/*
 * Creates the status bar's labels in panel order and reads or sets their text by index, which must
 * be 0 to Count-1.
 */
#include "ui/widgets/statuspanels.h"

#include <QLabel>
#include <QStatusBar>

TStatusPanels::TStatusPanels(QStatusBar* bar) {
  // Fixed pixel widths, one per panel, in the order the panels are added.
  static const int widths[Count] = {400, 120, 100, 140, 200};
  for (int i = 0; i < Count; ++i) {
    FPanels[i] = new QLabel(bar);
    FPanels[i]->setObjectName(QString("StatusPanel%1").arg(i));
    FPanels[i]->setFixedWidth(widths[i]);
    bar->addWidget(FPanels[i]);
  }
  bar->setObjectName("StatusBar1");
}

QString TStatusPanels::Text(int panel) const { return FPanels[panel]->text(); }

void TStatusPanels::SetText(int panel, const QString& text) {
  FPanels[panel]->setText(text);
  // A text longer than its panel is read whole in its tip.
  FPanels[panel]->setToolTip(text);
}

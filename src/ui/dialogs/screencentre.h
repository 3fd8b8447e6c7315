// Placing a window in the middle of a screen before its first showing.
#pragma once

class QScreen;
class QWidget;

// Moves the window, frame included, to the middle of the monitor's
// available area; nothing when there is no monitor.
void CentreOnScreen(QWidget* Window, QScreen* Monitor);

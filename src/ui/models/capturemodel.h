// The arithmetic of the screen capture window: where the screenshot is
// placed in the window, how a drag becomes a selection, when a selection
// is too small, and which part of the screenshot a selection covers.
// Rectangles are Left, Top, Right, Bottom with Right and Bottom exclusive.
#pragma once

#include <QSize>

#include "core/pagetext.h"  // TRect

// The smallest selection the capture window accepts, window pixels.
inline constexpr int CaptureMinWidth = 50;
inline constexpr int CaptureMinHeight = 10;

// A screenshot larger than the window fitted into it: aspect ratio kept,
// fitted by the screenshot's orientation (a landscape one fills the width,
// a portrait one the height) and centred.
TRect ResizedRect(QSize Shot, QSize Window);

// Where the screenshot stands in the window: fitted when it is wider or
// higher than the window, centred unscaled when it is smaller both ways,
// otherwise unscaled at the top left.
TRect PlaceScreenshot(QSize Shot, QSize Window);

// The selection of a drag from Start to (X, Y), normalised (Left <= Right,
// Top <= Bottom) and held within the window (0..width, 0..height): a drag
// that leaves the window ends at its edge.
TRect DragSelection(int StartX, int StartY, int X, int Y, QSize Window);

// True when a selection cannot be taken: inverted, narrower than
// CaptureMinWidth or lower than CaptureMinHeight.
bool SelectionTooSmall(const TRect& R);

// The part of the screenshot that a selection in window pixels covers,
// through the placement of the screenshot in the window, held within the
// screenshot (partly covered pixels included). Empty (Right <= Left or
// Bottom <= Top) when the selection lies beside the screenshot.
TRect SelectionInScreenshot(const TRect& Selection, QSize Shot, QSize Window);

// True when the region is non-empty and lies within an image of the size.
bool RegionInside(const TRect& Region, QSize Image);

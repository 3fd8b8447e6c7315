// Zoom entries and the placement of a page view inside its scroll box,
// computed without widgets so that the numbers can be checked directly.
#pragma once

#include <QRect>

#include "core/numeric.h"

using num::RoundHalfEven;

// Entries of the zoom list: 0 "50%" ... 7 "400%", 8 actual size, 9 fit
// page, 10 fit width.
inline constexpr int ZoomEntryCount = 11;
inline constexpr int ZoomActualSize = 8;
inline constexpr int ZoomFitPage = 9;
inline constexpr int ZoomFitWidth = 10;
extern const char* const ZoomCaptions[ZoomEntryCount];
// The factor of a zoom entry; 1.0 for actual size, the fit modes and no entry.
double ZoomFactor(int index);
int ZoomInIndex(int index);
int ZoomOutIndex(int index);

// The translated view's zoom items: 0 "25%" ... 9 "400%".
inline constexpr int ResultZoomCount = 10;
inline constexpr int ResultZoom100 = 3;
extern const char* const ResultZoomCaptions[ResultZoomCount];
double ResultZoomFactor(int tag);

// The outer size of a borderless scroll box and the thickness of its bars.
struct TBoxSize {
  int Width = 0;
  int Height = 0;
  int ScrollBarExtent = 0;
};

struct TViewPlacement {
  QRect Bounds;             // the view, in the box's content coordinates
  bool HBarShown = true;    // the mode lets the bar show (when needed)
  bool VBarShown = true;
  bool HBarNeeded = false;  // the content is wider / higher than the client
  bool VBarNeeded = false;
  double PixelWidth = 0;    // unrounded size at a fixed zoom (status text)
  double PixelHeight = 0;
  bool FixedZoom = false;   // false for the fit modes
};

// Places a page of W x H points (already exchanged for 90/270 degrees) for
// a zoom entry at the given pixels per inch.
TViewPlacement PlaceSourceView(int zoomIndex, double pageWidth, double pageHeight, double ppi,
                               const TBoxSize& box);
// Which bars a content of the given size needs in the box.
void BarsNeeded(int contentWidth, int contentHeight, const TBoxSize& box, bool hAllowed,
                bool vAllowed, bool& hNeeded, bool& vNeeded);

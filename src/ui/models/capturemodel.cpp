/*
 * Maps between the capture window and the screenshot it shows. PlaceScreenshot decides where the
 * image sits, fitting it through ResizedRect only when it overflows the window. DragSelection
 * turns two mouse points into a normalised rectangle inside the window. SelectionInScreenshot
 * scales such a rectangle back through the same placement into screenshot pixels, recomputing that
 * placement from the two sizes on each call.
 */
#include "ui/models/capturemodel.h"

#include <algorithm>
#include <cstdint>

#include "core/numeric.h"

namespace {

int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

// Whole-number division rounded down and up, for a positive divisor.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
// Ceiling through floor, since ceil(a/b) = -floor(-a/b): for a = 7 and b = 2, FloorDiv(-7, 2) is
// -4, so the result is 4.
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

}  // namespace

TRect ResizedRect(QSize Shot, QSize Window) {
  const int SW = Shot.width(), SH = Shot.height(), WW = Window.width(), WH = Window.height();
  // An empty screenshot size leaves nothing to scale, so the whole window is returned.
  if (SW <= 0 || SH <= 0) return {0, 0, WW, WH};
  if (SW >= SH) {
    // A landscape or square shot takes the window's width and scales its height by the same ratio.
    // For example, 1600x900 in 800x600 gives H = 450 and T = 75, that is the rect 0,75,800,525.
    int H = num::RoundHalfEven(static_cast<double>(SH) / SW * WW);
    int T = num::RoundHalfEven((WH - H) * 0.5);
    return {0, T, WW, T + H};
  }
  int W = num::RoundHalfEven(static_cast<double>(SW) / SH * WH);
  int L = num::RoundHalfEven((WW - W) * 0.5);
  return {L, 0, L + W, WH};
}

TRect PlaceScreenshot(QSize Shot, QSize Window) {
  const int SW = Shot.width(), SH = Shot.height(), WW = Window.width(), WH = Window.height();
  // A shot too big on either axis is fitted. One that matches the window on one axis and is
  // smaller on the other falls through to the unscaled top-left case.
  if (SW > WW || SH > WH) return ResizedRect(Shot, Window);
  if (SW < WW && SH < WH) {
    int L = num::RoundHalfEven((WW - SW) * 0.5);
    int T = num::RoundHalfEven((WH - SH) * 0.5);
    return {L, T, L + SW, T + SH};
  }
  return {0, 0, SW, SH};
}

TRect DragSelection(int StartX, int StartY, int X, int Y, QSize Window) {
  // Negative window sizes count as 0, so Clamp's lower bound never exceeds its upper bound.
  const int WW = std::max(0, Window.width()), WH = std::max(0, Window.height());
  StartX = Clamp(StartX, 0, WW);
  StartY = Clamp(StartY, 0, WH);
  X = Clamp(X, 0, WW);
  Y = Clamp(Y, 0, WH);
  return {std::min(StartX, X), std::min(StartY, Y), std::max(StartX, X), std::max(StartY, Y)};
}

bool SelectionTooSmall(const TRect& R) {
  return R.Right < R.Left || R.Bottom < R.Top || R.Right - R.Left < CaptureMinWidth ||
         R.Bottom - R.Top < CaptureMinHeight;
}

TRect SelectionInScreenshot(const TRect& Selection, QSize Shot, QSize Window) {
  const TRect P = PlaceScreenshot(Shot, Window);
  const int64_t PW = P.Right - P.Left, PH = P.Bottom - P.Top;
  const int SW = Shot.width(), SH = Shot.height();
  // A zero-size placement or shot would divide by zero below, so the value-initialised TRect is
  // returned instead.
  if (PW <= 0 || PH <= 0 || SW <= 0 || SH <= 0) return {};
  // Window pixels to screenshot pixels; a pixel the selection covers only
  // in part is taken.
  auto x0 = FloorDiv((int64_t{Selection.Left} - P.Left) * SW, PW);
  // The products are taken in 64 bits before dividing. For a 1600-wide shot placed 800 wide at
  // Left 0, window x 101 to 201 gives FloorDiv(101*1600, 800) = 202 and CeilDiv(201*1600, 800) =
  // 402.
  auto x1 = CeilDiv((int64_t{Selection.Right} - P.Left) * SW, PW);
  auto y0 = FloorDiv((int64_t{Selection.Top} - P.Top) * SH, PH);
  auto y1 = CeilDiv((int64_t{Selection.Bottom} - P.Top) * SH, PH);
  TRect r{static_cast<int>(std::clamp<int64_t>(x0, 0, SW)), static_cast<int>(std::clamp<int64_t>(y0, 0, SH)),
          static_cast<int>(std::clamp<int64_t>(x1, 0, SW)), static_cast<int>(std::clamp<int64_t>(y1, 0, SH))};
  // Clamping collapses a selection lying wholly beside the image to zero width or height; that
  // case returns the value-initialised TRect.
  if (r.Right <= r.Left || r.Bottom <= r.Top) return {};
  return r;
}

// Empty or inverted regions fail as well as those reaching past the image's right or bottom edge.
bool RegionInside(const TRect& Region, QSize Image) {
  return Region.Left >= 0 && Region.Top >= 0 && Region.Right > Region.Left && Region.Bottom > Region.Top &&
         Region.Right <= Image.width() && Region.Bottom <= Image.height();
}

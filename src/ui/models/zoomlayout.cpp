/*
 * Maps zoom entries to factors and places a page view in its scroll box. Fit page shows no bars
 * and scales the page to its limiting side, centred. Fit width allows only the vertical bar and
 * narrows the view to make room for it when the first height overflows. Percentage entries convert
 * points to pixels, let BarsNeeded pick the bars and centre the view in the space the bars leave.
 */
#include "ui/models/zoomlayout.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

const char* const ZoomCaptions[ZoomEntryCount] = {
    "50%", "75%", "100%", "125%", "150%", "200%", "300%", "400%",
    "실제 크기에 맞춤", "페이지에 맞춤", "페이지 너비에 맞춤"};

const char* const ResultZoomCaptions[ResultZoomCount] = {"25%",  "50%",  "75%",  "100%", "125%",
                                                         "150%", "175%", "200%", "300%", "400%"};

double ZoomFactor(int index) {
  static const double factors[] = {0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};
  // Only the eight percentage entries have a factor, so actual size and both fit modes read as
  // 1.0.
  return index >= 0 && index < 8 ? factors[index] : 1.0;
}

// Here and in ZoomOutIndex, actual size and the fit modes jump to entry 2, 100%; other indices
// step by one and stop at 0.
int ZoomInIndex(int index) { return index >= ZoomActualSize ? 2 : std::max(index + 1, 0); }

int ZoomOutIndex(int index) { return index >= ZoomActualSize ? 2 : std::max(index - 1, 0); }

double ResultZoomFactor(int tag) {
  static const double factors[] = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0, 3.0, 4.0};
  return tag >= 0 && tag < ResultZoomCount ? factors[tag] : 1.0;
}

void BarsNeeded(int contentWidth, int contentHeight, const TBoxSize& box, bool hAllowed,
                bool vAllowed, bool& hNeeded, bool& vNeeded) {
  hNeeded = hAllowed && contentWidth > box.Width;
  vNeeded = vAllowed && contentHeight > box.Height;
  // A bar takes room from the other direction, which may then need its bar too.
  for (int i = 0; i < 2; ++i) {
    if (vNeeded && !hNeeded) hNeeded = hAllowed && contentWidth > box.Width - box.ScrollBarExtent;
    if (hNeeded && !vNeeded) vNeeded = vAllowed && contentHeight > box.Height - box.ScrollBarExtent;
  }
}

TViewPlacement PlaceSourceView(int zoomIndex, double W, double H, double ppi, const TBoxSize& box) {
  TViewPlacement p;
  if (W <= 0 || H <= 0) return p;
  const int bw = box.Width, bh = box.Height;
  if (zoomIndex == ZoomFitPage) {
    p.HBarShown = p.VBarShown = false;
    double rw = bw / W, rh = bh / H;
    // Box 800x600, page 612x792: rh 0.76 < rw 1.31, so the height fills; 600*612/792 = 463.6 gives
    // width 464, left (800-464)/2 = 168.
    if (rh < rw) {
      int vw = RoundHalfEven(bh * W / H);
      double left = std::max(0.0, (bw - vw) * 0.5);
      p.Bounds = QRect(RoundHalfEven(left), 0, vw, bh);
    } else {
      int vh = RoundHalfEven(bw * H / W);
      double top = std::max(0.0, (bh - vh) * 0.5);
      p.Bounds = QRect(0, RoundHalfEven(top), bw, vh);
    }
    return p;
  }
  if (zoomIndex == ZoomFitWidth) {
    p.HBarShown = false;
    p.VBarShown = true;
    int firstHeight = RoundHalfEven(bw * H / W);
    // Same page, 800-wide box, 17-pixel bars: 1035 > 600 needs the bar, so the width is 783, the
    // height 1013 and the top 0.
    p.VBarNeeded = firstHeight > bh;
    int cw = bw - (p.VBarNeeded ? box.ScrollBarExtent : 0);
    int vh = RoundHalfEven(cw * H / W);
    // Centred by the height of the first placement, taken before the bar
    // narrowed the client area.
    double top = std::max(0.0, (bh - firstHeight) * 0.5);
    p.Bounds = QRect(0, RoundHalfEven(top), cw, vh);
    return p;
  }
  p.FixedZoom = true;
  double z = ZoomFactor(zoomIndex);
  // Points are 1/72 inch: 612 points at 100% and 96 ppi make 816 pixels.
  p.PixelWidth = W * z * ppi / 72.0;
  p.PixelHeight = H * z * ppi / 72.0;
  int vw = RoundHalfEven(p.PixelWidth), vh = RoundHalfEven(p.PixelHeight);
  BarsNeeded(vw, vh, box, true, true, p.HBarNeeded, p.VBarNeeded);
  int cw = bw - (p.VBarNeeded ? box.ScrollBarExtent : 0);
  int ch = bh - (p.HBarNeeded ? box.ScrollBarExtent : 0);
  double left = std::max(0.0, (cw - p.PixelWidth) * 0.5);
  double top = std::max(0.0, (ch - p.PixelHeight) * 0.5);
  p.Bounds = QRect(RoundHalfEven(left), RoundHalfEven(top), vw, vh);
  return p;
}

#include "ui/models/zoomlayout.h"

#include <gtest/gtest.h>

TEST(ZoomLayout, RoundsHalvesToEven) {
  const std::pair<double, int> cases[] = {{47.5, 48}, {46.5, 46}, {0.5, 0}, {1.5, 2},
                                          {816.0, 816}, {1055.9, 1056}, {-0.5, 0}};
  for (auto [x, want] : cases) EXPECT_EQ(RoundHalfEven(x), want) << x;
}

TEST(ZoomLayout, ZoomStepsAtBothEnds) {
  struct Case {
    int From, In, Out;
  };
  const Case cases[] = {{0, 1, 0}, {1, 2, 0}, {6, 7, 5}, {7, 8, 6},
                        {8, 2, 2}, {9, 2, 2}, {10, 2, 2}, {-1, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(ZoomInIndex(c.From), c.In) << c.From;
    EXPECT_EQ(ZoomOutIndex(c.From), c.Out) << c.From;
  }
}

TEST(ZoomLayout, FactorsOfBothZoomLists) {
  const double source[] = {0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0, 1.0, 1.0, 1.0};
  for (int i = 0; i < ZoomEntryCount; ++i) EXPECT_DOUBLE_EQ(ZoomFactor(i), source[i]) << i;
  EXPECT_DOUBLE_EQ(ZoomFactor(-1), 1.0);
  const double result[] = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0, 3.0, 4.0};
  for (int i = 0; i < ResultZoomCount; ++i) EXPECT_DOUBLE_EQ(ResultZoomFactor(i), result[i]) << i;
  EXPECT_DOUBLE_EQ(ResultZoomFactor(10), 1.0);
}

TEST(ZoomLayout, FixedZoomSizesAndCentring) {
  TBoxSize box{900, 700, 15};
  struct Case {
    int Index;
    double W, H;
    int Width, Height;
  };
  const Case cases[] = {{2, 612, 792, 816, 1056},  {8, 612, 792, 816, 1056}, {4, 612, 792, 1224, 1584},
                        {2, 792, 612, 1056, 816},  {0, 612, 792, 408, 528},  {-1, 612, 792, 816, 1056},
                        {2, 595, 842, 793, 1123}};
  for (const Case& c : cases) {
    TViewPlacement p = PlaceSourceView(c.Index, c.W, c.H, 96, box);
    EXPECT_EQ(p.Bounds.width(), c.Width) << c.Index;
    EXPECT_EQ(p.Bounds.height(), c.Height) << c.Index;
    EXPECT_TRUE(p.FixedZoom);
  }
  // 50 %: 408 x 528 fits, centred in the whole box.
  TViewPlacement half = PlaceSourceView(0, 612, 792, 96, box);
  EXPECT_EQ(half.Bounds.topLeft(), QPoint(246, 86));
  EXPECT_FALSE(half.HBarNeeded);
  EXPECT_FALSE(half.VBarNeeded);
  // 100 %: taller than the box; the vertical bar narrows the client.
  TViewPlacement full = PlaceSourceView(2, 612, 792, 96, box);
  EXPECT_TRUE(full.VBarNeeded);
  EXPECT_FALSE(full.HBarNeeded);
  EXPECT_EQ(full.Bounds.left(), RoundHalfEven((900 - 15 - 816) * 0.5));
  EXPECT_EQ(full.Bounds.top(), 0);
  EXPECT_DOUBLE_EQ(full.PixelWidth, 816.0);
}

TEST(ZoomLayout, FitModes) {
  // The height limits: 606/792 < 563/612.
  TViewPlacement page = PlaceSourceView(ZoomFitPage, 612, 792, 96, {563, 606, 15});
  EXPECT_EQ(page.Bounds, QRect(48, 0, 468, 606));
  EXPECT_FALSE(page.HBarShown);
  EXPECT_FALSE(page.VBarShown);
  EXPECT_FALSE(page.FixedZoom);
  // The width limits: a wide box.
  TViewPlacement wide = PlaceSourceView(ZoomFitPage, 612, 792, 96, {1000, 400, 15});
  EXPECT_EQ(wide.Bounds.height(), 400);
  EXPECT_EQ(wide.Bounds.width(), RoundHalfEven(400 * 612.0 / 792));
  TViewPlacement flat = PlaceSourceView(ZoomFitPage, 792, 612, 96, {400, 1000, 15});
  EXPECT_EQ(flat.Bounds.width(), 400);
  EXPECT_EQ(flat.Bounds.top(), RoundHalfEven((1000 - RoundHalfEven(400 * 612.0 / 792)) * 0.5));
  // Fit width: the page is taller than the box, so the vertical bar shows
  // and the view takes the client width.
  TViewPlacement width = PlaceSourceView(ZoomFitWidth, 612, 792, 96, {563, 606, 15});
  EXPECT_FALSE(width.HBarShown);
  EXPECT_TRUE(width.VBarShown);
  EXPECT_TRUE(width.VBarNeeded);
  EXPECT_EQ(width.Bounds, QRect(0, 0, 548, RoundHalfEven(548 * 792.0 / 612)));
  // A landscape page in a tall box: no bar, centred vertically.
  TViewPlacement land = PlaceSourceView(ZoomFitWidth, 792, 612, 96, {563, 606, 15});
  EXPECT_FALSE(land.VBarNeeded);
  int h = RoundHalfEven(563 * 612.0 / 792);
  EXPECT_EQ(land.Bounds, QRect(0, RoundHalfEven((606 - h) * 0.5), 563, h));
  // Just too high for the box at full width (1035 > 1030): the bar narrows
  // the view to 785 x 1016, which would fit, but the centring uses the
  // first height, so the view stays at the top.
  TViewPlacement edge = PlaceSourceView(ZoomFitWidth, 612, 792, 96, {800, 1030, 15});
  EXPECT_TRUE(edge.VBarNeeded);
  EXPECT_EQ(edge.Bounds, QRect(0, 0, 785, 1016));
}

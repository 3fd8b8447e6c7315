#include "ui/models/capturemodel.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

auto Tie(const TRect& r) { return std::make_tuple(r.Left, r.Top, r.Right, r.Bottom); }

}  // namespace

TEST(CaptureModel, PlacesTheScreenshotInTheWindow) {
  struct Case {
    QSize Shot, Window;
    TRect Want;
  };
  const Case cases[] = {
      // Same size: unscaled at the top left; window pixels are screen pixels.
      {{1920, 1080}, {1920, 1080}, {0, 0, 1920, 1080}},
      // Larger landscape: fitted to the width.
      {{2560, 1440}, {1920, 1080}, {0, 0, 1920, 1080}},
      // Larger portrait: W = 607.5 rounds to 608 (halves to even), L = 656.
      {{1080, 1920}, {1920, 1080}, {656, 0, 1264, 1080}},
      // Wider only: fitted to the width, centred in the height.
      {{3840, 1080}, {1920, 1080}, {0, 270, 1920, 810}},
      // Higher only, but still landscape: fitted to the width, taller than
      // the window (the fit follows the screenshot's orientation).
      {{1900, 1200}, {1920, 1080}, {0, -66, 1920, 1147}},
      // Smaller both ways: unscaled, centred.
      {{1280, 720}, {1920, 1080}, {320, 180, 1600, 900}},
      {{1279, 719}, {1920, 1080}, {320, 180, 1599, 899}},
      // One side equal, the other smaller: unscaled at the top left.
      {{1920, 900}, {1920, 1080}, {0, 0, 1920, 900}},
      {{1000, 1080}, {1920, 1080}, {0, 0, 1000, 1080}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Tie(PlaceScreenshot(c.Shot, c.Window)), Tie(c.Want)) << c.Shot.width() << "x" << c.Shot.height();
}

TEST(CaptureModel, DragsBecomeNormalisedSelectionsWithinTheWindow) {
  struct Case {
    int SX, SY, X, Y;
    TRect Want;
  };
  const QSize window(800, 600);
  const Case cases[] = {
      {10, 20, 110, 70, {10, 20, 110, 70}},
      // From bottom right to top left, and the two mixed ways.
      {110, 70, 10, 20, {10, 20, 110, 70}},
      {110, 20, 10, 70, {10, 20, 110, 70}},
      {10, 70, 110, 20, {10, 20, 110, 70}},
      // Off the screen: held at the edges (the right and bottom edges are
      // exclusive, so the window's size is the largest value).
      {700, 500, 900, 650, {700, 500, 800, 600}},
      {100, 100, -40, -5, {0, 0, 100, 100}},
      // A click without movement.
      {30, 30, 30, 30, {30, 30, 30, 30}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Tie(DragSelection(c.SX, c.SY, c.X, c.Y, window)), Tie(c.Want)) << c.X << "," << c.Y;
}

TEST(CaptureModel, TooSmallSelectionsAtTheBoundaries) {
  struct Case {
    TRect R;
    bool TooSmall;
  };
  const Case cases[] = {
      {{0, 0, 49, 200}, true},   {{0, 0, 50, 200}, false}, {{0, 0, 200, 9}, true},
      {{0, 0, 200, 10}, false},  {{0, 0, 50, 10}, false},  {{100, 0, 40, 20}, true},
      {{0, 100, 100, 20}, true}, {{5, 5, 5, 5}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(SelectionTooSmall(c.R), c.TooSmall) << c.R.Right << "x" << c.R.Bottom;
}

TEST(CaptureModel, SelectionsMapToScreenshotPixels) {
  struct Case {
    TRect Selection;
    QSize Shot, Window;
    TRect Want;
  };
  const Case cases[] = {
      // Unscaled at the top left: the same pixels.
      {{100, 50, 300, 90}, {1920, 1080}, {1920, 1080}, {100, 50, 300, 90}},
      // Centred: the offset comes off.
      {{320, 180, 420, 200}, {1280, 720}, {1920, 1080}, {0, 0, 100, 20}},
      // Partly beside the centred screenshot: held within it.
      {{300, 170, 420, 200}, {1280, 720}, {1920, 1080}, {0, 0, 100, 20}},
      // Wholly beside it: empty.
      {{0, 0, 300, 170}, {1280, 720}, {1920, 1080}, {0, 0, 0, 0}},
      // Fitted 2560 x 1440 into 1920 x 1080: times 4/3; partly covered
      // screenshot pixels are taken.
      {{300, 150, 600, 225}, {2560, 1440}, {1920, 1080}, {400, 200, 800, 300}},
      {{1, 1, 4, 4}, {2560, 1440}, {1920, 1080}, {1, 1, 6, 6}},
      // Portrait fitted at (656, 0, 1264, 1080): scale 1920/1080.
      {{656, 0, 1264, 1080}, {1080, 1920}, {1920, 1080}, {0, 0, 1080, 1920}},
      // An inverted rectangle covers nothing.
      {{300, 90, 100, 50}, {1920, 1080}, {1920, 1080}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Tie(SelectionInScreenshot(c.Selection, c.Shot, c.Window)), Tie(c.Want))
        << c.Selection.Left << "," << c.Selection.Top;
}

TEST(CaptureModel, RegionsInsideAnImage) {
  const QSize image(1920, 1080);
  EXPECT_TRUE(RegionInside({0, 0, 1920, 1080}, image));
  EXPECT_TRUE(RegionInside({10, 10, 60, 20}, image));
  EXPECT_FALSE(RegionInside({0, 0, 1921, 1080}, image));
  EXPECT_FALSE(RegionInside({0, 0, 1920, 1081}, image));
  EXPECT_FALSE(RegionInside({-1, 0, 10, 10}, image));
  EXPECT_FALSE(RegionInside({0, 0, 0, 0}, image));
  EXPECT_FALSE(RegionInside({10, 10, 60, 20}, QSize()));
}

#include "core/pageimage.h"

#include <gtest/gtest.h>

#include <algorithm>

// The image a whole page is rendered into: as it is within the budget, one
// pixel or one point over it scaled down, both sides by one factor.
TEST(PageImage, BudgetTable) {
  struct Case {
    const char* Name;
    int Width, Height;            // at full size
    int ImageWidth, ImageHeight;  // the image
  } cases[] = {
      {"Letter at 96 ppi", 816, 1056, 816, 1056},
      {"exactly the pixel budget", 4096, 4096, 4096, 4096},
      {"one column over the budget", 4097, 4096, 4096, 4095},
      {"one row over, landscape", 8192, 2049, 8190, 2048},
      {"side exactly the limit", 32000, 524, 32000, 524},
      {"side one over the limit", 32001, 500, 32000, 499},
      {"tall side one over the limit", 100, 32001, 99, 32000},
      {"200000 points square at 96 ppi", 266667, 266667, 4096, 4096},
      {"strip: the side limit before the budget", 793, 266667, 95, 32000},
      {"one pixel wide, ten million long", 1, 10000000, 1, 32000},
      {"nothing to render", 0, 1056, 0, 1056},
      {"negative", -5, 10, -5, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TImageSize s = FitImageBudget(c.Width, c.Height);
    EXPECT_EQ(s.Width, c.ImageWidth);
    EXPECT_EQ(s.Height, c.ImageHeight);
    EXPECT_EQ(s.FullWidth, c.Width);
    EXPECT_EQ(s.FullHeight, c.Height);
    const bool scaled = c.ImageWidth != c.Width || c.ImageHeight != c.Height;
    EXPECT_EQ(s.Scaled(), scaled);
    if (c.Width <= 0 || c.Height <= 0) continue;
    EXPECT_LE(static_cast<long long>(s.Width) * s.Height, MaxImagePixels);
    EXPECT_LE(std::max(s.Width, s.Height), MaxImageSide);
    // One factor for both sides: each side is the full side times Scale,
    // rounded down (and at least one pixel).
    EXPECT_NEAR(s.Width, std::max(1.0, c.Width * s.Scale), 1.0);
    EXPECT_NEAR(s.Height, std::max(1.0, c.Height * s.Scale), 1.0);
    // The image's corners are the page's corners; a point maps there and
    // back.
    EXPECT_DOUBLE_EQ(s.FullX(s.Width), c.Width);
    EXPECT_DOUBLE_EQ(s.FullY(s.Height), c.Height);
    EXPECT_DOUBLE_EQ(s.FullX(0), 0);
    EXPECT_NEAR(s.ImageX(s.FullX(17.25)), 17.25, 1e-9);
    EXPECT_NEAR(s.ImageY(s.FullY(17.25)), 17.25, 1e-9);
  }
}

// Pages in points: their sides' pixels at the pixels per inch, halves to
// even, then the budget.
TEST(PageImage, PagesInPoints) {
  struct Case {
    const char* Name;
    double Width, Height, Ppi;
    int FullWidth, FullHeight, ImageWidth, ImageHeight;
  } cases[] = {
      {"Letter at 96 ppi", 612, 792, 96, 816, 1056, 816, 1056},
      {"A4: 793.33 x 1122.67", 595, 842, 96, 793, 1123, 793, 1123},
      {"a half pixel to the even side", 35.625, 36.375, 96, 48, 48, 48, 48},
      {"Letter at 72 ppi", 612, 792, 72, 612, 792, 612, 792},
      {"3072 points: the budget", 3072, 3072, 96, 4096, 4096, 4096, 4096},
      {"3072.75 points: one over", 3072.75, 3072, 96, 4097, 4096, 4096, 4095},
      {"200000 points square", 200000, 200000, 96, 266667, 266667, 4096, 4096},
      {"200000 points square at 144 ppi", 200000, 200000, 144, 400000, 400000, 4096, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(PagePixels(c.Width, c.Ppi), c.FullWidth);
    const TImageSize s = PageImageSize(c.Width, c.Height, c.Ppi);
    EXPECT_EQ(s.FullWidth, c.FullWidth);
    EXPECT_EQ(s.FullHeight, c.FullHeight);
    EXPECT_EQ(s.Width, c.ImageWidth);
    EXPECT_EQ(s.Height, c.ImageHeight);
  }
}

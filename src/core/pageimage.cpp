#include "core/pageimage.h"

#include <algorithm>
#include <cmath>

#include "core/numeric.h"

namespace {

// Page lengths in pixels are held within this range.
constexpr double PixelLimit = 1e7;

}  // namespace

int PagePixels(double Points, double PixelsPerInch) {
  return num::RoundHalfEven(Points * PixelsPerInch / 72.0, PixelLimit);
}

TImageSize FitImageBudget(int Width, int Height) {
  TImageSize size;
  size.Width = size.FullWidth = Width;
  size.Height = size.FullHeight = Height;
  if (Width <= 0 || Height <= 0) return size;
  const double w = Width, h = Height;
  if (w * h <= static_cast<double>(MaxImagePixels) && w <= MaxImageSide && h <= MaxImageSide) return size;
  size.Scale = std::min({std::sqrt(static_cast<double>(MaxImagePixels) / (w * h)), MaxImageSide / w,
                         MaxImageSide / h});
  // The sides rounded down, so that the image keeps within the budget; a
  // side that comes out whole but for the floating point's error stays
  // whole.
  constexpr double Slack = 1e-6;
  size.Width = std::clamp(static_cast<int>(std::floor(w * size.Scale + Slack)), 1, MaxImageSide);
  size.Height = std::clamp(static_cast<int>(std::floor(h * size.Scale + Slack)), 1, MaxImageSide);
  while (static_cast<long long>(size.Width) * size.Height > MaxImagePixels) {
    if (size.Width >= size.Height) --size.Width;
    else --size.Height;
  }
  return size;
}

TImageSize PageImageSize(double PageWidth, double PageHeight, double PixelsPerInch) {
  return FitImageBudget(PagePixels(PageWidth, PixelsPerInch), PagePixels(PageHeight, PixelsPerInch));
}

// The size of an image of a whole page (or of a part of one) rendered in
// one piece. A page of ordinary size is rendered at screen resolution as it
// is; a very large one (a plan, a poster, a page of 200,000 points) is
// rendered smaller, both sides by one factor, so that the image keeps to
// the budget the viewer keeps to. The image's pixels map back to the pixels
// of the page at full size by each side's own ratio, as the page fills the
// image exactly.
#pragma once

// The most pixels one rendered image holds (64 MB at four bytes a pixel).
inline constexpr long long MaxImagePixels = 4096LL * 4096;
// The longest side of one rendered image: within what a JPEG file (65,535)
// and the OCR engine's 16-bit coordinates hold.
inline constexpr int MaxImageSide = 32000;

struct TImageSize {
  int Width = 0;       // the image to render
  int Height = 0;
  int FullWidth = 0;   // the size in pixels it stands for
  int FullHeight = 0;
  // Image pixels per full-size pixel: 1, or less when scaled down.
  double Scale = 1;

  bool Scaled() const { return Scale < 1; }
  // A position in the image as pixels of the full size, and back.
  double FullX(double X) const { return Width > 0 ? X * FullWidth / Width : X; }
  double FullY(double Y) const { return Height > 0 ? Y * FullHeight / Height : Y; }
  double ImageX(double X) const { return FullWidth > 0 ? X * Width / FullWidth : X; }
  double ImageY(double Y) const { return FullHeight > 0 ? Y * Height / FullHeight : Y; }
};

// A page length in pixels: Points x PixelsPerInch / 72, to the nearest
// whole number, halves to the even neighbour.
int PagePixels(double Points, double PixelsPerInch);

// An image of Width x Height pixels as it is when it keeps within
// MaxImagePixels and MaxImageSide, else scaled down by one factor to fit
// (each side at least one pixel). A size that is not positive stays as it
// is.
TImageSize FitImageBudget(int Width, int Height);

// The image of a whole page of PageWidth x PageHeight points at
// PixelsPerInch: FitImageBudget of its sides' PagePixels.
TImageSize PageImageSize(double PageWidth, double PageHeight, double PixelsPerInch);

// Measuring the width of text in a font, without any window.
#pragma once

#include <memory>
#include <string>

// The width of UTF-8 text in the current font, in pixels. The font size is in
// points; the pixel density in pixels per inch.
class TTextMeasurer {
 public:
  virtual ~TTextMeasurer() = default;

  virtual double TextWidth(const std::string& utf8) = 0;
  // The height of a line of text in the current font, in pixels: by default
  // one em.
  virtual double TextHeight() { return FFontSize * FPixelsPerInch / 72.0; }

  double FontSize() const { return FFontSize; }
  void SetFontSize(double points) { FFontSize = points; }
  double PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(double ppi) { FPixelsPerInch = ppi; }

 protected:
  double FFontSize = 10;
  double FPixelsPerInch = 96;
};

// Measures with the advance widths stored in a TrueType/OpenType font file:
// the sum of the characters' advances (font units, no hinting, no kerning)
// times size times pixels-per-inch / 72, divided by the font's units per em.
// A character the font lacks measures as the font's missing-glyph advance.
// The numbers depend on the font file only, so they are the same everywhere.
class TTrueTypeMeasurer : public TTextMeasurer {
 public:
  // Opens the font file (first face); std::runtime_error when it cannot be
  // read as a font.
  explicit TTrueTypeMeasurer(const std::string& fontFile);
  ~TTrueTypeMeasurer() override;
  TTrueTypeMeasurer(const TTrueTypeMeasurer&) = delete;
  TTrueTypeMeasurer& operator=(const TTrueTypeMeasurer&) = delete;

  double TextWidth(const std::string& utf8) override;
  // Ascent plus descent of the font at the current size.
  double TextHeight() override;

  // Advance of one code point in font units; and the font's units per em.
  long Advance(char32_t codePoint);
  int UnitsPerEm() const { return FUnitsPerEm; }

 private:
  struct Impl;
  std::unique_ptr<Impl> FImpl;
  int FUnitsPerEm = 1000;
};

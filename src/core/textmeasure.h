// Measuring the width of text in a font, without any window.
#pragma once

#include <string>
#include <vector>

// An inline box inside a line of text: the code point InlineBoxBase + N
// stands for box N, a room of its own width that the writer leaves free for
// something drawn there afterwards (a formula's glyphs) and the measurer
// counts as that wide. The box is never split and never shaped.
constexpr char32_t InlineBoxBase = 0x100000;
constexpr bool IsInlineBox(char32_t c) { return c >= InlineBoxBase && c < InlineBoxBase + 0xFFFE; }

// The width of UTF-8 text in the current font, in pixels. The font size is in
// points; the pixel density in pixels per inch. The program measures with
// TPdfTextMeasurer (platform/pdftextmeasure.h), which measures text as it is
// drawn into a PDF page.
class TTextMeasurer {
 public:
  virtual ~TTextMeasurer() = default;

  virtual double TextWidth(const std::string& utf8) = 0;
  // The paragraph whose lines are measured next (empty: none): a measurer
  // that draws a script the font lacks in one font for a whole paragraph
  // measures its lines so. Nothing by default.
  virtual void SetParagraph(const std::string& utf8) {}
  // The widths in ems of the inline boxes (a formula's room in a line) the
  // next lines hold: box N is the code point InlineBoxBase + N. Nothing by
  // default.
  virtual void SetInlineBoxes(std::vector<double> /*widths*/) {}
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

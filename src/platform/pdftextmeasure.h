// Measuring text with the fonts the PDF layer draws it in.
#pragma once

#include <memory>
#include <string>

#include "core/textmeasure.h"

struct TPdfDocHandle;

// Widths as TPdf::CreateText draws the text: each character in the TrueType
// file's glyph, or, for a character the file lacks, in the fallback font the
// PDF layer writes it in (Thai, Devanagari, Arabic, ...). Advances are
// summed without kerning.
class TPdfTextMeasurer : public TTextMeasurer {
 public:
  // Opens the font file; EPdfError when it cannot be read as a font.
  explicit TPdfTextMeasurer(const std::string& fontFile);
  // Measures in the font the document writes its text in (TPdf::LoadFont),
  // without reading the file again; EPdfError when it has none.
  explicit TPdfTextMeasurer(const TPdfDocHandle& doc);
  ~TPdfTextMeasurer() override;
  TPdfTextMeasurer(const TPdfTextMeasurer&) = delete;
  TPdfTextMeasurer& operator=(const TPdfTextMeasurer&) = delete;

  double TextWidth(const std::string& utf8) override;
  // Ascent plus descent of the file's font at the current size.
  double TextHeight() override;

  // Advance of one code point in ems.
  double Advance(char32_t codePoint);

 private:
  struct Impl;
  std::unique_ptr<Impl> FImpl;
};

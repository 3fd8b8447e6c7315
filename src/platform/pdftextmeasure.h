// Measuring text as the PDF layer draws it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/textmeasure.h"

class TTextShaper;

// Widths of text as TPdf::CreateText draws it: shaped run by run in the
// font that draws each character (the font file's own, or the fallback font
// the PDF layer writes it in), with its kerning, ligatures and marks. The
// one measurer of the program: page building, OCR pages and text files
// written as PDF all fit their lines with it.
class TPdfTextMeasurer : public TTextMeasurer {
 public:
  // Opens the font file; EPdfError when it cannot be read as a font.
  explicit TPdfTextMeasurer(const std::string& fontFile);
  // Measures with a shaper that also writes (TPdf keeps one per document).
  explicit TPdfTextMeasurer(std::shared_ptr<TTextShaper> shaper);
  ~TPdfTextMeasurer() override;
  TPdfTextMeasurer(const TPdfTextMeasurer&) = delete;
  TPdfTextMeasurer& operator=(const TPdfTextMeasurer&) = delete;

  double TextWidth(const std::string& utf8) override;
  // The paragraph the next lines belong to (TTextShaper::SetParagraph).
  void SetParagraph(const std::string& utf8) override;
  // Ascent plus descent of the file's font at the current size.
  double TextHeight() override;

  // The widths in ems of the inline boxes the next lines hold (box N is
  // Widths[N], see InlineBoxBase).
  void SetInlineBoxes(std::vector<double> Widths) override;

  TTextShaper& Shaper() { return *FShaper; }

 private:
  // The width in ems of a word (with the blanks after it), shaped once.
  double WordWidth(const std::u32string& word);
  std::shared_ptr<TTextShaper> FShaper;
  struct Impl;
  std::unique_ptr<Impl> FImpl;
};

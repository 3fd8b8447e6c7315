#include "platform/pdftextmeasure.h"

#include <algorithm>
#include <unordered_map>

#include "core/grapheme.h"
#include "platform/textshaper.h"

struct TPdfTextMeasurer::Impl {
  // Widths in ems of the texts measured lately: fitting a block measures
  // the same lines at several sizes.
  std::unordered_map<std::string, double> widths;
  unsigned generation = 0;  // the shaper's paragraph they were measured in
  std::vector<double> boxes;  // inline box widths, ems
};

TPdfTextMeasurer::TPdfTextMeasurer(const std::string& fontFile)
    : TPdfTextMeasurer(std::make_shared<TTextShaper>(fontFile)) {}

TPdfTextMeasurer::TPdfTextMeasurer(std::shared_ptr<TTextShaper> shaper)
    : FShaper(std::move(shaper)), FImpl(std::make_unique<Impl>()) {}

TPdfTextMeasurer::~TPdfTextMeasurer() = default;

void TPdfTextMeasurer::SetParagraph(const std::string& utf8) { FShaper->SetParagraph(txt::Utf8ToUtf32(utf8)); }

double TPdfTextMeasurer::TextWidth(const std::string& utf8) {
  if (FShaper->ParagraphGeneration() != FImpl->generation) {
    FImpl->widths.clear();
    FImpl->generation = FShaper->ParagraphGeneration();
  }
  auto known = FImpl->widths.find(utf8);
  double ems = 0;
  if (known != FImpl->widths.end()) {
    ems = known->second;
  } else {
    // Text around inline boxes is shaped apart, as it is written.
    const std::u32string text = txt::Utf8ToUtf32(utf8);
    if (std::none_of(text.begin(), text.end(), IsInlineBox)) {
      ems = FShaper->Shape(text).Width;
    } else {
      for (const TLinePart& p : InlineParts(text, TTextDirection::Auto)) {
        if (p.Box) {
          const size_t n = text[p.Begin] - InlineBoxBase;
          ems += n < FImpl->boxes.size() ? FImpl->boxes[n] : 0;
        } else {
          ems += FShaper
                     ->Shape(text.substr(p.Begin, p.End - p.Begin),
                             p.Level % 2 == 1 ? TTextDirection::RightToLeft : TTextDirection::LeftToRight)
                     .Width;
        }
      }
    }
    if (FImpl->widths.size() > 20000) FImpl->widths.clear();
    FImpl->widths.emplace(utf8, ems);
  }
  return ems * FFontSize * FPixelsPerInch / 72.0;
}

void TPdfTextMeasurer::SetInlineBoxes(std::vector<double> Widths) {
  FImpl->boxes = std::move(Widths);
  FImpl->widths.clear();
}

double TPdfTextMeasurer::TextHeight() {
  double h = FShaper->Ascent() - FShaper->Descent();
  if (!(h > 0)) h = 1;
  return h * FFontSize * FPixelsPerInch / 72.0;
}

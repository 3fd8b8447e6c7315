#include "platform/pdftextmeasure.h"

#include <algorithm>
#include <unordered_map>

#include "core/grapheme.h"
#include "platform/textshaper.h"

struct TPdfTextMeasurer::Impl {
  // Widths in ems of the texts measured lately: fitting a block measures
  // the same lines at several sizes.
  std::unordered_map<std::string, double> widths;
  // Widths in ems of the words (each with the blanks after it) of texts
  // measured word by word.
  std::unordered_map<std::u32string, double> words;
  // Those of them that the chosen font draws whole, whatever the paragraph.
  std::unordered_map<std::u32string, double> fontWords;
  unsigned generation = 0;  // the shaper's paragraph they were measured in
  std::vector<double> boxes;  // inline box widths, ems
};

namespace {

// Characters of scripts whose words a blank parts for shaping: no letter
// joins, reorders or kerns across a blank, so a line is as wide as its
// words (each with the blanks after it) shaped one by one. Left to right
// only: Latin, Greek, Cyrillic and their signs, general punctuation and
// symbols, Hangul, kana and CJK ideographs, full-width forms.
bool ShapedWordByWord(char32_t c) {
  return c < 0x0590 || (c >= 0x1E00 && c < 0x2C00) || (c >= 0x3000 && c < 0x3100) || (c >= 0x3130 && c < 0x3190) ||
         (c >= 0x3400 && c < 0xA000) || (c >= 0xAC00 && c < 0xD7B0) || (c >= 0xFF00 && c < 0xFFF0);
}

}  // namespace

TPdfTextMeasurer::TPdfTextMeasurer(const std::string& fontFile)
    : TPdfTextMeasurer(std::make_shared<TTextShaper>(fontFile)) {}

TPdfTextMeasurer::TPdfTextMeasurer(std::shared_ptr<TTextShaper> shaper)
    : FShaper(std::move(shaper)), FImpl(std::make_unique<Impl>()) {}

TPdfTextMeasurer::~TPdfTextMeasurer() = default;

double TPdfTextMeasurer::WordWidth(const std::u32string& word) {
  if (auto w = FImpl->fontWords.find(word); w != FImpl->fontWords.end()) return w->second;
  if (auto w = FImpl->words.find(word); w != FImpl->words.end()) return w->second;
  const double ems = FShaper->Shape(word).Width;
  const TShapeFace& face = *FShaper->Face();
  const bool drawnWhole = std::all_of(word.begin(), word.end(), [&](char32_t c) { return c == U' ' || face.Glyph(c) != 0; });
  auto& cache = drawnWhole ? FImpl->fontWords : FImpl->words;
  if (cache.size() > 50000) cache.clear();
  cache.emplace(word, ems);
  return ems;
}

void TPdfTextMeasurer::SetParagraph(const std::string& utf8) { FShaper->SetParagraph(txt::Utf8ToUtf32(utf8)); }

double TPdfTextMeasurer::TextWidth(const std::string& utf8) {
  if (FShaper->ParagraphGeneration() != FImpl->generation) {
    FImpl->widths.clear();
    FImpl->words.clear();
    FImpl->generation = FShaper->ParagraphGeneration();
  }
  auto known = FImpl->widths.find(utf8);
  double ems = 0;
  if (known != FImpl->widths.end()) {
    ems = known->second;
  } else {
    // Text around inline boxes is shaped apart, as it is written.
    const std::u32string text = txt::Utf8ToUtf32(utf8);
    if (std::all_of(text.begin(), text.end(), [](char32_t c) { return ShapedWordByWord(c) || IsInlineBox(c); })) {
      // The lines tried while a block is fitted are made of the same words:
      // each word with the blanks after it is shaped once (an inline box
      // parts the text around it as it does when written).
      for (size_t begin = 0; begin < text.size();) {
        if (IsInlineBox(text[begin])) {
          const size_t n = text[begin++] - InlineBoxBase;
          ems += n < FImpl->boxes.size() ? FImpl->boxes[n] : 0;
          continue;
        }
        size_t end = begin;
        while (end < text.size() && text[end] != U' ' && !IsInlineBox(text[end])) ++end;
        while (end < text.size() && text[end] == U' ') ++end;
        ems += WordWidth(text.substr(begin, end - begin));
        begin = end;
      }
    } else if (std::none_of(text.begin(), text.end(), IsInlineBox)) {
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
    if (FImpl->words.size() > 20000) FImpl->words.clear();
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

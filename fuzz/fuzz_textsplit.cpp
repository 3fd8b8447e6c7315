// The splitting rule with both chunkers, the numbered-item parser and the
// one-line helpers over arbitrary text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/textmeasure.h"
#include "core/textsplit.h"

namespace {

// Width is 3 per byte, so any width limit depends only on byte counts and every run gives the same
// result.
class ByteMeasurer : public TTextMeasurer {
 public:
  double TextWidth(const std::string& utf8) override { return 3.0 * utf8.size(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte is read as signed, so maxLen covers -128..127, including zero and negatives;
  // the width byte is unsigned, 0..255.
  const int maxLen = static_cast<int8_t>(data[0]);
  const int width = data[1];
  const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);

  std::vector<std::string> lines;
  SplitText(text, maxLen, lines);
  ByteMeasurer m;
  const std::vector<std::string> byWidth = SplitTextByCanvas(m, text, maxLen, width, 1.0f);
  // Each piece is walked character by character; a character whose length runs past the piece's
  // end would mean a UTF-8 sequence was cut.
  for (const std::string& l : byWidth)
    for (size_t i = 0; i < l.size(); i += txt::Utf8CharLen(l, i))
      if (i + txt::Utf8CharLen(l, i) > l.size()) std::abort();  // never half a character
  (void)lines;

  TOrderTextParser parser(text);
  // A successful parse must give at least two lines.
  if (parser.Parse() && parser.Lines().size() < 2) std::abort();
  (void)IsSingleByteText(text);
  const std::string one = TrimText(text);
  // The trimmed text must hold no CR or LF.
  if (one.find('\r') != std::string::npos || one.find('\n') != std::string::npos) std::abort();
  return 0;
}

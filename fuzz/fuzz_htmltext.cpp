// The HTML paragraph reader over arbitrary replies, and its primitives at
// arbitrary positions.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/htmltext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = SplitPageText(text);
  for (const std::string& l : lines)
    if (l.empty()) std::abort();  // empty paragraphs are dropped
  (void)JoinText(lines);

  if (size >= 2) {
    THtmlParagraphParser p;
    // The first two bytes, read as signed, give start positions from -128 to 127, so the calls
    // also meet negative positions and positions past a short text.
    const long long a = static_cast<int8_t>(data[0]);
    const long long b = static_cast<int8_t>(data[1]);
    long long ts, te, cs;
    if (p.FindTag(text, "p", a, ts, te, cs)) {
      // Any tag found must lie inside the text, with its content starting right after its end;
      // otherwise the run stops.
      if (!(ts >= 1 && ts < te && cs == te + 1 && te <= static_cast<long long>(size))) std::abort();
      (void)p.ExtractTagContent(text, cs, p.FindClosingTag(text, "p", cs));
    }
    (void)p.FindTag(text, "", b, ts, te, cs);
    (void)p.FindClosingTag(text, "P", b);
    (void)p.ExtractTagContent(text, a, b);
  }
  return 0;
}

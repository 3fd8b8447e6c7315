// The sentence re-flow with a few limits: it must not lose a visible byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/sentence.h"

namespace {

// Keeps only bytes above 0x20, so the comparison ignores spaces and control bytes the re-flow
// adds, drops or moves.
std::string Visible(const std::string& s) {
  std::string out;
  for (char c : s)
    if (static_cast<unsigned char>(c) > 0x20) out += c;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks a limit, edge cases 1, 0 and -1 included; a first byte of 7 gives 7 % 6 =
  // 1, limit 128.
  static const int32_t limits[] = {255, 128, 16, 1, 0, -1};
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  TSentenceParser parser(text);
  parser.SetMaxLen(limits[data[0] % (sizeof limits / sizeof limits[0])]);
  parser.Parse();
  std::string joined;
  for (const std::string& l : parser.Lines()) joined += l;
  if (parser.Lines().empty() || Visible(joined) != Visible(text)) {
    std::fprintf(stderr, "sentences lost text\n");
    std::abort();
  }
  (void)parser.GetAsText();
  return 0;
}

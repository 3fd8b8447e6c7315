// The page range typed for a document translation or OCR: whatever the
// answer, the range stays inside the document's pages (an empty range is
// First > Last), and the OCR range is never reversed.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ui/models/ocrmodel.h"
#include "ui/models/translatemodel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Two bytes of page count, two of the current page, then the answer.
  if (size < 4) return 0;
  const int pageCount = data[0] | (data[1] << 8);
  const int current = 1 + (data[2] | (data[3] << 8)) % (pageCount > 0 ? pageCount : 1);
  const std::string answer(reinterpret_cast<const char*>(data) + 4, size - 4);

  const TPageRange r = ParsePageRange(answer, pageCount, current);
  if (r.First < 1 || r.Last > pageCount) std::abort();
  // Without a dash it is one page at most.
  if (answer.find('-') == std::string::npos && r.Last > r.First) std::abort();

  const TPageRange o = ParseOcrPageRange(answer, pageCount, current);
  if (o.First != r.First || o.Last < o.First) std::abort();
  return 0;
}

// The PDF date decoder: a true result always carries a valid date and zone.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/sentence.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The sentinels show whether the decoder wrote anything: any date it sets must lie in calendar
  // and clock ranges, whatever it returns.
  TPdfDateTime d{-1, -1, -1, -1, -1, -1};
  int offset = 99999;
  const bool ok = DecodePdfDate(text, d, offset);
  const bool dateSet = d.Year != -1;
  if (dateSet && !(d.Year >= 1 && d.Year <= 9999 && d.Month >= 1 && d.Month <= 12 && d.Day >= 1 &&
                   d.Day <= 31 && d.Hour >= 0 && d.Hour <= 23 && d.Minute >= 0 && d.Minute <= 59 &&
                   d.Second >= 0 && d.Second <= 59))
    std::abort();
  // Success needs a set date and an offset within ±1439 minutes, one short of a day; inputs of 16
  // bytes or fewer must change nothing.
  if (ok && (!dateSet || offset < -1439 || offset > 1439)) std::abort();
  if (size <= 16 && (ok || dateSet || offset != 99999)) std::abort();
  return 0;
}

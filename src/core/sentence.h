// Re-flowing text into sentences, PDF date strings, and small checks shared
// by the page and export routines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/globaltypes.h"

// Re-flows a UTF-8 text into one sentence per line. A sentence ends at "!",
// "?" or a "." not directly followed by an ASCII letter or digit; text inside
// double quotes or parentheses is not examined; a sentence longer than MaxLen
// bytes is broken at the next space.
class TSentenceParser {
 public:
  explicit TSentenceParser(std::string Text) : FText(std::move(Text)) {}

  int32_t MaxLen() const { return FMaxLen; }
  void SetMaxLen(int32_t value) { FMaxLen = value; }

  void Parse();
  const std::vector<std::string>& Lines() const { return FLines; }
  // The sentences, each followed by CR LF.
  std::string GetAsText() const;

 private:
  int32_t FMaxLen = 255;
  std::string FText;
  std::vector<std::string> FLines;
};

// A calendar date and time as read from a PDF date string (local time of the
// string's zone; no milliseconds).
struct TPdfDateTime {
  int Year = 0;
  int Month = 0;   // 1..12
  int Day = 0;     // 1..31
  int Hour = 0;    // 0..23
  int Minute = 0;  // 0..59
  int Second = 0;  // 0..59
  bool operator==(const TPdfDateTime&) const = default;
};

// Reads "D:YYYYMMDDHHmmSS" followed by the zone "+HH'mm'", "-HH'mm'" or
// "Z00'00'". DateTime is set as soon as the date and time are valid, even
// when the zone part then fails; DateTimeOffset (minutes east of UTC) as soon
// as the zone part is well formed. True only when everything is valid.
bool DecodePdfDate(const std::string& Value, TPdfDateTime& DateTime, int& DateTimeOffset);

// True when no coordinate of Bound is below 0 (NaN counts as valid).
bool IsValidObject(const TPdfRectangle& Bound);

bool IsDigit(char Value);
// The character's code minus 48.
int ToDigit(char Value);

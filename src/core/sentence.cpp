/*
 * Splits text into one sentence per line with a single forward byte scan, and decodes PDF date
 * strings into a calendar date and a zone offset. Parse rebuilds FLines from FText, so Lines and
 * GetAsText show nothing new until it runs. DecodePdfDate checks fixed 1-based positions with
 * IsDigit before converting them with ToDigit.
 */
#include "core/sentence.h"

#include "core/textsplit.h"

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

void TSentenceParser::Parse() {
  FLines.clear();
  const std::string& t = FText;
  const size_t n = t.size();
  // Past the end this gives '\0', so a final "." sees neither a digit nor a letter and closes its
  // sentence.
  auto at = [&t, n](size_t i) { return i < n ? t[i] : '\0'; };
  size_t s = 0;  // start of the current segment
  size_t p = 0;  // current byte
  auto emit = [&](size_t last) {
    FLines.push_back(txt::Trim(t.substr(s, last - s + 1)));
    s = last + 1;
  };
  for (;;) {
    if (p < n) {
      const char c = t[p];
      switch (c) {
        case ' ':
          // The length counts this space: with FMaxLen 255 the cut falls at the first space that
          // makes the segment 256 bytes or longer.
          if (static_cast<long long>(p - s + 1) > FMaxLen) emit(p);
          break;
        case '!':
        case '?':
          emit(p);
          break;
        case '.':
          if (!IsDigit(at(p + 1)) && !IsAsciiLetter(at(p + 1))) emit(p);
          break;
        case '"':
        case '(': {
          const char closing = c == '"' ? '"' : ')';
          // Moves to the closing byte, or to n when there is none; the ++p below steps past it, so
          // nothing inside ends a sentence.
          ++p;
          while (p < n && t[p] != closing) ++p;
          break;
        }
        default:
          break;
      }
    }
    if (p >= n) {
      // A last line is always added: an empty one for empty text, or when the text ends right
      // after a sentence end.
      FLines.push_back(s < n ? txt::Trim(t.substr(s)) : std::string());
      break;
    }
    ++p;
  }
}

std::string TSentenceParser::GetAsText() const {
  std::string out;
  for (const std::string& line : FLines) out += line + "\r\n";
  return out;
}

namespace {

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

}  // namespace

bool DecodePdfDate(const std::string& Value, TPdfDateTime& DateTime, int& DateTimeOffset) {
  if (Value.size() <= 16) return false;
  // 1-based byte access; '\0' past the end.
  auto at = [&Value](size_t pos) { return pos >= 1 && pos <= Value.size() ? Value[pos - 1] : '\0'; };
  if (at(1) != 'D' || at(2) != ':') return false;
  for (size_t i = 3; i <= 16; ++i)
    if (!IsDigit(at(i))) return false;
  auto num = [&at](size_t pos, size_t count) {
    int v = 0;
    for (size_t k = 0; k < count; ++k) v = v * 10 + ToDigit(at(pos + k));
    return v;
  };
  TPdfDateTime d;
  d.Year = num(3, 4);
  d.Month = num(7, 2);
  d.Day = num(9, 2);
  d.Hour = num(11, 2);
  d.Minute = num(13, 2);
  d.Second = num(15, 2);
  // Month is tested first and || stops at the first failure, so DaysInMonth only ever sees 1..12.
  if (d.Year < 1 || d.Month < 1 || d.Month > 12 || d.Day < 1 || d.Day > DaysInMonth(d.Year, d.Month) ||
      d.Hour > 23 || d.Minute > 59 || d.Second > 59)
    return false;
  DateTime = d;

  const char sign = at(17);
  if (sign != '+' && sign != '-' && sign != 'Z') return false;
  if (!IsDigit(at(18)) || !IsDigit(at(19)) || at(20) != '\'' || !IsDigit(at(21)) || !IsDigit(at(22)) ||
      at(23) != '\'')
    return false;
  const int zoneHours = num(18, 2);
  const int zoneMinutes = num(21, 2);
  if (zoneHours > 23 || zoneMinutes > 59) return false;
  // Example: "-05'30'" gives -(5 * 60 + 30) = -330.
  DateTimeOffset = zoneHours * 60 + zoneMinutes;
  if (sign == '-') DateTimeOffset = -DateTimeOffset;
  return sign != 'Z' || DateTimeOffset == 0;
}

bool IsValidObject(const TPdfRectangle& Bound) {
  return !(Bound.Left < 0 || Bound.Top < 0 || Bound.Right < 0 || Bound.Bottom < 0);
}

bool IsDigit(char Value) { return Value >= '0' && Value <= '9'; }

int ToDigit(char Value) { return static_cast<unsigned char>(Value) - 48; }

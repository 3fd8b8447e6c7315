#include "core/numeric.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace num {

namespace {

int Clamp(double v, double Limit) {
  if (std::isnan(v)) return 0;
  const double bound = std::min(std::fabs(Limit), IntLimit);
  return static_cast<int>(std::clamp(v, -bound, bound));
}

}  // namespace

int RoundHalfEven(double v, double Limit) {
  if (std::isnan(v)) return 0;
  // Computed from the floor, so a rounding mode other than "to nearest"
  // set by some library cannot change the result.
  const double f = std::floor(v);
  const double d = v - f;
  double r;
  if (d < 0.5)
    r = f;
  else if (d > 0.5)
    r = f + 1;
  else
    r = std::fmod(f, 2.0) == 0 ? f : f + 1;
  return Clamp(r, Limit);
}

int CeilInt(double v, double Limit) { return Clamp(std::ceil(v), Limit); }

std::string FixedText(double v, int Decimals) {
  if (!std::isfinite(v)) return "0";
  // The largest double has 309 digits before the point.
  char buf[400];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, std::clamp(Decimals, 0, 17));
  if (ec != std::errc()) return "0";
  std::string s(buf, end);
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}

}  // namespace num

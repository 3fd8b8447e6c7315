#include "core/numeric.h"

#include <algorithm>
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

}  // namespace num

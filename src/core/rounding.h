// Float to whole numbers for page coordinates and sizes: the value is kept
// within +-10 000 000 first, so that a far-off coordinate from a service or
// a page cannot overflow, and NaN gives 0.
#pragma once

#include <algorithm>
#include <cmath>

inline constexpr double CoordLimit = 1e7;

inline int ClampToInt(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::clamp(v, -CoordLimit, CoordLimit));
}
// Rounded up.
inline int CeilInt(double v) { return ClampToInt(std::ceil(v)); }
// Nearest whole number, halves to the even neighbour.
inline int RoundInt(double v) { return ClampToInt(std::nearbyint(v)); }

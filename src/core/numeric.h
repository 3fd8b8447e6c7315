// Float-to-whole conversions shared by page building, layout, translation
// and the views. Each gives 0 for a value that is not a number and holds
// its result within [-Limit, Limit]: the int range unless the caller needs
// a tighter bound (page coordinates that later take part in arithmetic).
#pragma once

#include <limits>
#include <string>

namespace num {

inline constexpr double IntLimit = std::numeric_limits<int>::max();

// Nearest whole number, halves to the even neighbour (47.5 -> 48,
// 46.5 -> 46), whatever the floating-point rounding mode.
int RoundHalfEven(double v, double Limit = IntLimit);

// Rounded towards plus infinity.
int CeilInt(double v, double Limit = IntLimit);

// Coordinates coming from a service or a page are held within this range
// before they become integers; the largest page side in pixels that is
// built, so that every position on a built page keeps within it.
inline constexpr double CoordLimit = 1e7;
inline int RoundCoord(double v) { return RoundHalfEven(v, CoordLimit); }
inline int CeilCoord(double v) { return CeilInt(v, CoordLimit); }

// The number in plain decimal notation with at most Decimals digits after
// the point, without trailing zeros or a bare point ("72.25", "3", "-0.5"),
// whatever the process locale: numbers written into PDF content. Minus
// zero and a value that is not a finite number give "0".
std::string FixedText(double v, int Decimals = 4);

}  // namespace num

/*
 * Tests the numeric helpers: half-to-even rounding and ceiling to int, both clamped within a
 * limit; their independence from the process's floating-point rounding mode; and fixed-decimal
 * text that stays the same under a locale with a decimal comma.
 */
#include "core/numeric.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>

#include "support/numericlocale.h"

TEST(Numeric, RoundHalfEvenAndCeilTable) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const int max = std::numeric_limits<int>::max();
  // Ties go to the even integer (46.5 to 46, -2.5 to -2), and -0.5 gives 0. Values beyond the
  // limit, and infinities, clamp to plus or minus the limit: -max, not INT_MIN. NaN gives 0.
  // 0.49999999999999994 rounds to 0 but its ceiling is 1. With limit 1e7, 9999999.5 ties to
  // 10000000, the limit itself.
  struct Case {
    double v;
    double limit;
    int rounded, ceiled;
  } cases[] = {
      {47.5, num::IntLimit, 48, 48},     {46.5, num::IntLimit, 46, 47},
      {-0.5, num::IntLimit, 0, 0},       {-1.5, num::IntLimit, -2, -1},
      {-2.5, num::IntLimit, -2, -2},     {1055.9, num::IntLimit, 1056, 1056},
      {816.0, num::IntLimit, 816, 816},  {0.49999999999999994, num::IntLimit, 0, 1},
      {1e300, num::IntLimit, max, max},  {-1e300, num::IntLimit, -max, -max},
      {inf, num::IntLimit, max, max},    {-inf, num::IntLimit, -max, -max},
      {nan, num::IntLimit, 0, 0},        {2.5e7, 1e7, 10000000, 10000000},
      {-2.5e7, 1e7, -10000000, -10000000}, {9999999.5, 1e7, 10000000, 10000000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(num::RoundHalfEven(c.v, c.limit), c.rounded) << c.v << " within " << c.limit;
    EXPECT_EQ(num::CeilInt(c.v, c.limit), c.ceiled) << c.v << " within " << c.limit;
    // The coordinate forms are checked only on rows whose limit equals num::CoordLimit, where they
    // must match the general functions.
    if (c.limit == num::CoordLimit) {
      EXPECT_EQ(num::RoundCoord(c.v), c.rounded) << c.v;
      EXPECT_EQ(num::CeilCoord(c.v), c.ceiled) << c.v;
    }
  }
}

TEST(Numeric, RoundingModeOfTheProcessDoesNotMatter) {
  // The mode is saved and restored, so later tests run in the usual round-to-nearest mode.
  const int saved = std::fegetround();
  for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    std::fesetround(mode);
    // The results must match round-to-nearest in every mode set here.
    EXPECT_EQ(num::RoundHalfEven(46.5), 46) << mode;
    EXPECT_EQ(num::RoundHalfEven(47.5), 48) << mode;
    EXPECT_EQ(num::RoundHalfEven(-46.5), -46) << mode;
    EXPECT_EQ(num::RoundHalfEven(2.4), 2) << mode;
  }
  std::fesetround(saved);
}

// Numbers for PDF content: plain decimals with a point, also where the
// process locale writes a comma.
TEST(Numeric, FixedTextTable) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Trailing zeros and the point are dropped (3.0 gives "3"). Negative values that round to zero
  // print "0", not "-0". 2.675 gives "2.67" because its double lies just below 2.675. Infinities
  // and NaN give "0", and 1e20 is written in full.
  struct Case {
    double v;
    int decimals;
    const char* text;
  } cases[] = {
      {72.25, 4, "72.25"},       {700.5, 4, "700.5"},      {3.0, 4, "3"},
      {0.0, 4, "0"},             {-0.0, 4, "0"},           {-0.00001, 4, "0"},
      {0.00005, 4, "0.0001"},    {-12.34567, 4, "-12.3457"}, {1e-7, 4, "0"},
      {1e20, 4, "100000000000000000000"}, {100.0, 4, "100"}, {0.5, 0, "0"},
      {2.675, 2, "2.67"},        {inf, 4, "0"},            {-inf, 4, "0"},
      {nan, 4, "0"},             {1.7976931348623157e308, 4, ""},
  };
  auto check = [&] {
    for (const Case& c : cases) {
      const std::string got = num::FixedText(c.v, c.decimals);
      // An empty text marks the largest double, which is checked only by its length in digits.
      if (*c.text)
        EXPECT_EQ(got, c.text) << c.v;
      else
        EXPECT_EQ(got.size(), 309u) << "the largest number in full";
      EXPECT_EQ(got.find(','), std::string::npos) << c.v;
      EXPECT_EQ(got.find('e'), std::string::npos) << c.v;
    }
  };
  check();
  // The same checks run again under a locale that writes a decimal comma, and are skipped where
  // that locale cannot be had.
  NumericLocale german("de_DE.UTF-8");
  if (!german.Active()) GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed";
  SCOPED_TRACE("de_DE.UTF-8");
  check();
}

/*
 * Implements a deadline counting steady-clock time divided by load per processor, re-reading the
 * load at most every half second, against a limit stretched by RAZAR_TEST_TIME_SCALE.
 */
#include "support/scaledwait.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace {

double LoadFactor() {
  double load = 0;
  const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  if (getloadavg(&load, 1) != 1 || cpus < 1) return 1;
  // Example: load 8 on 4 processors gives 2; load below the processor count still gives 1.
  return std::max(1.0, load / static_cast<double>(cpus));
}

double EnvironmentScale() {
  const char* text = std::getenv("RAZAR_TEST_TIME_SCALE");
  if (!text) return 1;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  // Unparsable values or values up to 1 leave the limit unchanged.
  return end != text && v > 1 ? v : 1;
}

}  // namespace

TScaledDeadline::TScaledDeadline(std::chrono::milliseconds Limit)
    : FLimitMs(static_cast<double>(Limit.count()) * EnvironmentScale()),
      FLoadFactor(LoadFactor()),
      FLast(TClock::now()),
      FLoadRead(FLast) {}

bool TScaledDeadline::Passed() {
  const TClock::time_point now = TClock::now();
  // The load average moves slowly; reading it a few times a second is enough.
  if (now - FLoadRead > std::chrono::milliseconds(500)) {
    FLoadFactor = LoadFactor();
    FLoadRead = now;
  }
  // With factor 2, 100 ms of wall time adds 50 ms.
  FCountedMs += std::chrono::duration<double, std::milli>(now - FLast).count() / FLoadFactor;
  FLast = now;
  return FCountedMs > FLimitMs;
}

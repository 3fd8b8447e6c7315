// A time limit for waiting on a condition that stretches with the machine's
// load, so that a busy machine (parallel builds, a sanitizer run) gets the
// time it needs for the same work while a condition that never comes still
// ends the wait.
#pragma once

#include <chrono>

class TScaledDeadline {
 public:
  // Limit counts wall time divided by the load per processor (the one-minute
  // load average over the processors online, at least 1), times the
  // environment's RAZAR_TEST_TIME_SCALE when that is a number above 1.
  explicit TScaledDeadline(std::chrono::milliseconds Limit);
  // True once the time counted since the start exceeds the limit.
  bool Passed();

 private:
  using TClock = std::chrono::steady_clock;
  double FLimitMs;
  double FCountedMs = 0;
  double FLoadFactor = 1;
  TClock::time_point FLast;
  TClock::time_point FLoadRead;
};

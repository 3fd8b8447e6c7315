// Waiting in tests for something another thread does: polls the condition
// until it holds, at most ten seconds (a limit that only catches a hang).
#pragma once

#include <chrono>
#include <thread>

template <class F>
bool WaitUntil(F done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

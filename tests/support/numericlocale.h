// Switches the C library's number format (LC_NUMERIC) for one scope, for
// tests that numbers the program writes do not follow the process locale.
#pragma once

#include <clocale>
#include <string>

class NumericLocale {
 public:
  explicit NumericLocale(const char* name) {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    saved_ = old ? old : "C";
    active_ = std::setlocale(LC_NUMERIC, name) != nullptr;
  }
  ~NumericLocale() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
  NumericLocale(const NumericLocale&) = delete;
  NumericLocale& operator=(const NumericLocale&) = delete;
  // False when the locale is not installed (scripts/install-deps.sh
  // generates de_DE.UTF-8).
  bool Active() const { return active_; }

 private:
  std::string saved_;
  bool active_ = false;
};

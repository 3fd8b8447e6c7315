// The shape of a message that carries a library's or the system's own words:
// the program's message first, the words after it as the detail.
#pragma once

#include <string>

// "<Message> (<Detail>)"; the message alone when there is no detail.
inline std::string WithDetail(const std::string& message, const std::string& detail) {
  return detail.empty() ? message : message + " (" + detail + ")";
}

// Memory ran out (std::bad_alloc, a failed allocation of a library).
inline constexpr const char* OutOfMemoryMessage = "메모리가 부족합니다.";

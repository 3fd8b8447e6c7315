// What the test program says of itself when a test starts it to see the
// restart that sets the OCR thread limit: its process name and the limit.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

// Names the file the started program writes its answer to.
inline constexpr const char* RestartProbeVariable = "RAZAR_RESTART_PROBE";

// "<process name>\n<OMP_THREAD_LIMIT>\n"
inline std::string ProcessNameAndLimit() {
  std::string name;
  std::getline(std::ifstream("/proc/self/comm"), name);
  const char* limit = std::getenv("OMP_THREAD_LIMIT");
  return name + "\n" + (limit ? limit : "") + "\n";
}

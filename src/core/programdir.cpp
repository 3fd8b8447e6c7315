/*
 * Finds the program folder from the running binary's /proc/self/exe link, worked out once;
 * SetProgramDir stores an override, ending in "/", that ProgramDir returns instead while it is not
 * empty.
 */
#include "core/programdir.h"

#include <climits>
#include <unistd.h>

namespace {
std::string& Override() {
  static std::string dir;
  return dir;
}

// Gives "./" when the binary's file is unknown (empty) or holds no slash.
std::string BinaryDir() {
  const std::string path = ProgramFile();
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}
}  // namespace

std::string ProgramFile() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

// The binary's folder is computed on the first call that finds no override, then reused.
std::string ProgramDir() {
  if (!Override().empty()) return Override();
  static const std::string dir = BinaryDir();
  return dir;
}

void SetProgramDir(const std::string& dir) {
  Override() = dir.empty() || dir.back() == '/' ? dir : dir + "/";
}

std::string ProgramPath(const std::string& name) { return ProgramDir() + name; }

// A temporary folder that is removed with everything in it. When the folder
// cannot be made the constructor raises, which fails the test: there is no
// fallback folder, so nothing but the folder made here is ever removed.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

class TempDir {
 public:
  // A new folder "razar-test-XXXXXX" inside Parent.
  explicit TempDir(const std::string& parent = "/tmp") {
    std::string tmpl = parent + "/razar-test-XXXXXX";
    if (!::mkdtemp(tmpl.data()))
      throw std::runtime_error("cannot make a temporary folder in " + parent + ": " + std::strerror(errno));
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string File(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string ReadFileText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFileText(const std::string& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
}

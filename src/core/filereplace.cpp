#include "core/filereplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "core/filenames.h"

namespace {

[[noreturn]] void FailErrno(int err) { throw EFileWriteError(std::strerror(err)); }

// The process's file mode mask, read without changing it (umask() would
// change it for every thread for a moment).
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) != 0) continue;
    unsigned value = 0;
    if (std::sscanf(line.c_str() + 6, "%o", &value) == 1) return static_cast<mode_t>(value & 0777);
  }
  return 022;
}

mode_t NewFileMode(const std::string& target, int mode) {
  if (mode != TFileReplacement::KeepMode) return static_cast<mode_t>(mode);
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  return 0666 & ~CurrentUmask();
}

}  // namespace

TFileReplacement::TFileReplacement(std::string target, int mode) : FTarget(std::move(target)) {
  if (FTarget.empty()) throw EFileWriteError(std::strerror(ENOENT));
  // The temporary's name stays within the folder's limit for a name even
  // when the target's name nearly reaches it.
  std::string temp = ExtractFilePath(FTarget) + ExtractFileName(FTarget).substr(0, 200) + ".tmp.XXXXXX";
  // Created with O_CREAT | O_EXCL and mode 0600: never an existing file or link.
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) FailErrno(errno);
  FFd = fd;
  FTemp = std::move(temp);
  if (::fchmod(FFd, NewFileMode(FTarget, mode)) != 0) FailErrno(errno);
}

TFileReplacement::~TFileReplacement() {
  if (FFd >= 0) ::close(FFd);
  if (!FDone && !FTemp.empty()) ::unlink(FTemp.c_str());
}

void TFileReplacement::Write(const void* data, size_t size) {
  if (FFd < 0) throw EFileWriteError(std::strerror(EBADF));
  const char* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(FFd, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      FailErrno(errno);
    }
    if (n == 0) FailErrno(EIO);
    done += static_cast<size_t>(n);
  }
}

void TFileReplacement::Commit() {
  if (FFd < 0) throw EFileWriteError(std::strerror(EBADF));
  if (::fsync(FFd) != 0) FailErrno(errno);
  const int fd = FFd;
  FFd = -1;
  if (::close(fd) != 0) FailErrno(errno);
  if (::rename(FTemp.c_str(), FTarget.c_str()) != 0) FailErrno(errno);
  FDone = true;
  // The rename itself reaches the disk with the folder.
  const std::string dir = ExtractFilePath(FTarget);
  int folder = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

bool ReplaceFileContents(const std::string& target, std::string_view data, std::string* error, int mode) noexcept {
  try {
    TFileReplacement file(target, mode);
    file.Write(data.data(), data.size());
    file.Commit();
    return true;
  } catch (const std::exception& e) {
    try {
      if (error) *error = e.what();
    } catch (...) {
      // No memory for the reason: the failure is still reported.
    }
    return false;
  }
}

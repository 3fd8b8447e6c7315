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

// The file a replacement stands for: a plain file at the name (a link is
// replaced, not followed).
bool OldFile(const std::string& target, struct stat& st) {
  return ::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Gives the new file the old one's owner and group, as far as the system
// lets this process: the owner only the superuser may give; failing that,
// the group, when the writer is one of its members.
void KeepOwner(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) == 0) return;
  if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    // Neither: the new file is the writer's, as any file it creates.
  }
}

// Sets the permission bits; a file system that keeps none refuses that,
// and the temporary's own private bits (0600) stay.
void SetMode(int fd, mode_t mode) {
  if (::fchmod(fd, mode) == 0) return;
  const int err = errno;
  if (err == EPERM || err == ENOTSUP || err == EOPNOTSUPP) return;
  FailErrno(err);
}

}  // namespace

TFileReplacement::TTemp::~TTemp() {
  if (Fd >= 0) ::close(Fd);
  if (!Kept && !Name.empty()) ::unlink(Name.c_str());
}

TFileReplacement::TFileReplacement(std::string target, int mode) : FTarget(std::move(target)) {
  if (FTarget.empty()) throw EFileWriteError(std::strerror(ENOENT));
  // The temporary's name stays within the folder's limit for a name even
  // when the target's name nearly reaches it.
  FTemp.Name = ExtractFilePath(FTarget) + ExtractFileName(FTarget).substr(0, 200) + ".tmp.XXXXXX";
  // Created with O_CREAT | O_EXCL and mode 0600: never an existing file or link.
  FTemp.Fd = ::mkostemp(FTemp.Name.data(), O_CLOEXEC);
  if (FTemp.Fd < 0) {
    const int err = errno;
    FTemp.Name.clear();  // nothing to remove
    FailErrno(err);
  }
  struct stat old {};
  const bool replacing = OldFile(FTarget, old);
  // The owner first: changing it may clear the set-id bits.
  if (replacing) KeepOwner(FTemp.Fd, old);
  if (mode != KeepMode) SetMode(FTemp.Fd, static_cast<mode_t>(mode));
  else SetMode(FTemp.Fd, replacing ? old.st_mode & 07777 : 0666 & ~CurrentUmask());
}

void TFileReplacement::Write(const void* data, size_t size) {
  if (FTemp.Fd < 0) throw EFileWriteError(std::strerror(EBADF));
  const char* p = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(FTemp.Fd, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      FailErrno(errno);
    }
    if (n == 0) FailErrno(EIO);
    done += static_cast<size_t>(n);
  }
}

void TFileReplacement::Commit() {
  if (FTemp.Fd < 0) throw EFileWriteError(std::strerror(EBADF));
  if (::fsync(FTemp.Fd) != 0) FailErrno(errno);
  const int fd = FTemp.Fd;
  FTemp.Fd = -1;
  if (::close(fd) != 0) FailErrno(errno);
  if (::rename(FTemp.Name.c_str(), FTarget.c_str()) != 0) FailErrno(errno);
  FTemp.Kept = true;
  // The rename itself reaches the disk with the folder.
  const std::string dir = ExtractFilePath(FTarget);
  int folder = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

void KeepOwnerOf(int fd, const std::string& like) noexcept {
  struct stat st {};
  if (OldFile(like, st)) KeepOwner(fd, st);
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

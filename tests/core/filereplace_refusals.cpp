// File replacement where the system refuses a step after the temporary
// file exists: a file system that keeps no permission bits (FAT, exFAT,
// some network mounts), a failing disk, an owner this process may not give.
// A test program of its own, because it replaces fchmod and fchown for the
// whole program.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/filereplace.h"
#include "support/tempdir.h"

namespace {
int chmodError = 0;          // what fchmod fails with; 0: it does its work
bool ownerRefused = false;   // fchown refuses to give an owner
std::vector<std::pair<long, long>> ownerCalls;  // (owner, group) of every fchown
}  // namespace

extern "C" int fchmod(int fd, mode_t mode) noexcept {
  if (chmodError != 0) {
    errno = chmodError;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_fchmod, fd, mode));
}

extern "C" int fchown(int fd, uid_t owner, gid_t group) noexcept {
  ownerCalls.emplace_back(owner == static_cast<uid_t>(-1) ? -1L : static_cast<long>(owner),
                          group == static_cast<gid_t>(-1) ? -1L : static_cast<long>(group));
  if (ownerRefused && owner != static_cast<uid_t>(-1)) {
    errno = EPERM;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_fchown, fd, owner, group));
}

namespace {

namespace fs = std::filesystem;

size_t OpenDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

std::vector<std::string> Names(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.Path())) names.push_back(e.path().filename().string());
  return names;
}

// Leaves fchmod and fchown to do their work again.
struct TRefusals {
  ~TRefusals() {
    chmodError = 0;
    ownerRefused = false;
    ownerCalls.clear();
  }
};

}  // namespace

// Setting the mode is best effort where the file system refuses it: the
// file is written (with the temporary's private bits); any other failure
// fails the write, and nothing is left behind: no temporary file, no open
// descriptor.
TEST(FileReplaceRefusals, ModeThatCannotBeSet) {
  struct Case {
    const char* Name;
    int Error;
    bool OldFile;
    bool Written;
  } cases[] = {
      {"refused by the file system", EPERM, true, true},
      {"not supported", EOPNOTSUPP, true, true},
      {"refused, new file", EPERM, false, true},
      {"input/output error", EIO, true, false},
      {"input/output error, new file", EIO, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    const std::string out = dir.File("out");
    if (c.OldFile) WriteFileText(out, "old");
    const size_t descriptors = OpenDescriptors();
    TRefusals refusals;
    chmodError = c.Error;
    std::string error;
    EXPECT_EQ(ReplaceFileContents(out, "new", &error), c.Written);
    EXPECT_EQ(error.empty(), c.Written) << error;
    if (!c.Written) {
      // Raised by the constructor, after it made the temporary.
      EXPECT_THROW(TFileReplacement file(out), EFileWriteError);
    }
    chmodError = 0;
    EXPECT_EQ(OpenDescriptors(), descriptors);
    const std::vector<std::string> left = c.OldFile || c.Written ? std::vector<std::string>{"out"}
                                                                 : std::vector<std::string>{};
    EXPECT_EQ(Names(dir), left);
    if (c.Written || c.OldFile) {
      EXPECT_EQ(ReadFileText(out), c.Written ? "new" : "old");
    }
  }
}

// An owner this process may not give: the old file's group still stays
// (a member of a group may give a file to it), as sed -i does.
TEST(FileReplaceRefusals, TheGroupStaysWhenTheOwnerCannot) {
  TempDir dir;
  const std::string out = dir.File("out");
  WriteFileText(out, "old");
  const bool root = ::geteuid() == 0;
  // The superuser may give the old file any owner and group; anyone else
  // has it as their own.
  const uid_t owner = root ? 65534 : ::geteuid();
  const gid_t group = root ? 4343 : ::getegid();
  ASSERT_EQ(::chown(out.c_str(), owner, group), 0);
  TRefusals refusals;
  ownerRefused = true;
  ASSERT_TRUE(ReplaceFileContents(out, "new"));
  EXPECT_EQ(ownerCalls, (std::vector<std::pair<long, long>>{{owner, group}, {-1, group}}));
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_EQ(st.st_gid, group);
  EXPECT_EQ(ReadFileText(out), "new");
}

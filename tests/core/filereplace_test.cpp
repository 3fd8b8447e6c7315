#include "core/filereplace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "support/filesizelimit.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// Everything in the folder but the named files: what a write left behind.
std::vector<std::string> Others(const TempDir& dir, std::initializer_list<std::string> known) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir.Path())) {
    const std::string name = e.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) out.push_back(name);
  }
  return out;
}

}  // namespace

TEST(FileReplace, WhatTheTargetBecomes) {
  const std::string big(5000, 'n');
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> plant;  // what stands at "out" before
    std::string data;
    size_t sizeLimit;  // 0: none
    bool ok;
    std::string expected;  // the content of "out" afterwards
  } cases[] = {
      {"new file", [](const TempDir&) {}, "new", 0, true, "new"},
      {"old file replaced", [](const TempDir& d) { WriteFileText(d.File("out"), "old"); }, "new", 0, true, "new"},
      // The link is replaced by the file; what it pointed to stays.
      {"link to a file",
       [](const TempDir& d) {
         WriteFileText(d.File("victim"), "keep");
         fs::create_symlink(d.File("victim"), d.File("out"));
       },
       "new", 0, true, "new"},
      {"dangling link",
       [](const TempDir& d) { fs::create_symlink(d.File("victim"), d.File("out")); }, "new", 0, true, "new"},
      // A temporary name planted beforehand is never written through.
      {"planted temporary names",
       [](const TempDir& d) {
         WriteFileText(d.File("victim"), "keep");
         fs::create_symlink(d.File("victim"), d.File("out.tmp"));
         fs::create_symlink(d.File("victim"), d.File("out.part"));
       },
       "new", 0, true, "new"},
      // A write that fails midway (as on a full disk) leaves the old file.
      {"short write", [](const TempDir& d) { WriteFileText(d.File("out"), "old"); }, big, 1000, false, "old"},
      {"short write over a link",
       [](const TempDir& d) {
         WriteFileText(d.File("victim"), "keep");
         fs::create_symlink(d.File("victim"), d.File("out"));
       },
       big, 1000, false, "keep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.plant(dir);
    std::string error;
    bool ok;
    if (c.sizeLimit) {
      TFileSizeLimit limit(c.sizeLimit);
      ok = ReplaceFileContents(dir.File("out"), c.data, &error);
    } else {
      ok = ReplaceFileContents(dir.File("out"), c.data, &error);
    }
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(error.empty(), c.ok) << error;
    EXPECT_EQ(ReadFileText(dir.File("out")), c.expected);
    if (c.ok) {
      EXPECT_FALSE(fs::is_symlink(dir.File("out")));
    }
    if (fs::exists(dir.File("victim"))) {
      EXPECT_EQ(ReadFileText(dir.File("victim")), "keep");
    }
    EXPECT_EQ(Others(dir, {"out", "victim", "out.tmp", "out.part"}), std::vector<std::string>{});
  }
}

TEST(FileReplace, NameOfTheLongestLength) {
  TempDir dir;
  const std::string name(255, 'n');
  ASSERT_TRUE(ReplaceFileContents(dir.File(name), "new"));
  EXPECT_EQ(ReadFileText(dir.File(name)), "new");
}

TEST(FileReplace, FailuresBeforeWriting) {
  TempDir dir;
  std::string error;
  EXPECT_FALSE(ReplaceFileContents(dir.File("no/such/folder/out"), "x", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(ReplaceFileContents("", "x", &error));
  // A folder at the name is not replaced.
  fs::create_directory(dir.File("sub"));
  WriteFileText(dir.File("sub/inner"), "keep");
  EXPECT_FALSE(ReplaceFileContents(dir.File("sub"), "x", &error));
  EXPECT_EQ(ReadFileText(dir.File("sub/inner")), "keep");
  EXPECT_EQ(Others(dir, {"sub"}), std::vector<std::string>{});
}

TEST(FileReplace, PermissionBits) {
  TempDir dir;
  // A replaced file keeps its bits; a new one gets the usual ones, not the
  // temporary's private 0600; the caller may ask for others.
  WriteFileText(dir.File("kept"), "old");
  fs::permissions(dir.File("kept"), fs::perms(0640));
  ASSERT_TRUE(ReplaceFileContents(dir.File("kept"), "new"));
  ASSERT_TRUE(ReplaceFileContents(dir.File("new"), "new"));
  ASSERT_TRUE(ReplaceFileContents(dir.File("private"), "new", nullptr, 0600));
  const mode_t mask = ::umask(022);
  ::umask(mask);
  struct Case {
    const char* file;
    unsigned mode;
  } cases[] = {{"kept", 0640}, {"new", 0666 & ~mask}, {"private", 0600}};
  for (const Case& c : cases) {
    struct stat st {};
    ASSERT_EQ(::stat(dir.File(c.file).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode) << c.file;
  }
}

// A replaced file keeps its owner and group, as sed -i keeps them: the
// superuser gives it back to its owner (a run as root over a user's folder
// leaves the user's files the user's), and the members of a group keep a
// file in it, so the group's other members do not lose it.
TEST(FileReplace, OwnerAndGroupAreKept) {
  struct Case {
    const char* Name;
    uid_t Owner;
    gid_t Group;
  };
  std::vector<Case> cases;
  if (::geteuid() == 0) {
    cases.push_back({"another user's file", 65534, 65534});
    cases.push_back({"the writer's file in another group", 0, 4343});
  } else {
    std::vector<gid_t> groups(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
    groups.resize(static_cast<size_t>(std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
    for (gid_t g : groups)
      if (g != ::getegid()) {
        cases.push_back({"a file in another group of the writer's", ::geteuid(), g});
        break;
      }
  }
  if (cases.empty()) GTEST_SKIP() << "the writer has no second group and may give no file away";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    const std::string out = dir.File("out");
    WriteFileText(out, "old");
    ASSERT_EQ(::chown(out.c_str(), c.Owner, c.Group), 0);
    ASSERT_EQ(::chmod(out.c_str(), 0660), 0);
    ASSERT_TRUE(ReplaceFileContents(out, "new"));
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.Owner);
    EXPECT_EQ(st.st_gid, c.Group);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(ReadFileText(out), "new");
  }
}

// The test helpers' temporary folder.
#include "support/tempdir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(TempDirHelper, FolderThatCannotBeMadeFailsInsteadOfFallingBack) {
  TempDir outer;
  WriteFileText(outer.File("keep"), "x");
  // A file where the parent folder should be: no folder can be made inside.
  WriteFileText(outer.File("not-a-folder"), "");
  EXPECT_THROW(TempDir(outer.File("not-a-folder")), std::runtime_error);
  EXPECT_THROW(TempDir(outer.File("missing/deeper")), std::runtime_error);
  // Nothing around the failed folder was removed.
  EXPECT_TRUE(fs::exists(outer.File("keep")));
  EXPECT_TRUE(fs::exists(outer.File("not-a-folder")));
}

TEST(TempDirHelper, RemovesWhatItMade) {
  fs::path made;
  {
    TempDir dir;
    made = dir.Path();
    WriteFileText(dir.File("a"), "1");
    fs::create_directories(dir.File("b/c"));
    EXPECT_EQ(made.parent_path(), "/tmp");
  }
  EXPECT_FALSE(fs::exists(made));
  EXPECT_TRUE(fs::exists("/tmp"));
}

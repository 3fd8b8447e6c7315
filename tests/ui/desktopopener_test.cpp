// The desktop's opener, played by a stand-in xdg-open on the PATH that
// notes what it was given and ends as the real one does: 0 when a program
// took the file, 3 when none is set for it.
#include "ui/dialogs/desktopopener.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/tempdir.h"

TEST(DesktopOpener, FilesAndAddresses) {
  EXPECT_TRUE(IsAddress("https://github.com/sponsors/razar-translator"));
  EXPECT_TRUE(IsAddress("mailto:someone@example.org"));
  EXPECT_FALSE(IsAddress("/home/user/Results.txt"));
  EXPECT_FALSE(IsAddress("/home/user/odd://name.txt"));
  EXPECT_FALSE(IsAddress("readme.txt"));
}

TEST(DesktopOpener, FailureIsKnownFromTheOpenersEnd) {
  TempDir dir;
  const std::string bin = dir.File("bin");
  std::filesystem::create_directory(bin);
  const std::string file = dir.File("Results.txt");
  WriteFileText(file, "text");
  struct Case {
    const char* Name;
    const char* Opener;  // the stand-in's script; nullptr: there is none
    std::string Target;
    bool Fails;
    bool Runs;  // the stand-in is started
  } cases[] = {
      {"opened", "exit 0", file, false, true},
      {"a link opened", "exit 0", "https://github.com/razar-translator", false, true},
      {"no program for the kind of file", "echo 'no method available' >&2; exit 3", file, true, true},
      {"the opener fails", "exit 4", "https://github.com/razar-translator", true, true},
      {"no opener at all", nullptr, file, true, false},
      {"a file that is gone", "exit 0", dir.File("gone.txt"), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string opener = bin + "/xdg-open";
    const std::string given = dir.File("given.txt");
    std::filesystem::remove(opener);
    std::filesystem::remove(given);
    if (c.Opener) {
      WriteFileText(opener, std::string("#!/bin/sh\nprintf '%s' \"$1\" > '") + given + "'\n" + c.Opener + "\n");
      std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    }
    // Without the stand-in nothing of that name is on the PATH.
    const char* path = std::getenv("PATH");
    const std::string saved = path ? path : "";
    setenv("PATH", c.Opener ? (bin + ":" + saved).c_str() : bin.c_str(), 1);
    bool failed = false;
    OpenWithDesktop(c.Target, [&] { failed = true; });
    setenv("PATH", saved.c_str(), 1);
    // The opener's process goes once its end has been seen.
    EXPECT_TRUE(QTest::qWaitFor([] { return qApp->findChildren<QProcess*>().isEmpty(); }, 60000));
    EXPECT_EQ(failed, c.Fails);
    EXPECT_EQ(std::filesystem::exists(given), c.Runs);
    if (c.Runs) {
      EXPECT_EQ(ReadFileText(given), c.Target);
    }
  }
}

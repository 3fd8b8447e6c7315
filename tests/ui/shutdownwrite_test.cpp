// The result window writes its geometry when it is destroyed, as the
// program quits. A settings file that cannot be written is reported once
// and never ends the program: an exception out of the destructor would
// abort it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>

#include "core/globaltypes.h"
#include "core/inifile.h"
#include "core/programdir.h"
#include "scripteddialogs.h"
#include "support/filesizelimit.h"
#include "support/tempdir.h"
#include "ui/dialogs/transresult.h"

namespace {

namespace fs = std::filesystem;

class ShutdownWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramDir(dir.Path().string());
    ResetShutdownWriteReport();
  }
  void TearDown() override {
    delete ConfigIni;
    ConfigIni = nullptr;
    ResetShutdownWriteReport();
    SetProgramDir("");
  }
  TempDir dir;
  TScriptedDialogs dialogs;
};

TEST_F(ShutdownWrite, UnwritableSettingsAreReportedOnceAndTheWindowIsDestroyed) {
  const bool root = geteuid() == 0;  // root writes read-only files and folders anyway
  struct Case {
    const char* Name;
    // Prepares the settings file's place; returns its name.
    std::function<std::string(const TempDir&)> Place;
    bool FullDisk = false;
    bool PermissionsOnly = false;  // blocks only a user without root's rights
  };
  const Case cases[] = {
      {"folder missing", [](const TempDir& d) { return d.File("gone/Config.ini"); }},
      {"folder is a file",
       [](const TempDir& d) {
         WriteFileText(d.File("plain"), "x");
         return d.File("plain/Config.ini");
       }},
      {"under a device", [](const TempDir&) { return std::string("/dev/full/Config.ini"); }},
      {"disk full",
       [](const TempDir& d) {
         WriteFileText(d.File("Config.ini"), "[General]\nLastRecentFile=0\n");
         return d.File("Config.ini");
       },
       true},
      {"read-only file",
       [](const TempDir& d) {
         WriteFileText(d.File("Config.ini"), "[TransResult]\nLeft=20\n");
         fs::permissions(d.File("Config.ini"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         return d.File("Config.ini");
       },
       false, true},
      {"read-only folder",
       [](const TempDir& d) {
         fs::create_directory(d.File("locked"));
         fs::permissions(d.File("locked"), fs::perms::owner_read | fs::perms::owner_exec);
         return d.File("locked/Config.ini");
       },
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir place;
    dialogs.Messages.clear();
    ResetShutdownWriteReport();
    ConfigIni = new TIniFile(c.Place(place));
    {
      // Two windows destroyed in one quit: one message.
      auto first = std::make_unique<TfrmResult>();
      auto second = std::make_unique<TfrmResult>();
      first->SetAlphaBlendValue(100);
      std::optional<TFileSizeLimit> full;
      if (c.FullDisk) full.emplace(8);
      first.reset();
      second.reset();
    }
    delete ConfigIni;
    ConfigIni = nullptr;
    fs::permissions(place.Path(), fs::perms::owner_all, fs::perm_options::add);
    if (fs::exists(place.File("locked"))) fs::permissions(place.File("locked"), fs::perms::owner_all);
    if (c.PermissionsOnly && root) {
      EXPECT_LE(dialogs.Messages.size(), 1u);  // written: root is not refused
      continue;
    }
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Kind, TMsgKind::Error);
    EXPECT_NE(dialogs.Messages[0].Text.find("설정 파일을 저장할 수 없습니다"), std::string::npos);
    if (c.FullDisk) {
      // The old file is left whole.
      EXPECT_EQ(ReadFileText(place.File("Config.ini")), "[General]\nLastRecentFile=0\n");
    }
  }
}

TEST_F(ShutdownWrite, EachRunReportsItsFirstFailureOnly) {
  int calls = 0;
  auto failing = [&calls] {
    ++calls;
    throw IniWriteError("설정 파일을 저장할 수 없습니다: Config.ini (No space left on device)");
  };
  RunShutdownWrite(failing);
  RunShutdownWrite(failing);
  RunShutdownWrite([] { throw 42; });  // not even a standard exception
  EXPECT_EQ(calls, 2);
  ASSERT_EQ(dialogs.Messages.size(), 1u);
  EXPECT_EQ(dialogs.Messages[0].Text, "설정 파일을 저장할 수 없습니다: Config.ini (No space left on device)");
  ResetShutdownWriteReport();
  RunShutdownWrite([] { throw 42; });
  EXPECT_EQ(dialogs.Messages.size(), 2u);
}

}  // namespace

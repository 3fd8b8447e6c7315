#include "server/scriptprocess.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "server/processtree.h"
#include "support/tempdir.h"

extern char** environ;

namespace {

// True while the process of that entry exists and has not ended.
bool Alive(const TProcEntry& e) {
  TProcEntry now;
  char state = 0;
  return ReadProcEntry(e.Pid, now, &state) && now.StartTime == e.StartTime && state != 'Z' && state != 'X';
}

// The entries of Root's tree once it has Count processes (Root included).
std::vector<TProcEntry> WaitForTree(int root, size_t count) {
  for (int i = 0; i < 500; ++i) {
    std::vector<TProcEntry> table = ReadProcessTable();
    std::vector<int> order = KillOrder(table, root);
    if (order.size() >= count) {
      std::vector<TProcEntry> out;
      for (int pid : order)
        for (const TProcEntry& e : table)
          if (e.Pid == pid) out.push_back(e);
      return out;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

class ScriptProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directory(dir.Path() / "Server"); }
  std::string Server() const { return dir.File("Server"); }
  std::string Script(const std::string& name, const std::string& text) const {
    std::string file = dir.File("Server/" + name);
    WriteFileText(file, text);
    return file;
  }
  std::string Log() const { return dir.File("Server/server.log"); }
  TempDir dir;
};

}  // namespace

TEST_F(ScriptProcessTest, RunsInTheServerFolderAndLogsItsOutput) {
  const auto before = std::filesystem::current_path();
  auto p = TScriptProcess::Start(Script("setup.sh", "pwd\necho to-stderr >&2\nexit 3\n"), Server(), Log());
  EXPECT_EQ(p->Wait(), 3);
  EXPECT_FALSE(p->Running());
  EXPECT_EQ(std::filesystem::current_path(), before);  // ours is unchanged
  std::string log = ReadFileText(Log());
  EXPECT_NE(log.find(std::filesystem::canonical(Server()).string() + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find("to-stderr"), std::string::npos);

  // A second run appends.
  auto q = TScriptProcess::Start(Script("again.sh", "echo second\n"), Server(), Log());
  int pumped = 0;
  EXPECT_EQ(q->Wait([&] { ++pumped; }), 0);
  log = ReadFileText(Log());
  EXPECT_NE(log.find("to-stderr"), std::string::npos);
  EXPECT_NE(log.find("second"), std::string::npos);
}

TEST_F(ScriptProcessTest, AMissingScriptOrFolderIsAnError) {
  EXPECT_THROW(TScriptProcess::Start(dir.File("Server/none.sh"), Server(), Log()), std::runtime_error);
  std::string s = Script("run.sh", "exit 0\n");
  EXPECT_THROW(TScriptProcess::Start(s, dir.File("missing"), Log()), std::runtime_error);
}

TEST_F(ScriptProcessTest, StopTreeEndsTheWholeTreeAndNothingElse) {
  // run.sh starts a sleep of its own and a shell with a sleep below it.
  std::string run = Script("run.sh", "sleep 300 &\nsh -c 'sleep 301 & wait' &\nwait\n");
  auto p = TScriptProcess::Start(run, Server(), Log());
  std::vector<TProcEntry> tree = WaitForTree(p->Pid(), 4);
  ASSERT_EQ(tree.size(), 4u);

  // An unrelated process of the same name.
  pid_t other = 0;
  std::string sleepName = "sleep", secs = "300";
  char* argv[] = {sleepName.data(), secs.data(), nullptr};
  ASSERT_EQ(posix_spawnp(&other, "sleep", nullptr, nullptr, argv, environ), 0);
  TProcEntry otherEntry;
  ASSERT_TRUE(ReadProcEntry(other, otherEntry));

  EXPECT_TRUE(p->Running());
  p->StopTree(std::chrono::milliseconds(2000));
  EXPECT_FALSE(p->Running());
  for (const TProcEntry& e : tree) EXPECT_FALSE(Alive(e)) << e.Pid;
  EXPECT_TRUE(Alive(otherEntry));

  // Once ended, stopping again touches nothing.
  p->StopTree();
  EXPECT_TRUE(Alive(otherEntry));
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
}

// A double fork leaves a process outside the script's tree but in its
// process group: it goes with the script, and also after the script ended.
TEST_F(ScriptProcessTest, StopTreeEndsWhatTheScriptLeftInItsGroup) {
  struct Case {
    const char* Name;
    const char* Script;
    bool ScriptRuns;
  } cases[] = {
      {"script still runs", "(sleep 303 & echo $! > orphan.pid)\nexec sleep 301\n", true},
      {"script has ended", "(sleep 303 & echo $! > orphan.pid)\nexit 0\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string pidFile = dir.File("Server/orphan.pid");
    std::filesystem::remove(pidFile);
    auto p = TScriptProcess::Start(Script("run.sh", c.Script), Server(), Log());
    for (int i = 0; i < 500 && ReadFileText(pidFile).empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    TProcEntry orphan;
    ASSERT_TRUE(ReadProcEntry(std::stoi(ReadFileText(pidFile)), orphan));
    EXPECT_EQ(orphan.GroupId, p->Pid());
    if (!c.ScriptRuns) p->Wait();
    EXPECT_EQ(p->Running(), c.ScriptRuns);
    p->StopTree(std::chrono::milliseconds(2000));
    EXPECT_FALSE(p->Running());
    EXPECT_FALSE(Alive(orphan));
  }
}

TEST_F(ScriptProcessTest, AProcessThatIgnoresTermIsKilledAfterTheGrace) {
  // The child says when its own trap is set, so TERM cannot reach it before.
  std::string run =
      Script("run.sh", "trap '' TERM\nsh -c \"trap '' TERM; touch ready; sleep 300\" &\nwhile :; do sleep 1; done\n");
  auto p = TScriptProcess::Start(run, Server(), Log());
  const std::string ready = dir.File("Server/ready");
  for (int i = 0; i < 500 && !std::filesystem::exists(ready); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(std::filesystem::exists(ready));
  std::vector<TProcEntry> tree = WaitForTree(p->Pid(), 3);
  ASSERT_GE(tree.size(), 3u);
  p->StopTree(std::chrono::milliseconds(200));
  EXPECT_FALSE(p->Running());
  EXPECT_EQ(p->ExitCode(), 128 + SIGKILL);
  for (const TProcEntry& e : tree) EXPECT_FALSE(Alive(e)) << e.Pid;
}

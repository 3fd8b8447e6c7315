#include "server/scriptprocess.h"

#include <fcntl.h>
#include <cstdio>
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

// Makes the next process started on this system get the id Wanted, when
// that id is free: the kernel hands out the id after the last one it gave,
// which the superuser may set. False where that is not allowed.
bool NextPidWillBe(int wanted) {
  const int fd = ::open("/proc/sys/kernel/ns_last_pid", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const std::string last = std::to_string(wanted - 1);
  const bool set = ::write(fd, last.data(), last.size()) == static_cast<ssize_t>(last.size());
  ::close(fd);
  return set;
}

// Another program's shell, in a session and process group of its own, with
// a child in that group: what a terminal or a desktop starts all the time.
// It is no child of this test (a process of the test starts it and ends),
// as another program's shell is no child of the server's owner.
struct TBystander {
  TProcEntry Shell, Child;
  // Started with the id Wanted when it is free (tried a few times, as other
  // programs take ids too); false when it could not be started at all.
  bool Start(int wanted, const std::string& pidFile) {
    std::string sh = "sh", c = "-c",
                script = "sleep 300 & echo $$ $! > '" + pidFile + ".part'; mv '" + pidFile + ".part' '" + pidFile +
                         "'; wait";
    char* argv[] = {sh.data(), c.data(), script.data(), nullptr};
    for (int attempt = 0; attempt < 50; ++attempt) {
      std::filesystem::remove(pidFile);
      int go[2];
      if (::pipe2(go, O_CLOEXEC) != 0) return false;
      const pid_t starter = ::fork();
      if (starter == 0) {
        // Only calls that are safe after a fork, up to the exec.
        char byte = 0;
        if (::read(go[0], &byte, 1) == 1 && ::fork() == 0) {
          ::setsid();
          ::execv("/bin/sh", argv);
        }
        ::_exit(0);
      }
      ::close(go[0]);
      // The id the starter's fork gets next.
      const bool chosen = starter > 0 && NextPidWillBe(wanted);
      if (starter > 0 && ::write(go[1], "g", 1) != 1) ::kill(starter, SIGKILL);
      ::close(go[1]);
      if (starter > 0) ::waitpid(starter, nullptr, 0);
      if (!chosen) return false;
      for (int i = 0; i < 500 && ReadFileText(pidFile).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      int shell = 0, child = 0;
      if (std::sscanf(ReadFileText(pidFile).c_str(), "%d %d", &shell, &child) != 2) return false;
      if (!ReadProcEntry(shell, Shell) || !ReadProcEntry(child, Child)) return false;
      if (shell == wanted || attempt == 49) return true;
      Stop();
      // Another program took the id: let the others' forks pass first.
      std::this_thread::sleep_for(std::chrono::milliseconds(5 + attempt % 7));
    }
    return false;
  }
  void Stop() const {
    if (Alive(Shell)) ::kill(-Shell.Pid, SIGKILL);
    for (int i = 0; i < 500 && (Alive(Shell) || Alive(Child)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
};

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

// Once the script has ended, its id, and with it the id of the process group
// it led, may be given to another program: a shell started with setsid
// then leads a group of that id. The stop never signals such a group: the
// script is kept uncollected until it is stopped, so that the id stays its
// own, and a script collected by someone else is left alone.
TEST_F(ScriptProcessTest, AnIdPassedToAnotherProgramIsNeverSignalled) {
  struct Case {
    const char* Name;
    bool CollectedElsewhere;
  } cases[] = {
      {"script ended", false},
      {"script collected behind the object's back", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto p = TScriptProcess::Start(Script("run.sh", "exit 0\n"), Server(), Log());
    const int pid = p->Pid();
    EXPECT_EQ(p->Wait(), 0);
    EXPECT_FALSE(p->Running());
    TProcEntry held;
    char state = 0;
    if (c.CollectedElsewhere) {
      ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
    } else {
      // Ended and still holding its id until the stop.
      EXPECT_TRUE(ReadProcEntry(pid, held, &state));
      EXPECT_EQ(state, 'Z');
      EXPECT_EQ(held.ParentPid, ::getpid());
    }

    TBystander bystander;
    if (!bystander.Start(pid, dir.File("bystander.pid"))) GTEST_SKIP() << "this system lets no test choose a process id";
    if (c.CollectedElsewhere) {
      // Programs running beside the test (a parallel test run) may take the
      // id every time it is free; then there is nothing to show here.
      if (bystander.Shell.Pid != pid) {
        bystander.Stop();
        GTEST_SKIP() << "other programs took the id each time it was free";
      }
      EXPECT_EQ(bystander.Child.GroupId, pid);
    } else {
      EXPECT_NE(bystander.Shell.Pid, pid);
    }

    p->StopTree(std::chrono::milliseconds(2000));
    p.reset();
    EXPECT_TRUE(Alive(bystander.Shell));
    EXPECT_TRUE(Alive(bystander.Child));
    if (!c.CollectedElsewhere) {
      // Collected by the stop.
      TProcEntry now;
      EXPECT_FALSE(ReadProcEntry(pid, now) && now.StartTime == held.StartTime);
    }
    bystander.Stop();
  }
}

// The installer's wait gives up when asked to (a quit signal came): the
// script still runs and can be stopped.
TEST_F(ScriptProcessTest, AWaitCanBeInterrupted) {
  auto p = TScriptProcess::Start(Script("setup.sh", "touch started\nexec sleep 300\n"), Server(), Log());
  const std::string started = dir.File("Server/started");
  int pumped = 0;
  EXPECT_EQ(p->Wait([&] { ++pumped; }, [&] { return std::filesystem::exists(started); }), -1);
  EXPECT_TRUE(p->Running());
  EXPECT_EQ(p->ExitCode(), -1);
  p->StopTree(std::chrono::milliseconds(2000));
  EXPECT_FALSE(p->Running());
  EXPECT_EQ(p->ExitCode(), 128 + SIGTERM);
}

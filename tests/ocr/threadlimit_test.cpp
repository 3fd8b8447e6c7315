// The restart that gives Tesseract one OpenMP thread, seen in this test
// program, whose main does what the program's does.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/programdir.h"
#include "support/tempdir.h"
#include "threadlimitprobe.h"

extern char** environ;

// Started without a limit, the program sets one and starts itself again,
// and keeps its name: the system names a process after the file it was
// started from, and starting "/proc/self/exe" would make it "exe".
TEST(ThreadLimit, TheRestartKeepsTheProgramsName) {
  TempDir dir;
  const std::string probe = dir.File("probe.txt");
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "OMP_THREAD_LIMIT=", 17) != 0) env.emplace_back(*e);
  env.push_back(std::string(RestartProbeVariable) + "=" + probe);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = ProgramFile();
  ASSERT_FALSE(self.empty());
  char* argv[] = {self.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The name the system gives a process: the file's name, cut to 15 bytes.
  const std::string name = self.substr(self.rfind('/') + 1).substr(0, 15);
  EXPECT_EQ(ReadFileText(probe), name + "\n1\n");
}

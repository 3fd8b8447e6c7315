#include "server/processtree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(ProcessTree, ChildrenStopBeforeTheirParents) {
  // A=10, B=20 (of A), C=30 (of B), D=40 (of A); 50 and 60 belong elsewhere.
  std::vector<TProcEntry> table = {{1, 0, 0},  {10, 1, 0},  {20, 10, 0}, {30, 20, 0},
                                   {40, 10, 0}, {50, 1, 0}, {60, 50, 0}};
  EXPECT_EQ(KillOrder(table, 10), (std::vector<int>{30, 20, 40, 10}));
  EXPECT_EQ(KillOrder(table, 20), (std::vector<int>{30, 20}));
  // A process without descendants, or one missing from the table: only itself.
  EXPECT_EQ(KillOrder(table, 30), (std::vector<int>{30}));
  EXPECT_EQ(KillOrder(table, 99), (std::vector<int>{99}));
  // A table that loops does not loop the walk.
  std::vector<TProcEntry> loop = {{10, 20, 0}, {20, 10, 0}};
  EXPECT_EQ(KillOrder(loop, 10), (std::vector<int>{20, 10}));
}

TEST(ProcessTree, StatFieldsCountFromTheLastParenthesis) {
  int ppid = 0;
  unsigned long long start = 0;
  char state = 0;
  // The command name may hold ") " itself.
  std::string stat = "1234 (odd) name) S 77 1200 1234 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 98765 1000 50";
  int group = 0;
  ASSERT_TRUE(ParseProcStat(stat, ppid, start, state, &group));
  EXPECT_EQ(ppid, 77);
  EXPECT_EQ(group, 1200);
  EXPECT_EQ(start, 98765u);
  EXPECT_EQ(state, 'S');
  EXPECT_FALSE(ParseProcStat("1234 no parenthesis", ppid, start, state));
  EXPECT_FALSE(ParseProcStat("1234 (short) S 77", ppid, start, state));
}

TEST(ProcessTree, TheSnapshotHoldsThisProcessUnderItsParent) {
  std::vector<TProcEntry> table = ReadProcessTable();
  bool found = false;
  for (const TProcEntry& e : table)
    if (e.Pid == ::getpid()) found = e.ParentPid == ::getppid() && e.GroupId == ::getpgrp();
  EXPECT_TRUE(found);
}

// The files of a process that ends while they are read fail with ESRCH; on
// a busy machine the walk over /proc meets such a process all the time. The
// read says so, and raises nothing.
TEST(ProcessTree, AProcessThatEndsWhileItsFileIsReadIsNoError) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  const std::string path = "/proc/" + std::to_string(child) + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::string text;
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_FALSE(ReadProcText(fd, text));
  ::close(fd);
  TProcEntry entry;
  EXPECT_FALSE(ReadProcEntry(child, entry));
}

// The processes below one process, read from /proc, and the order in which
// a tree is stopped: every process after all of its descendants.
#pragma once

#include <string>
#include <vector>

struct TProcEntry {
  int Pid = 0;
  int ParentPid = 0;
  // Start time in clock ticks after boot: with the id it names one process,
  // even after the id has been given to another one.
  unsigned long long StartTime = 0;
  // Process group; a process keeps it when it leaves the tree (a double
  // fork hands it to another parent).
  int GroupId = 0;
  char State = 0;  // 'Z' for a process that has ended and not been collected
};

// Parent id and start time from the text of /proc/PID/stat. The command
// name stands in parentheses and may itself hold ")" or spaces, so the
// fields are counted from the last ")". False when the text is malformed.
bool ParseProcStat(const std::string& stat, int& parentPid, unsigned long long& startTime, char& state,
                   int* groupId = nullptr);

// The whole text of an open /proc file. False, never an exception, when it
// cannot be read: the files of a process that ends while they are read fail
// with ESRCH, which happens all the time on a busy machine.
bool ReadProcText(int fd, std::string& text);

// One snapshot of every process, in ascending id order.
std::vector<TProcEntry> ReadProcessTable();
// The entry of one process; false when it does not exist (any more).
bool ReadProcEntry(int pid, TProcEntry& entry, char* state = nullptr);

// The descendants of Root, children before their parents (each child's
// subtree in table order), followed by Root itself: for A, B (child of A),
// C (child of B) and D (child of A) the order is C, B, D, A.
std::vector<int> KillOrder(const std::vector<TProcEntry>& table, int root);

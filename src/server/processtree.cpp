/*
 * Reads each process's /proc/PID/stat with plain descriptor reads, takes state, parent, group and
 * start time from the text after the last ")", gathers every numeric /proc entry into a table
 * sorted by id, and derives a stopping order from that table. ReadProcessTable calls
 * ReadProcEntry, which calls ReadProcText and then ParseProcStat. KillOrder only walks a table
 * already read, so it works on one snapshot.
 */
#include "server/processtree.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <algorithm>
#include <unistd.h>

bool ParseProcStat(const std::string& stat, int& parentPid, unsigned long long& startTime, char& state,
                   int* groupId) {
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return false;
  // After ")": state (field 3), ppid (4), pgrp (5), ..., starttime (22).
  std::istringstream in(stat.substr(close + 1));
  std::string field;
  std::vector<std::string> fields;
  while (fields.size() < 20 && in >> field) fields.push_back(field);
  if (fields.size() < 20 || fields[0].size() != 1) return false;
  char* end = nullptr;
  long ppid = std::strtol(fields[1].c_str(), &end, 10);
  // A field with trailing non-digits is rejected, and so is a negative parent id.
  if (*end != '\0' || ppid < 0) return false;
  long pgrp = std::strtol(fields[2].c_str(), &end, 10);
  if (*end != '\0') return false;
  unsigned long long start = std::strtoull(fields[19].c_str(), &end, 10);
  if (*end != '\0') return false;
  if (groupId) *groupId = static_cast<int>(pgrp);
  state = fields[0][0];
  parentPid = static_cast<int>(ppid);
  startTime = start;
  return true;
}

bool ReadProcText(int fd, std::string& text) {
  text.clear();
  char buffer[1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) return true;
    // EINTR restarts the read; any other error, such as ESRCH for a process that just ended, gives
    // false.
    if (errno != EINTR) return false;
  }
}

bool ReadProcEntry(int pid, TProcEntry& entry, char* state) {
  // Plain reads: a file stream would raise when the process ends under it.
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string text;
  const bool read = ReadProcText(fd, text);
  ::close(fd);
  if (!read) return false;
  char st = 0;
  TProcEntry e;
  e.Pid = pid;
  if (!ParseProcStat(text, e.ParentPid, e.StartTime, st, &e.GroupId)) return false;
  e.State = st;
  // Entry and State are written only after a full parse, so a failure leaves the caller's values
  // as they were.
  entry = e;
  if (state) *state = st;
  return true;
}

std::vector<TProcEntry> ReadProcessTable() {
  std::vector<TProcEntry> table;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir("/proc"), ::closedir);
  if (!dir) return table;
  while (dirent* d = ::readdir(dir.get())) {
    char* end = nullptr;
    long pid = std::strtol(d->d_name, &end, 10);
    // Only names made wholly of digits and above zero are processes; entries such as "self" are
    // skipped.
    if (*end != '\0' || pid <= 0) continue;
    TProcEntry e;
    // A process that ends between readdir and the read drops out of the table.
    if (ReadProcEntry(static_cast<int>(pid), e)) table.push_back(e);
  }
  std::sort(table.begin(), table.end(), [](const TProcEntry& a, const TProcEntry& b) { return a.Pid < b.Pid; });
  return table;
}

std::vector<int> KillOrder(const std::vector<TProcEntry>& table, int root) {
  std::vector<int> order;
  std::set<int> seen;
  std::function<void(int)> visit = [&](int pid) {
    if (!seen.insert(pid).second) return;  // a table that loops is cut short
    for (const TProcEntry& e : table)
      if (e.ParentPid == pid && e.Pid != pid) visit(e.Pid);
    // A pid is pushed only after every child's subtree, which puts each process after all of its
    // descendants.
    order.push_back(pid);
  };
  visit(root);
  return order;
}

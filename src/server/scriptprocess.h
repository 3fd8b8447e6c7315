// A shell script started as a child process of this program: in a session of
// its own, with its own working directory (this program's stays as it is),
// its output appended to a log file. "Still running" is always asked of the
// child itself, which stays ours until it has been waited for, never of a
// bare id that another program may have been given in the meantime.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class TScriptProcess {
 public:
  // Runs "/bin/sh Script" with WorkDir as the child's working directory,
  // standard input from /dev/null and standard output and error appended to
  // LogFile. Throws std::runtime_error when the script or the folder is
  // missing or the process cannot be started.
  static std::unique_ptr<TScriptProcess> Start(const std::string& script, const std::string& workDir,
                                               const std::string& logFile);
  // Waits for nothing and stops nothing: a process that still runs is left
  // running; one that has ended is collected.
  ~TScriptProcess();
  TScriptProcess(const TScriptProcess&) = delete;
  TScriptProcess& operator=(const TScriptProcess&) = delete;

  int Pid() const { return pid_; }
  bool Running();
  // Exit code once ended (128 + signal number for a killed process); -1
  // while it runs.
  int ExitCode() const { return exitCode_; }

  // Waits until the process ends and returns its exit code. With a pump the
  // wait calls it every few milliseconds, so a window stays responsive.
  int Wait(const std::function<void()>& pump = {});

  // Stops the process and all of its descendants, children before parents,
  // then the rest of its process group (what it started and left, as by a
  // double fork): SIGTERM first, SIGKILL for whatever still runs after
  // Grace. Once the process has ended, only what is left of its group.
  void StopTree(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

 private:
  explicit TScriptProcess(int pid) : pid_(pid) {}
  // Collects the child's exit status when it has ended; Block waits for it.
  bool Reap(bool block);

  int pid_;
  bool ended_ = false;
  int exitCode_ = -1;
};

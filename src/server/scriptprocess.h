// A shell script started as a child process of this program: in a session of
// its own, with its own working directory (this program's stays as it is),
// its output appended to a log file. The child is not collected when it
// ends, only when it is stopped (or this object goes): until then its id,
// and so the id of the process group it leads, cannot be given to another
// program, and whatever that group holds is what the script left.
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
  // running; one that has ended is collected (from then on its id may pass
  // to another program).
  ~TScriptProcess();
  TScriptProcess(const TScriptProcess&) = delete;
  TScriptProcess& operator=(const TScriptProcess&) = delete;

  int Pid() const { return pid_; }
  bool Running();
  // Exit code once ended (128 + signal number for a killed process); -1
  // while it runs.
  int ExitCode() const { return exitCode_; }

  // Waits until the process ends and returns its exit code. With a pump the
  // wait calls it every few milliseconds, so a window stays responsive; when
  // Interrupted turns true the wait gives up and returns -1 (the process
  // still runs).
  int Wait(const std::function<void()>& pump = {}, const std::function<bool()>& interrupted = {});

  // Stops the process and all of its descendants, children before parents,
  // then the rest of its process group (what it started and left, as by a
  // double fork): SIGTERM first, SIGKILL for whatever still runs after
  // Grace. Once the process has ended, only what is left of its group. Then
  // the process is collected; a process collected already (or by someone
  // else) is no proof of anything, so nothing is signalled for it.
  void StopTree(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

 private:
  explicit TScriptProcess(int pid) : pid_(pid) {}
  // Notes the exit status once the child has ended, without collecting it
  // (it stays a zombie, holding its id); Block waits for the end.
  bool Ended(bool block);
  // True while the child is still ours: running, or ended and not collected
  // by anyone. Its id, and its group's, are then its own.
  bool Held();
  // Collects the ended child; Block waits for it to end first.
  void Collect(bool block);

  int pid_;
  bool ended_ = false;
  bool collected_ = false;
  int exitCode_ = -1;
};

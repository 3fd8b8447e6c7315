#include "server/scriptprocess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "server/processtree.h"

extern char** environ;

namespace {

// Frees the spawn attributes and file actions on every way out.
struct TSpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  TSpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~TSpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  TSpawnSetup(const TSpawnSetup&) = delete;
  TSpawnSetup& operator=(const TSpawnSetup&) = delete;
};

int PidfdOpen(int pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

int PidfdSendSignal(int fd, int sig) {
#ifdef SYS_pidfd_send_signal
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0));
#else
  (void)fd;
  (void)sig;
  errno = ENOSYS;
  return -1;
#endif
}

// One descendant of the server process, held by a process file descriptor
// where the kernel offers one, so that a signal can only reach the process
// that was found in the walk; otherwise by its id and start time, checked
// again right before each signal.
class TProcHandle {
 public:
  explicit TProcHandle(const TProcEntry& e) : entry_(e) {
    fd_ = PidfdOpen(e.Pid);
    if (fd_ >= 0) {
      // The id may have passed to another process between the walk and the opening.
      TProcEntry now;
      if (!ReadProcEntry(e.Pid, now) || now.StartTime != e.StartTime) {
        Close();
        gone_ = true;
      }
    } else if (errno == ENOSYS || errno == EPERM) {
      byId_ = true;
    } else {
      gone_ = true;  // ended already
    }
  }
  ~TProcHandle() { Close(); }
  TProcHandle(TProcHandle&& o) noexcept : entry_(o.entry_), fd_(o.fd_), byId_(o.byId_), gone_(o.gone_) { o.fd_ = -1; }
  TProcHandle(const TProcHandle&) = delete;
  TProcHandle& operator=(const TProcHandle&) = delete;
  TProcHandle& operator=(TProcHandle&&) = delete;

  int Pid() const { return entry_.Pid; }

  bool Alive() {
    if (gone_) return false;
    if (fd_ >= 0) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 0) > 0) gone_ = true;  // readable once the process has exited
      return !gone_;
    }
    if (!SameProcessById()) gone_ = true;
    return !gone_;
  }

  void Signal(int sig) {
    if (!Alive()) return;
    if (fd_ >= 0) PidfdSendSignal(fd_, sig);
    else if (byId_ && SameProcessById()) ::kill(entry_.Pid, sig);
  }

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Still the process of the walk, and not yet ended.
  bool SameProcessById() const {
    TProcEntry now;
    char state = 0;
    return ReadProcEntry(entry_.Pid, now, &state) && now.StartTime == entry_.StartTime && state != 'Z' &&
           state != 'X';
  }

  TProcEntry entry_;
  int fd_ = -1;
  bool byId_ = false;
  bool gone_ = false;
};

// Handles of Root's descendants (not Root), children before parents.
void CollectDescendants(int root, std::vector<TProcHandle>& handles) {
  std::vector<TProcEntry> table = ReadProcessTable();
  for (int pid : KillOrder(table, root)) {
    if (pid == root) continue;
    bool known = false;
    for (const TProcHandle& h : handles) known = known || h.Pid() == pid;
    if (known) continue;
    for (const TProcEntry& e : table)
      if (e.Pid == pid) handles.emplace_back(e);
  }
}

// Handles of the members of process group Group that are not yet known
// (Group's leader, the server process itself, left out): processes the
// script started and that left its tree, for example by a double fork.
void CollectGroup(int group, std::vector<TProcHandle>& handles) {
  for (const TProcEntry& e : ReadProcessTable()) {
    if (e.GroupId != group || e.Pid == group || e.State == 'Z' || e.State == 'X') continue;
    bool known = false;
    for (const TProcHandle& h : handles) known = known || h.Pid() == e.Pid;
    if (!known) handles.emplace_back(e);
  }
}

}  // namespace

std::unique_ptr<TScriptProcess> TScriptProcess::Start(const std::string& script, const std::string& workDir,
                                                      const std::string& logFile) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(script, ec))
    throw std::runtime_error("파일을 찾을 수 없습니다: " + script);
  if (!std::filesystem::is_directory(workDir, ec))
    throw std::runtime_error("폴더를 찾을 수 없습니다: " + workDir);

  TSpawnSetup s;
  posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&s.actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&s.actions, 1, 2);
  // Nothing this program holds open goes on living in the server.
  posix_spawn_file_actions_addclosefrom_np(&s.actions, 3);
  posix_spawn_file_actions_addchdir_np(&s.actions, workDir.c_str());

  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&s.attr, &none);
  posix_spawnattr_setsigdefault(&s.attr, &all);
  posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::string sh = "sh";
  std::string arg = script;
  char* argv[] = {sh.data(), arg.data(), nullptr};
  pid_t pid = 0;
  int err = posix_spawn(&pid, "/bin/sh", &s.actions, &s.attr, argv, environ);
  if (err != 0) throw std::runtime_error("실행할 수 없습니다: " + script + " (" + std::strerror(err) + ")");
  return std::unique_ptr<TScriptProcess>(new TScriptProcess(pid));
}

TScriptProcess::~TScriptProcess() { Collect(false); }

bool TScriptProcess::Ended(bool block) {
  if (ended_) return true;
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG)) == 0) {
      if (info.si_pid != pid_) return false;  // still running
      ended_ = true;
      exitCode_ = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
      return true;
    }
    if (errno == EINTR) continue;
    // Collected elsewhere (no child of ours any more): it has ended, and
    // its id may belong to another program already.
    ended_ = collected_ = true;
    return true;
  }
}

bool TScriptProcess::Held() {
  if (collected_) return false;
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0) return true;
    if (errno == EINTR) continue;
    // Collected elsewhere: the id may be another program's by now.
    ended_ = collected_ = true;
    return false;
  }
}

void TScriptProcess::Collect(bool block) {
  if (collected_) return;
  if (!Ended(block) || collected_) return;  // still running, or collected elsewhere
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  collected_ = true;
}

bool TScriptProcess::Running() { return !Ended(false); }

int TScriptProcess::Wait(const std::function<void()>& pump, const std::function<bool()>& interrupted) {
  if (!pump && !interrupted) {
    Ended(true);
    return exitCode_;
  }
  while (!Ended(false)) {
    if (interrupted && interrupted()) return -1;
    if (pump) pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return exitCode_;
}

void TScriptProcess::StopTree(std::chrono::milliseconds grace) {
  // The script leads a session and process group of its own (see Start):
  // what it left running in that group goes with it, even once the script
  // itself has ended. Only while the script is not collected are its id
  // and its group's id sure to be its own.
  if (!Held()) return;
  const bool leader = !Ended(false);
  std::vector<TProcHandle> handles;
  if (leader) CollectDescendants(pid_, handles);
  CollectGroup(pid_, handles);
  if (!leader && handles.empty()) {
    Collect(false);
    return;
  }
  for (TProcHandle& h : handles) h.Signal(SIGTERM);
  // The server process is our child and not yet collected, so its id cannot
  // have passed to another process.
  if (leader) ::kill(pid_, SIGTERM);

  auto allGone = [&] {
    bool gone = Ended(false);
    for (TProcHandle& h : handles) gone = !h.Alive() && gone;
    return gone;
  };
  using Clock = std::chrono::steady_clock;
  auto waitUntilGone = [&](std::chrono::milliseconds bound) {
    const auto deadline = Clock::now() + bound;
    while (!allGone() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  };
  waitUntilGone(grace);

  // Whatever still runs, with anything started in the meantime; the group
  // is looked at while the script, collected only below, still holds its id.
  if (!Held()) return;
  const bool stillRunning = !Ended(false);
  if (stillRunning) CollectDescendants(pid_, handles);
  CollectGroup(pid_, handles);
  for (TProcHandle& h : handles) h.Signal(SIGKILL);
  if (stillRunning) ::kill(pid_, SIGKILL);
  Collect(true);
  // A killed process is gone a moment after the signal, not at once.
  waitUntilGone(std::chrono::milliseconds(2000));
}

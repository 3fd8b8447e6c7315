/*
 * Turns SIGTERM, SIGHUP and SIGINT into an action run from the Qt event loop. The constructor
 * opens a non-blocking eventfd, watches it with a notifier, publishes it through a global atomic
 * and only then installs the handler, which sets a flag and adds one to the counter. The
 * destructor restores the saved handlers before unpublishing and closing the descriptor.
 */
#include "ui/quitsignals.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

constexpr int QuitSignals[] = {SIGTERM, SIGHUP, SIGINT};

std::atomic<int> SignalFd{-1};
std::atomic<bool> SignalArrived{false};
// Touched by the signal handler: they must not take a lock.
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
struct sigaction Previous[std::size(QuitSignals)];

// Only what is safe in a signal handler: a flag, one write, errno kept.
void OnQuitSignal(int) {
  const int saved = errno;
  SignalArrived.store(true);
  const int fd = SignalFd.load();
  if (fd >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
  }
  errno = saved;
}

}  // namespace

TQuitSignals::TQuitSignals(std::function<void()> OnSignal, QObject* parent)
    : QObject(parent), FOnSignal(std::move(OnSignal)) {
  // A published descriptor means another instance holds the signals, so this one stays
  // uninstalled.
  if (SignalFd.load() >= 0) return;
  FFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (FFd < 0) return;
  SignalArrived.store(false);
  FNotifier = std::make_unique<QSocketNotifier>(FFd, QSocketNotifier::Read);
  connect(FNotifier.get(), &QSocketNotifier::activated, this, [this] { Received(); });
  SignalFd.store(FFd);
  struct sigaction sa {};
  sa.sa_handler = OnQuitSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(QuitSignals); ++i) {
    ::sigaction(QuitSignals[i], nullptr, &Previous[i]);
    // Started to ignore it (nohup, a background job): it stays ignored.
    if (Previous[i].sa_handler == SIG_IGN) continue;
    ::sigaction(QuitSignals[i], &sa, nullptr);
  }
}

TQuitSignals::~TQuitSignals() {
  if (FFd < 0) return;
  for (size_t i = 0; i < std::size(QuitSignals); ++i) ::sigaction(QuitSignals[i], &Previous[i], nullptr);
  SignalFd.store(-1);
  FNotifier.reset();
  ::close(FFd);
}

bool TQuitSignals::Arrived() { return SignalArrived.load(); }

void TQuitSignals::Received() {
  std::uint64_t count = 0;
  // An eventfd read returns the summed writes and resets them, so signals that arrive before it
  // run the action once; an empty non-blocking read fails and returns.
  if (::read(FFd, &count, sizeof count) != sizeof count || count == 0) return;
  if (FOnSignal) FOnSignal();
}

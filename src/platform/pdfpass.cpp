#include "platform/pdfpass.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// How long a pass on the pass thread runs before the wait lets the
// window's events run: shorter passes are waited for as if they ran here.
constexpr std::chrono::milliseconds QuietWait{100};

std::atomic<double> Bound{DefaultPdfPassBound};

// MuPDF reads the flag while the pass runs; it is set from other threads.
void Stop(fz_cookie* cookie) { __atomic_store_n(&cookie->abort, 1, __ATOMIC_RELAXED); }
bool Stopped(fz_cookie* cookie) { return __atomic_load_n(&cookie->abort, __ATOMIC_RELAXED) != 0; }

// Stops the cookies of the running passes at their deadlines, or all at
// once on StopPdfPasses.
class TWatchdog {
 public:
  // Room for the passes that run at once, so that arming one allocates
  // nothing.
  TWatchdog() {
    FArmed.reserve(16);
    FThread = std::thread([this] { Run(); });
  }
  ~TWatchdog() {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FQuit = true;
    }
    FWake.notify_all();
    if (FThread.joinable()) FThread.join();
  }

  void Arm(fz_cookie* cookie, TPdfPassCut* why, double seconds) {
    std::lock_guard<std::mutex> lock(FMutex);
    TArmed armed{cookie, why, false, {}};
    if (seconds > 0) {
      armed.Timed = true;
      armed.Deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }
    FArmed.push_back(armed);
    FWake.notify_all();
  }

  void Disarm(fz_cookie* cookie) {
    std::lock_guard<std::mutex> lock(FMutex);
    FArmed.erase(std::remove_if(FArmed.begin(), FArmed.end(), [cookie](const TArmed& a) { return a.Cookie == cookie; }),
                 FArmed.end());
  }

  void StopAll() {
    std::lock_guard<std::mutex> lock(FMutex);
    for (const TArmed& a : FArmed) Stop(a, TPdfPassCut::Stop);
  }

 private:
  struct TArmed {
    fz_cookie* Cookie;
    TPdfPassCut* Why;  // the first reason it was stopped for, under the mutex
    bool Timed;
    Clock::time_point Deadline;
  };

  static void Stop(const TArmed& a, TPdfPassCut why) {
    if (*a.Why == TPdfPassCut::None) *a.Why = why;
    ::Stop(a.Cookie);
  }

  void Run() {
    std::unique_lock<std::mutex> lock(FMutex);
    while (!FQuit) {
      const Clock::time_point now = Clock::now();
      Clock::time_point next = Clock::time_point::max();
      for (const TArmed& a : FArmed) {
        if (!a.Timed) continue;
        if (a.Deadline <= now) Stop(a, TPdfPassCut::Time);
        else next = std::min(next, a.Deadline);
      }
      if (next == Clock::time_point::max()) FWake.wait(lock);
      else FWake.wait_until(lock, next);
    }
  }

  std::mutex FMutex;
  std::condition_variable FWake;
  std::vector<TArmed> FArmed;
  std::thread FThread;
  bool FQuit = false;
};

TWatchdog& Watchdog() {
  static TWatchdog watchdog;
  return watchdog;
}

// The cookie of one pass, armed while the pass runs.
class TArmedCookie {
 public:
  TArmedCookie() = default;
  // Throws when the watch cannot be started.
  void Arm(double seconds) {
    Watchdog().Arm(&FCookie, &FWhy, seconds);
    FArmed = true;
  }
  // Why it was stopped; read once it is disarmed.
  TPdfPassCut Why() const { return FWhy; }
  void Disarm() {
    if (FArmed) Watchdog().Disarm(&FCookie);
    FArmed = false;
  }
  ~TArmedCookie() {
    if (FArmed) Watchdog().Disarm(&FCookie);
  }
  TArmedCookie(const TArmedCookie&) = delete;
  TArmedCookie& operator=(const TArmedCookie&) = delete;
  fz_cookie* Get() { return &FCookie; }

 private:
  fz_cookie FCookie{};
  TPdfPassCut FWhy = TPdfPassCut::None;
  bool FArmed = false;
};

// The thread the passes of the waiting thread run on, with a context of
// its own; one pass at a time.
class TPassThread {
 public:
  ~TPassThread() {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FQuit = true;
    }
    FChanged.notify_all();
    if (FThread.joinable()) FThread.join();
    if (FContext) fz_drop_context(FContext);
  }

  // False when the thread cannot be had; Work then has not run.
  bool Run(const TPassCall<void(fz_context*)>& work, const TPdfPassWait& wait) {
    if (!Start()) return false;
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FWork = &work;
    }
    FChanged.notify_all();
    {
      std::unique_lock<std::mutex> lock(FMutex);
      if (FChanged.wait_for(lock, QuietWait, [this] { return FWork == nullptr; })) return true;
    }
    wait([this] {
      std::lock_guard<std::mutex> lock(FMutex);
      return FWork == nullptr;
    });
    WaitIdle();
    return true;
  }

  void WaitIdle() {
    std::unique_lock<std::mutex> lock(FMutex);
    FChanged.wait(lock, [this] { return FWork == nullptr; });
  }

 private:
  bool Start() {
    if (FThread.joinable()) return true;
    try {
      FContext = ClonePdfContext();
      FThread = std::thread([this] { Loop(); });
    } catch (...) {
      if (FContext) fz_drop_context(FContext);
      FContext = nullptr;
      return false;
    }
    return true;
  }

  void Loop() {
    std::unique_lock<std::mutex> lock(FMutex);
    for (;;) {
      FChanged.wait(lock, [this] { return FQuit || FWork != nullptr; });
      if (FQuit) return;
      const TPassCall<void(fz_context*)>* work = FWork;
      lock.unlock();
      (*work)(FContext);
      lock.lock();
      FWork = nullptr;
      FChanged.notify_all();
    }
  }

  std::mutex FMutex;
  std::condition_variable FChanged;
  const TPassCall<void(fz_context*)>* FWork = nullptr;
  std::thread FThread;
  fz_context* FContext = nullptr;
  bool FQuit = false;
};

struct TWaitSetting {
  std::mutex Mutex;
  TPdfPassWait Wait;
  std::thread::id Owner;
};

TWaitSetting& WaitSetting() {
  static TWaitSetting setting;
  return setting;
}

TPassThread& PassThread() {
  PdfContext();  // the context it clones outlives it
  static TPassThread thread;
  return thread;
}

// Where this thread's passes run (TPdfPassHere, TPdfPassTrial), and whether
// the thread is inside the wait of a pass already.
thread_local TPdfPassHere* Here = nullptr;
thread_local bool Waiting = false;

class TWaitingScope {
 public:
  TWaitingScope() { Waiting = true; }
  ~TWaitingScope() { Waiting = false; }
  TWaitingScope(const TWaitingScope&) = delete;
  TWaitingScope& operator=(const TWaitingScope&) = delete;
};

}  // namespace

void SetPdfPassBound(double seconds) { Bound = seconds; }

double PdfPassBound() { return Bound; }

void StopPdfPasses() { Watchdog().StopAll(); }

void StartPdfPassWatch() { Watchdog(); }

void SetPdfPassWait(TPdfPassWait wait) {
  TWaitSetting& s = WaitSetting();
  std::lock_guard<std::mutex> lock(s.Mutex);
  s.Wait = std::move(wait);
  s.Owner = std::this_thread::get_id();
}

bool PdfPassWaiting() { return Waiting; }

TPdfPassHere::TPdfPassHere() : FOuter(Here) { Here = this; }

TPdfPassHere::TPdfPassHere(double seconds) : FSeconds(seconds), FTrial(true), FOuter(Here) { Here = this; }

TPdfPassHere::~TPdfPassHere() { Here = FOuter; }

void RunPdfPass(fz_context* ctx, TPassBody body, TPdfPassResult& result) {
  result = TPdfPassResult{};
  TPdfPassHere* here = Here;
  TPdfPassHere* trial = here && here->FTrial ? here : nullptr;
  TArmedCookie cookie;
  try {
    cookie.Arm(trial ? trial->FSeconds : PdfPassBound());
  } catch (...) {
    result.Code = FZ_ERROR_MEMORY;
    std::snprintf(result.Message, sizeof result.Message, "%s", "cannot start the pass watch");
    return;
  }
  fz_cookie* c = cookie.Get();
  auto run = [&](fz_context* on) {
    auto step = [&] { body(on, c); };
    result.Ok = FzRun(on, step, result.Message, sizeof result.Message, &result.Code);
  };
  const TPassCall<void(fz_context*)> work(run);
  TPdfPassWait wait;
  if (!here && !Waiting) {
    TWaitSetting& s = WaitSetting();
    std::lock_guard<std::mutex> lock(s.Mutex);
    if (s.Owner == std::this_thread::get_id()) wait = s.Wait;
  }
  bool ran = false;
  if (wait) {
    TWaitingScope scope;
    ran = PassThread().Run(work, wait);
  }
  if (!ran) {
    // A pass started while this thread waits for another (from an event
    // the wait let run) goes on once that one has ended, so that no two
    // run over one document at a time.
    if (Waiting) PassThread().WaitIdle();
    work(ctx);
  }
  cookie.Disarm();
  result.Cut = Stopped(c);
  // Stopped by the watch for its reason, else by the pass itself (its
  // limit of characters: the caller knows).
  result.Why = result.Cut ? cookie.Why() : TPdfPassCut::None;
  if (trial && result.Cut) {
    trial->FCut = true;
    result.Cut = false;
    result.Why = TPdfPassCut::None;
  }
}

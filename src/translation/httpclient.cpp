#include "translation/httpclient.h"

#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/errortext.h"

ERequestCancelled::ERequestCancelled() : ESocketError("요청이 취소되었습니다.") {}

namespace {

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  ~CurlGlobal() { curl_global_cleanup(); }
};

void EnsureCurl() { static CurlGlobal global; }

// State of one transfer, filled by curl's callbacks on the network thread
// and read by the sending thread once the transfer has ended.
struct Transfer {
  Transfer(THttpResponse* r, int idle, size_t max) : response(r), idleTimeout(idle), maxBytes(max) {}
  THttpResponse* response;
  int idleTimeout;
  size_t maxBytes;
  CURL* easy = nullptr;
  bool answered = false;  // a byte of the answer came
  std::string retryAfter;  // the answer's Retry-After header
  curl_off_t lastBytes = -1;
  std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
  bool stalled = false;
  bool tooLarge = false;
  // An exception raised inside a callback: it must not unwind through
  // curl's frames, so the callback stops the transfer and it is raised
  // again once curl has returned.
  std::exception_ptr error;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t->maxBytes > 0 && n > t->maxBytes - std::min(t->maxBytes, t->response->Body.size())) {
    t->tooLarge = true;
    return 0;  // stops the transfer
  }
  try {
    t->response->Body.append(data, n);
  } catch (...) {
    t->error = std::current_exception();
    return 0;
  }
  return n;
}

// "60초", or "300 ms" for a time that is no whole number of seconds.
std::string DurationText(int ms) {
  if (ms >= 1000 && ms % 1000 == 0) return std::to_string(ms / 1000) + "초";
  return std::to_string(ms) + " ms";
}

// "4 MB", or the bytes for a limit below one megabyte.
std::string SizeText(size_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MB";
  return std::to_string(bytes) + " bytes";
}

// The sockets curl has open, as its open and close callbacks say; touched
// only on the network thread (and after it has ended, at the last clean-up).
std::vector<curl_socket_t> gSockets;

curl_socket_t OnOpenSocket(void*, curlsocktype, curl_sockaddr* address) {
  const curl_socket_t fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (fd == CURL_SOCKET_BAD) return fd;
  try {
    gSockets.push_back(fd);
  } catch (...) {
    ::close(fd);
    return CURL_SOCKET_BAD;
  }
  return fd;
}

int OnCloseSocket(void*, curl_socket_t fd) {
  gSockets.erase(std::remove(gSockets.begin(), gSockets.end(), fd), gSockets.end());
  return ::close(fd);
}

int LocalPort(curl_socket_t fd) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return -1;
  if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port);
  return -1;
}

// Acknowledges what came on the transfer's connection at once. A server
// that writes its headers and then its body in a second small write,
// without TCP_NODELAY, sends the body only once the headers are
// acknowledged; on a kept connection the acknowledgement would otherwise
// wait for the delayed-ACK timer (up to 40 ms an answer). The connection
// is told by its local port.
void AcknowledgeNow(CURL* easy) {
  long port = 0;
  if (!easy || curl_easy_getinfo(easy, CURLINFO_LOCAL_PORT, &port) != CURLE_OK || port <= 0) return;
  for (curl_socket_t fd : gSockets) {
    if (LocalPort(fd) != port) continue;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
  }
}

// A header line's value when its name is Name (letter case ignored).
bool HeaderValue(const std::string& line, const char* name, std::string& value) {
  const size_t colon = line.find(':');
  const std::string n = line.substr(0, colon == std::string::npos ? 0 : colon);
  if (colon == std::string::npos || n.size() != std::char_traits<char>::length(name)) return false;
  for (size_t i = 0; i < n.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(n[i])) != std::tolower(static_cast<unsigned char>(name[i])))
      return false;
  value = line.substr(colon + 1);
  const size_t b = value.find_first_not_of(" \t"), e = value.find_last_not_of(" \t\r\n");
  value = b == std::string::npos ? std::string() : value.substr(b, e - b + 1);
  return true;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  try {
    std::string line(data, size * count);
    if (!t->answered) AcknowledgeNow(t->easy);
    t->answered = true;
    HeaderValue(line, "Retry-After", t->retryAfter);
    if (line.rfind("HTTP/", 0) == 0) {
      // A new status line (also after an interim reply): keep its reason phrase.
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
      std::string reason;
      size_t sp1 = line.find(' ');
      if (sp1 != std::string::npos) {
        size_t sp2 = line.find(' ', sp1 + 1);
        if (sp2 != std::string::npos) reason = line.substr(sp2 + 1);
      }
      t->response->StatusText = reason;
    }
  } catch (...) {
    t->error = std::current_exception();
    return 0;
  }
  return size * count;
}

int OnProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* t = static_cast<Transfer*>(user);
  auto now = std::chrono::steady_clock::now();
  curl_off_t bytes = dlnow + ulnow;
  if (bytes != t->lastBytes) {
    t->lastBytes = bytes;
    t->lastActivity = now;
    return 0;
  }
  if (t->idleTimeout > 0 &&
      std::chrono::duration_cast<std::chrono::milliseconds>(now - t->lastActivity).count() >= t->idleTimeout) {
    t->stalled = true;
    return 1;  // abort the transfer
  }
  return 0;
}

bool IsSocketError(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_ABORTED_BY_CALLBACK:
      return true;
    default:
      return false;
  }
}

// The program's words for a failed transfer; curl's own follow as detail.
std::string TransportMessage(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
      return "서버 주소를 찾을 수 없습니다.";
    case CURLE_COULDNT_CONNECT:
      return "서버에 연결할 수 없습니다.";
    case CURLE_OPERATION_TIMEDOUT:
      return "서버에 연결하는 시간이 초과되었습니다.";
    case CURLE_GOT_NOTHING:
      return "서버가 응답 없이 연결을 끊었습니다.";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
      return "서버와의 연결이 끊어졌습니다.";
    default:
      return "HTTP 요청에 실패했습니다.";
  }
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

// ---- The network thread ------------------------------------------------------

// One transfer handed to the network thread. Done, Aborted and Code are
// guarded by the network's mutex.
struct TJob {
  CURL* Easy = nullptr;
  bool Done = false;
  bool AbortAsked = false;
  bool Aborted = false;
  CURLcode Code = CURLE_OK;
};

// Runs every transfer of the program on one curl multi handle, whose
// connection cache keeps the connections to each host open between
// requests. Only this thread touches the multi handle and the easy handles
// while they are in it.
class TNetwork {
 public:
  static TNetwork& Get() {
    static TNetwork network;
    return network;
  }

  std::mutex Mutex;
  std::condition_variable Finished;  // a job is done
  std::atomic<long long> Requests{0};
  std::atomic<long long> Connections{0};
  std::atomic<long long> Refused{0};
  std::atomic<long long> Resent{0};

  // What the program knows of one host's limits. Guarded by Mutex.
  struct THost {
    size_t Limit = std::numeric_limits<size_t>::max();  // requests in flight at most
    size_t InFlight = 0;
    size_t Taken = 0;  // places taken so far (while any is held, it only grows)
    std::chrono::steady_clock::time_point NotBefore{};  // no request before (Retry-After)
    // Since when every answer has been a refusal, when the last one was.
    std::optional<std::chrono::steady_clock::time_point> RefusingSince;
    std::chrono::steady_clock::time_point LastUsed{};
  };
  // With Mutex held. A host left alone for a minute starts afresh.
  THost& HostLocked(const std::string& key) {
    THost& h = FHosts[key];
    const auto now = std::chrono::steady_clock::now();
    if (h.InFlight == 0 && now - h.LastUsed > std::chrono::minutes(1)) h = THost();
    h.LastUsed = now;
    return h;
  }

  void Submit(TJob& job) {
    {
      std::lock_guard<std::mutex> lock(Mutex);
      FAdded.push_back(&job);
    }
    ++Requests;
    curl_multi_wakeup(FMulti.get());
  }

  // With Mutex held: the job ends as aborted unless it ends first.
  void AbortLocked(TJob& job) {
    if (job.Done || job.AbortAsked) return;
    job.AbortAsked = true;
    FAborts.push_back(&job);
    curl_multi_wakeup(FMulti.get());
  }

 private:
  TNetwork() {
    EnsureCurl();
    FMulti.reset(curl_multi_init());
    if (!FMulti) throw EHttpError("HTTP 클라이언트를 만들 수 없습니다.");
    // Room for a page's connections to a few hosts, also between requests.
    curl_multi_setopt(FMulti.get(), CURLMOPT_MAXCONNECTS, static_cast<long>(4 * MaxRequestsAtOnce));
    FThread = std::thread([this] { Loop(); });
  }

  ~TNetwork() {
    {
      std::lock_guard<std::mutex> lock(Mutex);
      FStop = true;
    }
    curl_multi_wakeup(FMulti.get());
    FThread.join();
  }

  void Finish(TJob& job, CURLcode code, bool aborted) {
    job.Code = code;
    job.Aborted = aborted;
    job.Done = true;
  }

  void Loop() {
    std::unique_lock<std::mutex> lock(Mutex);
    while (!FStop) {
      for (TJob* job : FAdded) {
        if (curl_multi_add_handle(FMulti.get(), job->Easy) == CURLM_OK)
          FRunning.push_back(job);
        else
          Finish(*job, CURLE_FAILED_INIT, false);
      }
      FAdded.clear();
      bool finished = false;
      for (TJob* job : FAborts) {
        auto it = std::find(FRunning.begin(), FRunning.end(), job);
        if (it == FRunning.end()) continue;
        curl_multi_remove_handle(FMulti.get(), job->Easy);
        FRunning.erase(it);
        Finish(*job, CURLE_ABORTED_BY_CALLBACK, true);
        finished = true;
      }
      FAborts.clear();
      lock.unlock();

      int running = 0;
      curl_multi_perform(FMulti.get(), &running);
      std::vector<std::pair<TJob*, CURLcode>> ended;
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(FMulti.get(), &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        char* priv = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &priv);
        ended.emplace_back(reinterpret_cast<TJob*>(priv), msg->data.result);
      }
      for (auto& [job, code] : ended) {
        long connects = 0;
        curl_easy_getinfo(job->Easy, CURLINFO_NUM_CONNECTS, &connects);
        Connections += connects;
        curl_multi_remove_handle(FMulti.get(), job->Easy);
        FRunning.erase(std::find(FRunning.begin(), FRunning.end(), job));
      }

      lock.lock();
      for (auto& [job, code] : ended) Finish(*job, code, false);
      if (finished || !ended.empty()) Finished.notify_all();
      if (FStop || !FAdded.empty() || !FAborts.empty()) continue;
      lock.unlock();
      // Woken at once by a new or aborted job; a transfer's own time-outs
      // and the idle check need a turn now and then.
      curl_multi_poll(FMulti.get(), nullptr, 0, FRunning.empty() ? 60000 : 100, nullptr);
      lock.lock();
    }
  }

  std::unique_ptr<CURLM, MultiDeleter> FMulti;
  std::thread FThread;
  bool FStop = false;
  std::vector<TJob*> FAdded;   // guarded by Mutex
  std::vector<TJob*> FAborts;  // guarded by Mutex
  std::vector<TJob*> FRunning;  // the network thread's own
  std::map<std::string, THost> FHosts;  // guarded by Mutex
};

// ---- Requests side by side -----------------------------------------------------

// One RunSideBySide. Gate is held by whoever runs code: the caller while it
// pumps, or one task; a task lets go of it only while its request waits.
struct TSideRun {
  std::mutex Gate;
  std::condition_variable Ended;  // a worker thread ended (waits on Gate)
  size_t Count = 0;
  size_t Next = 0;   // guarded by Gate
  size_t Live = 0;   // guarded by Gate
  bool Stop = false;  // guarded by Gate
  size_t ErrorIndex = std::numeric_limits<size_t>::max();  // guarded by Gate
  std::exception_ptr Error;                                 // guarded by Gate
  std::atomic<bool> Cancelled{false};
  // The index of the task that stopped the run: the requests of later tasks
  // are stopped.
  std::atomic<size_t> StopAt{std::numeric_limits<size_t>::max()};
};

// Set on the threads of a run: the run, the worker's hold of its gate, and
// the index of the task it runs.
thread_local TSideRun* tlsRun = nullptr;
thread_local std::unique_lock<std::mutex>* tlsGate = nullptr;
thread_local size_t tlsIndex = 0;

// Lets the other tasks of the run go on while this one waits.
class TGateOpen {
 public:
  TGateOpen() {
    if (tlsGate) tlsGate->unlock();
  }
  ~TGateOpen() {
    if (tlsGate) tlsGate->lock();
  }
  TGateOpen(const TGateOpen&) = delete;
  TGateOpen& operator=(const TGateOpen&) = delete;
};

bool TaskStopped() {
  return tlsRun && (tlsRun->Cancelled || tlsIndex > tlsRun->StopAt.load());
}

// One turn of a wait, with the network's mutex held through Lock: inside a
// run, whether the run stopped; otherwise the hook's pump, with the lock let
// go, and whether the hook cancelled.
bool WaitTurnCancelled(std::unique_lock<std::mutex>& lock, const TWaitHook& hook) {
  if (tlsRun) return TaskStopped();
  lock.unlock();
  if (hook.Pump) hook.Pump();
  const bool cancel = hook.IsCancelled();
  lock.lock();
  return cancel;
}

// Waits until the job is done, running the hook (or, inside a run, watching
// the run) between short waits. True when the job was aborted on request.
bool WaitFor(TNetwork& net, TJob& job, const TWaitHook& hook) {
  TGateOpen open;
  std::unique_lock<std::mutex> lock(net.Mutex);
  // The job must never be left to the network thread once this frame
  // unwinds (a hook that throws).
  struct AbortOnUnwind {
    TNetwork& net;
    TJob& job;
    std::unique_lock<std::mutex>& lock;
    ~AbortOnUnwind() {
      if (!lock.owns_lock()) lock.lock();
      net.AbortLocked(job);
      net.Finished.wait(lock, [this] { return job.Done; });
    }
  } guard{net, job, lock};
  while (!job.Done) {
    net.Finished.wait_for(lock, std::chrono::milliseconds(WaitSliceMs));
    if (job.Done || job.AbortAsked) continue;
    if (WaitTurnCancelled(lock, hook)) net.AbortLocked(job);
  }
  return job.Aborted;
}

void Worker(TSideRun& run, const std::function<bool(size_t)>& task) {
  std::unique_lock<std::mutex> gate(run.Gate);
  tlsRun = &run;
  tlsGate = &gate;
  while (!run.Stop && !run.Cancelled && run.Next < run.Count) {
    const size_t i = run.Next++;
    tlsIndex = i;
    bool go = false;
    try {
      go = task(i);
    } catch (...) {
      if (i < run.ErrorIndex) {
        run.ErrorIndex = i;
        run.Error = std::current_exception();
      }
    }
    if (!go) {
      run.Stop = true;
      size_t at = run.StopAt.load();
      while (i < at && !run.StopAt.compare_exchange_weak(at, i)) {
      }
    }
  }
  tlsRun = nullptr;
  tlsGate = nullptr;
  --run.Live;
  run.Ended.notify_all();
}

}  // namespace

void RunSideBySide(size_t Count, size_t MaxAtOnce, const std::function<bool(size_t)>& Task,
                   const TWaitHook& Hook) {
  if (Count == 0) return;
  TSideRun run;
  run.Count = Count;
  std::unique_lock<std::mutex> gate(run.Gate);
  std::vector<std::thread> threads;
  const size_t n = std::min(Count, std::max<size_t>(MaxAtOnce, 1));
  try {
    for (size_t i = 0; i < n; ++i) {
      threads.emplace_back([&run, &Task] { Worker(run, Task); });
      ++run.Live;
    }
  } catch (...) {
    // No thread to be had: the tasks started so far end the run.
    run.Stop = true;
  }
  std::exception_ptr pumpError;
  while (run.Live > 0) {
    run.Ended.wait_for(gate, std::chrono::milliseconds(WaitSliceMs));
    if (run.Live == 0 || run.Cancelled) continue;
    try {
      if (Hook.Pump) Hook.Pump();
      if (Hook.IsCancelled()) run.Cancelled = true;
    } catch (...) {
      // The tasks are stopped and waited for before the error goes on.
      pumpError = std::current_exception();
      run.Cancelled = true;
    }
    if (run.Cancelled) run.Stop = true;
  }
  gate.unlock();
  for (std::thread& t : threads) t.join();
  if (pumpError) std::rethrow_exception(pumpError);
  if (threads.empty()) throw EHttpError("HTTP 클라이언트를 만들 수 없습니다.");
  if (run.Cancelled) throw ERequestCancelled();
  if (run.Error) std::rethrow_exception(run.Error);
}

namespace {
std::atomic<int> gRateLimitWaitMs{DefaultRateLimitWaitMs};
}  // namespace

int RateLimitWaitMsForNewClients() { return gRateLimitWaitMs.load(); }
void SetRateLimitWaitMsForNewClients(int Ms) { gRateLimitWaitMs = Ms; }

THttpCounters HttpCounters() {
  TNetwork& net = TNetwork::Get();
  return {net.Requests.load(), net.Connections.load(), net.Refused.load(), net.Resent.load()};
}

THttpResponse THttpClient::Get(const std::string& url, const TWaitHook& Hook) const {
  return Perform(url, false, {}, Hook);
}

THttpResponse THttpClient::Post(const std::string& url, const std::string& body, const TWaitHook& Hook) const {
  return Perform(url, true, body, Hook);
}

namespace {

using Clock = std::chrono::steady_clock;

// Waits, with the network's mutex held through Lock (and let go of while
// waiting), until Ready() holds or Expired() does, running the hook
// between short waits (inside a run: letting the other tasks go on and
// watching the run). The gate of a run must be open.
enum class TWaitEnd { Ready, Cancelled, TimedOut };
template <class Ready, class Expired>
TWaitEnd WaitUntilReady(TNetwork& net, std::unique_lock<std::mutex>& lock, const TWaitHook& hook, Ready ready,
                        Expired expired) {
  while (!ready()) {
    if (expired()) return TWaitEnd::TimedOut;
    net.Finished.wait_for(lock, std::chrono::milliseconds(WaitSliceMs));
    if (ready()) break;
    if (WaitTurnCancelled(lock, hook)) return TWaitEnd::Cancelled;
  }
  return TWaitEnd::Ready;
}

// "scheme://host:port" of an address: the requests to one host share its
// limits.
std::string HostKey(const std::string& url) {
  const size_t scheme = url.find("://");
  const size_t from = scheme == std::string::npos ? 0 : scheme + 3;
  return url.substr(0, url.find_first_of("/?#", from));
}

// A place among the requests in flight to one host, held while a request is
// sent and given back when it ends.
class THostPlace {
  static bool PastBound(const TNetwork::THost& h, std::chrono::milliseconds bound) {
    return h.RefusingSince && Clock::now() >= *h.RefusingSince + bound;
  }

 public:
  THostPlace(TNetwork& net, std::string key) : FNet(net), FKey(std::move(key)) {}
  ~THostPlace() { Release(); }
  THostPlace(const THostPlace&) = delete;
  THostPlace& operator=(const THostPlace&) = delete;

  // Waits for a place under the host's limit and for its Retry-After time.
  // TimedOut (holding a place all the same) once the host has refused for
  // longer than Bound while its time still holds the request back.
  TWaitEnd Take(const TWaitHook& hook, std::chrono::milliseconds bound) {
    TGateOpen open;
    std::unique_lock<std::mutex> lock(FNet.Mutex);
    const TWaitEnd end = WaitUntilReady(
        FNet, lock, hook,
        [&] {
          const TNetwork::THost& h = FNet.HostLocked(FKey);
          return h.InFlight < h.Limit && Clock::now() >= h.NotBefore;
        },
        [&] { return PastBound(FNet.HostLocked(FKey), bound) && Clock::now() < FNet.HostLocked(FKey).NotBefore; });
    if (end != TWaitEnd::Cancelled) {
      TNetwork::THost& h = FNet.HostLocked(FKey);
      FSentWith = ++h.InFlight;
      FTakenAt = ++h.Taken;
      FHeld = true;
    }
    return end;
  }

  // The host refused a request. One that was in flight together with
  // others (in flight when it went, or sent while it waited for its
  // answer) tells that the host takes fewer at once: it gets one fewer
  // than were in flight together, and the request goes again when a place
  // is free (those others may have ended by the time the refusal comes).
  // One in flight alone tells the host to wait: every request to it waits
  // Wait. True once the host has refused for longer than Bound.
  bool Refused(std::chrono::milliseconds wait, std::chrono::milliseconds bound) {
    std::lock_guard<std::mutex> lock(FNet.Mutex);
    TNetwork::THost& h = FNet.HostLocked(FKey);
    const size_t together = std::max(FSentWith, h.Taken > FTakenAt ? size_t{2} : size_t{1});
    if (together > 1)
      h.Limit = std::min(h.Limit, together - 1);
    else
      h.NotBefore = std::max(h.NotBefore, Clock::now() + wait);
    if (!h.RefusingSince) h.RefusingSince = Clock::now();
    return PastBound(h, bound);
  }

  // The host answered: its refusals, if any, have ended.
  void Answered() {
    std::lock_guard<std::mutex> lock(FNet.Mutex);
    FNet.HostLocked(FKey).RefusingSince.reset();
  }

  void Release() {
    if (!FHeld) return;
    FHeld = false;
    {
      std::lock_guard<std::mutex> lock(FNet.Mutex);
      TNetwork::THost& h = FNet.HostLocked(FKey);
      if (h.InFlight > 0) --h.InFlight;
    }
    FNet.Finished.notify_all();
  }

 private:
  TNetwork& FNet;
  std::string FKey;
  bool FHeld = false;
  size_t FSentWith = 0;  // requests in flight to the host when this one went, itself included
  size_t FTakenAt = 0;   // the host's Taken count when this one went
};

// Retry-After in milliseconds when it gives seconds; -1 otherwise (a date,
// or none).
long long RetryAfterMs(const std::string& value) {
  if (value.empty() || value.size() > 9) return -1;
  long long s = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return -1;
    s = s * 10 + (c - '0');
  }
  return s * 1000;
}

bool IsRefusal(int status) { return status == 429 || status == 503; }

// The connection failed in a way that, on a kept connection and before any
// byte of the answer, means the server had closed it.
bool IsLostConnection(CURLcode code) {
  return code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING;
}

// One transfer of a request and what came of it.
struct TAttempt {
  THttpResponse Response;
  std::string RetryAfter;
  // Sent on a kept connection, which died before any byte of the answer.
  bool Lost = false;
  std::exception_ptr Error;  // the failure, or none
};

TAttempt Attempt(const THttpClient& client, const std::string& url, bool post, const std::string& body,
                 const TWaitHook& hook, bool freshConnection) {
  TNetwork& net = TNetwork::Get();
  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) throw EHttpError("HTTP 클라이언트를 만들 수 없습니다.");

  TAttempt a;
  Transfer transfer(&a.Response, client.IdleTimeout, client.MaxReplyBytes);
  transfer.easy = curl.get();
  char errorBuffer[CURL_ERROR_SIZE] = {0};
  TJob job;
  job.Easy = curl.get();

  curl_slist* raw = nullptr;
  for (const auto& h : client.Headers) raw = curl_slist_append(raw, h.c_str());
  // Never wait for a "100 Continue" that some servers do not send.
  raw = curl_slist_append(raw, "Expect:");
  std::unique_ptr<curl_slist, SlistDeleter> headers(raw);

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_PRIVATE, reinterpret_cast<char*>(&job));
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (freshConnection) curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
  curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, OnCloseSocket);
  // As curl's own tool does: a bundle named in CURL_CA_BUNDLE is trusted in
  // place of the system's (a stand-in service with a CA of its own).
  if (const char* bundle = std::getenv("CURL_CA_BUNDLE"); bundle && *bundle)
    curl_easy_setopt(c, CURLOPT_CAINFO, bundle);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(client.ConnectTimeout));
  if (client.Deadline > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(client.Deadline));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  if (post) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }

  net.Submit(job);
  if (WaitFor(net, job, hook)) throw ERequestCancelled();
  const CURLcode code = job.Code;
  if (transfer.error) std::rethrow_exception(transfer.error);
  a.RetryAfter = transfer.retryAfter;
  if (code == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    a.Response.Status = static_cast<int>(status);
    return a;
  }
  long connects = 0;
  curl_easy_getinfo(c, CURLINFO_NUM_CONNECTS, &connects);
  a.Lost = connects == 0 && !transfer.answered && IsLostConnection(code);
  try {
    if (transfer.tooLarge)
      throw EReplyTooLarge("서비스의 응답이 너무 큽니다 (한도 " + SizeText(client.MaxReplyBytes) + ").");
    if (transfer.stalled)
      throw ETimeoutError(
          WithDetail("응답 시간 초과: " + DurationText(client.IdleTimeout) + " 동안 받은 데이터가 없습니다.",
                     "Connection timed out: no data for " + std::to_string(client.IdleTimeout) + " ms"));
    const std::string detail = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
    if (code == CURLE_OPERATION_TIMEDOUT) {
      // Past the deadline once connected; before that, the connection
      // itself did not come about.
      curl_off_t connected = 0;
      curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connected);
      if (connected > 0)
        throw ETimeoutError("응답 시간 초과: " + DurationText(client.Deadline) + " 안에 응답이 끝나지 않았습니다.");
    }
    if (IsSocketError(code)) throw ESocketError(WithDetail(TransportMessage(code), detail));
    throw EHttpError(WithDetail(TransportMessage(code), detail));
  } catch (const std::exception&) {
    a.Error = std::current_exception();
  }
  return a;
}

}  // namespace

THttpResponse THttpClient::Perform(const std::string& url, bool post, const std::string& body,
                                   const TWaitHook& Hook) const {
  TNetwork& net = TNetwork::Get();
  // A task of a run that was stopped sends nothing more.
  if (TaskStopped()) throw ERequestCancelled();
  if (!tlsRun && Hook.IsCancelled()) throw ERequestCancelled();
  const std::string host = HostKey(url);
  const std::chrono::milliseconds bound(RateLimitWaitMs);
  bool resent = false;  // once per request
  bool fresh = false;   // the next attempt goes on a new connection
  std::optional<THttpResponse> refusal;  // the last one
  auto backoff = std::chrono::milliseconds(1000);
  for (;;) {
    THostPlace place(net, host);
    const TWaitEnd taken = place.Take(Hook, bound);
    if (taken == TWaitEnd::Cancelled) throw ERequestCancelled();
    // The host has refused for too long: a request it refused gets that
    // refusal as its answer, one it has not yet seen goes once.
    if (taken == TWaitEnd::TimedOut && refusal) return std::move(*refusal);
    TAttempt a = Attempt(*this, url, post, body, Hook, fresh);
    fresh = false;
    if (a.Lost && !resent) {
      resent = fresh = true;
      ++net.Resent;
      continue;
    }
    if (a.Error) std::rethrow_exception(a.Error);
    if (!IsRefusal(a.Response.Status)) {
      place.Answered();
      return std::move(a.Response);
    }
    const long long asked = RetryAfterMs(a.RetryAfter);
    // Never sooner than a tenth of a second: a service that says "0" and
    // refuses again is not asked in a tight loop.
    const auto wait = std::max(asked >= 0 ? std::chrono::milliseconds(asked) : backoff, std::chrono::milliseconds(100));
    if (asked < 0) backoff = std::min(backoff * 2, std::chrono::milliseconds(16000));
    if (place.Refused(wait, bound)) return std::move(a.Response);
    ++net.Refused;
    refusal = std::move(a.Response);
  }
}

std::string UrlEncode(const std::string& text, const std::string& keep, bool spaceAsPlus) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char ch : text) {
    bool alnum = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    if (alnum || (ch != 0 && keep.find(static_cast<char>(ch)) != std::string::npos)) {
      out += static_cast<char>(ch);
    } else if (ch == ' ' && spaceAsPlus) {
      out += '+';
    } else {
      out += '%';
      out += hex[ch >> 4];
      out += hex[ch & 15];
    }
  }
  return out;
}

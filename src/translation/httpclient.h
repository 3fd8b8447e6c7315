// A small blocking HTTP/1.1 client over libcurl. A client object may be
// created for one request and freed after it: the transfers of every client
// run on one network thread of the program, which keeps the connections to
// each host open and reuses them for the next requests. Certificates are
// verified, redirects are not followed and "Expect: 100-continue" is never
// sent. The status line's reason phrase is kept, since several services
// report their refusals only through it. Every request is bounded: in time
// as a whole, in time without any byte, and in the size of the reply.
//
// While a request waits for its answer, the sending thread runs the wait
// hook its caller gives (the window's event pump) every few milliseconds and
// stops the transfer as soon as the hook says the run was cancelled.
//
// Faults of the way are mended here, for every service alike:
// - A refusal with 429 or 503 asks the program to slow down. While other
//   requests to the host are in flight it says the host takes fewer at
//   once: the number of requests in flight to that host is lowered (until
//   the host has been left alone for a minute) and the request is sent
//   again when a place is free. A refusal with nothing else in flight is a
//   limit in time: every request to the host waits as Retry-After says, or
//   backs off (1, 2, 4 ... s). After RateLimitWaitMs of refusals the
//   refusal is given to the caller as the answer.
// - A request lost on a kept connection (it died before any byte of the
//   answer came, as when the server closed it unasked) is sent again once,
//   on a new connection: the services' requests change nothing there.
// - The client acknowledges each answer's first bytes at once, so a server
//   that writes its headers and its body apart without TCP_NODELAY does
//   not hold the body until a delayed acknowledgement.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// The connection could not be made, broke off, or stalled.
class ESocketError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The request took longer than its deadline, or no byte came for the idle
// time-out (a connection that did not come about in time is a plain
// ESocketError).
class ETimeoutError : public ESocketError {
 public:
  using ESocketError::ESocketError;
};

// The caller stopped the request through its wait hook (or the run of side
// by side requests it belongs to was cancelled).
class ERequestCancelled : public ESocketError {
 public:
  ERequestCancelled();
};

// Any other failure of the client itself (malformed address, TLS set-up...).
class EHttpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The reply body grew beyond the client's limit; the transfer was stopped.
class EReplyTooLarge : public EHttpError {
 public:
  using EHttpError::EHttpError;
};

// Bounds a request has unless its caller sets others.
inline constexpr int DefaultDeadlineMs = 60000;
inline constexpr size_t DefaultMaxReplyBytes = 4u << 20;

// What a request does while it waits, on the thread that sent it. Both
// parts are optional; a caller without a window (a worker thread, a
// benchmark) passes NoWaitHook.
struct TWaitHook {
  // Runs between short waits (the window's event pump).
  std::function<void()> Pump;
  // Asked after every Pump; true stops the transfer with ERequestCancelled.
  std::function<bool()> Cancelled;

  bool IsCancelled() const { return Cancelled && Cancelled(); }
};

// A wait that runs nothing and is never cancelled.
inline const TWaitHook NoWaitHook{};

// Milliseconds between two runs of a wait hook.
inline constexpr int WaitSliceMs = 20;
// How long a request is sent again after refusals (429, 503) before the
// refusal counts as its answer.
inline constexpr int DefaultRateLimitWaitMs = 60000;
// The bound new clients start with: DefaultRateLimitWaitMs unless set
// (tests of the window shorten it).
int RateLimitWaitMsForNewClients();
void SetRateLimitWaitMsForNewClients(int Ms);

struct THttpResponse {
  int Status = 0;
  std::string StatusText;  // reason phrase of the status line, may be empty
  std::string Body;
};

class THttpClient {
 public:
  // Milliseconds to wait for the connection (TCP and TLS).
  int ConnectTimeout = 3000;
  // Milliseconds without any byte sent or received after which a request is
  // abandoned with ETimeoutError. The services may take long to answer, but
  // a peer that never answers must not block the program for ever.
  int IdleTimeout = 300000;
  // Milliseconds the whole request may take, connection to last byte; a
  // peer that trickles its reply still ends there (ETimeoutError).
  int Deadline = DefaultDeadlineMs;
  // Largest reply body accepted; a larger one raises EReplyTooLarge.
  size_t MaxReplyBytes = DefaultMaxReplyBytes;
  // Milliseconds a request goes on being sent again after refusals (429,
  // 503), from its first refusal.
  int RateLimitWaitMs = RateLimitWaitMsForNewClients();
  // Request header lines, each "Name: value".
  std::vector<std::string> Headers;

  // Both accept every status; only transport failures raise. Hook runs
  // while the request waits (inside RunSideBySide the run's caller pumps,
  // and the run's Cancel ends the request).
  THttpResponse Get(const std::string& url, const TWaitHook& Hook) const;
  THttpResponse Post(const std::string& url, const std::string& body, const TWaitHook& Hook) const;

 private:
  THttpResponse Perform(const std::string& url, bool post, const std::string& body, const TWaitHook& Hook) const;
};

// The most requests one run keeps in flight at once.
inline constexpr size_t MaxRequestsAtOnce = 6;

// Runs Task(0) .. Task(Count - 1), each on a thread of its own and at most
// MaxAtOnce at a time, started in index order. The tasks never run their
// own code at the same time, nor while the caller's Hook pumps: a task runs
// only while every other one waits for a request. So the requests of up to
// MaxAtOnce tasks are in flight together while the code around them runs as
// if one after the other on the caller's thread. A task that returns false
// stops the run: no task starts after it. When Hook says Cancelled, no task
// starts and the requests in flight end with ERequestCancelled inside their
// tasks; once all have ended, RunSideBySide raises ERequestCancelled.
// An exception that leaves a task stops the run and is raised again here
// (the one of the lowest index) after all tasks have ended.
void RunSideBySide(size_t Count, size_t MaxAtOnce, const std::function<bool(size_t)>& Task,
                   const TWaitHook& Hook);

// What the program sent since it started: requests, new connections they
// opened (a reused connection counts once), requests sent again after a
// refusal (429, 503), and requests sent again after their kept connection
// was lost.
struct THttpCounters {
  long long Requests = 0;
  long long Connections = 0;
  long long Refused = 0;
  long long Resent = 0;
};
THttpCounters HttpCounters();

// Percent-encoding of every byte outside the unreserved set given.
std::string UrlEncode(const std::string& text, const std::string& keep, bool spaceAsPlus);

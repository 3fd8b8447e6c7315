// A small blocking HTTP/1.1 client over libcurl. A client object may be
// created for one request and freed after it: the transfers of every client
// run on one network thread of the program, which keeps the connections to
// each host open and reuses them for the next requests. Certificates are
// verified, redirects are not followed and "Expect: 100-continue" is never
// sent. The status line's reason phrase is kept, since several services
// report their refusals only through it. Every request is bounded: in time
// as a whole, in time without any byte, and in the size of the reply.
//
// While a request waits for its answer, the sending thread runs the
// client's wait hook (the window's event pump) every few milliseconds and
// stops the transfer as soon as the hook says the run was cancelled.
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
// parts are optional.
struct TWaitHook {
  // Runs between short waits (the window's event pump).
  std::function<void()> Pump;
  // Asked after every Pump; true stops the transfer with ERequestCancelled.
  std::function<bool()> Cancelled;

  bool IsCancelled() const { return Cancelled && Cancelled(); }
};

// Milliseconds between two runs of a wait hook.
inline constexpr int WaitSliceMs = 20;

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
  // Request header lines, each "Name: value".
  std::vector<std::string> Headers;
  // Run while a request waits (not inside RunSideBySide, whose caller pumps).
  TWaitHook Hook;

  // Both accept every status; only transport failures raise.
  THttpResponse Get(const std::string& url) const;
  THttpResponse Post(const std::string& url, const std::string& body) const;

 private:
  THttpResponse Perform(const std::string& url, bool post, const std::string& body) const;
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

// What the program sent since it started: requests, and new connections
// they opened (a reused connection counts once).
struct THttpCounters {
  long long Requests = 0;
  long long Connections = 0;
};
THttpCounters HttpCounters();

// Percent-encoding of every byte outside the unreserved set given.
std::string UrlEncode(const std::string& text, const std::string& keep, bool spaceAsPlus);

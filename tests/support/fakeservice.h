// A scripted HTTP/1.1 service on 127.0.0.1 for tests of the service clients.
// It listens on an ephemeral port, records every request (method, path,
// query, headers, body) and answers request number n with the n-th reply of
// its script (the last reply repeats once the script runs out). A reply sets
// the status with any reason phrase (also none), headers, body and a delay;
// it may also never come (Silent), come one byte at a time (TrickleMs), be
// larger than any client should take (Huge) or be a closed connection
// (Dropped), be cut by a reset midway (ResetMidway), be followed by the
// connection closing unasked (CloseAfterMs) or go out in two writes
// (SplitWrites). ClosedPortUrl() gives an
// address where nothing listens.
//
// Every connection is served on a thread of its own, so requests sent side
// by side are received side by side. The connection is closed after the
// reply unless KeepAlive is set; then it serves request after request until
// the client closes it. A client that gives up and closes its side ends a
// delayed, silent or trickled reply at once. A Responder, when set, answers
// each request in place of the script (it may take its time: it runs on the
// connection's thread).
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct TFakeReply {
  int Status = 200;
  std::string Reason = "OK";  // written as given; empty writes no phrase
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Body;
  int DelayMs = 0;  // wait before answering
  int TrickleMs = 0;  // > 0: the body is sent one byte at a time, this far apart
  size_t FillBytes = 0;  // filler bytes sent after Body, without holding them in memory
  bool Hangup = false;   // the connection is closed without any reply
  // The status line, the headers and half the body are sent, then the
  // connection is reset.
  bool ResetMidway = false;
  // >= 0: the connection is closed this many milliseconds after the reply,
  // without a word (a kept connection the server drops unasked).
  int CloseAfterMs = -1;
  // The head and the body go out in two writes, without TCP_NODELAY (as
  // Python's http.server writes).
  bool SplitWrites = false;

  static TFakeReply Json(const std::string& body, int status = 200, const std::string& reason = "OK") {
    TFakeReply r;
    r.Status = status;
    r.Reason = reason;
    r.Headers = {{"Content-Type", "application/json"}};
    r.Body = body;
    return r;
  }
  static TFakeReply Text(const std::string& body, int status = 200, const std::string& reason = "OK") {
    TFakeReply r;
    r.Status = status;
    r.Reason = reason;
    r.Headers = {{"Content-Type", "text/plain"}};
    r.Body = body;
    return r;
  }
  // Accepts the request and never answers (until the client gives up).
  static TFakeReply Silent() {
    TFakeReply r;
    r.DelayMs = 24 * 3600 * 1000;
    return r;
  }
  // A JSON reply whose body arrives one byte every Ms milliseconds.
  static TFakeReply Trickle(const std::string& body, int ms) {
    TFakeReply r = Json(body);
    r.TrickleMs = ms;
    return r;
  }
  // The request is read and the connection closed without a reply.
  static TFakeReply Dropped() {
    TFakeReply r;
    r.Hangup = true;
    return r;
  }
  // A reply of Bytes bytes of filler.
  static TFakeReply Huge(size_t bytes) {
    TFakeReply r = Text("");
    r.FillBytes = bytes;
    return r;
  }
  // One reply that each language-model client (OpenAI, Gemini, Claude,
  // Ollama) reads as the answer Text.
  static TFakeReply LLMAnswer(const std::string& text);
};

struct TRecordedRequest {
  std::string Method;
  std::string Target;  // path and query as sent
  std::string Path;    // before "?"
  std::string Query;   // after "?", still encoded
  std::vector<std::pair<std::string, std::string>> Headers;  // in order
  std::string Body;

  bool HasHeader(const std::string& name) const;
  // Value of the first header of that name (letter case ignored), or "".
  std::string Header(const std::string& name) const;
};

class TFakeService {
 public:
  TFakeService();
  ~TFakeService();
  TFakeService(const TFakeService&) = delete;
  TFakeService& operator=(const TFakeService&) = delete;

  int Port() const { return port_; }
  // "http://127.0.0.1:<port>/"
  std::string Url() const;

  void Script(std::vector<TFakeReply> replies);
  void Reply(TFakeReply reply) { Script({std::move(reply)}); }
  void Respond(std::function<TFakeReply(const TRecordedRequest&)> responder);
  // Keeps connections open after a reply (set before the first request).
  void SetKeepAlive(bool on) { keepAlive_ = on; }
  // A request that comes while Limit others are in flight gets Refusal at
  // once, in place of its scripted reply (a service that takes at most
  // Limit at a time).
  void SetInFlightLimit(size_t Limit, TFakeReply Refusal);

  // Connections accepted so far.
  size_t ConnectionCount() const;
  // The most requests received and not yet answered at one moment.
  size_t PeakInFlight() const;
  // Requests whose client closed the connection before the reply was sent.
  size_t AbandonedCount() const;
  // Requests refused for the in-flight limit.
  size_t RefusedCount() const;

  std::vector<TRecordedRequest> Requests() const;
  size_t RequestCount() const;
  // The last request; fails the current test when there was none.
  TRecordedRequest Last() const;

  // A loopback address on which nothing listens (connections are refused).
  static std::string ClosedPortUrl();

 private:
  void Run();
  void ServeConnection(int fd);
  // One request of the connection; false when the connection is done.
  bool Serve(int fd, std::string& pending);
  // Waits ms; false when the service stops or the client closed its side.
  bool Hold(int fd, int ms);

  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  std::vector<TFakeReply> script_;
  std::function<TFakeReply(const TRecordedRequest&)> responder_;
  std::vector<TRecordedRequest> requests_;
  std::atomic<bool> keepAlive_{false};
  size_t connections_ = 0;
  size_t inFlight_ = 0;
  size_t peakInFlight_ = 0;
  size_t abandoned_ = 0;
  size_t inFlightLimit_ = 0;  // 0: none
  TFakeReply limitRefusal_;
  size_t refused_ = 0;
  std::vector<std::thread> connectionThreads_;  // guarded by mutex_
  std::thread thread_;
};

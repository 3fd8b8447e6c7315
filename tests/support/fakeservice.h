// A scripted HTTP/1.1 service on 127.0.0.1 for tests of the service clients.
// It listens on an ephemeral port, records every request (method, path,
// query, headers, body) and answers request number n with the n-th reply of
// its script (the last reply repeats once the script runs out). A reply sets
// the status with any reason phrase (also none), headers, body and a delay;
// it may also never come (Silent), come one byte at a time (TrickleMs), be
// larger than any client should take (Huge) or be a closed connection
// (Dropped). ClosedPortUrl() gives an
// address where nothing listens.
//
// The service handles one connection at a time on its own thread and always
// closes the connection after the reply. A client that gives up and closes
// its side ends a delayed, silent or trickled reply at once, so the next
// request is served (and recorded) without waiting.
#pragma once

#include <atomic>
#include <condition_variable>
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

  std::vector<TRecordedRequest> Requests() const;
  size_t RequestCount() const;
  // The last request; fails the current test when there was none.
  TRecordedRequest Last() const;

  // A loopback address on which nothing listens (connections are refused).
  static std::string ClosedPortUrl();

 private:
  void Run();
  void Serve(int fd);
  // Waits ms; false when the service stops or the client closed its side.
  bool Hold(int fd, int ms);

  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  std::vector<TFakeReply> script_;
  std::vector<TRecordedRequest> requests_;
  std::thread thread_;
};

// A scripted HTTP/1.1 service on 127.0.0.1 for tests of the service clients.
// It listens on an ephemeral port, records every request (method, path,
// query, headers, body) and answers request number n with the n-th reply of
// its script (the last reply repeats once the script runs out). A reply sets
// the status with any reason phrase (also none), headers, body and a delay.
// ClosedPortUrl() gives an address where nothing listens.
//
// The service handles one connection at a time on its own thread and always
// closes the connection after the reply.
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
  bool Wait(int ms);  // false when stopping

  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  std::vector<TFakeReply> script_;
  std::vector<TRecordedRequest> requests_;
  std::thread thread_;
};

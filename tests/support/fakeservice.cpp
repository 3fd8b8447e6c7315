/*
 * Runs a small HTTP/1.1 server on a loopback port for tests: it records each request and answers
 * it from a responder, a script of replies or an in-flight refusal. The constructor opens the
 * listener and starts Run, which accepts connections and gives each one its own thread;
 * ServeConnection calls Serve for one request after another while keepAlive_ holds. Serve parses a
 * request, picks the reply under mutex_, then writes it with whatever delay, trickle, filler,
 * hangup or reset the reply asks for. The counters, records and reply settings all share mutex_.
 */
#include "support/fakeservice.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "core/textsplit.h"

namespace {

// Only ASCII letters are changed and other bytes pass through as they are, so header names compare
// without case for ASCII.
std::string Lower(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

using txt::Trim;

// Port 0 makes the kernel pick a free port, which is written to port. The caller owns the returned
// descriptor; a failing socket or bind throws runtime_error.
int LoopbackSocket(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    throw std::runtime_error("bind failed");
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

// send may write only part of the data, hence the loop. MSG_NOSIGNAL makes a write to a closed
// peer fail instead of raising SIGPIPE. A zero-byte or failed send returns false.
bool SendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool TRecordedRequest::HasHeader(const std::string& name) const {
  for (const auto& h : Headers)
    if (Lower(h.first) == Lower(name)) return true;
  return false;
}

// The first header matching without case wins. An absent header gives an empty string, so
// HasHeader is what tells a missing header from an empty one.
std::string TRecordedRequest::Header(const std::string& name) const {
  for (const auto& h : Headers)
    if (Lower(h.first) == Lower(name)) return h.second;
  return {};
}

TFakeService::TFakeService() {
  // Requests to the fake must never be routed through a proxy.
  ::setenv("no_proxy", "127.0.0.1,localhost", 1);
  ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  listenFd_ = LoopbackSocket(port_);
  if (::listen(listenFd_, 16) != 0) {
    ::close(listenFd_);
    throw std::runtime_error("listen failed");
  }
  // The thread starts only after listen succeeded, so Run never polls a socket that is not
  // listening.
  thread_ = std::thread([this] { Run(); });
}

// Order matters. Setting stop_ and notifying stopped_ wakes any Hold at once. Joining the accept
// thread first means no connection thread is added after the list is swapped out and joined.
TFakeService::~TFakeService() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  stopped_.notify_all();
  thread_.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connections.swap(connectionThreads_);
  }
  for (std::thread& t : connections) t.join();
  ::close(listenFd_);
}

void TFakeService::Respond(std::function<TFakeReply(const TRecordedRequest&)> responder) {
  std::lock_guard<std::mutex> lock(mutex_);
  responder_ = std::move(responder);
}

size_t TFakeService::ConnectionCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_;
}

size_t TFakeService::PeakInFlight() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return peakInFlight_;
}

size_t TFakeService::RefusedCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return refused_;
}

// A Limit of 0 turns the check off, because Serve tests inFlightLimit_ > 0.
void TFakeService::SetInFlightLimit(size_t Limit, TFakeReply Refusal) {
  std::lock_guard<std::mutex> lock(mutex_);
  inFlightLimit_ = Limit;
  limitRefusal_ = std::move(Refusal);
}

size_t TFakeService::AbandonedCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return abandoned_;
}

std::string TFakeService::Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

// The nth request received, counted over all connections, gets the nth reply, and the last reply
// repeats once the list runs out. A responder set by Respond takes precedence.
void TFakeService::Script(std::vector<TFakeReply> replies) {
  std::lock_guard<std::mutex> lock(mutex_);
  script_ = std::move(replies);
}

std::vector<TRecordedRequest> TFakeService::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

size_t TFakeService::RequestCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_.size();
}

TRecordedRequest TFakeService::Last() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (requests_.empty()) {
    ADD_FAILURE() << "the fake service received no request";
    return {};
  }
  return requests_.back();
}

// The lambda runs once per program, so every call returns the same port.
std::string TFakeService::ClosedPortUrl() {
  // Bound but never listening: connects are refused. The socket stays open
  // for the life of the test program, so no other process can take the port.
  static const int port = [] {
    int p = 0;
    LoopbackSocket(p);
    return p;
  }();
  return "http://127.0.0.1:" + std::to_string(port) + "/";
}

// Waits in steps of at most 20 ms, so a stop or a client hangup is noticed quickly; for ms = 50
// the steps are 20, 20 and 10. It returns true when the time ran out and false on stop, or when a
// peeked recv of 0 bytes shows the client closed.
bool TFakeService::Hold(int fd, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      const auto step = std::min<std::chrono::milliseconds>(left, std::chrono::milliseconds(20));
      if (stopped_.wait_for(lock, step, [this] { return stop_.load(); })) return false;
    }
    // A client that closed its side has given up on the reply.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0) {
      char c;
      if (::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0) return false;
    }
  }
}

void TFakeService::Run() {
  while (!stop_) {
    pollfd p{listenFd_, POLLIN, 0};
    // The 20 ms timeout bounds how long a stop waits before this loop sees stop_.
    int r = ::poll(&p, 1, 20);
    if (r <= 0) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    ++connections_;
    connectionThreads_.emplace_back([this, fd] {
      ServeConnection(fd);
      ::close(fd);
    });
  }
}

// pending carries bytes read past one request into the next call, so pipelined requests are not
// lost.
void TFakeService::ServeConnection(int fd) {
  std::string pending;
  while (Serve(fd, pending) && keepAlive_) {
  }
}

// Returns true only when a full reply went out and the connection may carry another request.
bool TFakeService::Serve(int fd, std::string& data) {
  // Read the head, then as many body bytes as Content-Length announces.
  size_t headEnd = std::string::npos;
  size_t need = std::string::npos;
  char buf[8192];
  // The last Content-Length line wins, and strtoul turns a non-number into 0. For example, a head
  // whose blank line starts at 76 with Content-Length: 10 gives need = 76 + 4 + 10 = 90.
  auto scanHead = [&] {
    headEnd = data.find("\r\n\r\n");
    if (headEnd == std::string::npos) return;
    size_t length = 0;
    size_t pos = data.find("\r\n") + 2;
    while (pos < headEnd) {
      size_t eol = data.find("\r\n", pos);
      std::string line = data.substr(pos, eol - pos);
      size_t colon = line.find(':');
      if (colon != std::string::npos && Lower(Trim(line.substr(0, colon))) == "content-length")
        length = std::strtoul(Trim(line.substr(colon + 1)).c_str(), nullptr, 10);
      pos = eol + 2;
    }
    need = headEnd + 4 + length;
  };
  scanHead();
  while (!stop_) {
    // The buffer may already hold a whole request left over from the previous read, so it is
    // checked before waiting on the socket.
    if (headEnd != std::string::npos && data.size() >= need) break;
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, 20);
    if (r < 0 && errno != EINTR) return false;
    if (r <= 0) continue;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    data.append(buf, static_cast<size_t>(n));
    if (headEnd == std::string::npos) scanHead();
  }
  // A stop, or a peer that closes before a full head arrives, records no request.
  if (stop_ || headEnd == std::string::npos) return false;

  TRecordedRequest req;
  size_t eol = data.find("\r\n");
  std::string requestLine = data.substr(0, eol);
  size_t sp1 = requestLine.find(' ');
  size_t sp2 = requestLine.find(' ', sp1 + 1);
  req.Method = requestLine.substr(0, sp1);
  req.Target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
  size_t q = req.Target.find('?');
  req.Path = req.Target.substr(0, q);
  if (q != std::string::npos) req.Query = req.Target.substr(q + 1);
  size_t pos = eol + 2;
  while (pos < headEnd) {
    size_t e = data.find("\r\n", pos);
    std::string line = data.substr(pos, e - pos);
    size_t colon = line.find(':');
    if (colon != std::string::npos) req.Headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    pos = e + 2;
  }
  // Exactly need bytes are used; anything after them stays in data for the next request.
  req.Body = data.substr(headEnd + 4, need - headEnd - 4);
  data.erase(0, need);

  TFakeReply reply;
  std::function<TFakeReply(const TRecordedRequest&)> responder;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t index = requests_.size();
    responder = responder_;
    if (!responder && !script_.empty()) reply = script_[index < script_.size() ? index : script_.size() - 1];
    requests_.push_back(req);
    // When the limit is already reached, the refusal replaces both responder and script. The
    // request is still recorded and still counted in flight.
    if (inFlightLimit_ > 0 && inFlight_ >= inFlightLimit_) {
      responder = nullptr;
      reply = limitRefusal_;
      ++refused_;
    }
    peakInFlight_ = std::max(peakInFlight_, ++inFlight_);
  }
  // The responder runs without mutex_ held, so it may block or call the service's locked methods.
  if (responder) reply = responder(req);
  // A request is in flight until its answer starts: the client may send its
  // next request as soon as the answer is in, before this thread goes on.
  bool inFlight = true;
  // The flag makes the decrement happen at most once. The second call after the lambda covers
  // replies that end before the status line, such as a hangup or an interrupted delay.
  auto answerStarts = [&] {
    std::lock_guard<std::mutex> lock(mutex_);
    if (inFlight) --inFlight_;
    inFlight = false;
  };
  const bool answered = [&] {
    if (reply.DelayMs > 0 && !Hold(fd, reply.DelayMs)) return false;
    if (reply.Hangup) return false;
    answerStarts();

    std::string out = "HTTP/1.1 " + std::to_string(reply.Status) + " " + reply.Reason + "\r\n";
    for (const auto& h : reply.Headers) out += h.first + ": " + h.second + "\r\n";
    // Content-Length includes the filler sent after the body, so the client waits for Body.size()
    // + FillBytes bytes.
    out += "Content-Length: " + std::to_string(reply.Body.size() + reply.FillBytes) + "\r\n";
    out += keepAlive_ ? "\r\n" : "Connection: close\r\n\r\n";
    if (reply.ResetMidway) {
      // Half the answer, then a reset: no orderly end of the connection.
      SendAll(fd, out + reply.Body.substr(0, reply.Body.size() / 2));
      // SO_LINGER with a zero timeout makes the close send a reset instead of an orderly end.
      linger hard{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
      return false;
    }
    if (reply.SplitWrites) {
      if (!SendAll(fd, out) || !SendAll(fd, reply.Body)) return false;
    } else if (reply.TrickleMs <= 0) {
      out += reply.Body;
      if (!SendAll(fd, out)) return false;
    } else {
      if (!SendAll(fd, out)) return false;
      // One byte per send, with a TrickleMs pause after each; a client that closes stops the
      // trickle.
      for (char c : reply.Body)
        if (!SendAll(fd, std::string(1, c)) || !Hold(fd, reply.TrickleMs)) return false;
    }
    // The filler goes out in 64 KiB pieces; for FillBytes = 150000 these are 65536, 65536 and
    // 18928.
    const std::string filler(64 * 1024, 'x');
    for (size_t sent = 0; sent < reply.FillBytes && !stop_;) {
      const size_t n = std::min(filler.size(), reply.FillBytes - sent);
      if (!SendAll(fd, filler.substr(0, n))) return false;
      sent += n;
    }
    return true;
  }();
  answerStarts();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only failures the reply did not ask for, and that a stop did not cause, count as abandoned.
    if (!answered && !reply.Hangup && !reply.ResetMidway && !stop_) ++abandoned_;
  }
  if (answered && reply.CloseAfterMs >= 0) {
    // The connection ends as if kept, unasked: what the client sent on it
    // meanwhile is never read.
    Hold(fd, reply.CloseAfterMs);
    return false;
  }
  return answered;
}

// The same text is placed under several response shapes (choices, candidates, a content array and
// message.content), so a client reading any of them finds it.
TFakeReply TFakeReply::LLMAnswer(const std::string& text) {
  using J = nlohmann::ordered_json;
  J j = {{"choices", J::array({{{"message", {{"content", text}}}}})},
         {"candidates", J::array({{{"content", {{"parts", J::array({{{"text", text}}})}}}}})},
         {"content", J::array({{{"type", "text"}, {"text", text}}})},
         {"message", {{"content", text}}}};
  return Json(j.dump());
}

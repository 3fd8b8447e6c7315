/*
 * ServerPort takes an explicit port out of an address with a regex. IsPortInUse probes that port
 * with a non-blocking IPv4 connect bounded by poll, then reads SO_ERROR to learn whether the
 * connect succeeded. The two functions do not depend on each other, and TSocket closes the socket
 * on every return.
 */
#include "server/serverport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <regex>
#include <sys/socket.h>
#include <unistd.h>

#include "core/inifile.h"

int ServerPort(const std::string& url) {
  // After "://", a host without ":" or "/" (or a bracketed IPv6 host), then
  // ":" and the digits of the port.
  static const std::regex re(R"(://(\[[^\]/]*\]|[^:/\[]+):(\d+))");
  std::smatch m;
  if (!std::regex_search(url, m, re)) return DefaultServerPort;
  int port = 0;
  if (!ParseInt(m[2].str(), port) || port < 1 || port > 65535) return -1;
  return port;
}

namespace {

// Closes the socket on every way out.
class TSocket {
 public:
  TSocket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {}
  ~TSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

bool IsPortInUse(int port, const std::string& host, int timeoutMs) {
  if (port < 1 || port > 65535) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) return false;
  TSocket s;
  if (s.fd() < 0) return false;
  if (::connect(s.fd(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return true;
  // For a non-blocking connect, any result other than EINPROGRESS, such as ECONNREFUSED, counts as
  // not in use.
  if (errno != EINPROGRESS) return false;

  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{s.fd(), POLLOUT, 0};
    int r = ::poll(&p, 1, static_cast<int>(left));
    // After an interrupted poll, the time left is worked out again on the next pass.
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    int err = 0;
    socklen_t len = sizeof err;
    // POLLOUT only says that the connect has finished; SO_ERROR says whether it succeeded.
    if (::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) return false;
    return err == 0;
  }
}

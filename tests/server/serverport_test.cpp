/*
 * Tests the two helpers that read a port from a server address and probe whether something listens
 * on a port. The first checks a table of addresses against the port expected: DefaultServerPort
 * where none is written, and -1 where the number lies outside 1 to 65535. The second binds a
 * listener on a port the kernel picks, then probes it while it listens and again after it is
 * closed.
 */
#include "server/serverport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

TEST(ServerPort, FromTheAddress) {
  struct Case {
    const char* Url;
    int Port;
  } cases[] = {
      {"http://127.0.0.1:8080/", 8080},
      {"http://127.0.0.1/", DefaultServerPort},  // no explicit port
      {"http://localhost:5001", 5001},
      {"", DefaultServerPort},
      {"127.0.0.1:8080", DefaultServerPort},  // no scheme: no port is found
      {"http://[::1]:7000/", 7000},
      {"http://host:80abc/", 80},             // the digits right after ":"
      {"http://host:1/", 1},                  // lowest valid
      {"http://host:65535/", 65535},          // highest valid
      {"http://host:0/", -1},                 // just below
      {"http://host:65536/", -1},             // just above
      {"http://host:99999999999/", -1},       // no 32-bit number
  };
  for (const Case& c : cases) EXPECT_EQ(ServerPort(c.Url), c.Port) << c.Url;
}

TEST(ServerPort, ProbeSeesAListenerOnlyWhileItListens) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 in the zeroed address lets the kernel choose a free port, which getsockname reads back
  // below.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 4), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const int port = ntohs(addr.sin_port);

  EXPECT_TRUE(IsPortInUse(port));
  ::close(fd);
  EXPECT_FALSE(IsPortInUse(port));
  // Invalid input: no probe at all.
  EXPECT_FALSE(IsPortInUse(-1));
  EXPECT_FALSE(IsPortInUse(70000));
  EXPECT_FALSE(IsPortInUse(port, "not-an-address"));
}

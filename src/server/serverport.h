// The local translation server's port: taken from its base address and
// probed with a TCP connect on the loopback interface.
#pragma once

#include <string>

inline constexpr int DefaultServerPort = 5000;

// The explicit port of an address ("http://host:8080/" gives 8080), or
// DefaultServerPort when it names none; -1 when the port is not a number in
// 1..65535, so that nothing is probed or started for it.
int ServerPort(const std::string& url);

// True when a TCP connection to Host:Port succeeds within TimeoutMs. Host is
// a dotted IPv4 address (no name look-up). Any failure reports false.
bool IsPortInUse(int port, const std::string& host = "127.0.0.1", int timeoutMs = 3000);

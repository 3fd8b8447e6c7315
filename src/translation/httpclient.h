// A small blocking HTTP/1.1 client over libcurl. Every request gets its own
// easy handle, so a client object may be created for one request and freed
// after it. Certificates are verified, redirects are not followed and
// "Expect: 100-continue" is never sent. The status line's reason phrase is
// kept, since several services report their refusals only through it.
// Every request is bounded: in time as a whole, in time without any byte,
// and in the size of the reply.
#pragma once

#include <cstddef>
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

  // Both accept every status; only transport failures raise.
  THttpResponse Get(const std::string& url) const;
  THttpResponse Post(const std::string& url, const std::string& body) const;

 private:
  THttpResponse Perform(const std::string& url, bool post, const std::string& body) const;
};

// Percent-encoding of every byte outside the unreserved set given.
std::string UrlEncode(const std::string& text, const std::string& keep, bool spaceAsPlus);

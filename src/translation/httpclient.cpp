#include "translation/httpclient.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  ~CurlGlobal() { curl_global_cleanup(); }
};

void EnsureCurl() { static CurlGlobal global; }

struct Transfer {
  THttpResponse* response;
  int idleTimeout;
  size_t maxBytes;
  curl_off_t lastBytes = -1;
  std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
  bool stalled = false;
  bool tooLarge = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t->maxBytes > 0 && n > t->maxBytes - std::min(t->maxBytes, t->response->Body.size())) {
    t->tooLarge = true;
    return 0;  // stops the transfer
  }
  t->response->Body.append(data, n);
  return n;
}

// "60초", or "300 ms" for a time that is no whole number of seconds.
std::string DurationText(int ms) {
  if (ms >= 1000 && ms % 1000 == 0) return std::to_string(ms / 1000) + "초";
  return std::to_string(ms) + " ms";
}

// "4 MB", or the bytes for a limit below one megabyte.
std::string SizeText(size_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MB";
  return std::to_string(bytes) + " bytes";
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line (also after an interim reply): keep its reason phrase.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    std::string reason;
    size_t sp1 = line.find(' ');
    if (sp1 != std::string::npos) {
      size_t sp2 = line.find(' ', sp1 + 1);
      if (sp2 != std::string::npos) reason = line.substr(sp2 + 1);
    }
    t->response->StatusText = reason;
  }
  return size * count;
}

int OnProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* t = static_cast<Transfer*>(user);
  auto now = std::chrono::steady_clock::now();
  curl_off_t bytes = dlnow + ulnow;
  if (bytes != t->lastBytes) {
    t->lastBytes = bytes;
    t->lastActivity = now;
    return 0;
  }
  if (t->idleTimeout > 0 &&
      std::chrono::duration_cast<std::chrono::milliseconds>(now - t->lastActivity).count() >= t->idleTimeout) {
    t->stalled = true;
    return 1;  // abort the transfer
  }
  return 0;
}

bool IsSocketError(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_ABORTED_BY_CALLBACK:
      return true;
    default:
      return false;
  }
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

THttpResponse THttpClient::Get(const std::string& url) const { return Perform(url, false, {}); }

THttpResponse THttpClient::Post(const std::string& url, const std::string& body) const {
  return Perform(url, true, body);
}

THttpResponse THttpClient::Perform(const std::string& url, bool post, const std::string& body) const {
  EnsureCurl();
  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) throw EHttpError("HTTP 클라이언트를 만들 수 없습니다.");

  THttpResponse response;
  Transfer transfer{&response, IdleTimeout, MaxReplyBytes};
  char errorBuffer[CURL_ERROR_SIZE] = {0};

  curl_slist* raw = nullptr;
  for (const auto& h : Headers) raw = curl_slist_append(raw, h.c_str());
  // Never wait for a "100 Continue" that some servers do not send.
  raw = curl_slist_append(raw, "Expect:");
  std::unique_ptr<curl_slist, SlistDeleter> headers(raw);

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ConnectTimeout));
  if (Deadline > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(Deadline));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  if (post) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }

  CURLcode code = curl_easy_perform(c);
  if (code != CURLE_OK) {
    if (transfer.tooLarge)
      throw EReplyTooLarge("서비스의 응답이 너무 큽니다 (한도 " + SizeText(MaxReplyBytes) + ").");
    if (transfer.stalled)
      throw ETimeoutError("Connection timed out: no data for " + std::to_string(IdleTimeout) + " ms");
    std::string message = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
    if (code == CURLE_OPERATION_TIMEDOUT) {
      // Past the deadline once connected; before that, the connection
      // itself did not come about.
      curl_off_t connected = 0;
      curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connected);
      if (connected > 0)
        throw ETimeoutError("응답 시간 초과: " + DurationText(Deadline) + " 안에 응답이 끝나지 않았습니다.");
    }
    if (IsSocketError(code)) throw ESocketError(message);
    throw EHttpError(message);
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  response.Status = static_cast<int>(status);
  return response;
}

std::string UrlEncode(const std::string& text, const std::string& keep, bool spaceAsPlus) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char ch : text) {
    bool alnum = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    if (alnum || (ch != 0 && keep.find(static_cast<char>(ch)) != std::string::npos)) {
      out += static_cast<char>(ch);
    } else if (ch == ' ' && spaceAsPlus) {
      out += '+';
    } else {
      out += '%';
      out += hex[ch >> 4];
      out += hex[ch & 15];
    }
  }
  return out;
}

#include "translation/httpclient.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/fakeservice.h"

TEST(HttpClient, PostsBodyAndHeadersAndKeepsReasonPhrase) {
  TFakeService fake;
  fake.Reply(TFakeReply::Text("refused", 403, "Quota Exceeded"));
  THttpClient client;
  client.Headers = {"Content-Type: application/json", "X-Custom: a b"};
  // Large enough that a client would otherwise ask for "100 Continue".
  std::string body(200000, 'x');
  THttpResponse r = client.Post(fake.Url() + "p/q?x=1", body);
  EXPECT_EQ(r.Status, 403);
  EXPECT_EQ(r.StatusText, "Quota Exceeded");
  EXPECT_EQ(r.Body, "refused");
  TRecordedRequest req = fake.Last();
  EXPECT_EQ(req.Method, "POST");
  EXPECT_EQ(req.Path, "/p/q");
  EXPECT_EQ(req.Query, "x=1");
  EXPECT_EQ(req.Header("Content-Type"), "application/json");
  EXPECT_EQ(req.Header("x-custom"), "a b");
  EXPECT_FALSE(req.HasHeader("Expect"));
  EXPECT_EQ(req.Body, body);
}

TEST(HttpClient, EmptyReasonPhraseAndGet) {
  TFakeService fake;
  fake.Script({TFakeReply::Text("first", 500, ""), TFakeReply::Text("second")});
  THttpClient client;
  THttpResponse r1 = client.Get(fake.Url() + "a");
  THttpResponse r2 = client.Get(fake.Url() + "b");
  EXPECT_EQ(r1.Status, 500);
  EXPECT_EQ(r1.StatusText, "");
  EXPECT_EQ(r1.Body, "first");
  EXPECT_EQ(r2.Status, 200);
  EXPECT_EQ(r2.StatusText, "OK");
  auto reqs = fake.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].Method, "GET");
  EXPECT_EQ(reqs[1].Path, "/b");
}

TEST(HttpClient, RedirectsAreNotFollowed) {
  TFakeService fake;
  TFakeReply moved = TFakeReply::Text("", 302, "Found");
  moved.Headers.push_back({"Location", fake.Url() + "elsewhere"});
  fake.Reply(moved);
  THttpResponse r = THttpClient().Get(fake.Url());
  EXPECT_EQ(r.Status, 302);
  EXPECT_EQ(fake.RequestCount(), 1u);
}

TEST(HttpClient, RefusedConnectionIsASocketError) {
  THttpClient client;
  EXPECT_THROW(client.Post(TFakeService::ClosedPortUrl() + "x", "{}"), ESocketError);
}

TEST(HttpClient, EveryRequestIsBounded) {
  // Limits shortened for the test; the defaults are DefaultDeadlineMs and
  // DefaultMaxReplyBytes.
  struct Case {
    const char* what;
    TFakeReply reply;
    int idleMs, deadlineMs;
    size_t maxBytes;
    const char* error;  // "timeout", "large" or "" for an answer
  } cases[] = {
      {"silent peer, idle time-out first", TFakeReply::Silent(), 1000, 60000, 1000, "timeout"},
      {"silent peer, deadline first", TFakeReply::Silent(), 60000, 300, 1000, "timeout"},
      {"trickling peer is never idle, the deadline ends it", TFakeReply::Trickle(std::string(200, 'x'), 20), 150,
       600, 1000, "timeout"},
      {"a slow answer within both limits", TFakeReply::Trickle("[1,2]", 20), 1000, 5000, 1000, ""},
      {"a reply over the limit", TFakeReply::Huge(300000), 60000, 60000, 100000, "large"},
      {"a reply of exactly the limit", TFakeReply::Text(std::string(1000, 'y')), 60000, 60000, 1000, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TFakeService fake;
    fake.Reply(c.reply);
    THttpClient client;
    client.IdleTimeout = c.idleMs;
    client.Deadline = c.deadlineMs;
    client.MaxReplyBytes = c.maxBytes;
    const auto start = std::chrono::steady_clock::now();
    const std::string kind = c.error;
    if (kind == "timeout") {
      EXPECT_THROW(client.Get(fake.Url()), ETimeoutError);
    } else if (kind == "large") {
      try {
        client.Get(fake.Url());
        ADD_FAILURE() << "accepted";
      } catch (const EReplyTooLarge& e) {
        EXPECT_STREQ(e.what(), "서비스의 응답이 너무 큽니다 (한도 100000 bytes).");
      }
    } else {
      EXPECT_EQ(client.Get(fake.Url()).Body, c.reply.Body);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  }
}

TEST(HttpClient, DeadlineMessageNamesTheTime) {
  TFakeService fake;
  fake.Reply(TFakeReply::Silent());
  THttpClient client;
  client.Deadline = 200;
  try {
    client.Post(fake.Url(), "{}");
    ADD_FAILURE() << "no time-out";
  } catch (const ETimeoutError& e) {
    EXPECT_STREQ(e.what(), "응답 시간 초과: 200 ms 안에 응답이 끝나지 않았습니다.");
  }
  EXPECT_EQ(DefaultDeadlineMs, THttpClient().Deadline);
}

TEST(HttpClient, UrlEncodeKeepsOnlyTheGivenSet) {
  EXPECT_EQ(UrlEncode("a b&c=d/é", "-._", true), "a+b%26c%3Dd%2F%C3%A9");
  EXPECT_EQ(UrlEncode("a b*", "*", false), "a%20b*");
}

#include "translation/httpclient.h"

#include <gtest/gtest.h>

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

TEST(HttpClient, SilentPeerIsAbandonedAfterIdleTimeout) {
  TFakeService fake;
  TFakeReply slow = TFakeReply::Text("late");
  slow.DelayMs = 5000;
  fake.Reply(slow);
  THttpClient client;
  client.IdleTimeout = 1000;
  auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(client.Get(fake.Url()), ESocketError);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4500));
}

TEST(HttpClient, UrlEncodeKeepsOnlyTheGivenSet) {
  EXPECT_EQ(UrlEncode("a b&c=d/é", "-._", true), "a+b%26c%3Dd%2F%C3%A9");
  EXPECT_EQ(UrlEncode("a b*", "*", false), "a%20b*");
}

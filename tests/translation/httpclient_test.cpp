#include "translation/httpclient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "support/fakeservice.h"
#include "support/waituntil.h"

namespace {

// Count GETs of "/0" .. "/<Count - 1>" side by side; each gets "answer /i".
void ExpectEachItsOwnAnswer(const TFakeService& fake, size_t count) {
  std::vector<std::string> bodies(count);
  RunSideBySide(
      count, MaxRequestsAtOnce,
      [&](size_t i) {
        bodies[i] = THttpClient().Get(fake.Url() + std::to_string(i), NoWaitHook).Body;
        return true;
      },
      NoWaitHook);
  for (size_t i = 0; i < count; ++i) EXPECT_EQ(bodies[i], "answer /" + std::to_string(i));
}

}  // namespace

TEST(HttpClient, PostsBodyAndHeadersAndKeepsReasonPhrase) {
  TFakeService fake;
  fake.Reply(TFakeReply::Text("refused", 403, "Quota Exceeded"));
  THttpClient client;
  client.Headers = {"Content-Type: application/json", "X-Custom: a b"};
  // Large enough that a client would otherwise ask for "100 Continue".
  std::string body(200000, 'x');
  THttpResponse r = client.Post(fake.Url() + "p/q?x=1", body, NoWaitHook);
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
  THttpResponse r1 = client.Get(fake.Url() + "a", NoWaitHook);
  THttpResponse r2 = client.Get(fake.Url() + "b", NoWaitHook);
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
  THttpResponse r = THttpClient().Get(fake.Url(), NoWaitHook);
  EXPECT_EQ(r.Status, 302);
  EXPECT_EQ(fake.RequestCount(), 1u);
}

TEST(HttpClient, RefusedConnectionIsASocketError) {
  THttpClient client;
  EXPECT_THROW(client.Post(TFakeService::ClosedPortUrl() + "x", "{}", NoWaitHook), ESocketError);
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
      EXPECT_THROW(client.Get(fake.Url(), NoWaitHook), ETimeoutError);
    } else if (kind == "large") {
      try {
        client.Get(fake.Url(), NoWaitHook);
        ADD_FAILURE() << "accepted";
      } catch (const EReplyTooLarge& e) {
        EXPECT_STREQ(e.what(), "서비스의 응답이 너무 큽니다 (한도 100000 bytes).");
      }
    } else {
      EXPECT_EQ(client.Get(fake.Url(), NoWaitHook).Body, c.reply.Body);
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
    client.Post(fake.Url(), "{}", NoWaitHook);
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

TEST(HttpClient, ConnectionsAreKeptAndReused) {
  TFakeService fake;
  fake.SetKeepAlive(true);
  fake.Reply(TFakeReply::Text("x"));
  const THttpCounters before = HttpCounters();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(THttpClient().Get(fake.Url() + std::to_string(i), NoWaitHook).Body, "x");
  EXPECT_EQ(fake.RequestCount(), 5u);
  EXPECT_EQ(fake.ConnectionCount(), 1u);
  const THttpCounters after = HttpCounters();
  EXPECT_EQ(after.Requests - before.Requests, 5);
  EXPECT_EQ(after.Connections - before.Connections, 1);
}

TEST(HttpClient, TheWaitPumpsAndItsCancelEndsTheTransfer) {
  // The answer is held until the client has pumped three times: the wait
  // runs the hook while the request is in flight.
  TFakeService fake;
  std::atomic<int> pumps{0};
  fake.Respond([&](const TRecordedRequest&) {
    WaitUntil([&] { return pumps >= 3; });
    return TFakeReply::Text("late");
  });
  THttpClient client;
  TWaitHook hook;
  hook.Pump = [&] { ++pumps; };
  EXPECT_EQ(client.Get(fake.Url(), hook).Body, "late");

  // A service that never answers: Cancel ends the request, the connection
  // is closed.
  TFakeService silent;
  silent.Reply(TFakeReply::Silent());
  bool cancel = false;
  hook.Pump = [&] { cancel = silent.RequestCount() == 1; };
  hook.Cancelled = [&] { return cancel; };
  EXPECT_THROW(client.Get(silent.Url(), hook), ERequestCancelled);
  EXPECT_TRUE(WaitUntil([&] { return silent.AbandonedCount() == 1; }));
  // A request of a cancelled run is not sent at all.
  EXPECT_THROW(client.Get(silent.Url(), hook), ERequestCancelled);
  EXPECT_EQ(silent.RequestCount(), 1u);
}

TEST(HttpClient, TransportFailuresSpeakKoreanFirst) {
  try {
    THttpClient().Get(TFakeService::ClosedPortUrl(), NoWaitHook);
    ADD_FAILURE() << "connected";
  } catch (const ESocketError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("서버에 연결할 수 없습니다. (", 0), 0u) << e.what();
  }
  TFakeService fake;
  fake.Reply(TFakeReply::Dropped());
  try {
    THttpClient().Get(fake.Url(), NoWaitHook);
    ADD_FAILURE() << "answered";
  } catch (const ESocketError& e) {
    EXPECT_STREQ(e.what(), "서버가 응답 없이 연결을 끊었습니다. (Empty reply from server)");
  }
  fake.Reply(TFakeReply::Silent());
  THttpClient idle;
  idle.IdleTimeout = 300;
  try {
    idle.Get(fake.Url(), NoWaitHook);
    ADD_FAILURE() << "answered";
  } catch (const ETimeoutError& e) {
    EXPECT_STREQ(e.what(),
                 "응답 시간 초과: 300 ms 동안 받은 데이터가 없습니다. (Connection timed out: no data for 300 ms)");
  }
}

TEST(SideBySide, RequestsGoOutTogetherAndEachAnswerKeepsItsPlace) {
  // No answer before six requests are in flight; the later ones come back
  // first, so the answers arrive out of order.
  TFakeService fake;
  fake.Respond([&](const TRecordedRequest& r) {
    WaitUntil([&] { return fake.RequestCount() >= 6; });
    TFakeReply reply = TFakeReply::Text("answer " + r.Path);
    reply.DelayMs = r.Path == "/0" ? 60 : 0;
    return reply;
  });
  ExpectEachItsOwnAnswer(fake, 9);
  EXPECT_EQ(fake.PeakInFlight(), MaxRequestsAtOnce);
  EXPECT_EQ(fake.RequestCount(), 9u);
}

TEST(SideBySide, AStoppingTaskEndsTheLaterOnesAndCancelEndsAll) {
  // Task 1 stops the run: the requests of tasks 2..5 in flight are ended,
  // task 0 still gets its answer, and tasks 6..8 never start.
  TFakeService fake;
  fake.Respond([&](const TRecordedRequest& r) {
    if (r.Path == "/1") {
      WaitUntil([&] { return fake.RequestCount() >= 6; });
      return TFakeReply::Text("stop");
    }
    if (r.Path != "/0") return TFakeReply::Silent();
    WaitUntil([&] { return fake.AbandonedCount() >= 4; });
    return TFakeReply::Text("first");
  });
  std::vector<std::string> bodies(9);
  std::atomic<int> started{0};
  RunSideBySide(
      bodies.size(), MaxRequestsAtOnce,
      [&](size_t i) {
        ++started;
        try {
          bodies[i] = THttpClient().Get(fake.Url() + std::to_string(i), NoWaitHook).Body;
        } catch (const ERequestCancelled&) {
          bodies[i] = "cancelled";
        }
        return bodies[i] != "stop";
      },
      TWaitHook{});
  EXPECT_EQ(bodies[0], "first");
  EXPECT_EQ(bodies[1], "stop");
  for (size_t i = 2; i < 6; ++i) EXPECT_EQ(bodies[i], "cancelled");
  EXPECT_EQ(started, 6);

  // Cancel through the caller's hook: every request ends, the run raises.
  TFakeService silent;
  silent.Reply(TFakeReply::Silent());
  bool cancel = false;
  TWaitHook hook{[&] { cancel = silent.RequestCount() == 3; }, [&] { return cancel; }};
  EXPECT_THROW(RunSideBySide(
                   3, MaxRequestsAtOnce,
                   [&](size_t i) {
                     THttpClient().Get(silent.Url() + std::to_string(i), NoWaitHook);
                     return true;
                   },
                   hook),
               ERequestCancelled);
  EXPECT_TRUE(WaitUntil([&] { return silent.AbandonedCount() == 3; }));
}

TEST(HttpClient, RefusalsSlowTheClientDownAndNoRequestIsLost) {
  // A service that takes at most two requests at once and refuses the
  // others with 429 (Retry-After: 2): the refused ones are sent again when
  // a place is free, every request gets its own answer, and fewer go out
  // at once from then on.
  TFakeService fake;
  TFakeReply tooMany = TFakeReply::Text("slow down", 429, "Too Many Requests");
  tooMany.Headers.push_back({"Retry-After", "2"});
  fake.SetInFlightLimit(2, tooMany);
  fake.Respond([](const TRecordedRequest& r) {
    TFakeReply reply = TFakeReply::Text("answer " + r.Path);
    reply.DelayMs = 30;
    return reply;
  });
  const THttpCounters before = HttpCounters();
  ExpectEachItsOwnAnswer(fake, 12);
  EXPECT_GT(fake.RefusedCount(), 0u);
  EXPECT_EQ(fake.RequestCount(), 12 + fake.RefusedCount());
  EXPECT_EQ(HttpCounters().Refused - before.Refused, static_cast<long long>(fake.RefusedCount()));
}

TEST(HttpClient, ARefusalOfARequestSentWithOthersIsNotWaitedOut) {
  // Two requests go out together; the service holds the one that came in
  // first until the other is in too (so the two were in flight together
  // however slow the machine is), answers it, and refuses the other a
  // moment later (Retry-After: 30), when the first has ended. The refusal
  // speaks of the two sent at once, not of a host to leave alone: the
  // refused one goes again as soon as it can.
  TFakeService fake;
  std::mutex m;
  std::vector<std::string> arrived;
  std::atomic<bool> refused{false};
  fake.Respond([&](const TRecordedRequest& r) {
    size_t order;
    {
      std::lock_guard<std::mutex> lock(m);
      order = arrived.size();
      arrived.push_back(r.Path);
    }
    if (order == 0) {
      for (int i = 0; i < 1000; ++i) {
        {
          std::lock_guard<std::mutex> lock(m);
          if (arrived.size() > 1) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    } else if (!refused.exchange(true)) {
      TFakeReply busy = TFakeReply::Text("busy", 429, "Too Many Requests");
      busy.Headers.push_back({"Retry-After", "30"});
      busy.DelayMs = 200;
      return busy;
    }
    return TFakeReply::Text("answer " + r.Path);
  });
  std::vector<THttpResponse> answers(2);
  RunSideBySide(
      2, 2,
      [&](size_t i) {
        THttpClient client;
        client.RateLimitWaitMs = 5000;  // a wait for Retry-After would end in the refusal
        answers[i] = client.Get(fake.Url() + std::to_string(i), NoWaitHook);
        return true;
      },
      NoWaitHook);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(answers[i].Status, 200) << i;
    EXPECT_EQ(answers[i].Body, "answer /" + std::to_string(i));
  }
  EXPECT_EQ(fake.RequestCount(), 3u);
}

TEST(HttpClient, ARefusalAloneIsWaitedOutWithinItsBound) {
  struct Case {
    const char* what;
    std::vector<TFakeReply> script;
    int boundMs;
    int status;  // of the answer the caller gets
    size_t requests;
  } cases[] = {
      {"429 with Retry-After, then an answer", {TFakeReply::Text("busy", 429, ""), TFakeReply::Text("ok")}, 60000,
       200, 2},
      {"503 without Retry-After backs off, then an answer",
       {TFakeReply::Text("busy", 503, "Service Unavailable"), TFakeReply::Text("ok")}, 60000, 200, 2},
      {"refusals past the bound: the refusal is the answer", {TFakeReply::Text("busy", 429, "")}, 300, 429, 1},
      {"other refusals are answers at once", {TFakeReply::Text("no", 403, "Forbidden")}, 60000, 403, 1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (TFakeReply& r : c.script)
      if (r.Status == 429) r.Headers.push_back({"Retry-After", c.boundMs < 1000 ? "5" : "0"});
    TFakeService fake;
    fake.Script(c.script);
    THttpClient client;
    client.RateLimitWaitMs = c.boundMs;
    EXPECT_EQ(client.Get(fake.Url(), NoWaitHook).Status, c.status);
    EXPECT_EQ(fake.RequestCount(), c.requests);
  }

  // Cancel ends the wait for a refused request's next turn.
  TFakeService fake;
  TFakeReply busy = TFakeReply::Text("busy", 429, "");
  busy.Headers.push_back({"Retry-After", "30"});
  fake.Reply(busy);
  bool cancel = false;
  TWaitHook hook{[&] { cancel = fake.RequestCount() == 1; }, [&] { return cancel; }};
  EXPECT_THROW(THttpClient().Get(fake.Url(), hook), ERequestCancelled);
  EXPECT_EQ(fake.RequestCount(), 1u);
}

TEST(HttpClient, ARequestLostOnAKeptConnectionIsSentOnceMoreOnANewOne) {
  struct Case {
    const char* what;
    bool keepAlive;
    std::vector<TFakeReply> script;  // the second request's fate follows the first answer
    const char* second;              // its answer, or "" for a failure
    size_t requests, connections;
  } cases[] = {
      {"lost on the kept connection: sent again", true, {TFakeReply::Text("a"), TFakeReply::Dropped(), TFakeReply::Text("b")},
       "b", 3, 2},
      {"lost again on the new one: a failure", true,
       {TFakeReply::Text("a"), TFakeReply::Dropped(), TFakeReply::Dropped()}, "", 3, 2},
      {"lost on a new connection: a failure", false, {TFakeReply::Text("a"), TFakeReply::Dropped()}, "", 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TFakeService fake;
    fake.SetKeepAlive(c.keepAlive);
    fake.Script(c.script);
    EXPECT_EQ(THttpClient().Get(fake.Url(), NoWaitHook).Body, "a");
    if (*c.second)
      EXPECT_EQ(THttpClient().Get(fake.Url(), NoWaitHook).Body, c.second);
    else
      EXPECT_THROW(THttpClient().Get(fake.Url(), NoWaitHook), ESocketError);
    EXPECT_EQ(fake.RequestCount(), c.requests);
    EXPECT_EQ(fake.ConnectionCount(), c.connections);
  }

  // An answer cut by a reset after its first bytes is not sent again.
  TFakeService cut;
  cut.SetKeepAlive(true);
  TFakeReply half = TFakeReply::Text("a long enough answer");
  half.ResetMidway = true;
  cut.Script({TFakeReply::Text("a"), half});
  EXPECT_EQ(THttpClient().Get(cut.Url(), NoWaitHook).Body, "a");
  EXPECT_THROW(THttpClient().Get(cut.Url(), NoWaitHook), ESocketError);
  EXPECT_EQ(cut.RequestCount(), 2u);
}

TEST(HttpClient, AServerThatClosesItsKeptConnectionsUnaskedLosesNothing) {
  // Each connection ends 0-20 ms after its answer, without a word; 40
  // requests one after the other each get their answer.
  TFakeService fake;
  fake.SetKeepAlive(true);
  std::atomic<int> n{0};
  fake.Respond([&](const TRecordedRequest& r) {
    TFakeReply reply = TFakeReply::Text("answer " + r.Path);
    reply.CloseAfterMs = (n++ * 7) % 21;
    return reply;
  });
  for (int i = 0; i < 40; ++i) EXPECT_EQ(THttpClient().Get(fake.Url() + std::to_string(i), NoWaitHook).Body,
                                         "answer /" + std::to_string(i));
}

TEST(HttpClient, HeadAndBodyWrittenApartArriveWhole) {
  TFakeService fake;
  fake.SetKeepAlive(true);
  TFakeReply split = TFakeReply::Json(R"({"translated_text":"번역"})");
  split.SplitWrites = true;
  fake.Reply(split);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(THttpClient().Post(fake.Url(), "{}", NoWaitHook).Body, split.Body);
  EXPECT_EQ(fake.ConnectionCount(), 1u);
}

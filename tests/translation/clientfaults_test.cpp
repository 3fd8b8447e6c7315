// The seven translation clients side by side: a service that is down, one
// that never answers, one that sends too much, one whose reply cannot be
// read, and a blank text.
#include <chrono>
#include <functional>

#include "servicetest.h"
#include "translation/restclient.h"

namespace {

const char* const OllamaHint = "\r\nOllama 서버가 실행 중인지 확인해주세요.";

// What one call of a client came to.
struct Outcome {
  std::string result;
  std::string error;
  bool raised = false;  // the client raised (with the same text as error)
};

struct Client {
  const char* name;
  // Sends Text to the service at Base (the local server and Ollama take the
  // address; the others find it in the "Endpoints" section).
  std::function<Outcome(const std::string& base, const std::string& text, TServiceCall* call)> send;
};

// Runs a client routine that reports through its error argument, catching
// what the raising ones raise.
template <class F>
Outcome Run(std::string error, const F& f) {
  Outcome o;
  try {
    o.result = f(error);
  } catch (const std::exception& e) {
    o.raised = true;
    EXPECT_EQ(error, e.what());
  }
  o.error = error;
  return o;
}

const std::vector<Client>& Clients() {
  static const std::vector<Client> clients = {
      {"local server",
       [](const std::string& base, const std::string& text, TServiceCall* call) {
         return Run("", [&](std::string& e) { return TranslateLocal(base, text, e, false, call); });
       }},
      {"Google",
       [](const std::string&, const std::string& text, TServiceCall* call) {
         return Run("", [&](std::string& e) { return GoogleTranslate(text, "en", "ko", e, call); });
       }},
      {"DeepL",
       [](const std::string&, const std::string& text, TServiceCall* call) {
         return Run("", [&](std::string& e) { return TranslateDeepL(text, "key", "EN", "KO", e, false, call); });
       }},
      {"OpenAI",
       [](const std::string&, const std::string& text, TServiceCall* call) {
         return Run("", [&](std::string& e) { return TranslateOpenAI(text, "key", "m", "English", "Korean", e, call); });
       }},
      {"Gemini",
       [](const std::string&, const std::string& text, TServiceCall* call) {
         return Run("", [&](std::string& e) { return TranslateGemini("key", text, "English", "Korean", "m", e, call); });
       }},
      {"Claude",
       [](const std::string&, const std::string& text, TServiceCall* call) {
         return Run("", [&](std::string& e) { return TranslateClaude("key", text, "English", "Korean", "m", e, call); });
       }},
      {"Ollama",
       [](const std::string& base, const std::string& text, TServiceCall* call) {
         return Run("", [&](std::string& e) { return TranslateOllama(base, text, "English", "Korean", "m", e, call); });
       }},
  };
  return clients;
}

}  // namespace

using ClientFaults = ServiceTest;

TEST_F(ClientFaults, ServiceUnreachable) {
  struct Case {
    const char* client;
    std::string prefix;  // the message starts with it
    bool detail;         // and goes on with the connection's own words
    bool raises;
  } cases[] = {
      {"local server", "서버로부터 번역 결과를 받아오는 데 실패했습니다.", false, false},
      {"Google", "Google 번역 요청 실패: ", true, false},
      {"DeepL", "서버로부터 번역 결과를 받아오는 데 실패했습니다.\r", true, false},
      {"OpenAI", "서버로부터 결과를 받아오는 데 실패했습니다.", false, false},
      {"Gemini", "서버로부터 결과를 받아오는 데 실패했습니다.", false, false},
      {"Claude", "HTTP 요청 실패: 서버로부터 번역 결과를 받아오는 데 실패했습니다.", false, false},
      {"Ollama", "HTTP 오류: ", true, true},
  };
  const std::string closed = TFakeService::ClosedPortUrl();
  PointAt(closed);
  ASSERT_EQ(std::size(cases), Clients().size());
  for (size_t i = 0; i < Clients().size(); ++i) {
    const Case& c = cases[i];
    ASSERT_STREQ(Clients()[i].name, c.client);
    SCOPED_TRACE(c.client);
    TServiceCall call;
    Outcome o = Clients()[i].send(closed, "Hello", &call);
    EXPECT_EQ(o.result, "");
    EXPECT_EQ(o.raised, c.raises);
    EXPECT_EQ(o.error.rfind(c.prefix, 0), 0u) << o.error;
    if (c.detail) {
      EXPECT_GT(o.error.size(), c.prefix.size());
    } else {
      EXPECT_EQ(o.error, c.prefix);
    }
    if (c.raises) {
      EXPECT_EQ(o.error.substr(o.error.size() - std::string(OllamaHint).size()), OllamaHint);
    }
    EXPECT_EQ(call.Failure, TFailureKind::Unreachable) << "the caller can tell the service is down";
  }
}

TEST_F(ClientFaults, BlankTextSendsNothing) {
  // The language-model engines send a blank text all the same, except Claude.
  struct Case {
    const char* client;
    const char* text;
    bool sends;
  } cases[] = {
      {"local server", " \r\n\t ", false}, {"Google", "", false}, {"DeepL", "   ", false},
      {"OpenAI", " ", true},               {"Gemini", " ", true}, {"Claude", "  ", false},
      {"Ollama", "", true},
  };
  PointAt(fake_.Url());
  fake_.Reply(TFakeReply::Json("{}"));
  ASSERT_EQ(std::size(cases), Clients().size());
  for (size_t i = 0; i < Clients().size(); ++i) {
    const Case& c = cases[i];
    ASSERT_STREQ(Clients()[i].name, c.client);
    SCOPED_TRACE(c.client);
    const size_t before = fake_.RequestCount();
    Outcome o = Clients()[i].send(fake_.Url(), c.text, nullptr);
    EXPECT_EQ(fake_.RequestCount() - before, c.sends ? 1u : 0u);
    if (!c.sends) {
      EXPECT_EQ(o.result, "");
      EXPECT_EQ(o.error, "") << "nothing to report";
    }
  }
  // The general Claude call likewise, for a blank prompt.
  std::string error = "keep";
  EXPECT_EQ(CallClaude("k", " \r\n", "m", error), "");
  EXPECT_EQ(error, "keep");
  EXPECT_EQ(fake_.RequestCount(), 3u);
}

TEST_F(ClientFaults, ServiceThatNeverAnswersEndsAtTheDeadline) {
  PointAt(fake_.Url());
  fake_.Reply(TFakeReply::Silent());
  for (const Client& client : Clients()) {
    SCOPED_TRACE(client.name);
    TServiceCall call;
    call.DeadlineMs = 300;
    const auto start = std::chrono::steady_clock::now();
    Outcome o = client.send(fake_.Url(), "Hello", &call);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(o.result, "");
    EXPECT_NE(o.error.find("응답 시간 초과"), std::string::npos) << o.error;
    EXPECT_EQ(call.Failure, TFailureKind::TimedOut);
  }
  EXPECT_EQ(fake_.RequestCount(), Clients().size());
}

TEST_F(ClientFaults, ReplyOverTheLimitIsRefused) {
  PointAt(fake_.Url());
  fake_.Reply(TFakeReply::Huge(200000));
  for (const Client& client : Clients()) {
    SCOPED_TRACE(client.name);
    TServiceCall call;
    call.MaxReplyBytes = 100000;
    Outcome o = client.send(fake_.Url(), "Hello", &call);
    EXPECT_EQ(o.result, "");
    EXPECT_NE(o.error.find("서비스의 응답이 너무 큽니다 (한도 100000 bytes)"), std::string::npos) << o.error;
    EXPECT_EQ(call.Failure, TFailureKind::None) << "the service answered";
  }
}

TEST_F(ClientFaults, ReplyThatCannotBeReadIsSaidInWords) {
  // Each client's words for a reply that is no JSON; the reader's own text
  // ("[json.exception...") only ever follows them.
  struct Case {
    const char* client;
    std::string prefix;
    bool raises;
  } cases[] = {
      {"local server", "번역 요청 중 에러가 발생했습니다.", false},
      {"Google", "Google 번역 요청 실패: 서비스의 응답을 읽을 수 없습니다. ([json.exception.", false},
      {"DeepL", "서비스의 응답을 읽을 수 없습니다. ([json.exception.", false},
      {"OpenAI", "작업 요청 중 에러가 발생했습니다.", false},
      {"Gemini", "서비스의 응답을 읽을 수 없습니다. ([json.exception.", true},
      {"Claude", "서비스의 응답을 읽을 수 없습니다. ([json.exception.", false},
      {"Ollama", "HTTP 오류: 서비스의 응답을 읽을 수 없습니다. ([json.exception.", true},
  };
  PointAt(fake_.Url());
  fake_.Reply(TFakeReply::Text("<html><body>Service Unavailable</body></html>"));
  ASSERT_EQ(std::size(cases), Clients().size());
  for (size_t i = 0; i < Clients().size(); ++i) {
    const Case& c = cases[i];
    ASSERT_STREQ(Clients()[i].name, c.client);
    SCOPED_TRACE(c.client);
    Outcome o = Clients()[i].send(fake_.Url(), "Hello", nullptr);
    EXPECT_EQ(o.result, "");
    EXPECT_EQ(o.raised, c.raises);
    EXPECT_EQ(o.error.rfind(c.prefix, 0), 0u) << o.error;
  }
}

// The seven translation clients side by side: a service that is down, one
// that never answers, one that sends too much, one whose reply cannot be
// read or holds no usable answer, and a blank text.
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>

#include "servicetest.h"
#include "translation/restclient.h"

namespace {

// Suffix that ends the Ollama client's message when it raises on a service that is down; it starts
// with "\r\n", so it follows the connection's own words on a new line.
const char* const OllamaHint = "\r\nOllama 서버가 실행 중인지 확인해주세요.";

// What one call of a client came to.
struct Outcome {
  // Stays empty in every failure case below; a client that fails must not hand back partial text.
  std::string result;
  std::string error;
  // Set only when the routine threw; error then holds the text the client wrote before throwing.
  bool raised = false;  // the client raised (with the same text as error)
};

// Each test pairs its case table with Clients() by position, so name is what lets the tests check
// the pairing.
struct Client {
  const char* name;
  // Sends Text to the service at Base.
  std::function<Outcome(const std::string& base, const std::string& text, TServiceCall* call)> send;
};

// Runs a client routine that reports through its error argument, catching
// what the raising ones raise.
template <class F>
Outcome Run(std::string error, const F& f) {
  // error starts as the given text (always "" here) and is passed by reference to f, so a client
  // that only reports leaves its message there and one that raises must have written it there too.
  Outcome o;
  try {
    o.result = f(error);
  } catch (const std::exception& e) {
    o.raised = true;
    // A raising client must both store its message in the error argument and throw with the same
    // text; if they differ, this check fails.
    EXPECT_EQ(error, e.what());
  }
  // Copied after the try block so the message is recorded whether f returned or threw.
  o.error = error;
  return o;
}

// Built once on first use; the order (local server, Google, DeepL, OpenAI, Gemini, Claude, Ollama)
// is the order every positional case table must follow.
const std::vector<Client>& Clients() {
  static const std::vector<Client> clients = {
      {"local server",
       [](const std::string& base, const std::string& text, TServiceCall* call) {
         // The local server and Ollama clients take the base URL itself; the other five take
         // EndpointsAt(base).
         return Run("", [&](std::string& e) {
           return TranslateLocal(base, text, e, false, call);
         });
       }},
      {"Google",
       [](const std::string& base, const std::string& text, TServiceCall* call) {
         return Run("", [&](std::string& e) {
           // Google takes language codes ("en", "ko"); the language-model clients below take
           // language names ("English", "Korean").
           return GoogleTranslate(EndpointsAt(base), text, "en", "ko", e, call);
         });
       }},
      {"DeepL",
       [](const std::string& base, const std::string& text, TServiceCall* call) {
         return Run("", [&](std::string& e) {
           return TranslateDeepL(EndpointsAt(base), text, "key", "EN", "KO", e, false, call);
         });
       }},
      {"OpenAI",
       [](const std::string& base, const std::string& text, TServiceCall* call) {
         return Run("", [&](std::string& e) {
           return TranslateOpenAI(EndpointsAt(base), text, "key", "m", "English", "Korean", e, call);
         });
       }},
      {"Gemini",
       [](const std::string& base, const std::string& text, TServiceCall* call) {
         return Run("", [&](std::string& e) {
           // Gemini and Claude take the key before the text, whereas OpenAI takes the text first.
           return TranslateGemini(EndpointsAt(base), "key", text, "English", "Korean", "m", e, call);
         });
       }},
      {"Claude",
       [](const std::string& base, const std::string& text, TServiceCall* call) {
         return Run("", [&](std::string& e) {
           return TranslateClaude(EndpointsAt(base), "key", text, "English", "Korean", "m", e, call);
         });
       }},
      {"Ollama",
       [](const std::string& base, const std::string& text, TServiceCall* call) {
         return Run("", [&](std::string& e) {
           return TranslateOllama(base, text, "English", "Korean", "m", e, call);
         });
       }},
  };
  return clients;
}

const Client& Named(const std::string& name) {
  // name must equal one of the seven names exactly, since the result of find_if is dereferenced as
  // found.
  return *std::find_if(Clients().begin(), Clients().end(), [&](const Client& k) { return name == k.name; });
}

}  // namespace

using ClientFaults = ServiceTest;

// Each client is sent "Hello" at a port where nothing listens; only Ollama raises, and three
// clients append the connection's own words after their prefix.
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
  // Ensures the table and the client list have the same length before indexing cases[i].
  ASSERT_EQ(std::size(cases), Clients().size());
  for (size_t i = 0; i < Clients().size(); ++i) {
    const Case& c = cases[i];
    // Stops at once if a client is moved in Clients() without its row here, rather than checking
    // one client's message against another's row.
    ASSERT_STREQ(Clients()[i].name, c.client);
    SCOPED_TRACE(c.client);
    TServiceCall call;
    Outcome o = Clients()[i].send(closed, "Hello", &call);
    EXPECT_EQ(o.result, "");
    EXPECT_EQ(o.raised, c.raises);
    // rfind with position 0 can only match at the start, so this is a starts-with check; for
    // Ollama a message "HTTP 오류: <words>" gives 0.
    EXPECT_EQ(o.error.rfind(c.prefix, 0), 0u) << o.error;
    // With detail the message must be longer than the prefix; without it, the prefix is the whole
    // message.
    if (c.detail) {
      EXPECT_GT(o.error.size(), c.prefix.size());
    } else {
      EXPECT_EQ(o.error, c.prefix);
    }
    if (c.raises) {
      EXPECT_EQ(o.error.substr(o.error.size() - std::string(OllamaHint).size()), OllamaHint);
    }
    // Whatever the wording, the call object reports the same failure kind for every client.
    EXPECT_EQ(call.Failure, TFailureKind::Unreachable) << "the caller can tell the service is down";
  }
}

// Each client is given a blank text (empty or whitespace only); "{}" is the reply for those that
// do send.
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
    // Counting before and after each client gives the requests that one client made, 0 or 1.
    const size_t before = fake_.RequestCount();
    Outcome o = Clients()[i].send(fake_.Url(), c.text, nullptr);
    EXPECT_EQ(fake_.RequestCount() - before, c.sends ? 1u : 0u);
    // For clients that do send, the reply to "{}" is not checked here.
    if (!c.sends) {
      EXPECT_EQ(o.result, "");
      EXPECT_EQ(o.error, "") << "nothing to report";
    }
  }
  // The general Claude call likewise, for a blank prompt.
  std::string error = "keep";
  // A blank prompt returns "" without writing to error, so "keep" survives.
  EXPECT_EQ(CallClaude(endpoints_, "k", " \r\n", "m", error), "");
  EXPECT_EQ(error, "keep");
  // 3 requests came from OpenAI, Gemini and Ollama in the loop; CallClaude added none.
  EXPECT_EQ(fake_.RequestCount(), 3u);
}

// Every client is sent "Hello" to a service that accepts the request and never replies; each must
// give up at its 300 ms deadline with a timeout message.
TEST_F(ClientFaults, ServiceThatNeverAnswersEndsAtTheDeadline) {
  PointAt(fake_.Url());
  fake_.Reply(TFakeReply::Silent());
  for (const Client& client : Clients()) {
    SCOPED_TRACE(client.name);
    TServiceCall call;
    call.DeadlineMs = 300;
    const auto start = std::chrono::steady_clock::now();
    Outcome o = client.send(fake_.Url(), "Hello", &call);
    // 30 seconds is only an outer bound, far above the deadline, so a client that ignored
    // DeadlineMs would be caught without the test hanging.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(o.result, "");
    EXPECT_NE(o.error.find("응답 시간 초과"), std::string::npos) << o.error;
    EXPECT_EQ(call.Failure, TFailureKind::TimedOut);
  }
  // One request per client: none retries after the timeout.
  EXPECT_EQ(fake_.RequestCount(), Clients().size());
}

TEST_F(ClientFaults, ReplyOverTheLimitIsRefused) {
  PointAt(fake_.Url());
  // The 200000-byte reply is twice the 100000-byte limit set on each call below.
  fake_.Reply(TFakeReply::Huge(200000));
  for (const Client& client : Clients()) {
    SCOPED_TRACE(client.name);
    TServiceCall call;
    call.MaxReplyBytes = 100000;
    Outcome o = client.send(fake_.Url(), "Hello", &call);
    EXPECT_EQ(o.result, "");
    EXPECT_NE(o.error.find("서비스의 응답이 너무 큽니다 (한도 100000 bytes)"), std::string::npos) << o.error;
    // A reply too large is refused by the client, not counted as the service failing.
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
  // An HTML body instead of JSON, as a gateway might send; each message must start with its row's
  // prefix.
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

// Rows are picked by name, not position, so a client can have several rows; the reply is changed
// before each call.
TEST_F(ClientFaults, UnusableAnswersAreFailuresNotTranslations) {
  // Replies that are JSON but hold no usable translation: a member of
  // another type or null, a member missing, an empty text. None passes as
  // a translation; each says in words what was wrong.
  auto unreadable = [](const std::string& detail) { return "서비스의 응답을 읽을 수 없습니다. (" + detail + ")"; };
  // Also used for whitespace-only text: the local server's " \r\n" gives this message, as an empty
  // string does.
  const std::string empty = unreadable("the answer holds no text");
  const std::string noResult = "서버로부터 번역 결과를 받아오는 데 실패했습니다.";
  // Ollama prefixes every unusable-answer message with this.
  const std::string ollama = "API 호출 오류: ";
  struct Case {
    const char* client;
    const char* reply;
    std::string message;
  } cases[] = {
      {"local server", R"({"translated_text":null})", "번역 요청 중 에러가 발생했습니다."},
      {"local server", R"({"translated_text":["x"]})", "번역 요청 중 에러가 발생했습니다."},
      {"local server", R"({"translated_text":""})", empty},
      {"local server", R"({"translated_text":" \r\n"})", empty},
      {"local server", R"({"translation":"x"})", noResult},
      {"local server", R"(["x"])", noResult},
      {"Google", R"([[[123,{"a":1},null]],null,"en"])", "Google 번역 요청 실패: " + unreadable("a segment's text is number")},
      {"Google", R"([[["","src",null,null,10]],null,"en"])", "Google 번역 요청 실패: " + empty},
      {"Google", R"([[[null,"src"]],null,"en"])", "Google 번역 요청 실패: " + empty},
      {"Google", R"([[[["deep"]]]])", "Google 번역 요청 실패: " + empty},
      {"Google", R"([[{"translation":["x"]}],null,"en"])", "Google 번역 요청 실패: " + unreadable("a segment is an object")},
      {"Google", R"([null,null,"en"])", "Google 번역 요청 실패: " + unreadable("the reply holds no list of segments")},
      {"Google", "[]", "Google 번역 요청 실패: " + unreadable("the reply holds no list of segments")},
      {"DeepL", R"({"translations":[{"text":null}]})", noResult + "\r\"text\" is null, not a string"},
      {"DeepL", R"({"translations":[{"text":7}]})", noResult + "\r\"text\" is number, not a string"},
      {"DeepL", R"({"translations":[{"text":""}]})", empty},
      {"DeepL", R"({"translations":[null]})", noResult + "\r\"translations\" element 0 is null, not an object"},
      {"DeepL", R"({"translations":{"text":"x"}})", noResult + "\r\"translations\" is object, not an array"},
      {"OpenAI", R"({"choices":[{"message":{"content":null,"refusal":"no"}}]})",
       unreadable("\"content\" is null, not a string")},
      {"OpenAI", R"({"choices":[{"message":{"content":""}}]})", empty},
      {"OpenAI", R"({"choices":[{"message":"x"}]})", unreadable("\"message\" is string, not an object")},
      {"OpenAI", R"({"choices":[]})", unreadable("\"choices\" has no element 0")},
      {"OpenAI", R"({"id":"x"})", unreadable("\"choices\" not found")},
      {"Gemini", R"({"candidates":[{"content":{"parts":[{"text":42}]}}]})",
       unreadable("\"text\" is number, not a string")},
      {"Gemini", R"({"candidates":[{"content":{"parts":[{"text":" \n\n"}]}}]})", empty},
      {"Gemini", R"({"candidates":[{"finishReason":"SAFETY"}]})", unreadable("\"content\" not found")},
      {"Gemini", R"({"candidates":null})", unreadable("\"candidates\" is null, not an array")},
      {"Claude", R"({"content":[{"type":"text","text":null}]})", unreadable("\"text\" is null, not a string")},
      {"Claude", R"({"content":[{"type":"text","text":""}]})", empty},
      {"Claude", R"({"content":[]})", unreadable("\"content\" has no element 0")},
      {"Claude", R"({"content":"x"})", unreadable("\"content\" is string, not an array")},
      {"Claude", R"({"id":"x"})", unreadable("\"content\" not found")},
      {"Ollama", R"({"message":{"content":null}})", ollama + unreadable("\"content\" is null, not a string")},
      {"Ollama", R"({"message":{"content":{"text":"x"}}})", ollama + unreadable("\"content\" is object, not a string")},
      {"Ollama", R"({"message":{"content":""}})", ollama + empty},
  };
  std::map<std::string, size_t> seen;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.client) + " " + c.reply);
    const Client& client = Named(c.client);
    fake_.Reply(TFakeReply::Json(c.reply));
    TServiceCall call;
    Outcome o = client.send(fake_.Url(), "Hello", &call);
    EXPECT_EQ(o.result, "");
    EXPECT_EQ(o.error, c.message);
    // Only Ollama raises for an unusable answer, although Gemini also raised on the HTML reply
    // above.
    EXPECT_EQ(o.raised, c.client == std::string("Ollama")) << "only the Ollama client raises";
    EXPECT_EQ(call.Failure, TFailureKind::None) << "the service answered";
    // Counting rows per client lets the last check prove that all seven clients appear in the
    // table.
    ++seen[c.client];
  }
  EXPECT_EQ(seen.size(), Clients().size()) << "every client is tried";
}

// OpenAI, Gemini and Ollama send a blank text; an empty answer to it is returned with no message
// and nothing raised.
TEST_F(ClientFaults, EmptyAnswerToABlankTextIsNoFailure) {
  // The language-model clients that send a blank text take an empty answer
  // to it as its translation.
  fake_.Reply(LLMAnswer(""));
  for (const char* name : {"OpenAI", "Gemini", "Ollama"}) {
    SCOPED_TRACE(name);
    const Client& client = Named(name);
    Outcome o = client.send(fake_.Url(), " \r\n", nullptr);
    EXPECT_EQ(o.result, "");
    EXPECT_EQ(o.error, "");
    EXPECT_FALSE(o.raised);
  }
  // One request from each of the three clients.
  EXPECT_EQ(fake_.RequestCount(), 3u);
}

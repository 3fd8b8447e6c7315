/*
 * Checks TLLMAgent against a fake service for four engines: the prompt text each call sends, the
 * endpoint path and key placement, calls that send nothing, the error message each client leaves,
 * and the document summary. The fixture builds engine settings that point at the fake, and SentBy
 * reads the prompt back out of each engine's differently shaped request body. SummarizePDF splits
 * pages into ten-page chunks, sends one request per chunk and then one overall request. The Pump
 * and Cancelled hooks are set on the agent before that call, and the tests observe them through
 * request counts.
 */
#include "llm/llmagent.h"

#include <functional>
#include <stdexcept>

#include "translation/restclient.h"
#include "translation/servicetest.h"

using Json = nlohmann::ordered_json;

namespace {

// What a request carried: OpenAI's system and user messages, the one
// prompt of the others (with an empty system).
struct TSent {
  std::string System;
  std::string Prompt;
  // A defaulted equality lets EXPECT_EQ compare both fields. PrintTo below makes a mismatch print
  // both strings.
  bool operator==(const TSent&) const = default;
};

// OpenAI must send exactly two messages, the system one first. Gemini, Claude and the default
// branch (Ollama) each carry a single text at their own JSON path, reported with an empty system.
TSent SentBy(TTranslationEngine engine, const TRecordedRequest& r) {
  Json body = Json::parse(r.Body);
  switch (engine) {
    case teOpenAI:
      EXPECT_EQ(body["messages"].size(), 2u);
      return {body["messages"][0]["content"], body["messages"][1]["content"]};
    case teGemini:
      return {"", body["contents"][0]["parts"][0]["text"]};
    case teClaude:
      return {"", body["messages"][0]["content"][0]["text"]};
    default:
      return {"", body["messages"][0]["content"]};
  }
}

void PrintTo(const TSent& s, std::ostream* os) { *os << "system \"" << s.System << "\" prompt \"" << s.Prompt << "\""; }

constexpr TTranslationEngine LLMEngines[] = {teOpenAI, teGemini, teClaude, teOllama};

// Pages "p1" to "pn".
TStringArray Pages(int n) {
  // For example, Pages(3) gives {"p1","p2","p3"}, and n <= 0 gives an empty array.
  TStringArray pages;
  for (int i = 1; i <= n; ++i) pages.push_back("p" + std::to_string(i));
  return pages;
}

class LLMAgentTest : public ServiceTest {
 protected:
  // Ollama gets the fake's URL as its server, with the trailing slash dropped by pop_back, and no
  // key. The other engines get the key, and endpoints_ from the fixture leads them to the fake.
  TEngineInfo Settings(TTranslationEngine engine, const std::string& key = "key") {
    TEngineInfo info;
    info.Engine = engine;
    info.Model = "model-x";
    info.Endpoints = endpoints_;
    if (engine == teOllama) {
      info.Server = fake_.Url();
      info.Server.pop_back();
    } else {
      info.APIKey = key;
    }
    return info;
  }
};

}  // namespace

// Each case gives OpenAI's system and user messages, and the single prompt the other engines get.
// That prompt is usually the system text, a CR, and then the user text. SummarizeBlock is an
// exception whose two prompts also differ in numbering and length limit. "Ask without context"
// sends the bare question with no system text. The "%s" checks that the text goes in literally.
TEST_F(LLMAgentTest, PromptsAsSent) {
  const std::string rules1 =
      "1.주요 개념, 의도, 배경까지 분석해줘.\r2.요약 결과는 한국어로 작성해줘.\r3.결과물의 형식은 markdown "
      "형식으로 작성해줘.\r\r텍스트:\r";
  const std::string rules2 =
      "1.주요 내용과 핵심 포인트를 중심으로 정리해줘.\r2.요약 결과는 한국어로 작성해줘.\r3.결과물의 형식은 "
      "markdown 형식으로 작성해줘.\r\r텍스트:\r";
  struct Case {
    const char* name;
    std::function<std::string(TLLMAgent&)> call;
    TSent openAI;
    TSent others;
  } cases[] = {
      {"Explain", [](TLLMAgent& a) { return a.Explain("본문 T"); },
       {"아래 텍스트에 대해 자세히 설명해줘.", rules1 + "본문 T"},
       {"", "아래 텍스트에 대해 자세히 설명해줘.\r" + rules1 + "본문 T"}},
      {"Summarize", [](TLLMAgent& a) { return a.Summarize("본문 %s"); },
       {"아래 텍스트를 요약해줘.", rules2 + "본문 %s"},
       {"", "아래 텍스트를 요약해줘.\r" + rules2 + "본문 %s"}},
      {"Ask", [](TLLMAgent& a) { return a.Ask("왜?", "맥락"); },
       {"아래 텍스트를 읽고 내 질문에 답해 줘.", "텍스트: 맥락\r\r질문: 왜?"},
       {"", "아래 텍스트를 읽고 내 질문에 답해 줘.\r맥락\r\r질문: 왜?"}},
      {"Ask without context", [](TLLMAgent& a) { return a.Ask("왜?", ""); }, {"", "왜?"}, {"", "왜?"}},
      {"SummarizeBlock", [](TLLMAgent& a) { return a.SummarizeBlock("블록", 0); },
       {"다음은 문서의 일부(0번째 블록)이다.\r핵심 내용, 주제, 결론 중심으로 간결히 요약하라.",
        "1.불필요한 세부사항이나 반복 설명은 생략하라.\r2.요약은 400자 이내의 문단으로 작성하라.\r\r텍스트:\r블록"},
       {"", "다음은 문서의 일부(0번째 블록)이다.\r1.핵심 내용, 주제, 결론 중심으로 간결히 요약하라.\r2.불필요한 "
            "세부사항이나 반복 설명은 생략하라.\r3.요약은 1000자 이내의 문단으로 작성하라.\r\r텍스트:\r블록"}},
      {"SummarizeOverall", [](TLLMAgent& a) { return a.SummarizeOverall({"A", "B"}); },
       {"", "다음은 문서의 블록별 요약이다.\r이 모든 내용을 분석하여 전체 문서의 핵심 주제, 주요 결론을 중심으로 "
            "요약하라.\r<블록 요약들>\rA\rB\r\r<블록 요약 끝>"},
       {"", "다음은 문서의 블록별 요약이다.\r이 모든 내용을 분석하여 전체 문서의 핵심 주제, 주요 결론을 중심으로 "
            "요약하라.\r<블록 요약들>\rA\rB\r\r<블록 요약 끝>"}},
  };
  // The same reply answers every request of this test.
  fake_.Reply(LLMAnswer("답"));
  for (const Case& c : cases) {
    for (TTranslationEngine engine : LLMEngines) {
      TLLMAgent agent(Settings(engine));
      // Counting before and after each call requires exactly one request per call.
      const size_t before = fake_.RequestCount();
      EXPECT_EQ(c.call(agent), "답") << c.name << " " << engine;
      EXPECT_EQ(agent.ErrorMessage(), "");
      ASSERT_EQ(fake_.RequestCount(), before + 1) << c.name << " " << engine;
      EXPECT_EQ(SentBy(engine, fake_.Last()), engine == teOpenAI ? c.openAI : c.others) << c.name << " " << engine;
    }
  }
}

// Gemini carries the model in the path and the key in the query, so the body's "model" is checked
// only for the other engines.
TEST_F(LLMAgentTest, RequestsGoToTheEngineWithItsModel) {
  fake_.Reply(LLMAnswer("답"));
  struct Case {
    TTranslationEngine engine;
    const char* path;
  } cases[] = {{teOpenAI, "/v1/chat/completions"},
               {teGemini, "/v1beta/models/model-x:generateContent"},
               {teClaude, "/v1/messages"},
               {teOllama, "/api/chat"}};
  for (const Case& c : cases) {
    TLLMAgent agent(Settings(c.engine, "sk-9"));
    agent.Summarize("x");
    TRecordedRequest r = fake_.Last();
    EXPECT_EQ(r.Path, c.path);
    if (c.engine == teOpenAI) {
      EXPECT_EQ(r.Header("Authorization"), "Bearer sk-9");
    } else if (c.engine == teClaude) {
      EXPECT_EQ(r.Header("x-api-key"), "sk-9");
    } else if (c.engine == teGemini) {
      EXPECT_EQ(r.Query, "key=sk-9");
    }
    if (c.engine != teGemini) {
      EXPECT_EQ(Json::parse(r.Body)["model"], "model-x");
    }
  }
}

TEST_F(LLMAgentTest, MissingKeyOrOtherEngineSendsNothing) {
  fake_.Reply(LLMAnswer("답"));
  for (TTranslationEngine engine : {teOpenAI, teGemini, teClaude}) {
    TLLMAgent agent(Settings(engine, ""));
    EXPECT_EQ(agent.Explain("x"), "");
    EXPECT_EQ(agent.ErrorMessage(), MissingAPIKeyMessage) << engine;
  }
  for (TTranslationEngine engine : {teDefault, teGoogle, teDeepL}) {
    TLLMAgent agent(Settings(engine));
    EXPECT_EQ(agent.Explain("x"), "");
    EXPECT_EQ(agent.ErrorMessage(), "") << engine;
  }
  EXPECT_EQ(fake_.RequestCount(), 0u);
  // Ollama needs no key.
  TLLMAgent ollama(Settings(teOllama, ""));
  EXPECT_EQ(ollama.Explain("x"), "답");
  EXPECT_EQ(fake_.RequestCount(), 1u);
}

// The engines report a failure differently. OpenAI gives a fixed message and drops the body's
// detail. Gemini uses the body's message. Claude adds a prefix to it. Ollama raises, and the agent
// wraps what was raised.
TEST_F(LLMAgentTest, FailuresReportTheClientsMessage) {
  struct Case {
    TTranslationEngine engine;
    TFakeReply reply;
    const char* message;
  } cases[] = {
      {teOpenAI, TFakeReply::Json(R"({"error":{"message":"bad"}})", 401, "Unauthorized"),
       "작업 요청 중 에러가 발생했습니다."},
      {teGemini, TFakeReply::Json(R"({"error":{"message":"API key not valid"}})", 400, "Bad Request"),
       "API key not valid"},
      // Gemini raises for a reply that is not JSON, after setting its message
      // (which goes on with the parser's detail).
      {teGemini, TFakeReply::Text("<html>502</html>", 502, "Bad Gateway"), "서비스의 응답을 읽을 수 없습니다. ("},
      {teClaude, TFakeReply::Json(R"({"error":{"message":"invalid x-api-key"}})", 401, "Unauthorized"),
       "Claude API Error: invalid x-api-key"},
      // Ollama raises on every failure.
      {teOllama, TFakeReply::Json(R"({"error":"model not found"})", 404, "Not Found"),
       "API 호출 오류: Ollama API 오류: model not found"},
  };
  for (const Case& c : cases) {
    fake_.Reply(c.reply);
    TLLMAgent agent(Settings(c.engine));
    EXPECT_EQ(agent.Summarize("x"), "");
    const std::string expected = c.message;
    // A message ending in '(' is only a prefix, because the parser's detail follows it.
    if (expected.back() == '(')
      EXPECT_EQ(agent.ErrorMessage().rfind(expected, 0), 0u) << agent.ErrorMessage();
    else
      EXPECT_EQ(agent.ErrorMessage(), expected) << c.engine;
    // The next call starts without the old message.
    fake_.Reply(LLMAnswer("답"));
    // The same agent then succeeds, and its error message is cleared.
    EXPECT_EQ(agent.Summarize("x"), "답");
    EXPECT_EQ(agent.ErrorMessage(), "") << c.engine;
  }
}

// The message starts with the HTTP error prefix and ends with the CR LF hint.
TEST_F(LLMAgentTest, ClosedOllamaPortGivesTheTwoLineMessage) {
  TEngineInfo info = Settings(teOllama);
  info.Server = TFakeService::ClosedPortUrl();
  TLLMAgent agent(info);
  EXPECT_EQ(agent.Ask("질문", ""), "");
  const std::string& message = agent.ErrorMessage();
  const std::string hint = "\r\nOllama 서버가 실행 중인지 확인해주세요.";
  ASSERT_GT(message.size(), hint.size());
  EXPECT_EQ(message.rfind("HTTP 오류: ", 0), 0u) << message;
  EXPECT_EQ(message.substr(message.size() - hint.size()), hint);
  // The first '\n' is the one inside the hint, so the message has exactly two lines.
  EXPECT_EQ(message.find('\n'), message.size() - hint.size() + 1) << "two lines";
}

// The agent takes the request function as an argument. If that function throws with an empty
// error, the exception's what() becomes the message. If it set the error first, that text is kept.
TEST(LLMAgent, AnExceptionWithoutMessageReportsItsOwnText) {
  TEngineInfo info;
  info.Engine = teGemini;
  TLLMAgent silent(info, [](const TEngineInfo&, const std::string&, const std::string&, std::string&) -> std::string {
    throw std::runtime_error("boom");
  });
  EXPECT_EQ(silent.Summarize("x"), "");
  EXPECT_EQ(silent.ErrorMessage(), "boom");
  // A message set before the exception is kept.
  TLLMAgent told(info, [](const TEngineInfo&, const std::string&, const std::string&, std::string& error) -> std::string {
    error = "먼저";
    throw std::runtime_error("boom");
  });
  EXPECT_EQ(told.Summarize("x"), "");
  EXPECT_EQ(told.ErrorMessage(), "먼저");
}

// With 11 pages the second chunk holds only "p11", and with 0 pages there are no chunks.
TEST(LLMAgent, ChunksOfTenPagesJoinedByOneSpace) {
  struct Case {
    int pages;
    std::vector<std::string> chunks;
  } cases[] = {
      {0, {}},
      {1, {"p1"}},
      {10, {"p1 p2 p3 p4 p5 p6 p7 p8 p9 p10"}},
      {11, {"p1 p2 p3 p4 p5 p6 p7 p8 p9 p10", "p11"}},
      {25, {"p1 p2 p3 p4 p5 p6 p7 p8 p9 p10", "p11 p12 p13 p14 p15 p16 p17 p18 p19 p20", "p21 p22 p23 p24 p25"}},
  };
  for (const Case& c : cases) EXPECT_EQ(TLLMAgent::SplitChunks(Pages(c.pages)), c.chunks) << c.pages;
}

// The request count is ceil(pages / 10) + 1: 25 gives 3 + 1 = 4, 20 gives 2 + 1 = 3, and 1 gives 1
// + 1 = 2.
TEST_F(LLMAgentTest, DocumentSummaryCostsOneRequestPerBlockAndOneOverall) {
  struct Case {
    int pages;
    size_t requests;
  } cases[] = {{25, 4}, {20, 3}, {21, 4}, {1, 2}};
  for (const Case& c : cases) {
    std::vector<TFakeReply> replies;
    // The fake answers in order, so the block requests get S0, S1 and so on, and the last request
    // gets the overall answer.
    for (size_t i = 0; i + 1 < c.requests; ++i) replies.push_back(LLMAnswer("S" + std::to_string(i)));
    replies.push_back(LLMAnswer("전체"));
    fake_.Script(replies);
    const size_t before = fake_.RequestCount();
    TLLMAgent agent(Settings(teOllama));
    int pumps = 0;
    agent.Pump = [&] { ++pumps; };
    EXPECT_EQ(agent.SummarizePDF(Pages(c.pages)), "전체") << c.pages;
    EXPECT_EQ(agent.ErrorMessage(), "");
    EXPECT_EQ(fake_.RequestCount() - before, c.requests) << c.pages;
    // Once per block summary at least; the waits for the answers pump too.
    EXPECT_GE(pumps, static_cast<int>(c.requests) - 1);
  }
}

// Block numbers start at 0. The overall prompt joins the block answers with CR and adds one more
// CR before the end marker.
TEST_F(LLMAgentTest, DocumentSummaryOf25PagesAsSent) {
  fake_.Script({LLMAnswer("S0"), LLMAnswer("S1"), LLMAnswer("S2"), LLMAnswer("전체")});
  TLLMAgent agent(Settings(teOllama));
  EXPECT_EQ(agent.SummarizePDF(Pages(25)), "전체");
  std::vector<TRecordedRequest> sent = fake_.Requests();
  ASSERT_EQ(sent.size(), 4u);
  const std::string tail = "\r1.핵심 내용, 주제, 결론 중심으로 간결히 요약하라.\r2.불필요한 세부사항이나 반복 설명은 "
                           "생략하라.\r3.요약은 1000자 이내의 문단으로 작성하라.\r\r텍스트:\r";
  EXPECT_EQ(SentBy(teOllama, sent[0]).Prompt, "다음은 문서의 일부(0번째 블록)이다." + tail + "p1 p2 p3 p4 p5 p6 p7 p8 p9 p10");
  EXPECT_EQ(SentBy(teOllama, sent[1]).Prompt,
            "다음은 문서의 일부(1번째 블록)이다." + tail + "p11 p12 p13 p14 p15 p16 p17 p18 p19 p20");
  EXPECT_EQ(SentBy(teOllama, sent[2]).Prompt, "다음은 문서의 일부(2번째 블록)이다." + tail + "p21 p22 p23 p24 p25");
  EXPECT_EQ(SentBy(teOllama, sent[3]).Prompt,
            "다음은 문서의 블록별 요약이다.\r이 모든 내용을 분석하여 전체 문서의 핵심 주제, 주요 결론을 중심으로 "
            "요약하라.\r<블록 요약들>\rS0\rS1\rS2\r\r<블록 요약 끝>");
}

// The second block fails, so the third block and the overall request are never sent and the result
// is empty.
TEST_F(LLMAgentTest, DocumentSummaryStopsAtTheFirstFailingBlock) {
  fake_.Script({LLMAnswer("S0"), TFakeReply::Json(R"({"error":"out of memory"})", 500, "Internal Server Error"),
                LLMAnswer("S2"), LLMAnswer("전체")});
  TLLMAgent agent(Settings(teOllama));
  EXPECT_EQ(agent.SummarizePDF(Pages(25)), "");
  EXPECT_EQ(agent.ErrorMessage(), "API 호출 오류: Ollama API 오류: out of memory");
  EXPECT_EQ(fake_.RequestCount(), 2u);
}

// An empty block answer with no error message still counts. It leaves an empty line where S0 would
// be in the overall prompt.
TEST_F(LLMAgentTest, EmptyBlockSummaryWithoutMessageIsKept) {
  fake_.Script({LLMAnswer(""), LLMAnswer("S1"), LLMAnswer("전체")});
  TLLMAgent agent(Settings(teOllama));
  EXPECT_EQ(agent.SummarizePDF(Pages(11)), "전체");
  EXPECT_NE(SentBy(teOllama, fake_.Last()).Prompt.find("<블록 요약들>\r\rS1\r\r<블록 요약 끝>"), std::string::npos);
}

TEST_F(LLMAgentTest, CancelStopsTheDocumentSummaryBeforeItsNextRequest) {
  fake_.Reply(LLMAnswer("답"));
  // Cancel is asked before each request and while it waits: once it says
  // so, the request in flight ends and no other is sent.
  struct Case {
    size_t cancelAfterRequests;  // Cancelled answers true once the service saw this many
    size_t requests;
  } cases[] = {
      {0, 0},  // before the first block
      {2, 2},  // before the third block
      {3, 3},  // after the last block: no overall request
  };
  for (const Case& c : cases) {
    const size_t before = fake_.RequestCount();
    TLLMAgent agent(Settings(teOllama));
    // Cancelled compares the service's request count with the count from before the call. In the
    // {3, 3} case all three blocks are sent before the overall request is stopped. A cancel
    // returns "" with no error message.
    agent.Cancelled = [&] { return fake_.RequestCount() - before >= c.cancelAfterRequests; };
    EXPECT_EQ(agent.SummarizePDF(Pages(25)), "");
    EXPECT_EQ(agent.ErrorMessage(), "");
    EXPECT_EQ(fake_.RequestCount() - before, c.requests) << c.cancelAfterRequests;
  }
}

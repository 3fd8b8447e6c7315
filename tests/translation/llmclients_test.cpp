/*
 * Tests the chat-service clients against the fake HTTP service of the ServiceTest fixture. Each
 * test scripts a reply with fake_.Reply and calls a client whose endpoints_ point at the fake. It
 * then checks the recorded request (path, query, headers, JSON body) together with the returned
 * text and the error out-parameter. The Call* functions send a finished prompt, while the
 * Translate* functions first build the prompt from the source and target language names. Most
 * failures return "" and fill error. Gemini's non-JSON replies and every Ollama failure also throw
 * an exception whose what() equals that error.
 */
#include "translation/restclient.h"

#include "servicetest.h"

using Json = nlohmann::ordered_json;

// ---- OpenAI -------------------------------------------------------------------

using OpenAIClient = ServiceTest;

TEST_F(OpenAIClient, SendsModelAndTwoMessagesWithBearerKey) {
  fake_.Reply(TFakeReply::Json(R"({"choices":[{"message":{"role":"assistant","content":"<p>번역</p>"}}]})"));
  std::string error;
  EXPECT_EQ(CallOpenAI(endpoints_, "sk-1", "", "prompt", "gpt-x", error), "<p>번역</p>");
  EXPECT_EQ(error, "");
  TRecordedRequest r = fake_.Last();
  EXPECT_EQ(r.Path, "/v1/chat/completions");
  EXPECT_EQ(r.Header("Authorization"), "Bearer sk-1");
  // Compacting the body before comparing pins the member order (model, then messages) and shows
  // that an empty system prompt is still sent as a system message whose content is "".
  EXPECT_EQ(Compact(r.Body),
            R"({"model":"gpt-x","messages":[{"role":"system","content":""},{"role":"user","content":"prompt"}]})");
}

// TranslateOpenAI puts OpenAISystemPrompt first and builds the user text as "Translate the
// following <source> text into <target>. \r\r<text>". The target name is used verbatim, so "Japan"
// appears as given, with no mapping of language names.
TEST_F(OpenAIClient, TranslationPromptNamesTheTarget) {
  fake_.Reply(TFakeReply::Json(R"({"choices":[{"message":{"content":"x"}}]})"));
  std::string error;
  TranslateOpenAI(endpoints_, "Hello", "k", "m", "English", "Korean", error);
  Json body = Json::parse(fake_.Last().Body);
  EXPECT_EQ(body["messages"][0]["content"], OpenAISystemPrompt);
  EXPECT_EQ(body["messages"][1]["content"], "Translate the following English text into Korean. \r\rHello");
  TranslateOpenAI(endpoints_, "Hello", "k", "m", "English", "Japan", error);
  body = Json::parse(fake_.Last().Body);
  EXPECT_EQ(body["messages"][1]["content"], "Translate the following English text into Japan. \r\rHello");
}

// A JSON answer with an empty choices array reports the JSON reader's detail after the shared
// prefix. An error status and a non-JSON body both get the same generic message, so the service's
// own error text (here "bad key") is not passed on.
TEST_F(OpenAIClient, Failures) {
  struct Case {
    TFakeReply reply;
    const char* message;
  } cases[] = {
      {TFakeReply::Json(R"({"choices":[]})"), "서비스의 응답을 읽을 수 없습니다. (\"choices\" has no element 0)"},
      {TFakeReply::Json(R"({"error":{"message":"bad key"}})", 401, "Unauthorized"), "작업 요청 중 에러가 발생했습니다."},
      {TFakeReply::Text("not json"), "작업 요청 중 에러가 발생했습니다."},
  };
  // fake_.Reply replaces the reply on each pass, and a fresh error string per case shows that the
  // message is set rather than appended.
  for (const auto& c : cases) {
    fake_.Reply(c.reply);
    std::string error;
    EXPECT_EQ(CallOpenAI(endpoints_, "k", "s", "p", "m", error), "");
    EXPECT_EQ(error, c.message) << c.reply.Body;
  }
}

// ---- Gemini -------------------------------------------------------------------

using GeminiClient = ServiceTest;

// The key travels in the query as key=..., and the model sits inside the path. Newlines around the
// answer are dropped: "\n\n<p>답</p>\n" comes back as "<p>답</p>".
TEST_F(GeminiClient, RequestShapeAndTrimmedAnswer) {
  fake_.Reply(TFakeReply::Json(R"({"candidates":[{"content":{"parts":[{"text":"\n\n<p>답</p>\n"}]}}]})"));
  std::string error;
  EXPECT_EQ(TranslateGemini(endpoints_, "AIza", "<p>Hi</p>", "English", "Korean", "gemini-x", error), "<p>답</p>");
  TRecordedRequest r = fake_.Last();
  EXPECT_EQ(r.Path, "/v1beta/models/gemini-x:generateContent");
  EXPECT_EQ(r.Query, "key=AIza");
  EXPECT_EQ(r.Header("Content-Type"), "application/json");
  Json body = Json::parse(r.Body);
  // Because ordered_json keeps the parsed member order, this prefix check proves that contents is
  // the first member the client wrote.
  EXPECT_EQ(body.dump().substr(0, 31), R"({"contents":[{"parts":[{"text":)");
  EXPECT_EQ(body["contents"][0]["parts"][0]["text"],
            "Translate the following text from English to Korean. Format the output using HTML paragraph tags."
            "\r\rInstructions:\r- Each paragraph must be wrapped in <p></p> tags\r- Maintain the original "
            "paragraph structure and breaks\r- Provide ONLY the translated content with HTML tags\r- Do not "
            "include any explanations or additional text\r\rInput text: \r<p>Hi</p>");
}

// A non-empty error.message is reported as it is. An error with no message, with an empty message,
// or that is not an object gives "Unknown error". An error is reported even when candidates exist
// but parts is empty. Only a reply with neither text nor error gets the reader's detail. Starting
// error as "caller" shows that it is overwritten.
TEST_F(GeminiClient, ErrorReplies) {
  struct Case {
    TFakeReply reply;
    const char* message;
  } cases[] = {
      {TFakeReply::Json(R"({"error":{"code":400,"message":"API key not valid"}})", 400, "Bad Request"),
       "API key not valid"},
      {TFakeReply::Json(R"({"error":{"code":500}})", 500, "Internal Server Error"), "Unknown error"},
      {TFakeReply::Json(R"({"error":"flat"})"), "Unknown error"},
      {TFakeReply::Json(R"({"error":{"message":""}})"), "Unknown error"},
      {TFakeReply::Json(R"({"candidates":[{"content":{"parts":[]}}],"error":{"message":"blocked"}})"), "blocked"},
      // Neither text nor error: no answer to read.
      {TFakeReply::Json(R"({"candidates":[]})"), "서비스의 응답을 읽을 수 없습니다. (\"candidates\" has no element 0)"},
  };
  for (const auto& c : cases) {
    fake_.Reply(c.reply);
    std::string error = "caller";
    EXPECT_EQ(CallGemini(endpoints_, "k", "p", "m", error), "");
    EXPECT_EQ(error, c.message) << c.reply.Body;
  }
}

// HTML, an empty body and a JSON array all fail the same way: error is set first, then
// EGeminiReplyError is thrown with the same text, so a caller that reads error and one that
// catches see one message.
TEST_F(GeminiClient, NonJsonReplyRaisesAfterSettingTheMessage) {
  const std::string unreadable = "서비스의 응답을 읽을 수 없습니다. (";
  for (const char* body : {"<html>502</html>", "", "[1,2]"}) {
    fake_.Reply(TFakeReply::Text(body, 502, "Bad Gateway"));
    std::string error;
    try {
      CallGemini(endpoints_, "k", "p", "m", error);
      ADD_FAILURE() << "no exception for " << body;
    } catch (const EGeminiReplyError& e) {
      EXPECT_EQ(error, e.what());
    }
    EXPECT_EQ(error.rfind(unreadable, 0), 0u) << error;
  }
}

// The model name is placed in the path unchecked, so an empty one yields
// "models/:generateContent".
TEST_F(GeminiClient, EmptyModelIsSent) {
  fake_.Reply(TFakeReply::Json(R"({"candidates":[{"content":{"parts":[{"text":"x"}]}}]})"));
  std::string error;
  EXPECT_EQ(CallGemini(endpoints_, "k", "p", "", error), "x");
  EXPECT_EQ(fake_.Last().Path, "/v1beta/models/:generateContent");
}

// ---- Claude -------------------------------------------------------------------

using ClaudeClient = ServiceTest;

// The key goes in x-api-key beside a fixed version header. The body uses HtmlTranslationPrompt, a
// fixed max_tokens of 10000 and a content array holding one text block. Comparing dumps pins the
// member order as well as the values.
TEST_F(ClaudeClient, HeadersAndBody) {
  fake_.Reply(TFakeReply::Json(R"({"content":[{"type":"text","text":"<p>답</p>"}],"role":"assistant"})"));
  std::string error;
  EXPECT_EQ(TranslateClaude(endpoints_, "ck", "Hello", "English", "Korean", "claude-x", error), "<p>답</p>");
  EXPECT_EQ(error, "");
  TRecordedRequest r = fake_.Last();
  EXPECT_EQ(r.Path, "/v1/messages");
  EXPECT_EQ(r.Header("Content-Type"), "application/json");
  EXPECT_EQ(r.Header("x-api-key"), "ck");
  EXPECT_EQ(r.Header("anthropic-version"), "2023-06-01");
  Json body = Json::parse(r.Body);
  std::string prompt = HtmlTranslationPrompt("English", "Korean", "Hello");
  Json expected = {{"model", "claude-x"},
                   {"max_tokens", 10000},
                   {"messages", Json::array({{{"role", "user"},
                                              {"content", Json::array({{{"type", "text"}, {"text", prompt}}})}}})}};
  EXPECT_EQ(body.dump(), expected.dump());
}

// An empty content array gives "has no element 0", while a missing content gives "not found".
// Service errors get the "Claude API Error: " prefix, and a message that is empty or only
// whitespace counts as absent.
TEST_F(ClaudeClient, Replies) {
  struct Case {
    TFakeReply reply;
    const char* result;
    const char* message;
  } cases[] = {
      {TFakeReply::Json(R"({"content":[]})"), "", "서비스의 응답을 읽을 수 없습니다. (\"content\" has no element 0)"},
      {TFakeReply::Json(R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})",
                        401, "Unauthorized"),
       "", "Claude API Error: invalid x-api-key"},
      {TFakeReply::Json(R"({"error":{}})", 500, ""), "", "Claude API Error: Unknown error"},
      // An empty or blank message says nothing.
      {TFakeReply::Json(R"({"error":{"type":"authentication_error","message":""}})", 401, "Unauthorized"), "",
       "Claude API Error: Unknown error"},
      {TFakeReply::Json(R"({"error":{"message":" \n"}})", 500, ""), "", "Claude API Error: Unknown error"},
      {TFakeReply::Json(R"({"id":"x"})"), "", "서비스의 응답을 읽을 수 없습니다. (\"content\" not found)"},
  };
  for (const auto& c : cases) {
    fake_.Reply(c.reply);
    std::string error;
    EXPECT_EQ(CallClaude(endpoints_, "k", "prompt", "m", error), c.result);
    EXPECT_EQ(error, c.message) << c.reply.Body;
  }
  // Unlike the Gemini client, a non-JSON or array body does not throw here; it only sets error to
  // the unreadable-reply message.
  for (const char* body : {"<html>", "[1]"}) {
    fake_.Reply(TFakeReply::Text(body));
    std::string error;
    EXPECT_NO_THROW(CallClaude(endpoints_, "k", "prompt", "m", error));
    EXPECT_EQ(error.rfind("서비스의 응답을 읽을 수 없습니다. (", 0), 0u) << error;
  }
}

// ---- Ollama -------------------------------------------------------------------

using OllamaClient = ServiceTest;

// Ollama takes a server address instead of endpoints_, and pop_back drops the final "/" to show an
// address without one also works. The text is quoted without escaping its inner quotes, stream is
// false, and the "stale" error is cleared on success.
TEST_F(OllamaClient, RequestShapeAndAnswer) {
  fake_.Reply(TFakeReply::Json(R"({"model":"g","message":{"role":"assistant","content":"번역"},"done":true})"));
  std::string server = fake_.Url();
  server.pop_back();
  std::string error = "stale";
  EXPECT_EQ(TranslateOllama(server, "say \"hi\"", "English", "Korean", "gemma", error), "번역");
  EXPECT_EQ(error, "");
  TRecordedRequest r = fake_.Last();
  EXPECT_EQ(r.Path, "/api/chat");
  EXPECT_EQ(r.Header("Content-Type"), "application/json");
  Json body = Json::parse(r.Body);
  std::string prompt =
      "Translate the following text from English to Korean. Only provide the translation without any additional "
      "explanation or commentary.\r\nText to translate: \"say \"hi\"\"";
  Json expected = {{"model", "gemma"},
                   {"messages", Json::array({{{"role", "user"}, {"content", prompt}}})},
                   {"stream", false}};
  EXPECT_EQ(body.dump(), expected.dump());
}

// Service errors and missing members get the API-call prefix. An error that is not a string (5) or
// is empty gives "Unknown error", and an empty body gets its own message. A body that is not a
// JSON object gets the HTTP-error prefix, the unreadable-reply message and the reader's detail,
// and ends with hint.
TEST_F(OllamaClient, EveryFailureSetsTheMessageAndRaisesIt) {
  const std::string hint = "\r\nOllama 서버가 실행 중인지 확인해주세요.";
  struct Case {
    TFakeReply reply;
    std::string message;  // "" = starts with "HTTP 오류: " and ends with the hint
  } cases[] = {
      {TFakeReply::Json(R"({"error":"model 'x' not found"})", 404, "Not Found"),
       "API 호출 오류: Ollama API 오류: model 'x' not found"},
      {TFakeReply::Json(R"({"error":5})"), "API 호출 오류: Ollama API 오류: Unknown error"},
      {TFakeReply::Json(R"({"error":""})"), "API 호출 오류: Ollama API 오류: Unknown error"},
      {TFakeReply::Json(R"({"message":{"role":"assistant"}})"), "API 호출 오류: 응답에 content 필드가 없습니다."},
      {TFakeReply::Json(R"({"done":true})"), "API 호출 오류: 응답에 message 필드가 없습니다."},
      {TFakeReply::Json(""), "API 호출 오류: 응답값이 없습니다."},
      {TFakeReply::Text("<html>"), ""},
      {TFakeReply::Json("[1]"), ""},
  };
  for (const auto& c : cases) {
    fake_.Reply(c.reply);
    std::string error;
    try {
      CallOllama(fake_.Url(), "p", "m", error);
      ADD_FAILURE() << "no exception for " << c.reply.Body;
    } catch (const EOllamaError& e) {
      EXPECT_EQ(error, e.what());
    }
    if (!c.message.empty()) {
      EXPECT_EQ(error, c.message);
    } else {
      // A reply that is no JSON object: said in words, then the reader's detail.
      EXPECT_EQ(error.rfind("HTTP 오류: 서비스의 응답을 읽을 수 없습니다. (", 0), 0u) << error;
      EXPECT_EQ(error.substr(error.size() - hint.size()), hint);
    }
  }
}

// A fake_.Url() address already ends in "/", and the client joins it to "api/chat" without
// doubling the slash, in a single request.
TEST_F(OllamaClient, AddressWithFinalSlash) {
  fake_.Reply(TFakeReply::Json(R"({"message":{"content":"x"}})"));
  std::string error;
  EXPECT_EQ(CallOllama(fake_.Url(), "p", "m", error), "x");
  EXPECT_EQ(fake_.RequestCount(), 1u);
  // Ollama does not answer "//api/chat": the address's final "/" is not doubled.
  EXPECT_EQ(fake_.Last().Path, "/api/chat");
}

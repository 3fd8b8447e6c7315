/*
 * Tests the clients of the local translation server, the Google web endpoint and DeepL against the
 * fake service of ServiceTest. Each test scripts the fake's reply, calls the client, and checks
 * the request that arrived: method, path, query, headers and the exact body encoding. It also
 * checks the result and error string returned. Cases run in table loops so that one scripted reply
 * maps to one expected message.
 */
#include "translation/restclient.h"

#include "servicetest.h"
#include "support/ratelimitwait.h"

using Json = nlohmann::ordered_json;

// ---- Local translation server ----------------------------------------------

using LocalClient = ServiceTest;

TEST_F(LocalClient, PostsFourMembersAndReadsTranslation) {
  fake_.Reply(TFakeReply::Json(R"({"other":1,"translated_text":"안녕"})"));
  std::string error;
  // The final false selects the /translate endpoint.
  EXPECT_EQ(TranslateLocal(fake_.Url(), "one\r\ntwo\nthree", error, false), "안녕");
  EXPECT_EQ(error, "");
  TRecordedRequest r = fake_.Last();
  EXPECT_EQ(r.Method, "POST");
  EXPECT_EQ(r.Path, "/translate");
  EXPECT_EQ(r.Header("Content-Type"), "application/json");
  // The body's members are sl, tl, hn and q in that order, with en, ko and "N" fixed. Both "\r\n"
  // and "\n" become one space, so "one\r\ntwo\nthree" is sent as "one two three". Only
  // translated_text is read from the answer.
  EXPECT_EQ(Compact(r.Body), R"({"sl":"en","tl":"ko","hn":"N","q":"one two three"})");
}

// true selects /glossary, and an address without a final "/" still gets exactly one before the
// path.
TEST_F(LocalClient, GlossaryEndpointAndAddressWithoutSlash) {
  fake_.Reply(TFakeReply::Json(R"({"translated_text":"x"})"));
  std::string error;
  std::string server = fake_.Url();
  server.pop_back();
  EXPECT_EQ(TranslateLocal(server, "a", error, true), "x");
  EXPECT_EQ(fake_.Last().Path, "/glossary");
}

// The 0xFF byte is replaced by the UTF-8 replacement character EF BF BD before the JSON body is
// written, so the call goes out and returns normally.
TEST_F(LocalClient, InvalidUtf8InTextIsReplacedNotThrown) {
  fake_.Reply(TFakeReply::Json(R"({"translated_text":"ok"})"));
  std::string error;
  EXPECT_EQ(TranslateLocal(fake_.Url(), "bad \xff byte", error, false), "ok");
  Json body = Json::parse(fake_.Last().Body);
  EXPECT_EQ(body["q"], "bad \xEF\xBF\xBD byte");
}

// JSON without translated_text gets one message, and a non-JSON or empty body, with any status,
// gets another. Each returns "" and overwrites the "stale" error.
TEST_F(LocalClient, Failures) {
  struct Case {
    TFakeReply reply;
    const char* message;
  } cases[] = {
      {TFakeReply::Json(R"({"error":"x"})"), "서버로부터 번역 결과를 받아오는 데 실패했습니다."},
      {TFakeReply::Text("<html>oops</html>", 500, "Internal Server Error"), "번역 요청 중 에러가 발생했습니다."},
      {TFakeReply::Text(""), "번역 요청 중 에러가 발생했습니다."},
  };
  for (const auto& c : cases) {
    fake_.Reply(c.reply);
    std::string error = "stale";
    EXPECT_EQ(TranslateLocal(fake_.Url(), "text", error, false), "");
    EXPECT_EQ(error, c.message) << c.reply.Body;
  }
}

// ---- Google -------------------------------------------------------------------

using GoogleClient = ServiceTest;

// The query order is client, dt, sl, tl, q. In q a space becomes "+", "@!$'()*-._" stay as they
// are, "~" becomes %7E, and "é" becomes its percent-encoded UTF-8 bytes.
TEST_F(GoogleClient, QueryEncodingAndHeader) {
  fake_.Reply(TFakeReply::Json(R"([[["Hallo","Hello",null,null,1]],null,"en"])"));
  std::string translated, error;
  EXPECT_TRUE(AskGoogleTranslate(endpoints_, "a b&c=d/é@!$'()*-._~", "en", "de", translated, error));
  EXPECT_EQ(translated, "Hallo");
  TRecordedRequest r = fake_.Last();
  EXPECT_EQ(r.Method, "GET");
  EXPECT_EQ(r.Path, "/translate_a/single");
  EXPECT_EQ(r.Query, "client=gtx&dt=t&sl=en&tl=de&q=a+b%26c%3Dd%2F%C3%A9@!$'()*-._%7E");
  EXPECT_EQ(r.Header("User-Agent"),
            "Mozilla/4.0 (compatible;MSIE 6.0;Windows NT 5.1;SV1;.NET CLR 1.1.4322;.NET CLR 2.0.50727;.NET CLR "
            "3.0.04506.30)");
}

// The text joins the first string of each entry in the first element: "One. " + "Two." gives "One.
// Two.". JSON escapes, including a surrogate pair, are decoded to UTF-8. An entry that starts with
// an array adds nothing.
TEST_F(GoogleClient, ReplyScan) {
  struct Case {
    const char* reply;
    const char* expected;
  } cases[] = {
      // Two entries: their first strings, in order; nothing after the first element.
      {R"([[["One. ","Eins. "],["Two.","Zwei."]],null,"de",[["x"]]])", "One. Two."},
      {R"([[["say \"hi\"\nnow \u00e9\ud83d\ude00","src"]]])", "say \"hi\"\nnow \xC3\xA9\xF0\x9F\x98\x80"},
      // A string directly in the first segment list, at index 0.
      {R"([["direct", "not taken"]])", "direct"},
      // Four levels deep: never taken (the answer then has no text at all:
      // see ClientFaults.UnusableAnswersAreFailuresNotTranslations).
      {R"([[[["deep"],"x"],["taken"]]])", "taken"},
  };
  for (const auto& c : cases) {
    fake_.Reply(TFakeReply::Json(c.reply));
    std::string translated, error;
    EXPECT_TRUE(AskGoogleTranslate(endpoints_, "x", "en", "de", translated, error)) << c.reply;
    EXPECT_EQ(translated, c.expected) << c.reply;
    EXPECT_EQ(error, "");
  }
}

TEST_F(GoogleClient, ReplyThatIsNoJsonArrayIsAnError) {
  const std::string prefix = "Google 번역 요청 실패: 서비스의 응답을 읽을 수 없습니다. (";
  for (const char* reply : {"", "<html>busy</html>", R"({"error":{"code":500}})", R"([[["cut off)",
                            R"([[["bad \u12G4","x"]]])", R"("just a string")"}) {
    fake_.Reply(TFakeReply::Json(reply));
    std::string translated = "stale", error;
    EXPECT_FALSE(AskGoogleTranslate(endpoints_, "x", "en", "de", translated, error)) << reply;
    EXPECT_EQ(translated, "") << reply;
    EXPECT_EQ(error.rfind(prefix, 0), 0u) << reply << " -> " << error;
    EXPECT_GT(error.size(), prefix.size() + 1) << "the detail follows";
  }
}

// A 429 yields the too-many-requests message after only one request reaches the fake. A 500 yields
// the generic message; error is overwritten, not appended.
TEST_F(GoogleClient, Refusals) {
  // A refusal scripted as final ends the request without waiting.
  const TShortRateLimitWait shortWait;
  std::string translated, error;
  fake_.Reply(TFakeReply::Text("slow down", 429, "Too Many Requests"));
  EXPECT_FALSE(AskGoogleTranslate(endpoints_, "x", "en", "de", translated, error));
  EXPECT_EQ(error,
            "Google 번역 요청 실패: \r너무 잦은 번역 요청으로 요청이 거부당했습니다.\r나중에 다시 요청하거나 다른 "
            "번역엔진을 사용해 주세요.");
  EXPECT_EQ(fake_.RequestCount(), 1u);

  fake_.Reply(TFakeReply::Text("boom", 500, "Internal Server Error"));
  EXPECT_FALSE(AskGoogleTranslate(endpoints_, "x", "en", "de", translated, error));
  EXPECT_EQ(error, "Google 번역 요청 실패: 번역 요청 중 에러가 발생했습니다.");
}

// An empty source language fails before sending. Empty text returns false with an empty error, so
// no request reaches the fake.
TEST_F(GoogleClient, MissingLanguageOrEmptyTextSendsNothing) {
  std::string translated, error;
  EXPECT_FALSE(AskGoogleTranslate(endpoints_, "x", "", "de", translated, error));
  EXPECT_EQ(error, "missing language parameter");
  EXPECT_FALSE(AskGoogleTranslate(endpoints_, "", "en", "de", translated, error));
  EXPECT_EQ(error, "");
  EXPECT_EQ(fake_.RequestCount(), 0u);
}

// Each sentence is sent followed by CRLF, so "First one. Second one." becomes
// "First+one.%0D%0ASecond+one.%0D%0A" in q.
TEST_F(GoogleClient, SendsOneSentencePerLine) {
  fake_.Reply(TFakeReply::Json(R"([[["A.","x"]]])"));
  std::string error;
  EXPECT_EQ(GoogleTranslate(endpoints_, "First one. Second one.", "en", "ko", error), "A.");
  std::string q = fake_.Last().Query;
  EXPECT_NE(q.find("q=First+one.%0D%0ASecond+one.%0D%0A"), std::string::npos) << q;
}

// ---- DeepL --------------------------------------------------------------------

using DeepLClient = ServiceTest;

// Here both endpoints lead to fake_, so the same request shape is checked for free and pro. Names
// and values are percent-encoded with a space as %20, "_" in names as %5F and parentheses kept.
// split_sentences=1 is always appended.
TEST_F(DeepLClient, FormPostToFreeAndProEndpoints) {
  fake_.Reply(TFakeReply::Json(R"({"translations":[{"detected_source_language":"EN","text":"Übersetzt"}]})"));
  for (bool pro : {false, true}) {
    std::string error;
    EXPECT_EQ(TranslateDeepL(endpoints_, "a&b=c d\r\n(é)", "key:fx", "EN", "DE", error, pro), "Übersetzt");
    EXPECT_EQ(error, "");
    TRecordedRequest r = fake_.Last();
    EXPECT_EQ(r.Path, "/v2/translate");
    EXPECT_EQ(r.Header("Authorization"), "DeepL-Auth-Key key:fx");
    EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded");
    // Names are encoded like values: "_" is outside the kept set.
    EXPECT_EQ(r.Body, "text=a%26b%3Dc%20d%0D%0A(%C3%A9)&source%5Flang=EN&target%5Flang=DE&split%5Fsentences=1");
  }
  EXPECT_EQ(fake_.RequestCount(), 2u);
}

// A second fake for DeepLPro shows that pro=true uses DeepLPro and pro=false the other endpoint,
// one request each.
TEST_F(DeepLClient, FreeAndProUseTheirOwnEndpoints) {
  TFakeService pro;
  endpoints_.DeepLPro = pro.Url();
  pro.Reply(TFakeReply::Json(R"({"translations":[{"text":"P"}]})"));
  fake_.Reply(TFakeReply::Json(R"({"translations":[{"text":"F"}]})"));
  std::string error;
  EXPECT_EQ(TranslateDeepL(endpoints_, "x", "k", "EN", "DE", error, true), "P");
  EXPECT_EQ(TranslateDeepL(endpoints_, "x", "k", "EN", "DE", error, false), "F");
  EXPECT_EQ(pro.RequestCount(), 1u);
  EXPECT_EQ(fake_.RequestCount(), 1u);
}

// An error status gives its reason phrase as the whole message, or "HTTP <code>" when the phrase
// is empty. A 200 with empty or missing translations gives noResult followed by more text. Every
// case returns "".
TEST_F(DeepLClient, Failures) {
  // A refusal scripted as final ends the request without waiting.
  const TShortRateLimitWait shortWait;
  const std::string noResult = "서버로부터 번역 결과를 받아오는 데 실패했습니다.\r";
  struct Case {
    TFakeReply reply;
    std::string prefix;  // expected message starts with this
    bool exact;
  } cases[] = {
      {TFakeReply::Json(R"({"message":"Wrong key"})", 403, "Forbidden"), "Forbidden", true},
      {TFakeReply::Json("{}", 456, "Quota Exceeded"), "Quota Exceeded", true},
      // A refusal without a reason phrase.
      {TFakeReply::Json("{}", 429, ""), "HTTP 429", true},
      {TFakeReply::Json(R"({"translations":[]})"), noResult, false},
      {TFakeReply::Json(R"({"other":1})"), noResult, false},
  };
  for (const auto& c : cases) {
    fake_.Reply(c.reply);
    std::string error;
    EXPECT_EQ(TranslateDeepL(endpoints_, "x", "k", "EN", "DE", error, false), "");
    if (c.exact)
      EXPECT_EQ(error, c.prefix);
    else
      EXPECT_EQ(error.rfind(c.prefix, 0), 0u) << error;
  }
}

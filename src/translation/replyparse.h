// Readers of the translation services' answers. Each takes a reply body and
// gives the answer's text or why the reply cannot be used; nothing is sent
// and nothing raises. The clients put their own words in front of what a
// reader reports.
#pragma once

#include <string>

// What a reply came to.
enum class TReplyKind {
  Answer,        // Text holds the answer (possibly empty: see svc::WithText)
  Empty,         // an answer without text to a text with some (svc::WithText)
  NotJson,       // the body is no JSON text; Detail holds the reader's words
  NotObject,     // JSON, but not the kind of value the service sends
  Missing,       // a member the answer is read from is absent; Detail names it
  Malformed,     // such a member is there with another type or null; Detail says which
  ServiceError,  // the service said why it gave no answer; Detail holds its words
};

struct TParsedReply {
  TReplyKind Kind = TReplyKind::Answer;
  std::string Text;    // the answer
  std::string Detail;  // what is wrong with the reply, for every other kind

  bool Ok() const { return Kind == TReplyKind::Answer; }
};

namespace svc {

// The message for a reply that is no JSON text the client can use, with
// the reader's own words as the detail.
inline std::string UnreadableReply(const std::string& detail) {
  return "서비스의 응답을 읽을 수 없습니다. (" + detail + ")";
}

// True when a reply came back without text for a text that had some: an
// empty translation of an empty text is none the less an answer.
bool EmptyAnswer(const std::string& Answer, const std::string& Source);
// The detail of such a reply.
inline constexpr const char* EmptyAnswerDetail = "the answer holds no text";
// The reply, or an Empty fault when it answers Source, which has text,
// without any.
TParsedReply WithText(TParsedReply Reply, const std::string& Source);

}  // namespace svc

// The local server: "translated_text". Missing also for a reply that is no
// object; Malformed for a translation that is no string.
TParsedReply ParseLocalReply(const std::string& Body);

// Google: the segments' first strings, as the scan of the reply finds them
// (see googleclient.cpp). NotObject for a reply that is no array, Malformed
// for one without a segment list or with a segment that starts with
// something other than a text, null or a list.
TParsedReply ParseGoogleReply(const std::string& Body);

// DeepL: "translations"[0]."text". Missing also for a reply that is no object.
TParsedReply ParseDeepLReply(const std::string& Body);

// OpenAI chat completion: "choices"[0]."message"."content".
TParsedReply ParseOpenAIReply(const std::string& Body);

// Gemini: "candidates"[0]."content"."parts"[0]."text", trimmed; when that
// gives no text and the reply carries "error", ServiceError with its
// "message" ("Unknown error" without one). Wherever a service's error text
// is read, an empty or blank one counts as none.
TParsedReply ParseGeminiReply(const std::string& Body);

// Claude: "content"[0]."text"; without "content", ServiceError with
// "error"."message" ("Unknown error" without one) when "error" is there.
TParsedReply ParseClaudeReply(const std::string& Body);

// Ollama chat: "message"."content"; else ServiceError with the "error"
// string ("Unknown error" when it is no string). The Missing details are
// the client's own words: "응답값이 없습니다." (an empty body), "응답에
// content 필드가 없습니다.", "응답에 message 필드가 없습니다.".
TParsedReply ParseOllamaReply(const std::string& Body);

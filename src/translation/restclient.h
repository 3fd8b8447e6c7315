// Clients of the translation services. Every call creates and frees its own
// HTTP client and sends at most one request. Unless stated otherwise, a
// failed request gives an empty result and a Korean message in ErrorMessage,
// which the routines never clear themselves (the caller does).
//
// The cloud clients take the services' base addresses (TEndpoints, filled
// by the window from the settings); the local server and Ollama take theirs
// as an address.
//
// Every routine takes an optional TServiceCall: the limits of its request
// (tests shorten them), what its wait runs (the window's pump and Cancel)
// and, afterwards, how a failed request failed, so that a caller can stop
// sending to a service that is down, or stop a cancelled run, without
// reading the message.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/settings.h"
#include "translation/httpclient.h"

// Shown when a service that needs an API key has none.
inline constexpr const char* MissingAPIKeyMessage = "환경 설정에서 API 키를 먼저 설정해 주세요.";

// How a request failed, where the kind matters to the caller.
enum class TFailureKind {
  None,         // no failure, or the service answered (also with a refusal)
  Unreachable,  // no connection, or the connection broke off
  TimedOut,     // no complete answer within the deadline or the idle time
  Cancelled,    // the caller's wait hook stopped the request
};

// Limits of one request and, after it, how it failed. A limit of 0 means
// the client's own.
struct TServiceCall {
  int DeadlineMs = 0;
  size_t MaxReplyBytes = 0;
  TWaitHook Hook;
  TFailureKind Failure = TFailureKind::None;
};

// Whole-request deadlines: the translation services answer one block at a
// time, the language-model services a whole page at once.
inline constexpr int TranslationDeadlineMs = 60000;
inline constexpr int LanguageModelDeadlineMs = 300000;
// The largest reply any translation service may send.
inline constexpr size_t MaxTranslationReplyBytes = 4u << 20;

// ---- Local translation server -------------------------------------------

// Posts the text to Server + "translate" (or + "glossary"). Never raises.
std::string TranslateLocal(const std::string& Server, const std::string& Text, std::string& ErrorMessage,
                           bool Glossary, TServiceCall* Call = nullptr);

// ---- Google web translation ----------------------------------------------

// Google refused the request with status 429.
class ETooManyRequest : public std::runtime_error {
 public:
  ETooManyRequest() : std::runtime_error("429 Too Many Requests") {}
};

// A reply string held an escape that cannot be decoded (a reply is checked
// to be JSON before it is scanned, so this guards the scan itself).
class EJsonEscapeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// GET of the address; the reply body. Raises on a failure or a status other than 200.
std::string DownloadText(const std::string& URL, TServiceCall* Call = nullptr);
// True when Google answered with a translation; false with a message
// otherwise, also for a reply that cannot be read (see ParseGoogleReply) or
// that holds no text for a text that had some.
bool AskGoogleTranslate(const TEndpoints& Endpoints, const std::string& OriginalText, const std::string& SourceLang,
                        const std::string& TargetLang, std::string& TranslatedText, std::string& ErrorMessage,
                        TServiceCall* Call = nullptr);
// Sends the text one sentence per line.
std::string GoogleTranslate(const TEndpoints& Endpoints, const std::string& Text, const std::string& SourceLang,
                            const std::string& TargetLang, std::string& ErrorMessage, TServiceCall* Call = nullptr);

// ---- DeepL ----------------------------------------------------------------

// Never raises. Pro chooses the paid endpoint.
std::string TranslateDeepL(const TEndpoints& Endpoints, const std::string& Text, const std::string& APIKey,
                           const std::string& SourceLang, const std::string& TargetLang, std::string& ErrorMessage,
                           bool Pro, TServiceCall* Call = nullptr);

// ---- Language-model services ---------------------------------------------

// A reply that cannot be read (no JSON, a member missing or of another
// type) fails with "서비스의 응답을 읽을 수 없습니다." and what is wrong, so
// does an answer without text to a Translate routine's text with some; the
// Call routines take an empty answer as it is.

// The translation prompts, exposed for the assistant and the tests.
extern const char* const OpenAISystemPrompt;
std::string OpenAITranslationPrompt(const std::string& SourceLang, const std::string& TargetLang,
                                    const std::string& Text);
std::string HtmlTranslationPrompt(const std::string& SourceLang, const std::string& TargetLang,
                                  const std::string& Text);
std::string OllamaTranslationPrompt(const std::string& SourceLang, const std::string& TargetLang,
                                    const std::string& Text);

// Chat completion with a system and a user message. Never raises.
std::string CallOpenAI(const TEndpoints& Endpoints, const std::string& APIKey, const std::string& System,
                       const std::string& Prompt, const std::string& Model, std::string& ErrorMessage,
                       TServiceCall* Call = nullptr);
std::string TranslateOpenAI(const TEndpoints& Endpoints, const std::string& Question, const std::string& APIKey,
                            const std::string& Model, const std::string& SourceLang, const std::string& TargetLang,
                            std::string& ErrorMessage, TServiceCall* Call = nullptr);

// A reply of the Gemini service that is not a JSON object.
class EGeminiReplyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raises EGeminiReplyError (after setting ErrorMessage) when the reply is not a JSON object.
std::string CallGemini(const TEndpoints& Endpoints, const std::string& APIKey, const std::string& Prompt,
                       const std::string& Model, std::string& ErrorMessage, TServiceCall* Call = nullptr);
std::string TranslateGemini(const TEndpoints& Endpoints, const std::string& APIKey, const std::string& SourceText,
                            const std::string& SourceLang, const std::string& TargetLang, const std::string& Model,
                            std::string& ErrorMessage, TServiceCall* Call = nullptr);

// Client of the Claude messages interface; raises on every failure.
class TClaudeTranslator {
 public:
  // Call, when given, receives the limits and the failure kind of each request.
  TClaudeTranslator(const TEndpoints& Endpoints, const std::string& AApiKey, TServiceCall* Call = nullptr);
  std::string CreateTranslationPrompt(const std::string& AText, const std::string& ASourceLang,
                                      const std::string& ATargetLang) const;
  std::string TranslateText(const std::string& AText, const std::string& ASourceLang,
                            const std::string& ATargetLang, const std::string& Model) const;
  std::string Call(const std::string& Prompt, const std::string& Model) const;
  const std::string& BaseURL() const { return FBaseURL; }

 private:
  // The request of Call; an answer without text to a Source with text fails.
  std::string Send(const std::string& Prompt, const std::string& Model, const std::string& Source) const;

  std::string FApiKey;
  std::string FBaseURL;
  TServiceCall* FCall;
};

// Posts AData with the given "Name: value" header lines (may be null);
// the reply body whatever the status. Raises on a transport failure.
std::string SendHTTPRequest(const std::string& AURL, const std::string& AData,
                            const std::vector<std::string>* AHeaders, TServiceCall* Call = nullptr);

// Never raise: a failure gives an empty result and its text in ErrorMessage.
std::string TranslateClaude(const TEndpoints& Endpoints, const std::string& APIKey, const std::string& SourceText,
                            const std::string& SourceLang, const std::string& TargetLang, const std::string& Model,
                            std::string& ErrorMessage, TServiceCall* Call = nullptr);
std::string CallClaude(const TEndpoints& Endpoints, const std::string& APIKey, const std::string& Prompt,
                       const std::string& Model, std::string& ErrorMessage, TServiceCall* Call = nullptr);

// Raised by the Ollama client for every failure; its text equals ErrorMessage.
class EOllamaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Posts to the address's "api/chat" (with or without a final "/" on the
// address). Clears ErrorMessage first; on failure sets it and raises
// EOllamaError.
std::string CallOllama(const std::string& URL, const std::string& Prompt, const std::string& Model,
                       std::string& ErrorMessage, TServiceCall* Call = nullptr);
std::string TranslateOllama(const std::string& URL, const std::string& SourceText, const std::string& SourceLang,
                            const std::string& TargetLang, const std::string& Model, std::string& ErrorMessage,
                            TServiceCall* Call = nullptr);

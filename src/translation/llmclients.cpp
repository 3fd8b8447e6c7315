// Clients of the language-model services: OpenAI, Gemini, Claude, Ollama.
#include <cstdio>

#include "core/textsplit.h"
#include "translation/httpclient.h"
#include "translation/restclient.h"
#include "translation/serviceutil.h"

// The system message of TranslateOpenAI's chat request; its rules are separated by bare carriage
// returns, not "\r\n", as they are in HtmlTranslationPrompt too.
const char* const OpenAISystemPrompt =
    "You are a translator that outputs HTML-formatted translations.\rRules:\r1. Translate text while preserving "
    "paragraph structure\r2. Wrap each paragraph in <p></p> tags\r3. No additional commentary or "
    "explanations\r4. Maintain original formatting and spacing";

// The user message TranslateOpenAI sends after OpenAISystemPrompt: the languages are named exactly
// as the caller passes them, and the text follows two carriage returns after the instruction.
std::string OpenAITranslationPrompt(const std::string& SourceLang, const std::string& TargetLang,
                                    const std::string& Text) {
  return "Translate the following " + SourceLang + " text into " + TargetLang + ". \r\r" + Text;
}

// Shared by TranslateGemini and TClaudeTranslator, which send it as their only message, so the
// formatting rules that OpenAI gets through its system message are written out here, before the
// text.
std::string HtmlTranslationPrompt(const std::string& SourceLang, const std::string& TargetLang,
                                  const std::string& Text) {
  return "Translate the following text from " + SourceLang + " to " + TargetLang +
         ". Format the output using HTML paragraph tags.\r\rInstructions:\r- Each paragraph must be wrapped in "
         "<p></p> tags\r- Maintain the original paragraph structure and breaks\r- Provide ONLY the translated "
         "content with HTML tags\r- Do not include any explanations or additional text\r\rInput text: \r" +
         Text;
}

// The only prompt that separates its parts with "\r\n"; the text is put between double quotes as
// it stands.
std::string OllamaTranslationPrompt(const std::string& SourceLang, const std::string& TargetLang,
                                    const std::string& Text) {
  return "Translate the following text from " + SourceLang + " to " + TargetLang +
         ". Only provide the translation without any additional explanation or commentary.\r\nText to "
         "translate: \"" +
         Text + "\"";
}

// ---- OpenAI -----------------------------------------------------------------

namespace {

// A chat completion. Source is the text to translate: an answer without
// text is a failure unless Source has none either. The assistant's own
// requests give none (an empty answer is theirs to judge).
std::string AskOpenAI(const TEndpoints& Endpoints, const std::string& APIKey, const std::string& System,
                      const std::string& Prompt, const std::string& Model, const std::string& Source,
                      std::string& ErrorMessage, TServiceCall* Call) {
  OrderedJson body;
  body["model"] = Model;
  body["messages"] = OrderedJson::array();
  body["messages"].push_back(OrderedJson{{"role", "system"}, {"content", System}});
  // The request holds two messages, the system one first and the user one second.
  body["messages"].push_back(OrderedJson{{"role", "user"}, {"content", Prompt}});
  try {
    THttpClient client;
    svc::Prepare(client, Call, LanguageModelDeadlineMs);
    client.Headers = {"Authorization: Bearer " + APIKey, "Content-Type: application/json"};
    THttpResponse reply =
        client.Post(WithTrailingSlash(Endpoints.OpenAI) + "v1/chat/completions", svc::Dump(body), svc::Hook(Call));
    // Any status outside 200–299 ends in the std::exception handler below with the generic
    // message, so a refusal's body is never parsed. A 429 or 503 arrives here only after the
    // client has gone on resending it for RateLimitWaitMs.
    if (reply.Status < 200 || reply.Status > 299) throw std::runtime_error("refused");
    // WithText turns a blank answer into an Empty fault only when Source has text. CallOpenAI
    // passes an empty Source, so there a blank answer is returned as it is.
    TParsedReply parsed = svc::WithText(ParseOpenAIReply(reply.Body), Source);
    switch (parsed.Kind) {
      case TReplyKind::Answer:
        return parsed.Text;
      case TReplyKind::Empty:
      case TReplyKind::Missing:
      case TReplyKind::Malformed:
        ErrorMessage = svc::UnreadableReply(parsed.Detail);
        break;
      // ServiceError, NotJson, NotObject and any other kind land here and get the generic message
      // instead of the parser's detail.
      default:
        ErrorMessage = "작업 요청 중 에러가 발생했습니다.";
        break;
    }
  } catch (const ESocketError& e) {
    svc::NoteFailure(Call, e);
    ErrorMessage = svc::SocketMessage("서버로부터 결과를 받아오는 데 실패했습니다.", e);
  } catch (const EReplyTooLarge& e) {
    ErrorMessage = e.what();
  } catch (const std::exception&) {
    ErrorMessage = "작업 요청 중 에러가 발생했습니다.";
  }
  // Every failure returns an empty string with ErrorMessage set; on success ErrorMessage is left
  // as it was, not cleared.
  return {};
}

}  // namespace

std::string CallOpenAI(const TEndpoints& Endpoints, const std::string& APIKey, const std::string& System,
                       const std::string& Prompt, const std::string& Model, std::string& ErrorMessage,
                       TServiceCall* Call) {
  return AskOpenAI(Endpoints, APIKey, System, Prompt, Model, {}, ErrorMessage, Call);
}

std::string TranslateOpenAI(const TEndpoints& Endpoints, const std::string& Question, const std::string& APIKey,
                            const std::string& Model, const std::string& SourceLang, const std::string& TargetLang,
                            std::string& ErrorMessage, TServiceCall* Call) {
  // Question goes both into the prompt and in as Source, so a blank answer to a non-blank Question
  // becomes an Empty fault.
  return AskOpenAI(Endpoints, APIKey, OpenAISystemPrompt, OpenAITranslationPrompt(SourceLang, TargetLang, Question),
                   Model, Question, ErrorMessage, Call);
}

// ---- Gemini -----------------------------------------------------------------

namespace {

// Unlike AskOpenAI, this does not check the status: whatever body comes back is parsed, and an
// error object in it surfaces as ServiceError with the service's own message. Transport failures
// return at once, while a body that is no JSON object raises.
std::string AskGemini(const TEndpoints& Endpoints, const std::string& APIKey, const std::string& Prompt,
                      const std::string& Model, const std::string& Source, std::string& ErrorMessage,
                      TServiceCall* Call) {
  // The key travels in the query string, percent-encoded, with a space sent as %20 because
  // spaceAsPlus is false.
  std::string url = WithTrailingSlash(Endpoints.Gemini) + "v1beta/models/" + Model +
                    ":generateContent?key=" + UrlEncode(APIKey, "-._~", false);
  OrderedJson body;
  body["contents"] = OrderedJson::array();
  // One content entry with one text part that holds the whole prompt; no system instruction is
  // sent.
  body["contents"].push_back(
      OrderedJson{{"parts", OrderedJson::array({OrderedJson{{"text", Prompt}}})}});
  THttpResponse reply;
  try {
    THttpClient client;
    svc::Prepare(client, Call, LanguageModelDeadlineMs);
    // Set after Prepare, so it overrides whatever Prepare gave; 9000 ms is three times the class
    // default.
    client.ConnectTimeout = 9000;
    client.Headers = {"Content-Type: application/json"};
    reply = client.Post(url, svc::Dump(body), svc::Hook(Call));
  } catch (const ESocketError& e) {
    svc::NoteFailure(Call, e);
    ErrorMessage = svc::SocketMessage("서버로부터 결과를 받아오는 데 실패했습니다.", e);
    return {};
  } catch (const EReplyTooLarge& e) {
    ErrorMessage = e.what();
    return {};
  } catch (const std::exception&) {
    ErrorMessage = "요청 중 에러가 발생했습니다.";
    return {};
  }

  // Parsing sits outside the try, so the EGeminiReplyError thrown below leaves AskGemini and
  // reaches the caller of CallGemini or TranslateGemini.
  TParsedReply parsed = svc::WithText(ParseGeminiReply(reply.Body), Source);
  switch (parsed.Kind) {
    case TReplyKind::Answer:
      return parsed.Text;
    case TReplyKind::ServiceError:
      ErrorMessage = parsed.Detail;
      break;
    // Only a body that is not a JSON object raises. Missing, Malformed and Empty replies fall to
    // the default case and return an empty string with the message.
    case TReplyKind::NotJson:
    case TReplyKind::NotObject:
      // Callers that catch the exception still have the message to show.
      ErrorMessage = svc::UnreadableReply(parsed.Detail);
      throw EGeminiReplyError(ErrorMessage);
    default:
      ErrorMessage = svc::UnreadableReply(parsed.Detail);
      break;
  }
  return {};
}

}  // namespace

std::string CallGemini(const TEndpoints& Endpoints, const std::string& APIKey, const std::string& Prompt,
                       const std::string& Model, std::string& ErrorMessage, TServiceCall* Call) {
  return AskGemini(Endpoints, APIKey, Prompt, Model, {}, ErrorMessage, Call);
}

std::string TranslateGemini(const TEndpoints& Endpoints, const std::string& APIKey, const std::string& SourceText,
                            const std::string& SourceLang, const std::string& TargetLang, const std::string& Model,
                            std::string& ErrorMessage, TServiceCall* Call) {
  return AskGemini(Endpoints, APIKey, HtmlTranslationPrompt(SourceLang, TargetLang, SourceText), Model, SourceText,
                   ErrorMessage, Call);
}

// ---- Claude -----------------------------------------------------------------

std::string SendHTTPRequest(const std::string& AURL, const std::string& AData,
                            const std::vector<std::string>* AHeaders, TServiceCall* Call) {
  // This path throws instead of filling an error string. The body is returned whatever the status,
  // and TClaudeTranslator::Send reads any error object from it.
  THttpClient client;
  svc::Prepare(client, Call, LanguageModelDeadlineMs);
  client.ConnectTimeout = 9000;
  // Each line is split at its first colon and rebuilt, with the value taken from two characters
  // after the colon, so lines are expected as "Name: value": "x-api-key: k" gives the name
  // "x-api-key" and the value "k". A line ending just after its colon gets an empty value, and a
  // line without a colon is dropped.
  if (AHeaders) {
    for (const std::string& line : *AHeaders) {
      size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = line.substr(0, colon);
      std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : std::string();
      client.Headers.push_back(name + ": " + value);
    }
  }
  try {
    return client.Post(AURL, AData, svc::Hook(Call)).Body;
  } catch (const ESocketError& e) {
    svc::NoteFailure(Call, e);
    throw std::runtime_error("HTTP 요청 실패: " +
                             svc::SocketMessage("서버로부터 번역 결과를 받아오는 데 실패했습니다.", e));
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("HTTP 요청 실패: ") + e.what());
  }
}

// FBaseURL is the full messages endpoint, built once; Call is kept as a pointer and passed to
// every request Send makes.
TClaudeTranslator::TClaudeTranslator(const TEndpoints& Endpoints, const std::string& AApiKey, TServiceCall* Call)
    : FApiKey(AApiKey), FBaseURL(WithTrailingSlash(Endpoints.Claude) + "v1/messages"), FCall(Call) {}

std::string TClaudeTranslator::CreateTranslationPrompt(const std::string& AText, const std::string& ASourceLang,
                                                       const std::string& ATargetLang) const {
  return HtmlTranslationPrompt(ASourceLang, ATargetLang, AText);
}

std::string TClaudeTranslator::TranslateText(const std::string& AText, const std::string& ASourceLang,
                                              const std::string& ATargetLang, const std::string& Model) const {
  // A blank text returns an empty string without a request. Otherwise the text is also the Source
  // against which a blank answer becomes an Empty fault.
  if (txt::IsBlank(AText)) return {};
  return Send(CreateTranslationPrompt(AText, ASourceLang, ATargetLang), Model, AText);
}

std::string TClaudeTranslator::Call(const std::string& Prompt, const std::string& Model) const {
  // No Source is given, so a blank answer is returned as an answer.
  return Send(Prompt, Model, {});
}

std::string TClaudeTranslator::Send(const std::string& Prompt, const std::string& Model,
                                    const std::string& Source) const {
  // A blank prompt returns an empty string without a request.
  if (txt::IsBlank(Prompt)) return {};
  std::vector<std::string> headers = {"Content-Type: application/json", "x-api-key: " + FApiKey,
                                      "anthropic-version: 2023-06-01"};
  OrderedJson body;
  body["model"] = Model;
  // The answer's token cap is the same for every model.
  body["max_tokens"] = 10000;
  OrderedJson message;
  message["role"] = "user";
  message["content"] = OrderedJson::array({OrderedJson{{"type", "text"}, {"text", Prompt}}});
  body["messages"] = OrderedJson::array({message});

  std::string reply = SendHTTPRequest(FBaseURL, svc::Dump(body), &headers, FCall);
  // SendHTTPRequest already throws for transport failures; here faults in the reply throw too.
  // ServiceError keeps the service's message behind a prefix, and every other fault kind gets the
  // unreadable-reply text.
  TParsedReply parsed = svc::WithText(ParseClaudeReply(reply), Source);
  switch (parsed.Kind) {
    case TReplyKind::Answer:
      return parsed.Text;
    case TReplyKind::ServiceError:
      throw std::runtime_error("Claude API Error: " + parsed.Detail);
    default:
      throw std::runtime_error(svc::UnreadableReply(parsed.Detail));
  }
}

std::string TranslateClaude(const TEndpoints& Endpoints, const std::string& APIKey, const std::string& SourceText,
                            const std::string& SourceLang, const std::string& TargetLang, const std::string& Model,
                            std::string& ErrorMessage, TServiceCall* Call) {
  // Every std::exception on the Claude path becomes ErrorMessage and an empty result, so none
  // leaves this function.
  try {
    TClaudeTranslator claude(Endpoints, APIKey, Call);
    return claude.TranslateText(SourceText, SourceLang, TargetLang, Model);
  } catch (const std::exception& e) {
    ErrorMessage = e.what();
  }
  return {};
}

std::string CallClaude(const TEndpoints& Endpoints, const std::string& APIKey, const std::string& Prompt,
                       const std::string& Model, std::string& ErrorMessage, TServiceCall* Call) {
  try {
    TClaudeTranslator claude(Endpoints, APIKey, Call);
    return claude.Call(Prompt, Model);
  } catch (const std::exception& e) {
    ErrorMessage = e.what();
  }
  return {};
}

// ---- Ollama -----------------------------------------------------------------

namespace {

// A failure whose text is reported after "API 호출 오류: ".
class EOllamaReply : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The reply is not a JSON object.
class EOllamaJson : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace

namespace {

// Every failure both sets ErrorMessage and then raises EOllamaError with the same text.
// ErrorMessage is cleared first, so after a success it is empty.
std::string AskOllama(const std::string& URL, const std::string& Prompt, const std::string& Model,
                      const std::string& Source, std::string& ErrorMessage, TServiceCall* Call) {
  ErrorMessage.clear();
  OrderedJson body;
  body["model"] = Model;
  body["messages"] = OrderedJson::array({OrderedJson{{"role", "user"}, {"content", Prompt}}});
  body["stream"] = false;
  try {
    THttpClient client;
    svc::Prepare(client, Call, LanguageModelDeadlineMs);
    client.Headers = {"Content-Type: application/json"};
    // An address with or without its final "/": Ollama answers no "//api/chat".
    THttpResponse reply = client.Post(WithTrailingSlash(URL) + "api/chat", svc::Dump(body), svc::Hook(Call));
    // The status is not checked: an error body is parsed, and its "error" text surfaces as
    // ServiceError.
    TParsedReply parsed = svc::WithText(ParseOllamaReply(reply.Body), Source);
    switch (parsed.Kind) {
      case TReplyKind::Answer:
        return parsed.Text;
      case TReplyKind::NotJson:
      case TReplyKind::NotObject:
        // Faults are thrown inside the try so that the handlers below choose the message prefix.
        // EOllamaReply gets the first handler's prefix; EOllamaJson gets the HTTP text with the
        // hint to check that the server runs.
        throw EOllamaJson(svc::UnreadableReply(parsed.Detail));
      case TReplyKind::ServiceError:
        throw EOllamaReply("Ollama API 오류: " + parsed.Detail);
      case TReplyKind::Missing:
        throw EOllamaReply(parsed.Detail);
      case TReplyKind::Empty:
      case TReplyKind::Malformed:
        throw EOllamaReply(svc::UnreadableReply(parsed.Detail));
    }
    // Reached only for a kind that the switch does not list.
    throw EOllamaReply(svc::UnreadableReply(parsed.Detail));
  } catch (const EOllamaReply& e) {
    ErrorMessage = std::string("API 호출 오류: ") + e.what();
  } catch (const ESocketError& e) {
    svc::NoteFailure(Call, e);
    ErrorMessage = std::string("HTTP 오류: ") + e.what() + "\r\nOllama 서버가 실행 중인지 확인해주세요.";
  } catch (const EHttpError& e) {
    ErrorMessage = std::string("HTTP 오류: ") + e.what() + "\r\nOllama 서버가 실행 중인지 확인해주세요.";
  } catch (const EOllamaJson& e) {
    ErrorMessage = std::string("HTTP 오류: ") + e.what() + "\r\nOllama 서버가 실행 중인지 확인해주세요.";
  } catch (const std::exception& e) {
    ErrorMessage = std::string("API 호출 오류: ") + e.what();
  }
  // Every handler falls through to here, so a failure always ends in EOllamaError, with its text
  // also left in ErrorMessage.
  throw EOllamaError(ErrorMessage);
}

}  // namespace

std::string CallOllama(const std::string& URL, const std::string& Prompt, const std::string& Model,
                       std::string& ErrorMessage, TServiceCall* Call) {
  return AskOllama(URL, Prompt, Model, {}, ErrorMessage, Call);
}

std::string TranslateOllama(const std::string& URL, const std::string& SourceText, const std::string& SourceLang,
                            const std::string& TargetLang, const std::string& Model, std::string& ErrorMessage,
                            TServiceCall* Call) {
  // The source text is the Source for the blank-answer check, as in the other translate functions.
  return AskOllama(URL, OllamaTranslationPrompt(SourceLang, TargetLang, SourceText), Model, SourceText,
                   ErrorMessage, Call);
}

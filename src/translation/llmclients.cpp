// Clients of the language-model services: OpenAI, Gemini, Claude, Ollama.
#include <cstdio>

#include "core/globaltypes.h"
#include "core/settings.h"
#include "core/textsplit.h"
#include "translation/httpclient.h"
#include "translation/restclient.h"
#include "translation/serviceutil.h"

const char* const OpenAISystemPrompt =
    "You are a translator that outputs HTML-formatted translations.\rRules:\r1. Translate text while preserving "
    "paragraph structure\r2. Wrap each paragraph in <p></p> tags\r3. No additional commentary or "
    "explanations\r4. Maintain original formatting and spacing";

std::string OpenAITranslationPrompt(const std::string& SourceLang, const std::string& TargetLang,
                                    const std::string& Text) {
  return "Translate the following " + SourceLang + " text into " + TargetLang + ". \r\r" + Text;
}

std::string HtmlTranslationPrompt(const std::string& SourceLang, const std::string& TargetLang,
                                  const std::string& Text) {
  return "Translate the following text from " + SourceLang + " to " + TargetLang +
         ". Format the output using HTML paragraph tags.\r\rInstructions:\r- Each paragraph must be wrapped in "
         "<p></p> tags\r- Maintain the original paragraph structure and breaks\r- Provide ONLY the translated "
         "content with HTML tags\r- Do not include any explanations or additional text\r\rInput text: \r" +
         Text;
}

std::string OllamaTranslationPrompt(const std::string& SourceLang, const std::string& TargetLang,
                                    const std::string& Text) {
  return "Translate the following text from " + SourceLang + " to " + TargetLang +
         ". Only provide the translation without any additional explanation or commentary.\r\nText to "
         "translate: \"" +
         Text + "\"";
}

// ---- OpenAI -----------------------------------------------------------------

std::string CallOpenAI(const std::string& APIKey, const std::string& System, const std::string& Prompt,
                       const std::string& Model, std::string& ErrorMessage, TServiceCall* Call) {
  OrderedJson body;
  body["model"] = Model;
  body["messages"] = OrderedJson::array();
  body["messages"].push_back(OrderedJson{{"role", "system"}, {"content", System}});
  body["messages"].push_back(OrderedJson{{"role", "user"}, {"content", Prompt}});
  try {
    THttpClient client;
    svc::Prepare(client, Call, LanguageModelDeadlineMs);
    client.Headers = {"Authorization: Bearer " + APIKey, "Content-Type: application/json"};
    THttpResponse reply = client.Post(EndpointBase(ConfigIni, cfg::EndpointOpenAI) + "v1/chat/completions",
                                      svc::Dump(body));
    if (reply.Status < 200 || reply.Status > 299) throw std::runtime_error("refused");
    OrderedJson j = OrderedJson::parse(reply.Body);
    if (!j.is_object()) throw std::runtime_error("not an object");
    if (!j.contains("choices") || !j["choices"].is_array() || j["choices"].empty()) return {};
    const auto& choice = j["choices"][0];
    if (!choice.is_object() || !choice.contains("message") || !choice["message"].is_object()) return {};
    const auto& message = choice["message"];
    if (!message.contains("content") || !message["content"].is_string()) return {};
    return message["content"].get<std::string>();
  } catch (const ESocketError& e) {
    svc::NoteFailure(Call, e);
    ErrorMessage = svc::SocketMessage("서버로부터 결과를 받아오는 데 실패했습니다.", e);
  } catch (const EReplyTooLarge& e) {
    ErrorMessage = e.what();
  } catch (const std::exception&) {
    ErrorMessage = "작업 요청 중 에러가 발생했습니다.";
  }
  return {};
}

std::string TranslateOpenAI(const std::string& Question, const std::string& APIKey, const std::string& Model,
                            const std::string& SourceLang, const std::string& TargetLang,
                            std::string& ErrorMessage, TServiceCall* Call) {
  return CallOpenAI(APIKey, OpenAISystemPrompt, OpenAITranslationPrompt(SourceLang, TargetLang, Question), Model,
                    ErrorMessage, Call);
}

// ---- Gemini -----------------------------------------------------------------

std::string CallGemini(const std::string& APIKey, const std::string& Prompt, const std::string& Model,
                       std::string& ErrorMessage, TServiceCall* Call) {
  std::string url = EndpointBase(ConfigIni, cfg::EndpointGemini) + "v1beta/models/" + Model +
                    ":generateContent?key=" + UrlEncode(APIKey, "-._~", false);
  OrderedJson body;
  body["contents"] = OrderedJson::array();
  body["contents"].push_back(
      OrderedJson{{"parts", OrderedJson::array({OrderedJson{{"text", Prompt}}})}});
  THttpResponse reply;
  try {
    THttpClient client;
    svc::Prepare(client, Call, LanguageModelDeadlineMs);
    client.ConnectTimeout = 9000;
    client.Headers = {"Content-Type: application/json"};
    reply = client.Post(url, svc::Dump(body));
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

  OrderedJson j;
  try {
    j = OrderedJson::parse(reply.Body);
  } catch (const std::exception& e) {
    // Callers that catch the exception still have the message to show.
    ErrorMessage = svc::UnreadableReply(e.what());
    throw EGeminiReplyError(ErrorMessage);
  }
  if (!j.is_object()) {
    ErrorMessage = svc::UnreadableReply("the reply is not a JSON object");
    throw EGeminiReplyError(ErrorMessage);
  }

  std::string result;
  if (j.contains("candidates") && j["candidates"].is_array() && !j["candidates"].empty()) {
    const auto& first = j["candidates"][0];
    if (first.is_object() && first.contains("content") && first["content"].is_object()) {
      const auto& content = first["content"];
      if (content.contains("parts") && content["parts"].is_array() && !content["parts"].empty()) {
        const auto& part = content["parts"][0];
        if (part.is_object() && part.contains("text") && part["text"].is_string())
          result = txt::Trim(part["text"].get<std::string>());
      }
    }
  }
  if (result.empty() && j.contains("error")) {
    const auto& error = j["error"];
    if (error.is_object() && error.contains("message") && error["message"].is_string())
      ErrorMessage = error["message"].get<std::string>();
    else
      ErrorMessage = "Unknown error";
  }
  return result;
}

std::string TranslateGemini(const std::string& APIKey, const std::string& SourceText, const std::string& SourceLang,
                            const std::string& TargetLang, const std::string& Model, std::string& ErrorMessage,
                            TServiceCall* Call) {
  return CallGemini(APIKey, HtmlTranslationPrompt(SourceLang, TargetLang, SourceText), Model, ErrorMessage, Call);
}

// ---- Claude -----------------------------------------------------------------

std::string SendHTTPRequest(const std::string& AURL, const std::string& AData,
                            const std::vector<std::string>* AHeaders, TServiceCall* Call) {
  THttpClient client;
  svc::Prepare(client, Call, LanguageModelDeadlineMs);
  client.ConnectTimeout = 9000;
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
    return client.Post(AURL, AData).Body;
  } catch (const ESocketError& e) {
    svc::NoteFailure(Call, e);
    throw std::runtime_error("HTTP 요청 실패: " +
                             svc::SocketMessage("서버로부터 번역 결과를 받아오는 데 실패했습니다.", e));
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("HTTP 요청 실패: ") + e.what());
  }
}

TClaudeTranslator::TClaudeTranslator(const std::string& AApiKey, TServiceCall* Call)
    : FApiKey(AApiKey), FBaseURL(EndpointBase(ConfigIni, cfg::EndpointClaude) + "v1/messages"), FCall(Call) {}

std::string TClaudeTranslator::CreateTranslationPrompt(const std::string& AText, const std::string& ASourceLang,
                                                       const std::string& ATargetLang) const {
  return HtmlTranslationPrompt(ASourceLang, ATargetLang, AText);
}

std::string TClaudeTranslator::TranslateText(const std::string& AText, const std::string& ASourceLang,
                                              const std::string& ATargetLang, const std::string& Model) const {
  if (txt::IsBlank(AText)) return {};
  return Call(CreateTranslationPrompt(AText, ASourceLang, ATargetLang), Model);
}

std::string TClaudeTranslator::Call(const std::string& Prompt, const std::string& Model) const {
  if (txt::IsBlank(Prompt)) return {};
  std::vector<std::string> headers = {"Content-Type: application/json", "x-api-key: " + FApiKey,
                                      "anthropic-version: 2023-06-01"};
  OrderedJson body;
  body["model"] = Model;
  body["max_tokens"] = 10000;
  OrderedJson message;
  message["role"] = "user";
  message["content"] = OrderedJson::array({OrderedJson{{"type", "text"}, {"text", Prompt}}});
  body["messages"] = OrderedJson::array({message});

  std::string reply = SendHTTPRequest(FBaseURL, svc::Dump(body), &headers, FCall);
  OrderedJson j;
  try {
    j = OrderedJson::parse(reply);
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(svc::UnreadableReply(e.what()));
  }
  if (!j.is_object()) throw std::runtime_error(svc::UnreadableReply("the reply is not a JSON object"));
  if (j.contains("content")) {
    const auto& content = j["content"];
    if (content.is_array() && !content.empty()) {
      const auto& first = content[0];
      if (first.is_object() && first.contains("text") && first["text"].is_string())
        return first["text"].get<std::string>();
    }
    return {};
  }
  if (j.contains("error")) {
    const auto& error = j["error"];
    std::string text = "Unknown error";
    if (error.is_object() && error.contains("message") && error["message"].is_string())
      text = error["message"].get<std::string>();
    throw std::runtime_error("Claude API Error: " + text);
  }
  return {};
}

std::string TranslateClaude(const std::string& APIKey, const std::string& SourceText, const std::string& SourceLang,
                            const std::string& TargetLang, const std::string& Model, std::string& ErrorMessage,
                            TServiceCall* Call) {
  try {
    TClaudeTranslator claude(APIKey, Call);
    return claude.TranslateText(SourceText, SourceLang, TargetLang, Model);
  } catch (const std::exception& e) {
    ErrorMessage = e.what();
  }
  return {};
}

std::string CallClaude(const std::string& APIKey, const std::string& Prompt, const std::string& Model,
                       std::string& ErrorMessage, TServiceCall* Call) {
  try {
    TClaudeTranslator claude(APIKey, Call);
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

std::string CallOllama(const std::string& URL, const std::string& Prompt, const std::string& Model,
                       std::string& ErrorMessage, TServiceCall* Call) {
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
    THttpResponse reply = client.Post(WithTrailingSlash(URL) + "api/chat", svc::Dump(body));
    if (reply.Body.empty()) throw EOllamaReply("응답값이 없습니다.");
    OrderedJson j;
    try {
      j = OrderedJson::parse(reply.Body);
    } catch (const nlohmann::json::exception& e) {
      throw EOllamaJson(svc::UnreadableReply(e.what()));
    }
    if (!j.is_object()) throw EOllamaJson(svc::UnreadableReply("the reply is not a JSON object"));
    if (j.contains("message")) {
      const auto& message = j["message"];
      if (message.is_object() && message.contains("content")) {
        const auto& content = message["content"];
        return content.is_string() ? content.get<std::string>() : std::string();
      }
      throw EOllamaReply("응답에 content 필드가 없습니다.");
    }
    if (j.contains("error")) {
      const auto& error = j["error"];
      throw EOllamaReply("Ollama API 오류: " + (error.is_string() ? error.get<std::string>() : "Unknown error"));
    }
    throw EOllamaReply("응답에 message 필드가 없습니다.");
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
  throw EOllamaError(ErrorMessage);
}

std::string TranslateOllama(const std::string& URL, const std::string& SourceText, const std::string& SourceLang,
                            const std::string& TargetLang, const std::string& Model, std::string& ErrorMessage,
                            TServiceCall* Call) {
  return CallOllama(URL, OllamaTranslationPrompt(SourceLang, TargetLang, SourceText), Model, ErrorMessage, Call);
}

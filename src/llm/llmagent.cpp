/*
 * Sends prompts to a language model and builds the explain, summarize and ask requests.
 * SendToLanguageModel refuses OpenAI, Gemini and Claude when no API key is set, otherwise it
 * dispatches on the engine to the matching client call. TLLMAgent::Call wraps that call, or an
 * injected send function, clearing the error first, turning exceptions into a message, and
 * dropping both answer and error after a cancel. For OpenAI the fixed instruction goes as the
 * system message; for the other engines it is placed in front of the prompt. SummarizePDF
 * summarizes chunks of pages one by one, then summarizes those summaries.
 */
#include "llm/llmagent.h"

#include <exception>
#include <utility>

#include "translation/restclient.h"

namespace {

// Every prompt breaks its lines with a lone CR.
const char* const ExplainInstruction = "아래 텍스트에 대해 자세히 설명해줘.";
const char* const ExplainRules =
    "1.주요 개념, 의도, 배경까지 분석해줘.\r2.요약 결과는 한국어로 작성해줘.\r3.결과물의 형식은 markdown "
    "형식으로 작성해줘.\r\r텍스트:\r";

const char* const SummaryInstruction = "아래 텍스트를 요약해줘.";
const char* const SummaryRules =
    "1.주요 내용과 핵심 포인트를 중심으로 정리해줘.\r2.요약 결과는 한국어로 작성해줘.\r3.결과물의 형식은 "
    "markdown 형식으로 작성해줘.\r\r텍스트:\r";

const char* const AskInstruction = "아래 텍스트를 읽고 내 질문에 답해 줘.";

bool NeedsAPIKey(TTranslationEngine engine) {
  return engine == teOpenAI || engine == teGemini || engine == teClaude;
}

}  // namespace

std::string SendToLanguageModel(const TEngineInfo& Settings, const std::string& Prompt, const std::string& System,
                                std::string& ErrorMessage, TServiceCall* Call) {
  if (NeedsAPIKey(Settings.Engine) && Settings.APIKey.empty()) {
    ErrorMessage = MissingAPIKeyMessage;
    return {};
  }
  // System reaches only the OpenAI call; an engine not listed returns an empty answer and leaves
  // ErrorMessage as it was.
  switch (Settings.Engine) {
    case teOpenAI:
      return CallOpenAI(Settings.Endpoints, Settings.APIKey, System, Prompt, Settings.Model, ErrorMessage, Call);
    case teGemini:
      return CallGemini(Settings.Endpoints, Settings.APIKey, Prompt, Settings.Model, ErrorMessage, Call);
    case teClaude:
      return CallClaude(Settings.Endpoints, Settings.APIKey, Prompt, Settings.Model, ErrorMessage, Call);
    case teOllama:
      return CallOllama(Settings.Server, Prompt, Settings.Model, ErrorMessage, Call);
    default:
      return {};
  }
}

TLLMAgent::TLLMAgent(const TEngineInfo& Settings, TLLMSend Send)
    : FSettings(Settings), FSend(std::move(Send)) {}

std::string TLLMAgent::Call(const std::string& Prompt, const std::string& System) {
  FErrorMessage.clear();
  std::string answer;
  try {
    // An injected FSend replaces the real send and gets no wait hook; otherwise the agent's Pump
    // and Cancelled form the hook of the request.
    if (FSend) {
      answer = FSend(FSettings, Prompt, System, FErrorMessage);
    } else {
      TServiceCall call;
      call.Hook = TWaitHook{Pump, Cancelled};
      answer = SendToLanguageModel(FSettings, Prompt, System, FErrorMessage, &call);
    }
  } catch (const std::exception& e) {
    // The clients that raise set their message first; anything else would
    // otherwise end as an empty answer without a word.
    if (FErrorMessage.empty()) FErrorMessage = e.what();
  }
  // A cancelled call reads as an empty answer with no error, whatever the request returned.
  if (IsCancelled()) {
    FErrorMessage.clear();
    return {};
  }
  return answer;
}

std::string TLLMAgent::Explain(const std::string& Text) {
  if (Engine() == teOpenAI) return Call(ExplainRules + Text, ExplainInstruction);
  return Call(std::string(ExplainInstruction) + "\r" + ExplainRules + Text, "");
}

std::string TLLMAgent::Summarize(const std::string& Text) {
  if (Engine() == teOpenAI) return Call(SummaryRules + Text, SummaryInstruction);
  return Call(std::string(SummaryInstruction) + "\r" + SummaryRules + Text, "");
}

std::string TLLMAgent::Ask(const std::string& Question, const std::string& Context) {
  if (Context.empty()) return Call(Question, "");
  if (Engine() == teOpenAI) return Call("텍스트: " + Context + "\r\r" + "질문: " + Question, AskInstruction);
  return Call(std::string(AskInstruction) + "\r" + Context + "\r\r질문: " + Question, "");
}

TStringArray TLLMAgent::SplitChunks(const TStringArray& Pages) {
  TStringArray chunks;
  for (size_t i = 0; i < Pages.size(); ++i) {
    // Page i starts a new chunk when i is a multiple of PagesPerChunk; with a chunk size of 3,
    // seven pages give chunks of 3, 3 and 1 pages, and no pages give no chunks.
    if (i % PagesPerChunk == 0)
      chunks.push_back(Pages[i]);
    else
      chunks.back() += " " + Pages[i];  // words at page ends stay apart
  }
  return chunks;
}

// BlockID is the zero-based chunk index passed by SummarizePDF; the OpenAI and non-OpenAI prompts
// ask for different length limits.
std::string TLLMAgent::SummarizeBlock(const std::string& Text, int BlockID) {
  const std::string head = "다음은 문서의 일부(" + std::to_string(BlockID) + "번째 블록)이다.\r";
  if (Engine() == teOpenAI)
    return Call("1.불필요한 세부사항이나 반복 설명은 생략하라.\r2.요약은 400자 이내의 문단으로 작성하라.\r\r텍스트:\r" +
                    Text,
                head + "핵심 내용, 주제, 결론 중심으로 간결히 요약하라.");
  return Call(head +
                  "1.핵심 내용, 주제, 결론 중심으로 간결히 요약하라.\r2.불필요한 세부사항이나 반복 설명은 "
                  "생략하라.\r3.요약은 1000자 이내의 문단으로 작성하라.\r\r텍스트:\r" +
                  Text,
              "");
}

std::string TLLMAgent::SummarizeOverall(const TStringArray& Blocks) {
  std::string joined;
  for (const std::string& block : Blocks) {
    // Between blocks, events run and a cancel is honoured before the single final request goes
    // out.
    if (Pump) Pump();
    if (IsCancelled()) {
      FErrorMessage.clear();
      return {};
    }
    joined += block + "\r";
  }
  return Call(
      "다음은 문서의 블록별 요약이다.\r이 모든 내용을 분석하여 전체 문서의 핵심 주제, 주요 결론을 중심으로 "
      "요약하라.\r<블록 요약들>\r" +
          joined + "\r<블록 요약 끝>",
      "");
}

std::string TLLMAgent::SummarizePDF(const TStringArray& Pages) {
  const TStringArray chunks = SplitChunks(Pages);
  TStringArray summaries;
  summaries.reserve(chunks.size());
  for (size_t i = 0; i < chunks.size(); ++i) {
    if (IsCancelled()) {
      FErrorMessage.clear();
      return {};
    }
    std::string summary = SummarizeBlock(chunks[i], static_cast<int>(i));
    // The first block that leaves an error message ends the run, returning empty with that message
    // kept.
    if (!FErrorMessage.empty()) return {};
    summaries.push_back(std::move(summary));
  }
  // An empty page list still sends one request, with no block summaries inside.
  return SummarizeOverall(summaries);
}

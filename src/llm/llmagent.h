// The language-model assistant: builds Korean prompts that ask for a
// markdown answer in Korean and sends them to the chosen language-model
// service. An agent serves one command; it reads no settings itself: the
// caller hands it the engine, key, model and Ollama address.
#pragma once

#include <functional>
#include <string>

#include "core/globaltypes.h"
#include "core/settings.h"
#include "translation/restclient.h"

// Sends one request: the answer, or "" with ErrorMessage set. May raise.
using TLLMSend = std::function<std::string(const TEngineInfo& Settings, const std::string& Prompt,
                                           const std::string& System, std::string& ErrorMessage)>;

// The request through the client of the engine in Settings: OpenAI gets the
// system and the user message, the others the prompt alone. OpenAI, Gemini
// and Claude without a key send nothing and report MissingAPIKeyMessage; any
// other engine sends nothing and reports nothing.
std::string SendToLanguageModel(const TEngineInfo& Settings, const std::string& Prompt, const std::string& System,
                                std::string& ErrorMessage);

class TLLMAgent {
 public:
  // Settings: Engine, APIKey and Model; Server is the Ollama address and
  // Endpoints those of the cloud services.
  // Send defaults to SendToLanguageModel.
  explicit TLLMAgent(const TEngineInfo& Settings, TLLMSend Send = {});

  TTranslationEngine Engine() const { return FSettings.Engine; }
  const std::string& APIKey() const { return FSettings.APIKey; }
  const std::string& Model() const { return FSettings.Model; }
  // Why the last call gave no answer; empty after a successful call.
  const std::string& ErrorMessage() const { return FErrorMessage; }

  // Lets the message queue run while a request waits and once per block
  // summary while the document summary joins them. Optional.
  std::function<void()> Pump;
  // True ends the request in flight and stops a document summary before its
  // next request. Optional.
  std::function<bool()> Cancelled;

  // One request. Clears ErrorMessage first; an exception from the client is
  // caught, and when the client left no message its text becomes one. A
  // cancelled request gives an empty answer without a message.
  std::string Call(const std::string& Prompt, const std::string& System);

  std::string Explain(const std::string& Text);
  std::string Summarize(const std::string& Text);
  // Context may be empty: then the bare question is sent.
  std::string Ask(const std::string& Question, const std::string& Context);

  // Document summary in two stages: one summary per block of ten pages,
  // then one summary of the block summaries. Stops at the first block that
  // fails (empty result, ErrorMessage set) and when Cancelled says so
  // (empty result, no message).
  std::string SummarizePDF(const TStringArray& Pages);
  // BlockID is the block's 0-based index.
  std::string SummarizeBlock(const std::string& Text, int BlockID);
  std::string SummarizeOverall(const TStringArray& Blocks);

  // Pages per block of the document summary.
  static constexpr int PagesPerChunk = 10;
  // The pages in blocks of ten, each block's pages joined by one space.
  static TStringArray SplitChunks(const TStringArray& Pages);

 private:
  bool IsCancelled() const { return Cancelled && Cancelled(); }

  TEngineInfo FSettings;
  TLLMSend FSend;  // empty: SendToLanguageModel with the agent's pump and Cancel
  std::string FErrorMessage;
};

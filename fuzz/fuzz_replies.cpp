// The translation services' answer readers over arbitrary reply bodies:
// none raises, and each result is either an answer or a fault that says
// what is wrong, never both.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/textsplit.h"
#include "translation/replyparse.h"

namespace {

void Check(const TParsedReply& r) {
  if (r.Ok() ? !r.Detail.empty() : (r.Detail.empty() || !r.Text.empty())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  Check(ParseLocalReply(body));
  Check(ParseGoogleReply(body));
  Check(ParseDeepLReply(body));
  Check(ParseOpenAIReply(body));
  Check(ParseClaudeReply(body));
  Check(ParseOllamaReply(body));
  const TParsedReply gemini = ParseGeminiReply(body);
  Check(gemini);
  // Gemini's answer comes trimmed.
  if (gemini.Ok() && gemini.Text != txt::Trim(gemini.Text)) std::abort();
  // The empty-answer rule: an empty text for an empty source is an answer.
  if (svc::EmptyAnswer(body, "")) std::abort();
  return 0;
}

// The translation services' answer readers over arbitrary reply bodies:
// none raises, and each result is either an answer or a fault that says
// what is wrong, never both. Google's hand scan gives, for every reply it
// accepts, what a walk of the parsed reply gives.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "core/textsplit.h"
#include "translation/replyparse.h"

namespace {

void Check(const TParsedReply& r) {
  if (r.Ok() ? !r.Detail.empty() : (r.Detail.empty() || !r.Text.empty())) std::abort();
}

// The leading texts of the first element's segments (a text directly at
// its start counts too), read from the parsed reply.
std::string GoogleSegments(const std::string& body) {
  const nlohmann::json j = nlohmann::json::parse(body);
  std::string out;
  const nlohmann::json& list = j.at(0);
  for (size_t i = 0; i < list.size(); ++i) {
    const nlohmann::json& e = list[i];
    if (i == 0 && e.is_string()) out += e.get<std::string>();
    if (e.is_array() && !e.empty() && e[0].is_string()) out += e[0].get<std::string>();
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  Check(ParseLocalReply(body));
  const TParsedReply google = ParseGoogleReply(body);
  Check(google);
  if (google.Ok() && google.Text != GoogleSegments(body)) std::abort();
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

// Client of the DeepL translation service.
#include "core/globaltypes.h"
#include "core/settings.h"
#include "core/textsplit.h"
#include "translation/httpclient.h"
#include "translation/restclient.h"
#include "translation/serviceutil.h"

namespace {

class EMissingMember : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string FormField(const std::string& name, const std::string& value) {
  const std::string keep = "-.!*'(),$";
  return UrlEncode(name, keep, false) + "=" + UrlEncode(value, keep, false);
}

}  // namespace

std::string TranslateDeepL(const std::string& Text, const std::string& APIKey, const std::string& SourceLang,
                           const std::string& TargetLang, std::string& ErrorMessage, bool Pro, TServiceCall* Call) {
  if (txt::IsBlank(Text)) return {};
  std::string url =
      EndpointBase(ConfigIni, Pro ? cfg::EndpointDeepLPro : cfg::EndpointDeepLFree) + "v2/translate";
  ErrorMessage.clear();
  std::string form = FormField("text", Text) + "&" + FormField("source_lang", SourceLang) + "&" +
                     FormField("target_lang", TargetLang) + "&" + FormField("split_sentences", "1");
  try {
    THttpClient client;
    svc::Prepare(client, Call, TranslationDeadlineMs);
    client.ConnectTimeout = 9000;
    client.Headers = {"Authorization: DeepL-Auth-Key " + APIKey,
                      "Content-Type: application/x-www-form-urlencoded"};
    THttpResponse reply = client.Post(url, form);
    if (reply.Status != 200) {
      // A refusal without a reason phrase still says what happened.
      ErrorMessage = reply.StatusText.empty() ? "HTTP " + std::to_string(reply.Status) : reply.StatusText;
      return {};
    }
    OrderedJson j;
    try {
      j = OrderedJson::parse(reply.Body);
    } catch (const nlohmann::json::exception& e) {
      ErrorMessage = svc::UnreadableReply(e.what());
      return {};
    }
    if (!j.is_object() || !j.contains("translations")) throw EMissingMember("\"translations\" not found");
    const auto& list = j["translations"];
    if (!list.is_array() || list.empty()) throw EMissingMember("\"translations\" has no element 0");
    const auto& first = list[0];
    if (!first.is_object() || !first.contains("text") || !first["text"].is_string())
      throw EMissingMember("\"text\" not found");
    return first["text"].get<std::string>();
  } catch (const ESocketError& e) {
    svc::NoteFailure(Call, e);
    ErrorMessage = std::string("서버로부터 번역 결과를 받아오는 데 실패했습니다.\r") + e.what();
  } catch (const EMissingMember& e) {
    ErrorMessage = std::string("서버로부터 번역 결과를 받아오는 데 실패했습니다.\r") + e.what();
  } catch (const std::exception& e) {
    ErrorMessage = e.what();
  }
  return {};
}

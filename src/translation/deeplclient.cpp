// Client of the DeepL translation service.
#include "core/textsplit.h"
#include "translation/httpclient.h"
#include "translation/restclient.h"
#include "translation/serviceutil.h"

namespace {

std::string FormField(const std::string& name, const std::string& value) {
  const std::string keep = "-.!*'(),$";
  return UrlEncode(name, keep, false) + "=" + UrlEncode(value, keep, false);
}

}  // namespace

std::string TranslateDeepL(const TEndpoints& Endpoints, const std::string& Text, const std::string& APIKey,
                           const std::string& SourceLang, const std::string& TargetLang, std::string& ErrorMessage,
                           bool Pro, TServiceCall* Call) {
  // A blank text returns before ErrorMessage is cleared, so whatever the caller left in it stays.
  if (txt::IsBlank(Text)) return {};
  // The trailing slash makes "v2/translate" a path segment under the chosen endpoint.
  std::string url = WithTrailingSlash(Pro ? Endpoints.DeepLPro : Endpoints.DeepLFree) + "v2/translate";
  ErrorMessage.clear();
  std::string form = FormField("text", Text) + "&" + FormField("source_lang", SourceLang) + "&" +
                     FormField("target_lang", TargetLang) + "&" + FormField("split_sentences", "1");
  try {
    THttpClient client;
    svc::Prepare(client, Call, TranslationDeadlineMs);
    // Set after Prepare, so 9000 ms is the connect timeout in force, whatever Prepare set.
    client.ConnectTimeout = 9000;
    client.Headers = {"Authorization: DeepL-Auth-Key " + APIKey,
                      "Content-Type: application/x-www-form-urlencoded"};
    THttpResponse reply = client.Post(url, form, svc::Hook(Call));
    // A 403 with an empty reason phrase gives "HTTP 403".
    if (reply.Status != 200) {
      // A refusal without a reason phrase still says what happened.
      ErrorMessage = reply.StatusText.empty() ? "HTTP " + std::to_string(reply.Status) : reply.StatusText;
      return {};
    }
    TParsedReply parsed = svc::WithText(ParseDeepLReply(reply.Body), Text);
    switch (parsed.Kind) {
      case TReplyKind::Answer:
        return parsed.Text;
      case TReplyKind::Missing:
      case TReplyKind::Malformed:
        // "\r" puts the detail on its own line under the headline.
        ErrorMessage = "서버로부터 번역 결과를 받아오는 데 실패했습니다.\r" + parsed.Detail;
        break;
      default:
        ErrorMessage = svc::UnreadableReply(parsed.Detail);
        break;
    }
    return {};
  } catch (const ESocketError& e) {
    // Only socket errors are recorded on Call; any other exception just supplies its text.
    svc::NoteFailure(Call, e);
    ErrorMessage = std::string("서버로부터 번역 결과를 받아오는 데 실패했습니다.\r") + e.what();
  } catch (const std::exception& e) {
    ErrorMessage = e.what();
  }
  // Reached only after one of the catches has set ErrorMessage.
  return {};
}

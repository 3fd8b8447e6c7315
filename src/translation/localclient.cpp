// Client of the local translation server.
#include "core/textsplit.h"
#include "translation/httpclient.h"
#include "translation/restclient.h"
#include "translation/serviceutil.h"

// A blank text returns an empty string without a request and leaves ErrorMessage untouched.
// Failures set ErrorMessage and return an empty string.
std::string TranslateLocal(const std::string& Server, const std::string& Text, std::string& ErrorMessage,
                           bool Glossary, TServiceCall* Call) {
  if (txt::IsBlank(Text)) return {};
  // An address typed without its final "/" must not run into the path.
  std::string url = WithTrailingSlash(Server) + (Glossary ? "glossary" : "translate");
  // "\r\n" is replaced before "\n", so "a\r\nb\nc" becomes "a b c" and not "a\r b c"; a lone "\r"
  // stays.
  std::string q = txt::ReplaceAll(txt::ReplaceAll(Text, "\r\n", " "), "\n", " ");

  OrderedJson body;
  // The language pair is fixed, English to Korean.
  body["sl"] = "en";
  body["tl"] = "ko";
  body["hn"] = "N";
  body["q"] = q;
  try {
    THttpClient client;
    svc::Prepare(client, Call, TranslationDeadlineMs);
    client.Headers = {"Content-Type: application/json"};
    THttpResponse reply = client.Post(url, svc::Dump(body), svc::Hook(Call));
    // The original Text, not q, decides whether a blank answer is an Empty fault.
    TParsedReply parsed = svc::WithText(ParseLocalReply(reply.Body), Text);
    switch (parsed.Kind) {
      case TReplyKind::Answer:
        return parsed.Text;
      case TReplyKind::Empty:
        ErrorMessage = svc::UnreadableReply(parsed.Detail);
        break;
      // ParseLocalReply also reports a body that is JSON but not an object as Missing, so such a
      // body gets this message too.
      case TReplyKind::Missing:
        ErrorMessage = "서버로부터 번역 결과를 받아오는 데 실패했습니다.";
        break;
      default:
        ErrorMessage = "번역 요청 중 에러가 발생했습니다.";
        break;
    }
    return {};
  } catch (const ESocketError& e) {
    svc::NoteFailure(Call, e);
    ErrorMessage = svc::SocketMessage("서버로부터 번역 결과를 받아오는 데 실패했습니다.", e);
  } catch (const EReplyTooLarge& e) {
    ErrorMessage = e.what();
  } catch (const std::exception&) {
    ErrorMessage = "번역 요청 중 에러가 발생했습니다.";
  }
  return {};
}

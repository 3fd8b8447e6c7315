// Client of Google's web translation interface.
#include "translation/httpclient.h"
#include "translation/restclient.h"
#include "core/sentence.h"
#include "translation/serviceutil.h"

namespace {

const char* const GoogleUserAgent =
    "Mozilla/4.0 (compatible;MSIE 6.0;Windows NT 5.1;SV1;.NET CLR 1.1.4322;.NET CLR 2.0.50727;.NET CLR "
    "3.0.04506.30)";

}  // namespace

std::string DownloadText(const std::string& URL, TServiceCall* Call) {
  THttpClient client;
  svc::Prepare(client, Call, TranslationDeadlineMs);
  client.ConnectTimeout = 9000;
  // This User-Agent is the only header sent with the request.
  client.Headers = {std::string("User-Agent: ") + GoogleUserAgent};
  THttpResponse reply;
  try {
    // Every failure leaves as std::runtime_error: socket and too-large errors keep their own text,
    // a socket error is also noted on Call, and anything else gets the generic message.
    reply = client.Get(URL, svc::Hook(Call));
  } catch (const ESocketError& e) {
    svc::NoteFailure(Call, e);
    throw std::runtime_error(e.what());
  } catch (const EReplyTooLarge& e) {
    throw std::runtime_error(e.what());
  } catch (const std::exception&) {
    throw std::runtime_error("번역 요청 중 에러가 발생했습니다.");
  }
  // Thrown outside the try block, so the generic catch cannot rewrite it and the caller can give
  // its rate-limit message.
  if (reply.Status == 429) throw ETooManyRequest();
  if (reply.Status != 200) throw std::runtime_error("번역 요청 중 에러가 발생했습니다.");
  return reply.Body;
}

bool AskGoogleTranslate(const TEndpoints& Endpoints, const std::string& OriginalText, const std::string& SourceLang,
                        const std::string& TargetLang, std::string& TranslatedText, std::string& ErrorMessage,
                        TServiceCall* Call) {
  TranslatedText.clear();
  ErrorMessage.clear();
  // Checked before the empty text, so a missing language is reported even for an empty text.
  if (SourceLang.empty() || TargetLang.empty()) {
    ErrorMessage = "missing language parameter";
    return false;
  }
  // An empty text fails with ErrorMessage left empty, which tells it apart from a real error.
  if (OriginalText.empty()) return false;

  // Requested over https: page text must not travel in clear.
  std::string url = WithTrailingSlash(Endpoints.Google) + "translate_a/single?client=gtx&dt=t&sl=" + SourceLang +
                    "&tl=" + TargetLang + "&q=" + UrlEncode(OriginalText, "@!$'()*-._", true);
  std::string reply;
  try {
    // Only the text is URL-encoded; the language codes go into the query exactly as given.
    reply = DownloadText(url, Call);
  } catch (const ETooManyRequest&) {
    ErrorMessage =
        "Google 번역 요청 실패: \r너무 잦은 번역 요청으로 요청이 거부당했습니다.\r나중에 다시 요청하거나 다른 "
        "번역엔진을 사용해 주세요.";
    return false;
  } catch (const std::exception& e) {
    ErrorMessage = std::string("Google 번역 요청 실패: ") + e.what();
    return false;
  }
  // An error page, a cut-off reply or one without translated text is a
  // failure, not a translation.
  TParsedReply parsed = svc::WithText(ParseGoogleReply(reply), OriginalText);
  if (!parsed.Ok()) {
    ErrorMessage = "Google 번역 요청 실패: " + svc::UnreadableReply(parsed.Detail);
    return false;
  }
  TranslatedText = std::move(parsed.Text);
  return true;
}

std::string GoogleTranslate(const TEndpoints& Endpoints, const std::string& Text, const std::string& SourceLang,
                            const std::string& TargetLang, std::string& ErrorMessage, TServiceCall* Call) {
  // An empty text is not sent (re-flowing would turn it into a line break).
  if (Text.empty()) return {};
  // The text is re-flowed into sentences first, and GetAsText's output is what gets sent.
  TSentenceParser parser(Text);
  parser.Parse();
  std::string translated;
  // On failure an empty string is returned, with the reason in ErrorMessage when
  // AskGoogleTranslate set one.
  if (!AskGoogleTranslate(Endpoints, parser.GetAsText(), SourceLang, TargetLang, translated, ErrorMessage, Call))
    return {};
  return translated;
}

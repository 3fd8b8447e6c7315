// Client of Google's web translation interface.
#include "core/globaltypes.h"
#include "translation/httpclient.h"
#include "translation/restclient.h"
#include "core/sentence.h"
#include "translation/serviceutil.h"
#include "core/settings.h"
#include "core/utf.h"

namespace {

const char* const GoogleUserAgent =
    "Mozilla/4.0 (compatible;MSIE 6.0;Windows NT 5.1;SV1;.NET CLR 1.1.4322;.NET CLR 2.0.50727;.NET CLR "
    "3.0.04506.30)";

// Four hexadecimal digits at s[pos]; raises when they are not.
uint32_t Hex4(const std::string& s, size_t pos) {
  if (pos + 4 > s.size()) throw EJsonEscapeError("Invalid \\u escape in the translation reply");
  uint32_t v = 0;
  for (size_t i = pos; i < pos + 4; ++i) {
    char c = s[i];
    v <<= 4;
    if (c >= '0' && c <= '9')
      v |= static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
      v |= static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      v |= static_cast<uint32_t>(c - 'A' + 10);
    else
      throw EJsonEscapeError("Invalid \\u escape in the translation reply");
  }
  return v;
}

// Decodes the escapes of a JSON string's raw content.
std::string DecodeJsonString(const std::string& raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c != '\\' || i + 1 >= raw.size()) {
      out += c;
      continue;
    }
    char e = raw[++i];
    switch (e) {
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        uint32_t cp = Hex4(raw, i + 1);
        i += 4;
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 2 < raw.size() && raw[i + 1] == '\\' && raw[i + 2] == 'u') {
          uint32_t low = Hex4(raw, i + 3);
          if (low >= 0xDC00 && low <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            i += 6;
          }
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;  // a lone surrogate
        AppendUtf8(out, cp);
        break;
      }
      default: out += e; break;  // quotation mark, backslash, slash and anything else
    }
  }
  return out;
}

// The translated segments: strings at element index 0 and depth below 4,
// up to the close of the first top-level element.
std::string ExtractSegments(const std::string& reply) {
  std::string result;
  int depth = 0;
  int index = 0;
  size_t i = 0;
  while (i < reply.size()) {
    char c = reply[i];
    if (c == '[') {
      ++depth;
      index = 0;
    } else if (c == ']') {
      --depth;
      if (depth == 1) break;
    } else if (c == ',') {
      ++index;
    } else if (c == '"') {
      size_t start = i + 1;
      size_t j = start;
      while (j < reply.size() && reply[j] != '"') {
        if (reply[j] == '\\') ++j;
        ++j;
      }
      if (j > reply.size()) j = reply.size();
      if (index == 0 && depth < 4) result += DecodeJsonString(reply.substr(start, j - start));
      i = j + 1;
      continue;
    }
    ++i;
  }
  return result;
}

}  // namespace

std::string DownloadText(const std::string& URL, TServiceCall* Call) {
  THttpClient client;
  svc::Prepare(client, Call, TranslationDeadlineMs);
  client.ConnectTimeout = 9000;
  client.Headers = {std::string("User-Agent: ") + GoogleUserAgent};
  THttpResponse reply;
  try {
    reply = client.Get(URL);
  } catch (const ESocketError& e) {
    svc::NoteFailure(Call, e);
    throw std::runtime_error(e.what());
  } catch (const EReplyTooLarge& e) {
    throw std::runtime_error(e.what());
  } catch (const std::exception&) {
    throw std::runtime_error("번역 요청 중 에러가 발생했습니다.");
  }
  if (reply.Status == 429) throw ETooManyRequest();
  if (reply.Status != 200) throw std::runtime_error("번역 요청 중 에러가 발생했습니다.");
  return reply.Body;
}

bool AskGoogleTranslate(const std::string& OriginalText, const std::string& SourceLang,
                        const std::string& TargetLang, std::string& TranslatedText, std::string& ErrorMessage,
                        TServiceCall* Call) {
  TranslatedText.clear();
  ErrorMessage.clear();
  if (SourceLang.empty() || TargetLang.empty()) {
    ErrorMessage = "missing language parameter";
    return false;
  }
  if (OriginalText.empty()) return false;

  // Requested over https: page text must not travel in clear.
  std::string url = EndpointBase(ConfigIni, cfg::EndpointGoogle) + "translate_a/single?client=gtx&dt=t&sl=" +
                    SourceLang + "&tl=" + TargetLang + "&q=" + UrlEncode(OriginalText, "@!$'()*-._", true);
  std::string reply;
  try {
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
  // The segments are scanned by hand, but only from a reply that is the
  // JSON array Google sends: an error page or a cut-off reply is a failure,
  // not a translation.
  std::string unreadable;
  try {
    if (!nlohmann::json::parse(reply).is_array()) unreadable = "the reply is not a JSON array";
  } catch (const nlohmann::json::exception& e) {
    unreadable = e.what();
  }
  if (!unreadable.empty()) {
    ErrorMessage = "Google 번역 요청 실패: " + svc::UnreadableReply(unreadable);
    return false;
  }
  TranslatedText = ExtractSegments(reply);
  return true;
}

std::string GoogleTranslate(const std::string& Text, const std::string& SourceLang, const std::string& TargetLang,
                            std::string& ErrorMessage, TServiceCall* Call) {
  // An empty text is not sent (re-flowing would turn it into a line break).
  if (Text.empty()) return {};
  TSentenceParser parser(Text);
  parser.Parse();
  std::string translated;
  if (!AskGoogleTranslate(parser.GetAsText(), SourceLang, TargetLang, translated, ErrorMessage, Call)) return {};
  return translated;
}

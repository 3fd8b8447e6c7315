#include "translation/replyparse.h"

#include <cstdint>
#include <nlohmann/json.hpp>

#include "core/textsplit.h"
#include "core/utf.h"
#include "translation/restclient.h"

namespace {

using Json = nlohmann::ordered_json;

TParsedReply Answer(std::string Text) {
  TParsedReply r;
  r.Text = std::move(Text);
  return r;
}

TParsedReply Fault(TReplyKind Kind, std::string Detail) {
  TParsedReply r;
  r.Kind = Kind;
  r.Detail = std::move(Detail);
  return r;
}

// The body as JSON; false with the fault when it is none.
bool ParseBody(const std::string& Body, Json& Out, TParsedReply& Fail) {
  try {
    Out = Json::parse(Body);
    return true;
  } catch (const nlohmann::json::exception& e) {
    Fail = Fault(TReplyKind::NotJson, e.what());
  }
  return false;
}

// The body as a JSON object; false with the fault when it is no JSON, or
// (of the given kind) when it is another value.
bool ParseObject(const std::string& Body, Json& Out, TParsedReply& Fail, TReplyKind Kind = TReplyKind::NotObject,
                 const char* Detail = "the reply is not a JSON object") {
  if (!ParseBody(Body, Out, Fail)) return false;
  if (Out.is_object()) return true;
  Fail = Fault(Kind, Detail);
  return false;
}

// The member Name of Obj, which must be of the type Is tests (Type names
// it); null with the fault when it is absent (Missing) or of another type or
// null (Malformed).
const Json* TypedMember(const Json& Obj, const char* Name, bool (Json::*Is)() const noexcept, const char* Type,
                        TParsedReply& Fail) {
  auto it = Obj.find(Name);
  if (it == Obj.end()) {
    Fail = Fault(TReplyKind::Missing, std::string("\"") + Name + "\" not found");
    return nullptr;
  }
  if (!((*it).*Is)()) {
    Fail = Fault(TReplyKind::Malformed, std::string("\"") + Name + "\" is " + it->type_name() + ", not " + Type);
    return nullptr;
  }
  return &*it;
}

// The member Name of Obj that must hold a string: its text in Out.
bool StringMember(const Json& Obj, const char* Name, std::string& Out, TParsedReply& Fail) {
  const Json* v = TypedMember(Obj, Name, &Json::is_string, "a string", Fail);
  if (v) Out = v->get<std::string>();
  return v != nullptr;
}

// The first element of the member Name of Obj, which must be a non-empty array.
const Json* FirstOf(const Json& Obj, const char* Name, TParsedReply& Fail) {
  const Json* v = TypedMember(Obj, Name, &Json::is_array, "an array", Fail);
  if (!v) return nullptr;
  if (v->empty()) {
    Fail = Fault(TReplyKind::Missing, std::string("\"") + Name + "\" has no element 0");
    return nullptr;
  }
  return &(*v)[0];
}

// The member Name of Obj, which must be an object.
const Json* ObjectMember(const Json& Obj, const char* Name, TParsedReply& Fail) {
  return TypedMember(Obj, Name, &Json::is_object, "an object", Fail);
}

// An element read from must be an object.
bool IsObject(const Json& Element, const char* What, TParsedReply& Fail) {
  if (Element.is_object()) return true;
  Fail = Fault(TReplyKind::Malformed, std::string(What) + " is " + Element.type_name() + ", not an object");
  return false;
}

// A service's own error text, or "Unknown error" when it gives none: an
// empty or blank text says nothing, and a fault always says something.
std::string ServiceErrorText(const Json& Text) {
  if (Text.is_string()) {
    std::string s = Text.get<std::string>();
    if (!txt::Trim(s).empty()) return s;
  }
  return "Unknown error";
}

// The "message" of an error object, or "Unknown error".
std::string ErrorMessageOf(const Json& Error) {
  if (Error.is_object()) {
    auto it = Error.find("message");
    if (it != Error.end()) return ServiceErrorText(*it);
  }
  return "Unknown error";
}

// ---- Google's segments, scanned by hand -------------------------------------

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
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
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
      default:
        out += e;
        break;  // quotation mark, backslash, slash and anything else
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

bool svc::EmptyAnswer(const std::string& Answer, const std::string& Source) {
  return txt::IsBlank(Answer) && !txt::IsBlank(Source);
}

TParsedReply svc::WithText(TParsedReply Reply, const std::string& Source) {
  if (Reply.Ok() && EmptyAnswer(Reply.Text, Source)) return Fault(TReplyKind::Empty, EmptyAnswerDetail);
  return Reply;
}

TParsedReply ParseLocalReply(const std::string& Body) {
  Json j;
  TParsedReply fail;
  if (!ParseObject(Body, j, fail, TReplyKind::Missing)) return fail;
  std::string text;
  if (!StringMember(j, "translated_text", text, fail)) return fail;
  return Answer(std::move(text));
}

TParsedReply ParseGoogleReply(const std::string& Body) {
  // The segments are scanned by hand, but only from a reply that is the
  // JSON array Google sends, with a list of segments first whose leading
  // members are texts (or null, or lists the scan passes over).
  Json j;
  TParsedReply fail;
  if (!ParseBody(Body, j, fail)) return fail;
  if (!j.is_array()) return Fault(TReplyKind::NotObject, "the reply is not a JSON array");
  if (j.empty() || !j[0].is_array()) return Fault(TReplyKind::Malformed, "the reply holds no list of segments");
  for (const Json& segment : j[0]) {
    // The scan would take the texts of an object's members for segments.
    if (segment.is_object()) return Fault(TReplyKind::Malformed, "a segment is an object");
    if (!segment.is_array() || segment.empty()) continue;
    if (!segment[0].is_string() && !segment[0].is_null() && !segment[0].is_array())
      return Fault(TReplyKind::Malformed, std::string("a segment's text is ") + segment[0].type_name());
  }
  try {
    return Answer(ExtractSegments(Body));
  } catch (const EJsonEscapeError& e) {
    return Fault(TReplyKind::NotJson, e.what());
  }
}

TParsedReply ParseDeepLReply(const std::string& Body) {
  Json j;
  TParsedReply fail;
  if (!ParseObject(Body, j, fail, TReplyKind::Missing, "\"translations\" not found")) return fail;
  const Json* first = FirstOf(j, "translations", fail);
  if (!first || !IsObject(*first, "\"translations\" element 0", fail)) return fail;
  std::string text;
  if (!StringMember(*first, "text", text, fail)) return fail;
  return Answer(std::move(text));
}

TParsedReply ParseOpenAIReply(const std::string& Body) {
  Json j;
  TParsedReply fail;
  if (!ParseObject(Body, j, fail)) return fail;
  const Json* choice = FirstOf(j, "choices", fail);
  if (!choice || !IsObject(*choice, "\"choices\" element 0", fail)) return fail;
  const Json* message = ObjectMember(*choice, "message", fail);
  std::string text;
  if (!message || !StringMember(*message, "content", text, fail)) return fail;
  return Answer(std::move(text));
}

TParsedReply ParseGeminiReply(const std::string& Body) {
  Json j;
  TParsedReply fail;
  if (!ParseObject(Body, j, fail)) return fail;
  std::string text;
  bool read = false;
  if (const Json* candidate = FirstOf(j, "candidates", fail)) {
    if (IsObject(*candidate, "\"candidates\" element 0", fail)) {
      if (const Json* content = ObjectMember(*candidate, "content", fail)) {
        if (const Json* part = FirstOf(*content, "parts", fail)) {
          if (IsObject(*part, "\"parts\" element 0", fail)) read = StringMember(*part, "text", text, fail);
        }
      }
    }
  }
  text = txt::Trim(text);
  if (text.empty()) {
    auto error = j.find("error");
    if (error != j.end()) return Fault(TReplyKind::ServiceError, ErrorMessageOf(*error));
  }
  if (!read) return fail;
  return Answer(std::move(text));
}

TParsedReply ParseClaudeReply(const std::string& Body) {
  Json j;
  TParsedReply fail;
  if (!ParseObject(Body, j, fail)) return fail;
  if (!j.contains("content")) {
    auto error = j.find("error");
    if (error != j.end()) return Fault(TReplyKind::ServiceError, ErrorMessageOf(*error));
  }
  const Json* first = FirstOf(j, "content", fail);
  std::string text;
  if (!first || !IsObject(*first, "\"content\" element 0", fail) || !StringMember(*first, "text", text, fail))
    return fail;
  return Answer(std::move(text));
}

TParsedReply ParseOllamaReply(const std::string& Body) {
  if (Body.empty()) return Fault(TReplyKind::Missing, "응답값이 없습니다.");
  Json j;
  TParsedReply fail;
  if (!ParseObject(Body, j, fail)) return fail;
  auto message = j.find("message");
  if (message != j.end()) {
    if (!message->is_object() || !message->contains("content"))
      return Fault(TReplyKind::Missing, "응답에 content 필드가 없습니다.");
    std::string text;
    if (!StringMember(*message, "content", text, fail)) return fail;
    return Answer(std::move(text));
  }
  auto error = j.find("error");
  if (error != j.end())
    return Fault(TReplyKind::ServiceError, ServiceErrorText(*error));
  return Fault(TReplyKind::Missing, "응답에 message 필드가 없습니다.");
}

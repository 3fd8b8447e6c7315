/*
 * Builds paragraph-wrapped text and reads it back. JoinText wraps each line in "<p>…</p>\r\n" with
 * "<" escaped. SplitPageText runs THtmlParagraphParser over a reply and decodes each item. The
 * parser uses 1-based positions, with 0 meaning none, through At and SameTextAt, which treat
 * positions outside the text as no match. ExtractTextFromParagraphs loops over FindTag,
 * FindClosingTag and ExtractTagContent, then strips tags and collapses whitespace in each piece.
 */
#include "core/htmltext.h"

#include "core/textsplit.h"

namespace {

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Whether Sub stands at 1-based position pos of s, ASCII letter case ignored.
bool SameTextAt(const std::string& s, long long pos, const std::string& Sub) {
  // The bounds are checked in long long, so a pos below 1, or a Sub longer than what remains,
  // returns false before any byte is indexed.
  if (pos < 1 || pos - 1 + static_cast<long long>(Sub.size()) > static_cast<long long>(s.size())) return false;
  for (size_t k = 0; k < Sub.size(); ++k)
    if (UpperAscii(s[static_cast<size_t>(pos - 1) + k]) != UpperAscii(Sub[k])) return false;
  return true;
}

// 1-based byte access; '\0' outside the text.
char At(const std::string& s, long long pos) {
  return pos >= 1 && pos <= static_cast<long long>(s.size()) ? s[static_cast<size_t>(pos - 1)] : '\0';
}

}  // namespace

std::string HtmlEncode(const std::string& AText) { return txt::ReplaceAll(AText, "<", "&lt;"); }

std::string HtmlDecode(const std::string& AText) {
  return txt::ReplaceAll(txt::ReplaceAll(AText, "&lt;", "<"), "&gt;", ">");
}

std::string JoinText(const std::vector<std::string>& List) {
  std::string out;
  // Each line is encoded before it is trimmed; an empty list gives an empty string.
  for (const std::string& line : List) out += "<p>" + txt::Trim(HtmlEncode(line)) + "</p>\r\n";
  return out;
}

std::vector<std::string> SplitPageText(const std::string& Text) {
  THtmlParagraphParser parser;
  std::vector<std::string> list = parser.ExtractTextFromParagraphs(Text);
  for (std::string& item : list) item = HtmlDecode(item);
  return list;
}

bool THtmlParagraphParser::FindTag(const std::string& Text, const std::string& TagName,
                                   long long StartPos, long long& TagStart, long long& TagEnd,
                                   long long& ContentStart) const {
  TagStart = 0;
  TagEnd = 0;
  ContentStart = 0;
  const long long len = static_cast<long long>(Text.size());
  // A start past the end finds nothing, and a start below 1 is clamped to 1.
  if (len < StartPos) return false;
  if (StartPos < 1) StartPos = 1;
  const long long tagLen = static_cast<long long>(TagName.size());
  for (long long pos = StartPos; pos <= len; ++pos) {
    if (At(Text, pos) != '<') continue;
    TagStart = pos;
    // At least one byte must follow the tag name: a "<p" that ends the text has none, so it is
    // skipped.
    if (!(pos + tagLen < len)) continue;
    if (!SameTextAt(Text, pos + 1, TagName)) continue;
    const char after = At(Text, pos + tagLen + 1);
    // The byte after the name must end it, so "<pre>" or "<param>" is not taken as a "p" tag.
    if (after != '>' && after != ' ' && after != '\t' && after != '\n' && after != '\r' && after != '/')
      continue;
    // The first ">" from the "<" onward ends the tag, and any attributes are skipped over. Without
    // one, the scan goes on to the next "<".
    const long long close = static_cast<long long>(txt::PosEx(">", Text, pos));
    if (close > 0) {
      TagEnd = close;
      ContentStart = close + 1;
      return true;
    }
  }
  return false;
}

long long THtmlParagraphParser::FindClosingTag(const std::string& Text, const std::string& TagName,
                                               long long StartPos) const {
  if (StartPos < 1) StartPos = 1;
  const std::string closing = "</" + TagName + ">";
  // This is the last position where "</p>" still fits: for a 5-byte text it is 2. For a text
  // shorter than the closing tag it is below 1, the loop never runs, and the result is 0.
  const long long last = static_cast<long long>(Text.size()) - static_cast<long long>(closing.size()) + 1;
  for (long long pos = StartPos; pos <= last; ++pos)
    if (At(Text, pos) == '<' && SameTextAt(Text, pos, closing)) return pos;
  return 0;
}

std::string THtmlParagraphParser::ExtractTagContent(const std::string& Text, long long StartPos,
                                                    long long EndPos) const {
  // EndPos may be length + 1, which takes the content up to the end of the text.
  if (StartPos > 0 && StartPos < EndPos && EndPos <= static_cast<long long>(Text.size()) + 1)
    return txt::Copy(Text, StartPos, EndPos - StartPos);
  return std::string();
}

std::string THtmlParagraphParser::RemoveHtmlTags(const std::string& Text) const {
  std::string out;
  out.reserve(Text.size());
  bool inTag = false;
  for (char c : Text) {
    // A stray ">" is dropped as well, and an unclosed "<" drops everything after it.
    if (c == '<')
      inTag = true;
    else if (c == '>')
      inTag = false;
    else if (!inTag)
      out += c;
  }
  return out;
}

std::string THtmlParagraphParser::CleanWhitespace(const std::string& Text) const {
  std::string out;
  out.reserve(Text.size());
  bool inRun = false;
  for (char c : Text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!inRun) out += ' ';
      inRun = true;
    } else {
      out += c;
      inRun = false;
    }
  }
  return txt::Trim(out);
}

std::vector<std::string> THtmlParagraphParser::ExtractTextFromParagraphs(const std::string& HtmlText) const {
  std::vector<std::string> list;
  const long long len = static_cast<long long>(HtmlText.size());
  long long pos = 1;
  long long tagStart = 0, tagEnd = 0, contentStart = 0;
  // The closing tag found last, and where that search started: a search
  // from a later start that does not pass it finds the same one, and once
  // none is left none will be found again. Without this, a reply of many
  // unclosed paragraphs is searched to its end once per paragraph.
  long long knownClose = -1, knownFrom = 0;
  while (pos <= len && FindTag(HtmlText, "p", pos, tagStart, tagEnd, contentStart)) {
    // A fresh search runs only when none has run yet, when the start moved before the last search
    // start, or when it moved past the close found. A result of 0 (no close left) is kept for
    // every later start.
    if (knownClose < 0 || contentStart < knownFrom || (knownClose > 0 && contentStart > knownClose)) {
      knownClose = FindClosingTag(HtmlText, "p", contentStart);
      knownFrom = contentStart;
    }
    const long long close = knownClose;
    long long nextStart = 0, nextEnd = 0, nextContent = 0;
    // The next opening tag decides whether this paragraph was closed before another one began.
    const long long next = FindTag(HtmlText, "p", contentStart, nextStart, nextEnd, nextContent) ? nextStart : 0;
    std::string content;
    bool last = false;
    if (close > 0 && (next == 0 || close < next)) {
      content = ExtractTagContent(HtmlText, contentStart, close);
      // The 4 bytes of "</p>" are skipped.
      pos = close + 4;
    } else if (next > 0) {
      // Not closed before the next paragraph opens (or never closed).
      content = ExtractTagContent(HtmlText, contentStart, next);
      pos = next;
    } else {
      // The paragraph is neither closed nor followed by another, so it runs to the end of the text
      // and the loop stops.
      content = ExtractTagContent(HtmlText, contentStart, len + 1);
      last = true;
    }
    content = CleanWhitespace(RemoveHtmlTags(content));
    // Paragraphs that are empty after cleaning are dropped, so the list can be shorter than the
    // number of "<p>" tags.
    if (!content.empty()) list.push_back(content);
    if (last) break;
  }
  return list;
}

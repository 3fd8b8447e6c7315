/*
 * Cuts text into display lines and provides the byte and UTF-8 helpers the text routines share.
 * SplitText and SplitTextByCanvas both run SplitByRule, which picks a strategy (plain lines,
 * bullets, dot leaders or numbered items) and hands overlong pieces to a chunker. ChunkByChars
 * counts code points, while ChunkByWidth measures through a TTextMeasurer; both break only between
 * grapheme clusters. TOrderTextParser walks a byte cursor through numbered items and rejects a
 * number that rises by more than one.
 */
#include "core/textsplit.h"

#include <algorithm>
#include <charconv>
#include <functional>

#include "core/grapheme.h"
#include "core/textmeasure.h"

namespace txt {

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
  return s.substr(b, e - b);
}

bool IsBlank(std::string_view s) {
  for (unsigned char c : s)
    if (c > 0x20) return false;
  return true;
}

std::string Copy(const std::string& s, long long Index, long long Count) {
  if (Index < 1) Index = 1;
  const long long len = static_cast<long long>(s.size());
  // Example: Copy("abcdef", 5, 10) clamps Count to 2 and gives "ef".
  if (Count < 1 || Index > len) return std::string();
  if (Count > len - Index + 1) Count = len - Index + 1;
  return s.substr(static_cast<size_t>(Index - 1), static_cast<size_t>(Count));
}

size_t PosEx(const std::string& Sub, const std::string& s, long long Offset) {
  if (Sub.empty() || Offset < 1 || Offset > static_cast<long long>(s.size())) return 0;
  size_t at = s.find(Sub, static_cast<size_t>(Offset - 1));
  return at == std::string::npos ? 0 : at + 1;
}

std::string ReplaceAll(const std::string& s, const std::string& From, const std::string& To) {
  if (From.empty()) return s;
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  for (;;) {
    size_t at = s.find(From, pos);
    if (at == std::string::npos) break;
    out.append(s, pos, at - pos);
    out += To;
    // Searching resumes after the replaced text, so a To that contains From is not replaced again.
    pos = at + From.size();
  }
  out.append(s, pos, std::string::npos);
  return out;
}

size_t Utf8CharLen(const std::string& s, size_t i) {
  auto at = [&s](size_t k) -> unsigned { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
  auto cont = [](unsigned b, unsigned lo = 0x80, unsigned hi = 0xBF) { return b >= lo && b <= hi; };
  const unsigned b0 = at(i);
  if (b0 < 0x80) return 1;
  // C0 and C1 are left out as leads because they could only start overlong forms. A lead without
  // its continuation bytes counts as one stray byte.
  if (b0 >= 0xC2 && b0 <= 0xDF) return cont(at(i + 1)) ? 2 : 1;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    // After E0 the next byte must be A0..BF, which rules out overlong forms. After ED it must be
    // 80..9F, which keeps out U+D800..U+DFFF.
    unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80;
    unsigned hi = b0 == 0xED ? 0x9F : 0xBF;  // no surrogate halves
    return cont(at(i + 1), lo, hi) && cont(at(i + 2)) ? 3 : 1;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    // After F0 the next byte must be 90..BF to rule out overlong forms, and after F4 it must be
    // 80..8F to stay at or below U+10FFFF. Leads F5..FF fall through to a stray byte.
    unsigned lo = b0 == 0xF0 ? 0x90 : 0x80;
    unsigned hi = b0 == 0xF4 ? 0x8F : 0xBF;
    return cont(at(i + 1), lo, hi) && cont(at(i + 2)) && cont(at(i + 3)) ? 4 : 1;
  }
  return 1;
}

size_t Utf8Length(const std::string& s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i += Utf8CharLen(s, i)) ++n;
  return n;
}

char32_t Utf8Decode(const std::string& s, size_t i) {
  if (i >= s.size()) return 0;
  const unsigned char b0 = static_cast<unsigned char>(s[i]);
  const size_t n = Utf8CharLen(s, i);
  if (n == 1) return b0 < 0x80 ? b0 : 0xFFFD;
  // Example: C3 A9 has n = 2, so (0x03 << 6) | 0x29 = 0xE9.
  char32_t cp = b0 & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return cp;
}

std::vector<std::string> SplitLines(const std::string& s) {
  std::vector<std::string> lines;
  size_t start = 0, i = 0;
  while (i < s.size()) {
    if (s[i] == '\r' || s[i] == '\n') {
      lines.push_back(s.substr(start, i - start));
      // CR LF counts as one break, so "a\n\nb" gives "a", "" and "b".
      if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < s.size()) lines.push_back(s.substr(start));
  return lines;
}

}  // namespace txt

namespace {

using Chunker = std::function<std::vector<std::string>(const std::string&)>;

const std::string kBullet = "\xE2\x80\xA2";  // U+2022
const std::string kDotLeader = ". . . .";

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Consecutive pieces of at most MaxLen characters, cut between grapheme
// clusters only (a cluster longer than MaxLen is a piece of its own); the
// last one holds the rest.
std::vector<std::string> ChunkByChars(const std::string& text, int maxLen) {
  std::vector<std::string> pieces;
  // A limit below one character would never make progress.
  const size_t limit = maxLen < 1 ? 1 : static_cast<size_t>(maxLen);
  size_t start = 0, count = 0, i = 0;
  while (i < text.size()) {
    const size_t end = i + txt::Utf8GraphemeLength(text, i);
    const size_t chars = txt::Utf8Length(text.substr(i, end - i));
    // A piece is closed only when it already holds something, so an oversize cluster still gets a
    // piece of its own. Example: limit 3 and "abcde" give "abc" and "de".
    if (count > 0 && count + chars > limit) {
      pieces.push_back(text.substr(start, i - start));
      start = i;
      count = 0;
    }
    i = end;
    count += chars;
  }
  if (start < text.size()) pieces.push_back(text.substr(start));
  return pieces;
}

// Lines no wider than the limit, breaking between any two grapheme
// clusters; a cluster wider than the limit gets a line of its own. The
// longest line that fits is found by doubling and halving its length, so a
// line costs a few measurements rather than one per character.
std::vector<std::string> ChunkByWidth(TTextMeasurer& canvas, const std::string& text, double limit) {
  std::vector<size_t> bounds{0};
  // bounds[k] is the byte offset where cluster k starts, and the last entry is text.size(), so
  // count is the number of clusters.
  for (size_t i = 0; i < text.size();) bounds.push_back(i += txt::Utf8GraphemeLength(text, i));
  const size_t count = bounds.size() - 1;
  auto piece = [&](size_t from, size_t to) { return text.substr(bounds[from], bounds[to] - bounds[from]); };
  // A width that does not compare counts as too wide.
  auto fits = [&](size_t from, size_t to) { return canvas.TextWidth(piece(from, to)) <= limit; };
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < count) {
    size_t good = start + 1;
    // If a single cluster is already too wide, it becomes a line alone so that the loop still
    // advances.
    if (!fits(start, good)) {
      lines.push_back(piece(start, good));
      start = good;
      continue;
    }
    // bad = count + 1 means no failing length has been found yet. Both searches assume a longer
    // prefix never measures narrower than a shorter one.
    size_t bad = count + 1, step = 1;
    while (good < count) {
      const size_t probe = std::min(count, good + step);
      if (!fits(start, probe)) {
        bad = probe;
        break;
      }
      good = probe;
      step *= 2;
    }
    // Example: with 10 clusters that fit up to 6, probes 2 and 4 fit and 8 fails; then 6 fits and
    // 7 fails, leaving good = 6.
    while (bad <= count && bad - good > 1) {
      const size_t mid = good + (bad - good) / 2;
      (fits(start, mid) ? good : bad) = mid;
    }
    lines.push_back(piece(start, good));
    start = good;
  }
  return lines;
}

std::vector<std::string> SplitByRule(const std::string& text, int maxLen, const Chunker& chunk) {
  std::vector<std::string> out;
  const long long limit = maxLen;

  // Text this short is split only at its own line breaks. MaxLen is compared in code points here,
  // but in bytes for bullet parts and numbered items below.
  if (static_cast<long long>(txt::Utf8Length(text)) <= limit) return txt::SplitLines(text);

  if (text.find(kBullet) != std::string::npos) {
    std::vector<std::string> parts;
    // Every non-empty part, including any text before the first bullet, gets the bullet put back
    // in front. Only the first piece of an overlong part carries it.
    SplitTextByDelimiter(text, kBullet, parts);
    for (const std::string& part : parts) {
      if (static_cast<long long>(part.size()) <= limit) {
        out.push_back(kBullet + part);
        continue;
      }
      std::vector<std::string> pieces = chunk(part);
      for (size_t k = 0; k < pieces.size(); ++k) out.push_back(k == 0 ? kBullet + pieces[k] : pieces[k]);
    }
    return out;
  }

  if (text.find(kDotLeader) != std::string::npos) {
    out = txt::SplitLines(text);
    // A text with a dot leader keeps its own line breaks; if it has at most one line, it is
    // chunked instead.
    if (out.size() <= 1) out = chunk(text);
    return out;
  }

  if (!text.empty() && IsAsciiDigit(text[0])) {
    TOrderTextParser parser(text);
    // A text that is not a run of at least two numbered items falls through to plain chunking.
    if (parser.Parse()) {
      for (const std::string& item : parser.Lines()) {
        if (static_cast<long long>(item.size()) > limit) {
          std::vector<std::string> pieces = chunk(item);
          out.insert(out.end(), pieces.begin(), pieces.end());
        } else {
          out.push_back(item);
        }
      }
      return out;
    }
  }

  return chunk(text);
}

}  // namespace

void SplitText(const std::string& Text, int MaxLen, std::vector<std::string>& List) {
  List = SplitByRule(Text, MaxLen, [MaxLen](const std::string& t) { return ChunkByChars(t, MaxLen); });
}

std::vector<std::string> SplitTextByCanvas(TTextMeasurer& Canvas, const std::string& Text, int MaxLen,
                                           int Width, float Scale) {
  // MaxLen still decides whether the text is split at all, and which bullet parts and items get
  // chunked. Only the chunk width comes from Width * Scale.
  const double limit = static_cast<double>(Width) * static_cast<double>(Scale);
  return SplitByRule(Text, MaxLen,
                     [&Canvas, limit](const std::string& t) { return ChunkByWidth(Canvas, t, limit); });
}

std::vector<std::string> SplitTextByWidth(TTextMeasurer& Canvas, const std::string& Text, double Width) {
  return ChunkByWidth(Canvas, Text, Width);
}

void SplitTextByDelimiter(const std::string& Text, const std::string& Delimiter,
                          std::vector<std::string>& List) {
  List.clear();
  if (Delimiter.empty()) {
    if (!Text.empty()) List.push_back(Text);
    return;
  }
  size_t pos = 0;
  for (;;) {
    size_t at = Text.find(Delimiter, pos);
    std::string part = Text.substr(pos, at == std::string::npos ? std::string::npos : at - pos);
    // Adjacent delimiters, or a delimiter at either end, produce empty parts, which are dropped.
    if (!part.empty()) List.push_back(part);
    if (at == std::string::npos) break;
    pos = at + Delimiter.size();
  }
}

TOrderTextParser::TOrderTextParser(std::string Text) : FText(std::move(Text)) {}

char TOrderTextParser::Next() {
  if (FPos < FText.size()) ++FPos;
  return At(FPos);
}

char TOrderTextParser::Ahead() const { return At(FPos + 1); }

void TOrderTextParser::Skip() {
  while (!AtEnd()) {
    if (!IsAsciiDigit(At(FPos))) {
      ++FPos;
      continue;
    }
    // A digit run not followed by "." is skipped whole, so a quantity inside an item never starts
    // a new item.
    size_t runEnd = FPos;
    while (IsAsciiDigit(At(runEnd))) ++runEnd;
    if (At(runEnd) == '.' && runEnd < FText.size()) return;  // FPos is the run's first digit
    FPos = runEnd;
  }
}

namespace {

// A decimal number with "." as separator, whatever the process locale.
bool ReadNumber(const std::string& s, double& out) {
  if (s.empty()) return false;
  const char* first = s.data();
  const char* last = first + s.size();
  // std::from_chars ignores the locale, chars_format::fixed rejects exponents, and the check on
  // ptr requires the whole string to be consumed.
  auto [ptr, ec] = std::from_chars(first, last, out, std::chars_format::fixed);
  return ec == std::errc() && ptr == last;
}

}  // namespace

bool TOrderTextParser::Parse() {
  FPos = 0;
  if (!IsAsciiDigit(At(0))) return false;
  FLines.clear();
  size_t itemStart = 0;
  bool hasPrevious = false;
  double previous = 0;
  while (!AtEnd()) {
    if (IsAsciiDigit(At(FPos))) {
      // Steps through a digit run one byte at a time; only a digit followed by "." starts reading
      // a number. Digits after the dot belong to the number, so "1.2" reads as 1.2.
      if (Next() != '.') continue;
      Next();
      while (IsAsciiDigit(At(FPos))) Next();
      double number = 0;
      if (!ReadNumber(FText.substr(itemStart, FPos - itemStart), number)) return false;
      // Each number must stay below the previous one plus one, with a small tolerance. After "1.",
      // both "2." and "1.5" pass, but "3." fails the whole parse.
      if (hasPrevious && !(number < previous + 1 + 0.00001)) return false;
      Skip();
      // The item runs from its number up to the next numbered run that Skip finds, or to the end.
      // Example: "1. a 2. b" gives "1. a" and "2. b".
      FLines.push_back(txt::Trim(FText.substr(itemStart, FPos - itemStart)));
      itemStart = FPos;
      previous = number;
      hasPrevious = true;
    } else {
      while (!AtEnd() && !IsAsciiDigit(At(FPos))) ++FPos;
    }
  }
  return FLines.size() >= 2;
}

bool IsSingleByteText(const std::string& Text) {
  for (size_t i = 0; i < Text.size(); i += txt::Utf8CharLen(Text, i))
    if (txt::Utf8Decode(Text, i) > 256) return false;
  return true;
}

std::string TrimText(const std::string& Text) {
  // CR LF is replaced first so that it becomes one space rather than two.
  std::string s = txt::Trim(txt::ReplaceAll(Text, "\r\n", " "));
  s = txt::Trim(txt::ReplaceAll(s, "\r", " "));
  return txt::Trim(txt::ReplaceAll(s, "\n", " "));
}

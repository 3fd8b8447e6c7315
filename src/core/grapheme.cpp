#include "core/grapheme.h"

#include <hb.h>

#include <vector>

#include "core/textsplit.h"

namespace {

hb_unicode_general_category_t Category(char32_t c) {
  static hb_unicode_funcs_t* const funcs = hb_unicode_funcs_get_default();
  return hb_unicode_general_category(funcs, c);
}

bool IsControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Characters that stay with the one before them: combining marks, spacing
// vowel signs, joiners, variation selectors and emoji skin tones, and the
// Thai and Lao vowel AM.
bool Extends(char32_t c) {
  if (c == 0x200C || c == 0x200D || c == 0x0E33 || c == 0x0EB3) return true;
  if (c >= 0x1F3FB && c <= 0x1F3FF) return true;
  const hb_unicode_general_category_t g = Category(c);
  return g == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK || g == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK ||
         g == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK;
}

// The viramas that join the consonants around them into one conjunct
// (Devanagari, Bengali, Gujarati, Oriya, Telugu, Malayalam), and the first
// character of their blocks.
char32_t LinkerBlock(char32_t c) {
  switch (c) {
    case 0x094D: case 0x09CD: case 0x0ACD: case 0x0B4D: case 0x0C4D: case 0x0D4D:
      return c & ~char32_t{0x7F};
    default:
      return 0;
  }
}

bool IsLetterOf(char32_t c, char32_t block) {
  return block && (c & ~char32_t{0x7F}) == block && Category(c) == HB_UNICODE_GENERAL_CATEGORY_OTHER_LETTER;
}

enum Jamo { None, L, V, T, LV, LVT };

Jamo JamoOf(char32_t c) {
  if ((c >= 0x1100 && c <= 0x115F) || (c >= 0xA960 && c <= 0xA97C)) return L;
  if ((c >= 0x1160 && c <= 0x11A7) || (c >= 0xD7B0 && c <= 0xD7C6)) return V;
  if ((c >= 0x11A8 && c <= 0x11FF) || (c >= 0xD7CB && c <= 0xD7FB)) return T;
  if (c >= 0xAC00 && c <= 0xD7A3) return (c - 0xAC00) % 28 == 0 ? LV : LVT;
  return None;
}

bool IsRegionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }
bool IsPictographic(char32_t c) { return (c >= 0x2600 && c <= 0x27BF) || (c >= 0x1F000 && c <= 0x1FAFF); }

}  // namespace

namespace txt {

size_t GraphemeEnd(const std::u32string& s, size_t i) {
  const size_t n = s.size();
  if (i >= n) return n;
  char32_t base = s[i];  // the last character that did not extend
  char32_t prev = s[i];
  int regional = IsRegionalIndicator(base) ? 1 : 0;
  size_t j = i + 1;
  for (; j < n; ++j) {
    const char32_t c = s[j];
    bool joins = false;
    if (prev == '\r' && c == '\n') {
      joins = true;
    } else if (IsControl(prev) || IsControl(c)) {
      joins = false;
    } else if (Extends(c)) {
      joins = true;
    } else {
      const Jamo a = JamoOf(prev), b = JamoOf(c);
      if ((a == L && (b == L || b == V || b == LV || b == LVT)) || ((a == LV || a == V) && (b == V || b == T)) ||
          ((a == LVT || a == T) && b == T))
        joins = true;
      else if (IsLetterOf(c, LinkerBlock(base)))
        joins = true;  // a conjunct: consonant, virama, consonant
      else if (prev == 0x200D && IsPictographic(c))
        joins = true;
      else if (IsRegionalIndicator(c) && regional % 2 == 1)
        joins = true;
    }
    if (!joins) break;
    if (IsRegionalIndicator(c)) ++regional;
    if (!Extends(c) || LinkerBlock(c)) base = c;
    prev = c;
  }
  return j;
}

size_t Utf8GraphemeLength(const std::string& s, size_t i) {
  if (i >= s.size()) return 0;
  // An ASCII character other than CR before another ASCII byte (or the
  // end) is a cluster of its own: nothing ASCII extends a cluster but the
  // LF after a CR.
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  if (byte(i) < 0x80 && byte(i) != '\r' && (i + 1 == s.size() || byte(i + 1) < 0x80)) return 1;
  // Most clusters are one character: where the character after it (if
  // any) does not join it, that settles it without decoding further.
  const size_t first = Utf8CharLen(s, i);
  if (first == 1 && byte(i) >= 0x80) return 1;
  {
    std::u32string two(1, Utf8Decode(s, i));
    const size_t next = i + first;
    if (next < s.size() && !(Utf8CharLen(s, next) == 1 && byte(next) >= 0x80)) two.push_back(Utf8Decode(s, next));
    if (GraphemeEnd(two, 0) == 1) return first;
  }
  // The cluster, decoded character by character (a stray byte ends it), a
  // few characters at a time until it ends before the last one decoded.
  std::u32string chars;
  std::vector<size_t> ends;
  size_t k = i, want = 8;
  bool more = true;
  for (;;) {
    while (more && chars.size() < want) {
      if (k >= s.size()) {
        more = false;
        break;
      }
      const size_t len = Utf8CharLen(s, k);
      if (len == 1 && byte(k) >= 0x80) {
        if (chars.empty()) return 1;
        more = false;
        break;
      }
      chars.push_back(Utf8Decode(s, k));
      k += len;
      ends.push_back(k);
    }
    const size_t end = GraphemeEnd(chars, 0);
    if (end < chars.size() || !more || want >= 64) return ends[end - 1] - i;
    want *= 2;
  }
}

std::u32string Utf8ToUtf32(const std::string& s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); i += Utf8CharLen(s, i)) out.push_back(Utf8Decode(s, i));
  return out;
}

}  // namespace txt

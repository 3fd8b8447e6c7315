/*
 * Converts text between UTF-8, UTF-16 and code points. Each conversion between the two encodings
 * goes through code points: Utf16ToUtf8 pairs surrogates with Utf16ToUtf32 and encodes each code
 * point with AppendUtf8. Utf8ToUtf16 decodes with txt::Utf8ToUtf32 and encodes with AppendUtf16.
 */
#include "core/utf.h"

#include "core/grapheme.h"

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    // For example, U+1F600 gives F0 9F 98 80: bits 18 and up, then three groups of six bits.
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp > 0x10FFFF) {
    out += u'\uFFFD';
  } else if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    // For example, U+1F600 less 0x10000 is 0xF600, whose top ten bits 0x3D and low ten bits 0x200
    // give D83D DE00.
    out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
    out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
  }
}

std::u32string Utf16ToUtf32(const std::u16string& text) {
  std::u32string out;
  // Each UTF-16 unit yields at most one code point, so the input size is an upper bound.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    out += cp;
  }
  return out;
}

std::string Utf16ToUtf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  // Unpaired surrogates left by Utf16ToUtf32 are replaced here, since encoding them would give
  // ill-formed UTF-8.
  for (char32_t cp : Utf16ToUtf32(text)) AppendUtf8(out, cp >= 0xD800 && cp <= 0xDFFF ? 0xFFFD : cp);
  return out;
}

std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (char32_t cp : txt::Utf8ToUtf32(text)) AppendUtf16(out, cp);
  return out;
}

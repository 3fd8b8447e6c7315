// Conversions between UTF-8, UTF-16 and code points.
#pragma once

#include <string>

// Appends one code point as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);
// Appends one code point as UTF-16 (a surrogate pair above U+FFFF, U+FFFD
// past U+10FFFF).
void AppendUtf16(std::u16string& out, char32_t cp);
// The code points of UTF-16 text; an unpaired surrogate stays as it is.
std::u32string Utf16ToUtf32(const std::u16string& text);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const std::u16string& text);
// UTF-8 to UTF-16; stray bytes become U+FFFD.
std::u16string Utf8ToUtf16(const std::string& text);

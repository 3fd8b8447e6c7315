// Conversions between UTF-8 and UTF-16.
#pragma once

#include <string>

// Appends one code point as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);
// Appends one code point as UTF-16 (a surrogate pair above U+FFFF).
void AppendUtf16(std::u16string& out, char32_t cp);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const std::u16string& text);

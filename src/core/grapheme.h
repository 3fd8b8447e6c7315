// Grapheme clusters: the characters a reader sees as one (a letter with its
// vowel signs, tone marks and combining marks, a conjunct joined by a
// virama, a Hangul syllable of jamo, an emoji sequence). Text is never cut
// inside one.
#pragma once

#include <cstddef>
#include <string>

namespace txt {

// The index just past the cluster that starts at Index (Index < size).
size_t GraphemeEnd(const std::u32string& Text, size_t Index);

// The byte length of the cluster that starts at byte Index of UTF-8 Text
// (stray bytes are clusters of their own).
size_t Utf8GraphemeLength(const std::string& Text, size_t Index);

// The code points of UTF-8 Text (stray bytes as U+FFFD).
std::u32string Utf8ToUtf32(const std::string& Text);

}  // namespace txt

// Cutting text into lines: by a number of characters, by measured width, at
// bullets and at numbered items. All text is UTF-8; a "byte length" counts
// bytes, a "character count" counts code points.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class TTextMeasurer;

// Clears List and fills it with the lines of Text, cut into pieces of at most
// MaxLen characters where no bullet, dot leader or numbered item decides;
// a piece ends between grapheme clusters only.
void SplitText(const std::string& Text, int MaxLen, std::vector<std::string>& List);

// The same decision rule, with pieces cut where the measured width of a line
// would exceed Width * Scale pixels. The measurer stands for the canvas and
// its current font. Text is UTF-8; lines break between grapheme clusters
// only, so a vowel sign, virama or tone mark stays with its letter.
std::vector<std::string> SplitTextByCanvas(TTextMeasurer& Canvas, const std::string& Text,
                                           int MaxLen, int Width, float Scale);

// Cuts Text into lines whose measured width stays within Width pixels,
// breaking between any two grapheme clusters (no word boundaries); a
// cluster wider than Width gets a line of its own. Empty text gives no line.
std::vector<std::string> SplitTextByWidth(TTextMeasurer& Canvas, const std::string& Text, double Width);

// Clears List and adds the non-empty parts of Text between occurrences of the
// whole Delimiter, in order and untrimmed. An empty Delimiter gives Text
// itself as the only part (when not empty).
void SplitTextByDelimiter(const std::string& Text, const std::string& Delimiter,
                          std::vector<std::string>& List);

// Splits a text made of numbered items ("1. ... 2. ... 10. ...") into its
// items. The cursor is a byte index (0-based) into the text; reading past the
// end gives '\0'.
class TOrderTextParser {
 public:
  explicit TOrderTextParser(std::string Text);

  // True when the text starts with a digit and holds at least two items whose
  // numbers rise by at most one each; the items are then in Lines().
  bool Parse();
  const std::vector<std::string>& Lines() const { return FLines; }

  // Cursor steps: advance one byte and return the new byte; the byte after the
  // cursor; advance to the first digit of the next run of digits that is
  // directly followed by "." (or to the end).
  char Next();
  char Ahead() const;
  void Skip();

 private:
  char At(size_t i) const { return i < FText.size() ? FText[i] : '\0'; }
  bool AtEnd() const { return FPos >= FText.size(); }

  std::string FText;
  size_t FPos = 0;
  std::vector<std::string> FLines;
};

// True when no code point of Text lies above U+0100 (U+0100 itself counts as
// single-byte). A byte that is not valid UTF-8 counts as U+FFFD.
bool IsSingleByteText(const std::string& Text);

// One line from a multi-line text: CR LF, then lone CR, then lone LF become a
// space each, trimming the result after each step.
std::string TrimText(const std::string& Text);

// ---- Byte and code-point helpers shared by the text routines ----
namespace txt {

// Removes leading and trailing bytes up to and including the space (0x20),
// compared as unsigned, so control characters go too.
std::string Trim(const std::string& s);

// True when no byte lies above the space (0x20): empty, or blanks and
// control characters only.
bool IsBlank(std::string_view s);

// The bytes Index .. Index+Count-1 of s, counted from 1 and clamped to the
// string: an Index below 1 counts as 1, a Count below 1 gives "".
std::string Copy(const std::string& s, long long Index, long long Count);

// The position, counted from 1, of the first Sub in s that starts at or
// after Offset; 0 when there is none. An empty Sub or an Offset outside the
// string gives 0.
size_t PosEx(const std::string& Sub, const std::string& s, long long Offset = 1);

// Replaces every non-overlapping occurrence of From, left to right.
std::string ReplaceAll(const std::string& s, const std::string& From, const std::string& To);

// Byte length of the UTF-8 sequence at index i (0-based): the length of a
// well-formed sequence, else 1 (a stray byte is one character of its own).
size_t Utf8CharLen(const std::string& s, size_t i);

// Number of characters (code points, stray bytes counted one each).
size_t Utf8Length(const std::string& s);

// Decodes the character at index i; stray bytes give U+FFFD.
char32_t Utf8Decode(const std::string& s, size_t i);

// The lines of s cut at CR LF, CR or LF; a final break adds no empty line and
// an empty text gives none.
std::vector<std::string> SplitLines(const std::string& s);

}  // namespace txt

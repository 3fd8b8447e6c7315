/*
 * Widens a clicked character to its word or sentence, wraps hover hints, finds the block under a
 * pixel and collapses CR CR pairs. Characters are judged by their single-byte form, so any UTF-16
 * unit from 0x80 up is never a word character and always ends a sentence.
 */
#include "ui/models/viewmodel.h"

#include <cmath>

namespace {

// The character as its single-byte form: anything outside 7-bit ASCII
// becomes "?".
char SingleByte(char16_t c) { return c < 0x80 ? static_cast<char>(c) : '?'; }

bool IsWordChar(char16_t c) {
  char b = SingleByte(c);
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

bool IsTerminator(char16_t c) {
  char b = SingleByte(c);
  return b == '!' || b == '.' || b == '?';
}

}  // namespace

TCharRange WordAt(const std::u16string& text, int index) {
  TCharRange r{index, index};
  const int last = static_cast<int>(text.size()) - 1;
  // An index outside the text comes back unchanged as the range {index, index}.
  if (index < 0 || index > last) return r;
  while (r.Start > 0 && IsWordChar(text[static_cast<size_t>(r.Start - 1)])) --r.Start;
  while (r.End < last && IsWordChar(text[static_cast<size_t>(r.End + 1)])) ++r.End;
  return r;
}

TCharRange SentenceAt(const std::u16string& text, int index) {
  TCharRange r{index, index};
  const int last = static_cast<int>(text.size()) - 1;
  if (index < 0 || index > last) return r;
  while (r.Start > 0 && !IsTerminator(text[static_cast<size_t>(r.Start - 1)])) --r.Start;
  while (r.End < last && !IsTerminator(text[static_cast<size_t>(r.End + 1)])) ++r.End;
  // The closing terminator is taken in: in "Hi. Yo!", index 5 widens back to 3, the space after
  // '.', and forward to the '!' at 6.
  if (r.End < last && IsTerminator(text[static_cast<size_t>(r.End + 1)])) ++r.End;
  return r;
}

std::string WrapHintText(const std::string& text, int columns) {
  std::string out;
  out.reserve(text.size() + text.size() / 30);
  int col = 0;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += "\r\n";
      ++i;
      col = 0;
      continue;
    }
    out += c;
    ++col;
    if (c == '\'' || c == '"') {
      if (!quote) quote = c;
      else if (quote == c) quote = 0;
      continue;
    }
    // The break follows the space, hyphen or tab: with 60 columns, a space written as the 60th
    // byte of a line gets CR LF after it, but the text's last byte never does.
    if (!quote && col >= columns && (c == ' ' || c == '-' || c == '\t') && i + 1 < text.size()) {
      out += "\r\n";
      col = 0;
    }
  }
  return out;
}

TIntRect CeilRect(const TTextRect& b) {
  return {static_cast<int>(std::ceil(b.Left)), static_cast<int>(std::ceil(b.Top)),
          static_cast<int>(std::ceil(b.Right)), static_cast<int>(std::ceil(b.Bottom))};
}

// Blocks are tried in order, so where they overlap the lowest index wins.
int BlockAt(const TArrayPdfRect& blocks, int x, int y) {
  for (size_t i = 0; i < blocks.size(); ++i)
    if (CeilRect(blocks[i]).Contains(x, y)) return static_cast<int>(i);
  return -1;
}

std::string CollapseDoubleCr(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    // Pairs are taken from the left without overlap, so three CRs in a row become two.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\r') ++i;
  }
  return out;
}

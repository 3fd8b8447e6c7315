// The plain rules behind the source view's mouse and keyboard handling:
// word and sentence selection by double click, the wrapping of hover hints,
// and which translated block lies under a point. No widgets here.
#pragma once

#include <string>

#include "core/globaltypes.h"

// A selection of characters, both ends included.
struct TCharRange {
  int Start = -1;
  int End = -1;
};

// The word around the character at Index: the neighbours on both sides
// while they are ASCII letters or digits. The character at Index is always
// included, whatever it is. Index must lie in the text.
TCharRange WordAt(const std::u16string& text, int index);

// The sentence around the character at Index: back to just after the
// previous "!", "." or "?" (the space after it included) and forward to the
// next one, included; or to the page's first and last character. A
// character outside 7-bit ASCII counts as "?", so it ends a sentence.
TCharRange SentenceAt(const std::u16string& text, int index);

// Hover hint text: a CR LF is put after the first space, hyphen or tab at or
// beyond byte Columns of a line; an existing CR LF restarts the count; text
// between single or double quotes is never broken.
std::string WrapHintText(const std::string& text, int columns = 60);

// The block's pixel rectangle, each side rounded up.
struct TIntRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool Contains(int x, int y) const { return Left <= x && x < Right && Top <= y && y < Bottom; }
};
TIntRect CeilRect(const TTextRect& block);

// Index of the first block whose rounded-up rectangle holds the point; -1
// when none does.
int BlockAt(const TArrayPdfRect& blocks, int x, int y);

// Every CR CR pair replaced by one CR.
std::string CollapseDoubleCr(const std::string& text);

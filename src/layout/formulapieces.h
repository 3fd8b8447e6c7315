// Formula pieces inside lines of prose. A line that holds prose words and
// pieces of formulas is translated with each piece held out of its text as
// a token ("[F1]") that engines leave alone; the piece comes back where the
// translation puts its token, drawn as the source's own glyphs.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/pagetext.h"

// One character of a line, in reading order.
struct TPieceChar {
  char16_t C = 0;
  bool MathFont = false;  // drawn in a maths font
  bool Picture = false;   // a glyph the translation font cannot draw as itself (a Type 3 picture)
  TRect Box;              // its ink, device pixels
  double Size = 0;        // its font size, points
};

// Whether a character is a mathematical sign: a maths symbol, a Greek
// letter, a letter-like symbol, an arrow, an operator or technical sign, a
// half of a character beyond the first plane (mathematical letters), a
// character without a Unicode value, or a private-use code (the signs of
// Symbol and Wingdings).
bool IsMathSign(char16_t c);

// The pieces of a line: for each character the number of the piece it
// belongs to (0, 1, ... in reading order), or -1 for prose. A piece is a
// run of glyphs in maths fonts or of mathematical signs, with the one-letter
// names, digits, operator names ("sin") and punctuation inside it; glyphs
// set smaller than the line (indices, exponents, footnote markers, a label
// over an arrow) with what they hang on; glyphs without a Unicode value;
// private-use codes and Type 3 pictures. Sentence punctuation and brackets
// that close or open nothing inside a piece stay with the prose.
std::vector<int> FindPieces(const std::vector<TPieceChar>& Line);

// The size of the line's text (points): the middle size of its letters.
double LineTextSize(const std::vector<TPieceChar>& Line);
// The line's baseline (device pixels): where the feet of its letters of
// that size stand, descenders left out.
double LineBaseline(const std::vector<TPieceChar>& Line);

// Whether a word is the name of a function or operator that formulas set
// in the text font ("sin", "log", "lim"): a word of a formula, not of prose.
bool IsOperatorName(const std::u16string& word);

// Whether the line has a word of prose outside its pieces (Pieces as
// FindPieces gives them): a run of two or more letters in a text font that
// is not the name of an operator.
bool HasProse(const std::vector<TPieceChar>& Line, const std::vector<int>& Pieces);

// The token that stands for piece N (1-based) in a text sent to engines.
std::string PieceToken(size_t N);

// Whether Text holds something an engine's answer would read as a token.
bool HoldsToken(const std::string& Text);

// A translation with its tokens put back. Engines return tokens with spaces
// added or dropped inside them, letters in the other case and full-width
// brackets; each is read as the token it was. The text's own tokens are
// First..First+Count-1 (tokens are numbered through a page, so that one a
// page request moved to another paragraph is foreign there); Piece gets
// the piece's place among them, 1..Count. Ok is false when a token of the
// text is missing or comes twice, or one not of the text comes (Text is
// then empty).
struct TSplicedText {
  bool Ok = false;
  std::string Text;
};
TSplicedText SplicePieces(const std::string& Translation, size_t Count,
                          const std::function<std::string(size_t N)>& Piece, size_t First = 1);

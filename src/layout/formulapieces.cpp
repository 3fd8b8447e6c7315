#include "layout/formulapieces.h"

#include <QChar>
#include <algorithm>

#include "core/grapheme.h"
#include "core/utf.h"

namespace {

// A glyph at most this part of the line's size is an index, an exponent, a
// footnote marker or a label set over a sign.
constexpr double SmallPart = 0.85;


bool IsSpace(char16_t c) { return c <= u' ' || QChar(c).isSpace(); }
bool IsOpening(char16_t c) { return c == u'(' || c == u'[' || c == u'{' || c == u'\u27E8'; }
bool IsClosing(char16_t c) { return c == u')' || c == u']' || c == u'}' || c == u'\u27E9'; }
// Punctuation that ends or parts sentences.
bool IsSentencePunct(char16_t c) {
  return c == u'.' || c == u',' || c == u';' || c == u':' || c == u'!' || c == u'?' || c == u'\u2013' ||
         c == u'\u2014' || c == u'"' || c == u'\u201C' || c == u'\u201D' || c == u'\u201E';
}

// The size of the line's text: the middle size of its letters (of all its
// glyphs when it has none).
double LineSizeOf(const std::vector<TPieceChar>& line) {
  std::vector<double> sizes, all;
  for (const TPieceChar& c : line) {
    if (IsSpace(c.C) || c.Size <= 0) continue;
    all.push_back(c.Size);
    if (!c.MathFont && QChar(c.C).isLetter() && !IsMathSign(c.C)) sizes.push_back(c.Size);
  }
  std::vector<double>& from = sizes.size() >= 3 ? sizes : all;
  if (from.empty()) return 0;
  std::nth_element(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(from.size() / 2), from.end());
  return from[from.size() / 2];
}

enum class Kind { Space, Math, Word, Join };

// A sign that joins two terms of a formula (a relation, an operator, an
// arrow), after which a number or a name belongs to the formula.
bool IsOperatorSign(char16_t c) {
  return QChar(c).category() == QChar::Symbol_Math || (c >= 0x2190 && c <= 0x23FF) || (c >= 0x27C0 && c <= 0x27FF) ||
         (c >= 0x2900 && c <= 0x2AFF);
}

// Whether each glyph is an index or an exponent hanging on the glyph
// before it, whatever its font: smaller than that glyph, raised or
// lowered from it, with no gap between them; or the next glyph of such an
// index, of its size and on its baseline, with no gap.
std::vector<bool> Hanging(const std::vector<TPieceChar>& line) {
  std::vector<bool> hangs(line.size(), false);
  for (size_t i = 1; i < line.size(); ++i) {
    const TPieceChar &c = line[i], &before = line[i - 1];
    if (IsSpace(c.C) || IsSpace(before.C) || c.Size <= 0 || before.Size <= 0) continue;
    const double height = std::max(1, before.Box.Bottom - before.Box.Top);
    const bool shifted = std::abs(c.Box.Bottom - before.Box.Bottom) > 0.15 * height;
    const bool touching = c.Box.Left - before.Box.Right <= 0.3 * height;
    if (!touching) continue;
    if (c.Size <= SmallPart * before.Size && shifted)
      hangs[i] = true;
    else if (hangs[i - 1] && std::abs(c.Size - before.Size) <= 0.05 * before.Size &&
             std::abs(c.Box.Bottom - before.Box.Bottom) <= 0.15 * height)
      hangs[i] = true;
  }
  return hangs;
}

std::vector<Kind> Kinds(const std::vector<TPieceChar>& line) {
  const double size = LineSizeOf(line);
  const std::vector<bool> hangs = Hanging(line);
  std::vector<Kind> kinds(line.size(), Kind::Join);
  for (size_t i = 0; i < line.size(); ++i) {
    const TPieceChar& c = line[i];
    if (IsSpace(c.C)) {
      kinds[i] = Kind::Space;
    } else if (c.MathFont || c.Picture || IsMathSign(c.C) || hangs[i] ||
               (size > 0 && c.Size > 0 && c.Size <= SmallPart * size)) {
      kinds[i] = Kind::Math;
    } else if (QChar(c.C).isLetter()) {
      kinds[i] = Kind::Word;
    }
  }
  // Letters of the text font: a word of two or more stays prose, but for
  // the names of operators; a single letter joins a formula beside it.
  for (size_t i = 0; i < line.size();) {
    if (kinds[i] != Kind::Word) {
      ++i;
      continue;
    }
    size_t j = i;
    std::u16string word;
    while (j < line.size() && kinds[j] == Kind::Word) word += line[j++].C;
    // A letter followed by an apostrophe or a hyphen and more letters is a
    // word all the same.
    const bool single = word.size() == 1 && !(j < line.size() && (line[j].C == u'\'' || line[j].C == u'-') &&
                                              j + 1 < line.size() && kinds[j + 1] == Kind::Word);
    if (single || IsOperatorName(word))
      for (size_t k = i; k < j; ++k) kinds[k] = IsOperatorName(word) ? Kind::Math : Kind::Join;
    i = j;
  }
  return kinds;
}

}  // namespace

bool IsMathSign(char16_t c) {
  return QChar(c).category() == QChar::Symbol_Math || (c >= 0x0370 && c <= 0x03FF) ||  // Greek
         (c >= 0x2100 && c <= 0x214F) ||                                                // letter-like
         (c >= 0x2190 && c <= 0x23FF) ||  // arrows, operators, technical
         (c >= 0x27C0 && c <= 0x27FF) || (c >= 0x2900 && c <= 0x2AFF) ||
         (c >= 0xD800 && c <= 0xDFFF) ||  // mathematical letters (U+1D400 on) and other planes
         c == u'\uFFFD' ||                // no Unicode value
         (c >= 0xE000 && c <= 0xF8FF);    // private use (Symbol and Wingdings signs)
}

std::vector<int> FindPieces(const std::vector<TPieceChar>& Line) {
  const std::vector<Kind> kinds = Kinds(Line);
  std::vector<int> pieces(Line.size(), -1);
  int next = 0;
  for (size_t i = 0; i < Line.size();) {
    if (kinds[i] == Kind::Word) {
      ++i;
      continue;
    }
    size_t j = i;
    bool math = false;
    for (; j < Line.size() && kinds[j] != Kind::Word; ++j) math = math || kinds[j] == Kind::Math;
    if (!math) {
      i = j;
      continue;
    }
    // The run i..j without what stays with the prose at its ends: spaces,
    // groups of joining characters with no formula sign in them (an
    // enumeration's "a)", a year), sentence punctuation, and brackets that
    // open or close nothing inside the piece.
    size_t a = i, b = j;
    for (bool trimmed = true; trimmed && a < b;) {
      trimmed = false;
      while (a < b && kinds[a] == Kind::Space) ++a, trimmed = true;
      while (b > a && kinds[b - 1] == Kind::Space) --b, trimmed = true;
      if (a >= b) break;
      // The group at each end, up to the first space; one that a sign
      // joins to the formula ("= 0", "1 +") stays with it.
      auto signAt = [&](size_t k) { return kinds[k] == Kind::Math && IsOperatorSign(Line[k].C); };
      size_t g = a;
      bool gMath = false;
      for (; g < b && kinds[g] != Kind::Space; ++g) gMath = gMath || kinds[g] == Kind::Math;
      size_t after = g;
      while (after < b && kinds[after] == Kind::Space) ++after;
      if (!gMath && g < b && !(after < b && signAt(after))) {
        a = g;
        trimmed = true;
        continue;
      }
      size_t h = b;
      bool hMath = false;
      for (; h > a && kinds[h - 1] != Kind::Space; --h) hMath = hMath || kinds[h - 1] == Kind::Math;
      size_t before = h;
      while (before > a && kinds[before - 1] == Kind::Space) --before;
      if (!hMath && h > a && !(before > a && signAt(before - 1))) {
        b = h;
        trimmed = true;
        continue;
      }
      if (kinds[b - 1] != Kind::Math && IsSentencePunct(Line[b - 1].C)) {
        --b;
        trimmed = true;
        continue;
      }
      if (kinds[a] != Kind::Math && IsSentencePunct(Line[a].C)) {
        ++a;
        trimmed = true;
        continue;
      }
      // Brackets at the ends that are not matched inside.
      int depth = 0, lowest = 0;
      for (size_t k = a; k < b; ++k) {
        if (IsOpening(Line[k].C)) ++depth;
        if (IsClosing(Line[k].C)) lowest = std::min(lowest, --depth);
      }
      if (lowest < 0 && IsClosing(Line[b - 1].C) && kinds[b - 1] != Kind::Math) {
        --b;
        trimmed = true;
      } else if (depth - lowest > 0 && IsOpening(Line[a].C) && kinds[a] != Kind::Math) {
        ++a;
        trimmed = true;
      }
    }
    bool math2 = false;
    for (size_t k = a; k < b; ++k) math2 = math2 || kinds[k] == Kind::Math;
    if (math2) {
      for (size_t k = a; k < b; ++k) pieces[k] = next;
      ++next;
    }
    i = j;
  }
  return pieces;
}

double LineTextSize(const std::vector<TPieceChar>& Line) { return LineSizeOf(Line); }

double LineBaseline(const std::vector<TPieceChar>& Line) {
  const double size = LineSizeOf(Line);
  std::vector<double> feet;
  double lowest = 0;
  bool any = false;
  for (const TPieceChar& c : Line) {
    if (IsSpace(c.C) || c.Box.Bottom <= c.Box.Top) continue;
    if (size > 0 && c.Size > 0 && c.Size <= SmallPart * size) continue;
    if (!any || c.Box.Bottom > lowest) lowest = c.Box.Bottom;
    any = true;
    static const std::u16string Descending = u"gjpqy(),;[]{}|/Q";
    const QChar q(c.C);
    if ((q.isLetterOrNumber() && !c.MathFont) && Descending.find(c.C) == std::u16string::npos)
      feet.push_back(c.Box.Bottom);
  }
  if (feet.empty()) return lowest;
  std::nth_element(feet.begin(), feet.begin() + static_cast<std::ptrdiff_t>(feet.size() / 2), feet.end());
  return feet[feet.size() / 2];
}

bool HasProse(const std::vector<TPieceChar>& Line, const std::vector<int>& Pieces) {
  const std::vector<Kind> kinds = Kinds(Line);
  size_t run = 0;
  for (size_t i = 0; i < Line.size(); ++i) {
    run = kinds[i] == Kind::Word && (i >= Pieces.size() || Pieces[i] < 0) ? run + 1 : 0;
    if (run >= 2) return true;
  }
  return false;
}

std::string PieceToken(size_t N) { return "[F" + std::to_string(N) + "]"; }

namespace {

bool TokenSpace(char32_t c) { return c == U' ' || c == U'\t' || c == U'\u00A0' || c == U'\u3000' || c == U'\u200B'; }
bool TokenOpen(char32_t c) { return c == U'[' || c == U'\uFF3B' || c == U'\u3010' || c == U'\u3014'; }
bool TokenClose(char32_t c) { return c == U']' || c == U'\uFF3D' || c == U'\u3011' || c == U'\u3015'; }
bool TokenLetter(char32_t c) { return c == U'F' || c == U'f' || c == U'\uFF26' || c == U'\uFF46'; }
int TokenDigit(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'\uFF10' && c <= U'\uFF19') return static_cast<int>(c - U'\uFF10');
  return -1;
}

// The token that starts at Text[At]: its number, and in End the index past
// it; 0 when none starts there.
size_t TokenAt(const std::u32string& text, size_t at, size_t& end) {
  size_t i = at;
  if (i >= text.size() || !TokenOpen(text[i])) return 0;
  ++i;
  while (i < text.size() && TokenSpace(text[i])) ++i;
  if (i >= text.size() || !TokenLetter(text[i])) return 0;
  ++i;
  while (i < text.size() && TokenSpace(text[i])) ++i;
  size_t n = 0;
  bool digits = false;
  while (i < text.size() && TokenDigit(text[i]) >= 0 && n < 1000000) {
    n = n * 10 + static_cast<size_t>(TokenDigit(text[i++]));
    digits = true;
  }
  if (!digits) return 0;
  while (i < text.size() && TokenSpace(text[i])) ++i;
  if (i >= text.size() || !TokenClose(text[i])) return 0;
  end = i + 1;
  return n == 0 ? static_cast<size_t>(-1) : n;
}

}  // namespace

bool HoldsToken(const std::string& Text) {
  const std::u32string t = txt::Utf8ToUtf32(Text);
  size_t end = 0;
  for (size_t i = 0; i < t.size(); ++i)
    if (TokenAt(t, i, end) != 0) return true;
  return false;
}

TSplicedText SplicePieces(const std::string& Translation, size_t Count,
                          const std::function<std::string(size_t N)>& Piece, size_t First) {
  const std::u32string t = txt::Utf8ToUtf32(Translation);
  std::vector<int> seen(Count + 1, 0);
  TSplicedText out;
  for (size_t i = 0; i < t.size();) {
    size_t end = 0;
    const size_t token = TokenAt(t, i, end);
    if (token == 0) {
      AppendUtf8(out.Text, t[i++]);
      continue;
    }
    if (token < First || token - First >= Count) return {};
    const size_t n = token - First + 1;
    if (seen[n]++ > 0) return {};
    out.Text += Piece(n);
    i = end;
  }
  for (size_t n = 1; n <= Count; ++n)
    if (seen[n] != 1) return {};
  out.Ok = true;
  return out;
}

bool IsOperatorName(const std::u16string& word) {
  static const char16_t* const Names[] = {
      u"arccos", u"arcsin", u"arctan", u"arg", u"cos",  u"cosh", u"cot",    u"coth",   u"csc", u"deg",
      u"det",    u"dim",    u"exp",    u"gcd", u"hom",  u"inf",  u"ker",    u"lcm",    u"lg",  u"lim",
      u"liminf", u"limsup", u"ln",     u"log", u"max",  u"min",  u"mod",    u"sec",    u"sin", u"sinh",
      u"sup",    u"tan",    u"tanh",
  };
  for (const char16_t* n : Names)
    if (word == n) return true;
  return false;
}

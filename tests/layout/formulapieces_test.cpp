#include "layout/formulapieces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A line from its characters and, for each, how it is drawn: 't' text
// font, 'm' maths font, 's' text font at a smaller size (an index, an
// exponent, a label over an arrow), 'p' a Type 3 picture.
std::vector<TPieceChar> Line(const std::u16string& text, const std::string& how) {
  std::vector<TPieceChar> line;
  int x = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char k = i < how.size() ? how[i] : 't';
    TPieceChar c;
    c.C = text[i];
    c.MathFont = k == 'm';
    c.Picture = k == 'p';
    c.Size = k == 's' ? 7 : 10;
    c.Box = {x, k == 's' ? 2 : 4, x + 6, k == 's' ? 9 : 14};
    x += 7;
    line.push_back(c);
  }
  return line;
}

// The pieces of a line as the texts they cover, in order.
std::vector<std::u16string> Pieces(const std::vector<TPieceChar>& line) {
  const std::vector<int> p = FindPieces(line);
  std::vector<std::u16string> out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (p[i] < 0) continue;
    if (static_cast<size_t>(p[i]) >= out.size()) out.resize(static_cast<size_t>(p[i]) + 1);
    out[static_cast<size_t>(p[i])] += line[i].C;
  }
  return out;
}

}  // namespace

TEST(FormulaPieces, FoundInsideProse) {
  struct Case {
    std::u16string text;
    std::string how;
    std::vector<std::u16string> pieces;
    bool prose;
  };
  const Case cases[] = {
      // An inverse: the exponent hangs on f, the brackets close inside, the
      // sentence's full stop stays with the prose.
      {u"Dann gilt f-1(U) offen.", "ttttttttttmsstmtttttttt", {u"f-1(U)"}, true},
      // A product of indexed names with a sign of its own.
      {u"Sei X1 × X2 das Produkt", "ttttmsttmtmsttttttttttt", {u"X1 × X2"}, true},
      // A label set small over an arrow goes with the arrow.
      {u"so folgt A Def. 12.a ⇒ B sofort", "tttttttttmtssssssssstmtmttttttt", {u"A Def. 12.a ⇒ B"}, true},
      // A big operator in the extension font, and an operator name set in
      // the text font.
      {u"weil ∑ an ≤ sin x gilt", "tttttmtmmtmtttttmttttt", {u"∑ an ≤ sin x"}, true},
      // A Type 3 picture and a private-use sign stand alone.
      {u"Status \U0001F7E5 offen \uF0FC", "ttttttt" "pp" "ttttttt" "m", {u"\U0001F7E5", u"\uF0FC"}, true},
      // An enumeration's "a)" and a bracket that closes nothing inside
      // stay with the prose.
      {u"a) f (wobei x ∈ X) gilt", "tttmttttttttmtmtmtttttt", {u"f", u"x ∈ X"}, true},
      // A formula only: no word of prose.
      {u"x ∈ X, y ∈ Y", "mtmtmttmtmtm", {u"x ∈ X, y ∈ Y"}, false},
      // The number or name that closes a relation, and the one a sign
      // opens with, belong to the formula.
      {u"so gilt a = 0 hier", "ttttttttmtmtttttttt", {u"a = 0"}, true},
      {u"und 1 + x ist", "tttttttmtmtttt", {u"1 + x"}, true},
      {u"Wurzel √n2 + 1 ist", "tttttttmmstmttttttt", {u"√n2 + 1"}, true},
      // An index set in the text font, smaller and lowered, hangs on its
      // sign also where the line has no other letters to tell its size.
      {u"⇒ κNor(s, x2) = 0", "mtmsssmmmtmsmtmtt", {u"⇒ κNor(s, x2) = 0"}, false},
      {u"mit κNor = 0 gilt", "ttttmsssttmtttttt", {u"κNor = 0"}, true},
      // Prose only: a number and a single letter make no piece.
      {u"Im Jahr 2023 war a fertig", "tttttttttttttttttttttttttt", {}, true},
  };
  for (const Case& c : cases) {
    const std::vector<TPieceChar> line = Line(c.text, c.how);
    EXPECT_EQ(Pieces(line), c.pieces) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(HasProse(line, FindPieces(line)), c.prose) << std::string(c.text.begin(), c.text.end());
  }
}

TEST(FormulaPieces, MathematicalSigns) {
  struct Case {
    char16_t c;
    bool sign;
  } cases[] = {
      {u'\u2208', true},  // element of
      {u'\u03B1', true},  // Greek
      {u'\u211D', true},  // double-struck R
      {u'\u2192', true},  // arrow
      {u'\u27F6', true},  // long arrow
      {u'\u2907', true},  // supplemental arrow
      {u'\u2A01', true},  // supplemental operator
      {char16_t(0xD835), true},  // the halves of a mathematical letter
      {char16_t(0xDC65), true},
      {u'\uFFFD', true},  // no Unicode value
      {u'\uF0B3', true},  // a Symbol font's sign in private use
      {u'a', false},       {u'\uAC00', false}, {u'(', false},
      {u'1', false},       {u'\u20AC', false},  // a currency sign
  };
  for (const Case& c : cases) EXPECT_EQ(IsMathSign(c.c), c.sign) << std::hex << static_cast<int>(c.c);
}

TEST(FormulaPieces, LineSizeAndBaselineLeaveIndicesOut) {
  const std::vector<TPieceChar> line = Line(u"gilt f-1 an", "ttttttmsstt");
  EXPECT_DOUBLE_EQ(LineTextSize(line), 10);
  // The feet of the letters without descenders ("g" reaches lower).
  EXPECT_DOUBLE_EQ(LineBaseline(line), 14);
}

TEST(FormulaPieces, TokensMatchedBackAsEnginesReturnThem) {
  auto piece = [](size_t n) { return "<" + std::to_string(n) + ">"; };
  struct Case {
    std::string translation;
    bool ok;
    std::string text;
  };
  const Case cases[] = {
      {"then [F1] holds for [F2].", true, "then <1> holds for <2>."},
      // Spaces inside and around, the other case, full-width brackets and
      // digits: each still its token.
      {"then [ f1 ]holds for ［F２］.", true, "then <1>holds for <2>."},
      {"[F2] 이면 [F1]", true, "<2> 이면 <1>"},
      // Lost, repeated, or one that was never sent.
      {"then [F1] holds.", false, ""},
      {"then [F1] holds for [F1] and [F2].", false, ""},
      {"then [F1] holds for [F2] and [F3].", false, ""},
      {"then [F0] [F1] holds for [F2].", false, ""},
      // Brackets that are not a token stay text.
      {"[F] [1] [F1] [Fx2] [F2]", true, "[F] [1] <1> [Fx2] <2>"},
  };
  for (const Case& c : cases) {
    const TSplicedText s = SplicePieces(c.translation, 2, piece);
    EXPECT_EQ(s.Ok, c.ok) << c.translation;
    EXPECT_EQ(s.Text, c.text) << c.translation;
  }
  // A text whose tokens are the page's third and fourth: those are its
  // pieces 1 and 2, and one of another paragraph is foreign.
  const struct {
    std::string translation;
    bool ok;
  } later[] = {{"[F4] then [F3]", true}, {"[F1] then [F2]", false}, {"[F3] then [F4] [F5]", false}};
  for (const auto& c : later) {
    const TSplicedText s = SplicePieces(c.translation, 2, piece, 3);
    EXPECT_EQ(s.Ok, c.ok) << c.translation;
    if (c.ok) {
      EXPECT_EQ(s.Text, "<2> then <1>");
    }
  }
  EXPECT_EQ(PieceToken(3), "[F3]");
  EXPECT_TRUE(HoldsToken("see [ f 12 ]"));
  EXPECT_FALSE(HoldsToken("see [F] and F1"));
}

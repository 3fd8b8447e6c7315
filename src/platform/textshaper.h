// Text as it is drawn: ordered by the Unicode bidirectional algorithm
// (FriBidi), split into runs of one script, direction and font, and each run
// shaped by HarfBuzz in the font that draws it. A character the chosen font
// lacks, or draws as another sign (a Korean font's backslash is a Won sign),
// comes from a font of the system that has it, found through fontconfig in
// the style of the chosen font (sans with sans), and from MuPDF's built-in
// fonts when no system font has it. Measuring and writing text both go
// through here, so a line is as wide as it is drawn.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/textmeasure.h"

struct fz_font;
struct hb_font_t;

enum class TTextDirection { Auto, LeftToRight, RightToLeft };

// One font face: MuPDF's font (embedded where text is written with it) and
// HarfBuzz's (shaping at a scale of one unit per font unit), from the same
// bytes, so glyph ids agree. Shared by every user in the process.
struct TShapeFace {
  TShapeFace() = default;
  ~TShapeFace();
  TShapeFace(const TShapeFace&) = delete;
  TShapeFace& operator=(const TShapeFace&) = delete;

  fz_font* Font = nullptr;
  hb_font_t* Hb = nullptr;
  int Index = 0;  // the face in a font collection
  double UnitsPerEm = 1000;
  std::string File;  // empty for a font built into MuPDF
  bool BackslashIsSign = false;  // its U+005C is its Won or Yen sign

  // The glyph that draws Cp as itself; 0 when the face has none or draws it
  // as another sign.
  unsigned Glyph(char32_t cp) const;
};

struct TShapedGlyph {
  unsigned Gid = 0;
  // In ems: the pen's advance and the glyph's offset from the pen (y up).
  double Advance = 0, XOffset = 0, YOffset = 0;
  // The index in the text of the first character of the glyph's cluster.
  size_t Cluster = 0;
};

// Glyphs of one font and direction, left to right as drawn; they stand for
// the characters Begin .. End-1 of the text.
struct TShapedRun {
  std::shared_ptr<const TShapeFace> Face;
  bool RightToLeft = false;
  size_t Begin = 0, End = 0;
  std::vector<TShapedGlyph> Glyphs;
};

struct TShapedText {
  std::u32string Text;        // in logical order
  bool RightToLeft = false;   // the paragraph's direction
  std::vector<TShapedRun> Runs;  // left to right as drawn
  double Width = 0;           // in ems
};

// The characters each glyph of a run stands for, for text extraction: a
// glyph drawing one character (a contextual form, a vowel sign drawn before
// its consonant) stands for that character, a ligature or conjunct for all
// of its characters; the glyphs of a cluster together stand for the
// cluster's characters.
std::vector<std::u32string> GlyphTexts(const TShapedText& Text, const TShapedRun& Run);

// How each glyph of a run is written so that readers read the text back in
// order. Readers that order a line by the places of its glyphs (poppler)
// turn a right-to-left run round character by character: a glyph standing
// for several characters (lam-alef) would read backwards, so it stands for
// its last character and the others (Hidden) are drawn invisibly after it,
// one by one across its width from the left (the first character on the
// right); a mirrored glyph (a bracket) reads as its own character, and a
// blank or sign right after digits, Latin or a separator joins them; such
// glyphs carry their character as ActualText, with a right-to-left mark
// after a blank or sign that would join what stands before it. Readers
// that take the glyphs in the order they are drawn (MuPDF) read the
// glyphs' own characters. Left-to-right runs are written as GlyphTexts
// says.
struct TGlyphReading {
  std::u32string Text;    // what the glyph stands for
  std::u32string Actual;  // its ActualText; empty for none
  std::u32string Hidden;  // characters drawn invisibly after it, left to right
};
std::vector<TGlyphReading> GlyphReadings(const TShapedText& Text, const TShapedRun& Run);

class TTextShaper {
 public:
  // Opens the font file; EPdfError when it cannot be read as a font.
  explicit TTextShaper(const std::string& FontFile);
  ~TTextShaper();
  TTextShaper(const TTextShaper&) = delete;
  TTextShaper& operator=(const TTextShaper&) = delete;

  // One line of text in logical order, laid out in Direction (Auto: the
  // direction of its first strong character, left to right without one).
  TShapedText Shape(const std::u32string& Text, TTextDirection Direction = TTextDirection::Auto);

  // The paragraph the next lines belong to (empty: none). A script whose
  // letters the chosen font lacks anywhere in it comes from one font in
  // all of the paragraph's lines, also in a line the chosen font could
  // draw alone. Each change raises ParagraphGeneration.
  void SetParagraph(const std::u32string& Text);
  unsigned ParagraphGeneration() const;

  const std::shared_ptr<const TShapeFace>& Face() const;
  // The chosen font's ascent and descent (below the baseline, negative), in
  // ems.
  double Ascent() const;
  double Descent() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> FImpl;
};

// The direction of a paragraph by its first strong character, inline boxes
// left out; LeftToRight without one.
TTextDirection ParagraphDirection(const std::u32string& Text);

// The embedding level of each character of one line laid out in Direction
// (odd levels run right to left), each inline box counting as an object in
// the text (a neutral, as U+FFFC): it takes the direction of what stands
// around it.
std::vector<unsigned char> LineLevels(const std::u32string& Text, TTextDirection Direction);

// The order, left to right, in which runs of a line are drawn, given each
// run's embedding level in logical order: from the highest level down to
// the lowest odd one, every stretch at that level or above turned round.
std::vector<size_t> VisualOrder(const std::vector<unsigned char>& Levels);

// A line holding inline boxes cut into what is laid out apart, in logical
// order: each box, and the text between boxes at each change of embedding
// level (LineLevels in Direction; Auto takes the line's
// ParagraphDirection). Measuring and writing such a line both go by it, so
// that it is as wide as it is drawn.
struct TLinePart {
  size_t Begin = 0, End = 0;  // characters of the line; a box is one
  bool Box = false;
  unsigned char Level = 0;  // odd: right to left
};
std::vector<TLinePart> InlineParts(const std::u32string& Text, TTextDirection Direction);

// A line of characters as an extractor reads it from a page (left to right
// as drawn) put back into logical order: right-to-left runs of glyphs
// turned round, vowel signs drawn before their consonant put after it, and
// a vowel drawn in two parts around its consonant made one character
// again. Glyphs gives, for each character, the glyph it belongs to (the
// characters of one glyph stand together, in their own order: a ligature,
// a glyph standing for a whole word); the characters of one glyph keep
// their order. Empty: each character is a glyph of its own. From holds,
// for each character of Text, the index in the drawn line it comes from.
struct TLogicalLine {
  std::u32string Text;
  std::vector<size_t> From;
};
TLogicalLine LogicalOrder(const std::u32string& Visual, const std::vector<size_t>& Glyphs = {});

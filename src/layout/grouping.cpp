#include "layout/grouping.h"
#include "core/textsplit.h"
#include "core/utf.h"

#include <algorithm>
#include <climits>
#include <map>
#include <tuple>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace {

constexpr char16_t kCR = 13;
constexpr char16_t kLF = 10;

bool IsLineBreak(char16_t c) { return c == kCR || c == kLF; }

// Characters that draw no ink between words.
bool IsBlank(char16_t c) { return c == u' ' || c == 0xA0 || c == u'\t'; }

// A gap between two characters of a line is a word space from this many
// font sizes on.
constexpr double WordGapWidths = 0.25;

// A font size rounded up to a whole number; sizes that are not numbers or
// lie outside the 32-bit range are clamped instead of overflowing.
int32_t CeilFontSize(double size) {
  if (std::isnan(size)) return 0;
  const double up = std::ceil(size);
  if (up >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  if (up <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  return static_cast<int32_t>(up);
}

// The widest gap inside a line, in character widths: characters further
// apart start a new line, and pieces of a row further apart stay apart.
constexpr int LineGapWidths = 10;

// Vertical ranges that share more than a pixel and more than half the
// height of the shorter: things standing side by side on one row. The ink
// of a line above or below (a tall formula, a descender) reaching a few
// pixels into a line does not make them so.
bool SameRow(double aTop, double aBottom, double bTop, double bBottom) {
  const double shared = std::min(aBottom, bBottom) - std::max(aTop, bTop);
  return shared > 1 && shared > 0.5 * std::min(aBottom - aTop, bBottom - bTop);
}

// Whether a field stands between the horizontal positions X1 and X2 on the
// row from Top to Bottom: its centre lies between them, on the row.
bool FieldBetween(const TFieldBoxes& fields, double x1, double x2, double top, double bottom) {
  const double from = std::min(x1, x2), to = std::max(x1, x2);
  for (const TRect& f : fields) {
    const double centre = (static_cast<double>(f.Left) + f.Right) / 2;
    if (centre > from && centre < to && SameRow(f.Top, f.Bottom, top, bottom)) return true;
  }
  return false;
}

// Box arithmetic in 64 bits so that no page box can overflow it.
int64_t Height(const TRect& r) { return static_cast<int64_t>(r.Bottom) - r.Top; }
int64_t Width(const TRect& r) { return static_cast<int64_t>(r.Right) - r.Left; }

// The width to measure gaps with: the font size when it is usable, else the
// taller of the two boxes.
int32_t GuessCharWidth(const TRect& v1, const TRect& v2, int32_t fontSize) {
  if (fontSize > 1) return fontSize;
  const int64_t h = std::max(Height(v1), Height(v2));
  return static_cast<int32_t>(std::clamp<int64_t>(h, INT32_MIN, INT32_MAX));
}

// Whether character idx (C, box v2, rounded-up size fontSize) continues the
// line of the character before it (box v1).
bool IsSameLine(TPageTextSource& source, int count, int idx, const TRect& v1, const TRect& v2, char16_t c,
                int32_t fontSize) {
  const int64_t fs = fontSize;
  if (c == kLF) {
    // A line feed ends the page's last line: nothing follows to compare with.
    if (idx + 1 >= count) return false;
    const TRect n = source.GetCharacterRectangle(idx + 1);
    if (n.Left < v2.Left) return false;
    if (std::llabs(static_cast<int64_t>(v2.Top) - n.Top) > 2 * fs) return false;
  }
  const int64_t w = GuessCharWidth(v1, v2, fontSize);
  if (fontSize > 1 && v2.Top < v1.Top && static_cast<int64_t>(v1.Top) - v2.Top > 2 * fs) return false;
  if (v2.Left > v1.Right && static_cast<int64_t>(v2.Left) - v1.Right > LineGapWidths * w) return false;
  return true;
}

// A line under construction: the record and its characters in UTF-16, so
// that a surrogate pair becomes one UTF-8 sequence.
struct TLineBuilder {
  TTextRect rect;
  std::u16string text;
  // The box of its last character that is not a line break, if any.
  TRect lastBox;
  bool hasLast = false;
  // The box of its last inked character (not a blank, not a line break),
  // and whether a blank came after it.
  TRect inkBox;
  bool hasInk = false;
  bool blankAfterInk = false;
  // Whether its characters are set at an angle.
  bool angled = false;

  void Reset() {
    rect = TTextRect{};
    text.clear();
    hasLast = false;
    hasInk = false;
    blankAfterInk = false;
    angled = false;
  }

  void Took(char16_t c, const TRect& b) {
    if (IsLineBreak(c)) return;
    lastBox = b;
    hasLast = true;
    if (IsBlank(c)) {
      blankAfterInk = true;
    } else {
      inkBox = b;
      hasInk = true;
      blankAfterInk = false;
    }
  }

  // Whether an upright rule of Rules parts the line's last inked character
  // from character C at box B (rounded-up size FontSize): C is inked, the
  // two are words apart (a blank between them, or a gap of a word space),
  // and the rule stands in the gap between them, clear of both, and runs
  // across their row. A rule through a word, or a short stroke under it,
  // never parts it.
  bool RuleBefore(const TFieldBoxes& rules, char16_t c, const TRect& b, int32_t fontSize) const {
    if (!hasInk || rules.empty() || IsBlank(c) || IsLineBreak(c)) return false;
    const TRect& a = inkBox;
    const double gap = static_cast<double>(b.Left) - a.Right;
    const double w = static_cast<double>(GuessCharWidth(a, b, fontSize));
    if (!blankAfterInk && gap < WordGapWidths * w) return false;
    const double top = std::min(a.Top, b.Top), bottom = std::max(a.Bottom, b.Bottom);
    const double slack = (bottom - top) / 4;
    for (const TRect& r : rules)
      if (r.Left >= a.Right && r.Right <= b.Left && r.Top <= top + slack && r.Bottom >= bottom - slack) return true;
    return false;
  }

  // Whether a field stands between the line's last character and one at
  // box B on their row.
  bool FieldBefore(const TFieldBoxes& fields, const TRect& b) const {
    if (!hasLast || fields.empty()) return false;
    return FieldBetween(fields, (static_cast<double>(lastBox.Left) + lastBox.Right) / 2,
                        (static_cast<double>(b.Left) + b.Right) / 2, std::min(lastBox.Top, b.Top),
                        std::max(lastBox.Bottom, b.Bottom));
  }

  // What a character adds to the line's Area, once the line's FontSize
  // includes it.
  double AreaOf(const TRect& b) const {
    const double width = static_cast<double>(Width(b));
    if (rect.FontSize > 1) return width * rect.FontSize;
    return width * static_cast<double>(Height(b));
  }

  void StartWith(char16_t c, const TRect& b, int32_t fontSize) {
    Reset();
    rect.Left = b.Left;
    rect.Top = b.Top;
    rect.Right = b.Right;
    rect.Bottom = b.Bottom;
    rect.FontSize = static_cast<float>(fontSize);
    rect.Area = AreaOf(b);
    text.push_back(c);
    Took(c, b);
  }

  void Add(char16_t c, const TRect& b, int32_t fontSize) {
    // The first character sets the box; a character at x or y 0 counts as
    // one like any other.
    const bool first = text.empty();
    rect.Left = first ? b.Left : std::min<double>(rect.Left, b.Left);
    rect.Top = first ? b.Top : std::min<double>(rect.Top, b.Top);
    rect.Right = first ? b.Right : std::max<double>(rect.Right, b.Right);
    rect.Bottom = first ? b.Bottom : std::max<double>(rect.Bottom, b.Bottom);
    text.push_back(c);
    rect.FontSize = std::max(rect.FontSize, static_cast<float>(fontSize));
    rect.Area += AreaOf(b);
    Took(c, b);
  }

  TTextRect Finish() const {
    TTextRect r = rect;
    r.Text = Utf16ToUtf8(text);
    return r;
  }
};

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool StartsWithBullet(std::string_view text) {
  return StartsWith(text, "\u2014") || StartsWith(text, "\u2022");
}

bool IsRegexSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Whether the text matches ^[0-9\.]+[\s][A-Z]+ : a section number, one
// blank and a word in capitals. The run of digits and dots cannot contain
// the blank, so one forward scan decides without backtracking (and without
// the recursion depth a regex engine needs on a long run of dots).
bool IsNumberedHeading(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.')) ++i;
  if (i == 0 || i + 1 >= text.size()) return false;
  if (!IsRegexSpace(text[i])) return false;
  return text[i + 1] >= 'A' && text[i + 1] <= 'Z';
}

// Whether line v2 continues the block of the line v1 before it.
bool IsSameBlock(const TTextRect& v1, const TTextRect& v2) {
  const TTextRect& p = v1;
  const TTextRect& l = v2;
  if (p.FontSize != l.FontSize) return false;
  double w;
  if (p.FontSize > 1) {
    w = p.FontSize;
  } else {
    // Without a usable size the width comes from the previous line's text;
    // a line without text gives none, and the current line starts anew.
    if (p.Text.empty()) return false;
    w = std::ceil((p.Right - p.Left) / static_cast<double>(p.Text.size()));
  }
  if (StartsWithBullet(p.Text) && l.Left - p.Left > 1.2 * w) return true;
  if (StartsWithBullet(l.Text)) return false;
  if (l.Left - p.Left > 1.2 * w) return false;
  if (p.Left - l.Left > 3 * w) return false;
  if (l.Top - p.Bottom > 1 * w) return false;
  if (l.Top < p.Top) return false;
  if (IsNumberedHeading(p.Text) || IsNumberedHeading(l.Text)) return false;
  return true;
}

TTextRect StartBlock(const TTextRect& line) {
  TTextRect block = line;
  block.MaxLength = static_cast<int32_t>(std::min<size_t>(line.Text.size(), INT32_MAX));
  block.Count = 1;
  return block;
}

}  // namespace

void GroupingToLine(TPageTextSource& source, TArrayPdfRect& rects, std::vector<TCharSpan>* lineChars,
                    const TFieldBoxes& fields, const TFieldBoxes& rules) {
  TArrayPdfRect lines;
  std::vector<TCharSpan> ranges;
  TLineBuilder current;
  const int count = source.GetCharacterCount();
  // The characters the current line stands for start at First.
  int first = 0;
  auto finish = [&](int end) {
    lines.push_back(current.Finish());
    ranges.push_back({first, std::max(first, end)});
  };
  int i = 0;
  while (i < count) {
    const TRect b = source.GetCharacterRectangle(i);
    const char16_t c = source.GetCharacter(i);
    const int32_t s = CeilFontSize(source.GetFontSize(i));
    if (i > 0) {
      const TRect p = source.GetCharacterRectangle(i - 1);
      // A field between the line's last character and this one ends the
      // line as a wide gap does (a line break across a row does not hide
      // it).
      const bool lineBreak = IsLineBreak(c);
      // Text at an angle and upright text never share a line.
      const bool turned = !lineBreak && current.hasLast && source.CharacterAtAngle(i) != current.angled;
      if (turned || !IsSameLine(source, count, i, p, b, c, s) || (!lineBreak && current.FieldBefore(fields, b)) ||
          current.RuleBefore(rules, c, b, s)) {
        if (lineBreak && !lines.empty()) lines.back().Text += '\r';
        finish(i);
        first = i;
        if (lineBreak) {
          // Further line breaks go with this one; every character the page
          // draws belongs to a line (a parenthesis or a minus sign that
          // begins one included).
          while (i + 1 < count && IsLineBreak(source.GetCharacter(i + 1))) ++i;
          first = i + 1;
          current.Reset();
        } else {
          current.StartWith(c, b, s);
          current.angled = source.CharacterAtAngle(i);
        }
        ++i;
        continue;
      }
    }
    if (!current.hasLast && !IsLineBreak(c)) current.angled = source.CharacterAtAngle(i);
    current.Add(c, b, s);
    ++i;
  }
  if (!current.text.empty()) finish(count);
  rects = std::move(lines);
  if (lineChars) *lineChars = std::move(ranges);
}

namespace {

// Boxes that share more than a pixel each way.
bool BoxesMeet(const TTextRect& a, const TTextRect& b) {
  return std::min(a.Right, b.Right) - std::max(a.Left, b.Left) > 1 &&
         std::min(a.Bottom, b.Bottom) - std::max(a.Top, b.Top) > 1;
}

// Lines standing side by side on one row.
bool SameHeight(const TTextRect& a, const TTextRect& b) { return SameRow(a.Top, a.Bottom, b.Top, b.Bottom); }

// The width a line's gaps are measured in: its font size when usable, else
// its height.
double GapWidth(const TTextRect& line) { return line.FontSize > 1 ? line.FontSize : line.Bottom - line.Top; }

// Whether a field stands beside the line on its row, no further from it
// than a gap inside a line may be.
bool BesideField(const TFieldBoxes& fields, const TTextRect& line) {
  const double reach = LineGapWidths * GapWidth(line);
  for (const TRect& f : fields)
    if (SameRow(f.Top, f.Bottom, line.Top, line.Bottom) && f.Left - line.Right <= reach && line.Left - f.Right <= reach)
      return true;
  return false;
}

// Whether a level rule stands between line Above and line Below, across
// all the width they share (a table's rule between two rows; an underline
// below a word does not reach that far).
bool RuleBetween(const TFieldBoxes& rules, const TTextRect& above, const TTextRect& below) {
  const double from = std::max(above.Left, below.Left), to = std::min(above.Right, below.Right);
  for (const TRect& r : rules) {
    const double middle = (static_cast<double>(r.Top) + r.Bottom) / 2;
    if (middle >= above.Bottom - 1 && middle <= below.Top + 1 && r.Left <= from + 1 && r.Right >= to - 1) return true;
  }
  return false;
}

// Merges line into block.
void Join(TTextRect& block, const TTextRect& line) {
  block.Left = std::min(block.Left, line.Left);
  block.Top = std::min(block.Top, line.Top);
  block.Right = std::max(block.Right, line.Right);
  block.Bottom = std::max(block.Bottom, line.Bottom);
  block.Text += line.Text;
  block.FontSize = std::max(block.FontSize, line.FontSize);
  block.Area += (line.Right - line.Left) * (line.Bottom - line.Top);
  block.MaxLength = std::max(block.MaxLength, static_cast<int32_t>(std::min<size_t>(line.Text.size(), INT32_MAX)));
  if (block.Count < INT32_MAX) ++block.Count;
}

}  // namespace

void GroupingTextRect(const TArrayPdfRect& lineRects, TArrayPdfRect& rects, std::vector<std::vector<size_t>>* blockLines,
                      const TFieldBoxes& fields, const TFieldBoxes& rules) {
  TArrayPdfRect blocks;
  std::vector<std::vector<size_t>> members;
  if (!lineRects.empty()) {
    blocks.push_back(StartBlock(lineRects[0]));
    members.push_back({0});
    for (size_t i = 1; i < lineRects.size(); ++i) {
      const TTextRect& line = lineRects[i];
      if (txt::IsBlank(line.Text)) continue;
      // A line on a field's row (a label beside its field) is a block of
      // its own, however close the lines around it stand.
      const bool field = BesideField(fields, lineRects[i - 1]) || BesideField(fields, line);
      if (!field && !RuleBetween(rules, lineRects[i - 1], line) && IsSameBlock(lineRects[i - 1], line)) {
        Join(blocks.back(), line);
        members.back().push_back(i);
      } else {
        blocks.push_back(StartBlock(line));
        members.push_back({i});
      }
    }
  }

  // A block of several lines whose box takes in a line of another block
  // (the pieces of a table row beside its first cell, which joined the row
  // above) would hold that line's text a second time: its lines that stand
  // at the height of such a line become blocks of their own, and the others
  // stay together as long as they follow one another.
  TArrayPdfRect split;
  std::vector<std::vector<size_t>> splitMembers;
  for (size_t b = 0; b < blocks.size(); ++b) {
    const std::vector<size_t>& own = members[b];
    std::vector<bool> alone(own.size(), false);
    bool any = false;
    if (own.size() > 1) {
      for (size_t i = 0; i < lineRects.size(); ++i) {
        if (std::find(own.begin(), own.end(), i) != own.end() || txt::IsBlank(lineRects[i].Text)) continue;
        if (!BoxesMeet(blocks[b], lineRects[i])) continue;
        for (size_t k = 0; k < own.size(); ++k)
          if (SameHeight(lineRects[own[k]], lineRects[i])) alone[k] = any = true;
      }
    }
    if (!any) {
      split.push_back(std::move(blocks[b]));
      splitMembers.push_back(own);
      continue;
    }
    for (size_t k = 0; k < own.size(); ++k) {
      const TTextRect& line = lineRects[own[k]];
      if (k > 0 && !alone[k] && !alone[k - 1]) {
        Join(split.back(), line);
        splitMembers.back().push_back(own[k]);
      } else {
        split.push_back(StartBlock(line));
        splitMembers.push_back({own[k]});
      }
    }
  }
  rects = std::move(split);
  if (blockLines) *blockLines = std::move(splitMembers);
}

void JoinRowPieces(TArrayPdfRect& lines, std::vector<TCharSpan>& lineChars, const TFieldBoxes& fields,
                   const TFieldBoxes& rules) {
  TArrayPdfRect out;
  std::vector<TCharSpan> chars;
  // Whether Line goes on the row of Piece.
  auto goesOn = [&](const TTextRect& piece, const TTextRect& line) {
    return line.Left > piece.Left && line.Right > piece.Right &&
           line.Left - piece.Right <= LineGapWidths * GapWidth(piece) && SameHeight(piece, line) &&
           !FieldBetween(fields, piece.Right, line.Left, std::min(piece.Top, line.Top),
                         std::max(piece.Bottom, line.Bottom)) &&
           !FieldBetween(rules, piece.Left, line.Left, std::min(piece.Top, line.Top),
                         std::max(piece.Bottom, line.Bottom));
  };
  auto join = [](TTextRect& piece, const TTextRect& line) {
    piece.Left = std::min(piece.Left, line.Left);
    piece.Top = std::min(piece.Top, line.Top);
    piece.Right = std::max(piece.Right, line.Right);
    piece.Bottom = std::max(piece.Bottom, line.Bottom);
    piece.Text += line.Text;
    piece.FontSize = std::max(piece.FontSize, line.FontSize);
    piece.Area += line.Area;
  };
  // The last line of Out that is not blank, or Out's size.
  auto lastWritten = [&](size_t end) {
    size_t before = end;
    while (before > 0 && txt::IsBlank(out[before - 1].Text)) --before;
    return before;
  };
  for (size_t i = 0; i < lines.size() && i < lineChars.size(); ++i) {
    const TTextRect& line = lines[i];
    const size_t before = lastWritten(out.size());
    if (before == 0 || txt::IsBlank(line.Text) || !goesOn(out[before - 1], line)) {
      out.push_back(line);
      chars.push_back(lineChars[i]);
      continue;
    }
    join(out[before - 1], line);
    chars[before - 1].End = std::max(chars[before - 1].End, lineChars[i].End);
    out.resize(before);
    chars.resize(before);
    // A piece within the reach of the line before it (an index under an
    // exponent) that the row goes on from joins that line now: the row
    // is one line however its pieces came.
    for (size_t at = out.size(); at > 1;) {
      const size_t prior = lastWritten(at - 1);
      if (prior == 0 || !goesOn(out[prior - 1], out[at - 1])) break;
      join(out[prior - 1], out[at - 1]);
      chars[prior - 1].End = std::max(chars[prior - 1].End, chars[at - 1].End);
      out.resize(prior);
      chars.resize(prior);
      at = prior;
    }
  }
  lines = std::move(out);
  lineChars = std::move(chars);
}

TTextRect BlockOfLines(const TArrayPdfRect& lineRects, const std::vector<size_t>& which) {
  TTextRect block;
  for (size_t k = 0; k < which.size(); ++k) {
    if (k == 0)
      block = StartBlock(lineRects[which[k]]);
    else
      Join(block, lineRects[which[k]]);
  }
  return block;
}

TArrayPdfRect TakeAngledLines(TPageTextSource& source, TArrayPdfRect& lines, std::vector<TCharSpan>& lineChars) {
  TArrayPdfRect angled, upright;
  std::vector<TCharSpan> uprightChars;
  for (size_t i = 0; i < lines.size(); ++i) {
    const TCharSpan span = i < lineChars.size() ? lineChars[i] : TCharSpan{};
    int k = span.First;
    while (k < span.End && IsLineBreak(source.GetCharacter(k))) ++k;
    if (k < span.End && source.CharacterAtAngle(k)) {
      angled.push_back(std::move(lines[i]));
      continue;
    }
    upright.push_back(std::move(lines[i]));
    uprightChars.push_back(span);
  }
  lines = std::move(upright);
  lineChars = std::move(uprightChars);
  return angled;
}

namespace {

// A gap between two characters of a line counts towards a column gutter
// from this many font sizes on: wider than the word spaces of justified
// prose. Gutters are at least this many rows high, and a row's gap joins
// the gutter above it where they share this many font sizes.
constexpr double GutterGapWidths = 0.8;
constexpr int GutterRows = 3;
constexpr double GutterSharedWidths = 0.3;

struct TGap {
  double from, to;
};

}  // namespace

TFieldBoxes ColumnGutters(TPageTextSource& source, const TArrayPdfRect& lines, const std::vector<TCharSpan>& lineChars) {
  // The rows of the page, in order: lines that stand side by side one after
  // another make one row (a gap wider than a line's may part a row's
  // cells). Each row's wide gaps between inked characters, within its
  // lines and between them.
  struct TRow {
    double top, bottom, size;
    std::vector<TGap> gaps;
  };
  std::vector<TRow> rows;
  bool any = false;
  const size_t n = std::min(lines.size(), lineChars.size());
  bool has = false;
  TRect prev;
  for (size_t i = 0; i < n; ++i) {
    const TTextRect& line = lines[i];
    if (txt::IsBlank(line.Text)) continue;
    if (rows.empty() || !has || !SameRow(rows.back().top, rows.back().bottom, line.Top, line.Bottom) ||
        line.Left < prev.Right) {
      rows.push_back({line.Top, line.Bottom, GapWidth(line), {}});
      has = false;
    }
    TRow& row = rows.back();
    row.top = std::min(row.top, line.Top);
    row.bottom = std::max(row.bottom, line.Bottom);
    const double widest = GutterGapWidths * row.size;
    for (int k = lineChars[i].First; k < lineChars[i].End; ++k) {
      const char16_t c = source.GetCharacter(k);
      if (IsLineBreak(c) || IsBlank(c)) continue;
      const TRect b = source.GetCharacterRectangle(k);
      if (has && static_cast<double>(b.Left) - prev.Right >= widest && SameRow(prev.Top, prev.Bottom, b.Top, b.Bottom)) {
        row.gaps.push_back({static_cast<double>(prev.Right), static_cast<double>(b.Left)});
        any = true;
      }
      prev = b;
      has = true;
    }
  }
  TFieldBoxes gutters;
  if (!any) return gutters;
  auto covered = [&](const TGap& g, const TRow& row) {
    const double x = (g.from + g.to) / 2, y = (row.top + row.bottom) / 2;
    for (const TRect& r : gutters)
      if (x > r.Left && x < r.Right && y > r.Top && y < r.Bottom) return true;
    return false;
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    for (const TGap& g : rows[i].gaps) {
      if (covered(g, rows[i])) continue;
      // Down the rows that follow one another, as long as a gap of each
      // shares enough width with those above it.
      TGap shared = g;
      size_t last = i;
      for (size_t j = i + 1; j < rows.size(); ++j) {
        const TRow& up = rows[last];
        const TRow& row = rows[j];
        if (row.top - up.bottom > 2 * up.size) break;
        const double need = GutterSharedWidths * up.size;
        bool found = false;
        for (const TGap& h : row.gaps) {
          const TGap both{std::max(shared.from, h.from), std::min(shared.to, h.to)};
          if (both.to - both.from >= need) {
            shared = both;
            found = true;
            break;
          }
        }
        if (!found) break;
        last = j;
      }
      if (last + 1 - i < GutterRows) continue;
      gutters.push_back(TRect{static_cast<int>(std::floor(shared.from)), static_cast<int>(std::floor(rows[i].top)),
                              static_cast<int>(std::ceil(shared.to)), static_cast<int>(std::ceil(rows[last].bottom))});
    }
  }
  // A table has columns on both sides of a gutter and more beside them: a
  // gutter standing alone on its rows (after the bullets or numbers of a
  // list, the prompt of a code listing) is none.
  TFieldBoxes table;
  for (const TRect& g : gutters) {
    const bool beside = std::any_of(gutters.begin(), gutters.end(), [&](const TRect& h) {
      const int64_t shared = static_cast<int64_t>(std::min(g.Bottom, h.Bottom)) - std::max(g.Top, h.Top);
      return (h.Left >= g.Right || h.Right <= g.Left) && 2 * shared >= std::min(Height(g), Height(h));
    });
    if (beside) table.push_back(g);
  }
  return table;
}

namespace {

// The part of a character's box its ink takes up at most: the box less a
// tenth of its width at each side and a sixth of its height at top and
// bottom (the room above capitals, below descenders).
struct TInk {
  double l, t, r, b;
};

bool IsUpright(const TRect& r) { return Height(r) > Width(r); }

TRect InOrder(const TRect& d) {
  return TRect{std::min(d.Left, d.Right), std::min(d.Top, d.Bottom), std::max(d.Left, d.Right),
               std::max(d.Top, d.Bottom)};
}

}  // namespace

TPartingRules PartingRules(TPageTextSource& source, const TFieldBoxes& rules) {
  TPartingRules out;
  if (rules.empty()) return out;
  std::vector<TInk> byLeft;
  double widest = 0, tallest = 0;
  const int count = source.GetCharacterCount();
  for (int i = 0; i < count; ++i) {
    const char16_t c = source.GetCharacter(i);
    if (IsLineBreak(c) || IsBlank(c)) continue;
    const TRect b = source.GetCharacterRectangle(i);
    const double w = static_cast<double>(Width(b)), h = static_cast<double>(Height(b));
    if (w <= 0 || h <= 0) continue;
    byLeft.push_back({b.Left + w / 10, b.Top + h / 6, b.Right - w / 10, b.Bottom - h / 6});
    widest = std::max(widest, w);
    tallest = std::max(tallest, h);
  }
  std::vector<TInk> byTop = byLeft;
  std::sort(byLeft.begin(), byLeft.end(), [](const TInk& a, const TInk& b) { return a.l < b.l; });
  std::sort(byTop.begin(), byTop.end(), [](const TInk& a, const TInk& b) { return a.t < b.t; });
  auto meets = [](const TRect& r, const TInk& k) { return r.Left < k.r && r.Right > k.l && r.Top < k.b && r.Bottom > k.t; };
  // Whether the rule runs through a character's ink: only characters
  // starting within the widest (tallest) box before it can reach it.
  auto through = [&](const TRect& r, bool upright) {
    const std::vector<TInk>& list = upright ? byLeft : byTop;
    const double from = (upright ? r.Left : r.Top) - (upright ? widest : tallest);
    const double to = upright ? r.Right : r.Bottom;
    auto it = std::lower_bound(list.begin(), list.end(), from,
                               [upright](const TInk& k, double v) { return (upright ? k.l : k.t) < v; });
    for (; it != list.end() && (upright ? it->l : it->t) < to; ++it)
      if (meets(r, *it)) return true;
    return false;
  };
  // Rules of one kind along one stretch: upright ones from the same top to
  // the same bottom, level ones from the same left to the same right.
  struct TKey {
    bool upright;
    int from, to;
    bool operator<(const TKey& o) const {
      return std::tie(upright, from, to) < std::tie(o.upright, o.from, o.to);
    }
  };
  auto keyOf = [](const TRect& r) {
    const bool up = IsUpright(r);
    return TKey{up, up ? r.Top : r.Left, up ? r.Bottom : r.Right};
  };
  std::map<TKey, bool> crossed;
  for (const TRect& d : rules) {
    const TRect r = InOrder(d);
    bool& c = crossed[keyOf(r)];
    if (!c) c = through(r, IsUpright(r));
  }
  for (const TRect& d : rules) {
    const TRect r = InOrder(d);
    if (crossed[keyOf(r)]) continue;
    (IsUpright(r) ? out.Upright : out.Level).push_back(r);
  }
  return out;
}

TPageLayout ReadPageLayout(TPageTextSource& source, const TPageMarks& marks) {
  TPageLayout page;
  // Annotations and fields over the text part nothing.
  const int count = source.GetCharacterCount();
  auto overText = [&](const TRect& f) {
    for (int i = 0; i < count; ++i) {
      if (source.GetCharacter(i) <= u' ') continue;
      const TRect b = source.GetCharacterRectangle(i);
      const double x = (static_cast<double>(b.Left) + b.Right) / 2, y = (static_cast<double>(b.Top) + b.Bottom) / 2;
      if (x >= f.Left && x <= f.Right && y >= f.Top && y <= f.Bottom) return true;
    }
    return false;
  };
  TFieldBoxes clear, widgets;
  for (const TRect& a : marks.Annotations)
    if (!overText(InOrder(a))) clear.push_back(InOrder(a));
  for (const TRect& a : marks.Widgets)
    if (!overText(InOrder(a))) widgets.push_back(InOrder(a));
  const TPartingRules rules = PartingRules(source, marks.Rules);
  auto toLines = [&](const TFieldBoxes& fields) {
    GroupingToLine(source, page.Lines, &page.LineChars, fields, rules.Upright);
    page.Angled = TakeAngledLines(source, page.Lines, page.LineChars);
    JoinRowPieces(page.Lines, page.LineChars, fields, rules.Upright);
  };
  toLines(clear);
  // The column gutters of a table without upright rules cut its rows as
  // rules do, and its cells join no other line.
  page.Gutters = ColumnGutters(source, page.Lines, page.LineChars);
  const TFieldBoxes& gutters = page.Gutters;
  if (!gutters.empty()) {
    clear.insert(clear.end(), gutters.begin(), gutters.end());
    widgets.insert(widgets.end(), gutters.begin(), gutters.end());
    toLines(clear);
  }
  GroupingTextRect(page.Lines, page.Blocks, &page.BlockLines, widgets, rules.Level);

  // A line is a cell when a rule or a gutter parts it from the next line on
  // its row (lines of one row follow one another).
  std::vector<TRect> parting = rules.Upright;
  parting.insert(parting.end(), gutters.begin(), gutters.end());
  std::sort(parting.begin(), parting.end(), [](const TRect& a, const TRect& b) {
    return static_cast<int64_t>(a.Left) + a.Right < static_cast<int64_t>(b.Left) + b.Right;
  });
  std::vector<bool> cellLine(page.Lines.size(), false);
  for (size_t i = 0, j = 0; !parting.empty() && i < page.Lines.size(); i = j) {
    // Line I and the next line that is not blank.
    j = i + 1;
    while (j < page.Lines.size() && txt::IsBlank(page.Lines[j].Text)) ++j;
    if (j >= page.Lines.size()) break;
    const TTextRect& a = page.Lines[i];
    const TTextRect& b = page.Lines[j];
    if (txt::IsBlank(a.Text) || b.Left < a.Right - 1 || !SameHeight(a, b)) continue;
    // Rules whose centre lies between the two lines, found by their centres.
    auto it = std::upper_bound(parting.begin(), parting.end(), 2 * a.Right, [](double v, const TRect& r) {
      return v < static_cast<double>(r.Left) + r.Right;
    });
    for (; it != parting.end() && static_cast<double>(it->Left) + it->Right < 2 * b.Left; ++it)
      if (SameRow(it->Top, it->Bottom, std::min(a.Top, b.Top), std::max(a.Bottom, b.Bottom))) {
        cellLine[i] = cellLine[j] = true;
        break;
      }
  }
  // The other lines of a row with cells are cells too (a note that spans
  // two columns, a cell beyond the last gutter).
  for (size_t i = 0; i < page.Lines.size();) {
    size_t end = i + 1;
    bool any = cellLine[i];
    for (size_t last = i; end < page.Lines.size(); ++end) {
      const TTextRect& line = page.Lines[end];
      if (txt::IsBlank(line.Text)) continue;
      if (line.Left < page.Lines[last].Right - 1 || !SameHeight(page.Lines[last], line)) break;
      any = any || cellLine[end];
      last = end;
    }
    if (any)
      for (size_t k = i; k < end; ++k) cellLine[k] = cellLine[k] || !txt::IsBlank(page.Lines[k].Text);
    i = end;
  }
  bool open = false;
  for (size_t k = 0; k < page.Blocks.size(); ++k) {
    const std::vector<size_t>& own = page.BlockLines[k];
    const bool cell = std::any_of(own.begin(), own.end(), [&](size_t i) { return i < cellLine.size() && cellLine[i]; });
    if (!cell) {
      open = false;
      continue;
    }
    if (!open) page.Tables.emplace_back();
    page.Tables.back().push_back(k);
    open = true;
  }
  return page;
}

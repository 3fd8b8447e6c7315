// Grouping of a page's positioned characters into text lines, and of text
// lines into text blocks (paragraphs, list items, headings).
//
// Both passes work in device pixels of the view the characters come from
// (y downwards). The page creator and the page-text commands run them over
// their view; tests feed synthetic characters.
#pragma once

#include "core/globaltypes.h"
#include "core/pagetext.h"

#include <vector>

// The boxes (device pixels) of a page's form fields and annotations that
// stand clear of its text: a radio button between two labels, a text field
// beside its label. Each separates the text around it as a gap would.
using TFieldBoxes = std::vector<TRect>;

// Replaces Rects with the text lines of the source's characters, in text
// order. A line's box is the union of its characters' boxes, its FontSize
// the largest rounded-up character size, its Text the characters in UTF-8
// (line breaks included, plus a CR on a line that a line break ended and
// that another line break-ended line follows), its Area the sum of the
// characters' widths times the line's font size (or times their heights
// when no usable size is known). A page without characters gives no lines.
// After a line break only further line breaks are passed over: every
// character the page draws belongs to a line. LineChars, when given,
// receives for each line the characters it stands for. A field of Fields
// standing between two characters on their row ends the line there, as a
// wide gap does. An upright rule of Rules ends the line only where it runs
// between words: in the gap between two inked characters that a blank or
// a word space parts, clear of both, across their row (a table's rule
// between cells); a rule through a word or a short stroke under it parts
// nothing. Text set at an angle (a diagonal stamp) and upright text never
// share a line.
void GroupingToLine(TPageTextSource& source, TArrayPdfRect& rects, std::vector<TCharSpan>* lineChars = nullptr,
                    const TFieldBoxes& fields = {}, const TFieldBoxes& rules = {});

// Joins the lines that a line break split on one row: the pieces of a
// line whose formulas stand at other heights than its text (a radical, a
// fraction, the limits of a sum), which the text gives as lines of their
// own. A line joins the line before it (blank lines between them go) when
// it goes on to the right of it (starting after its start and ending
// after its end: a limit under a sum may start under the sum), no further
// away than a gap inside a line may be, and the two stand side by side:
// sharing more than half the height of the shorter. The joined line's
// characters run from the first piece's to the last one's. Pieces that a
// field of Fields stands between stay apart, and so do pieces that a rule
// of Rules (which parts text only between words) stands between, blanks
// at the end of the first one left aside. Lines and LineChars stay
// parallel.
void JoinRowPieces(TArrayPdfRect& lines, std::vector<TCharSpan>& lineChars, const TFieldBoxes& fields = {},
                   const TFieldBoxes& rules = {});

// Replaces Rects with the text blocks built from consecutive lines of
// LineRects (which is left unchanged; the two may be the same array). The
// first line always starts a block; later lines of blank text join none. A block's Count is the number of lines
// merged into it, MaxLength the largest UTF-8 byte length of their texts.
// No block's box takes in a line of another block standing beside one of
// its lines (a table row's other cells beside its first cell): the lines
// of the block beside such a line become blocks of their own. A line that
// shares its row with a field of Fields beside it (a label left of its text
// field) joins neither the line above nor the one below. BlockLines, when
// given, receives for each block the indices into LineRects of its lines.
// A level rule of Rules standing between a line and the line before it,
// across all the width they share (a table's rule between two rows), starts
// a new block.
void GroupingTextRect(const TArrayPdfRect& lineRects, TArrayPdfRect& rects,
                      std::vector<std::vector<size_t>>* blockLines = nullptr, const TFieldBoxes& fields = {},
                      const TFieldBoxes& rules = {});

// The block GroupingTextRect makes of the lines Which of LineRects, as if
// they followed one another: the first line's record, and each further
// line merged into it.
TTextRect BlockOfLines(const TArrayPdfRect& lineRects, const std::vector<size_t>& which);

// Takes the lines of text set at an angle (a diagonal stamp across the
// page) out of Lines and LineChars, which stay parallel, and returns them:
// such text joins no upright block.
TArrayPdfRect TakeAngledLines(TPageTextSource& source, TArrayPdfRect& lines, std::vector<TCharSpan>& lineChars);

// The column gutters of tables without upright rules: where gaps between
// the characters of a line, wider than the word spaces of justified prose,
// line up down three or more rows that follow one another, the box (device
// pixels) of the width they all share, from the first row's top to the
// last one's bottom, where another such gutter stands beside it on those
// rows (a table of three columns or more; the single gap after a list's
// bullets or a listing's prompt is none). Given as Fields to the line
// passes, they cut each row into its cells as rules do.
TFieldBoxes ColumnGutters(TPageTextSource& source, const TArrayPdfRect& lines, const std::vector<TCharSpan>& lineChars);

// The rules of a page (device pixels) that part its text: upright ones cut
// a row's cells apart, level ones keep the rows above and below apart.
struct TPartingRules {
  TFieldBoxes Upright;
  TFieldBoxes Level;
};

// Rules (device pixels, corners in any order) as they part text: a rule
// taller than wide is upright, any other level. A rule that runs through a
// character's ink parts nothing, and neither does any rule of its kind
// drawn along the same stretch (the other lines of a grid over the page,
// of a notebook's ruling): a table's rules run between its words and
// touch none.
TPartingRules PartingRules(TPageTextSource& source, const TFieldBoxes& rules);

// What a page draws besides its text that may part it (device pixels,
// corners in any order).
struct TPageMarks {
  // Annotations and form fields; those that stand over the text (a
  // highlight, a button captioned with the page's own text) are passed over.
  TFieldBoxes Annotations;
  // Of them, the form fields' widgets.
  TFieldBoxes Widgets;
  // Rules and cell edges, level and upright.
  TFieldBoxes Rules;
};

// A page's text as read for translation and for export.
struct TPageLayout {
  // The upright lines, the pieces of a row joined, with their characters
  // (parallel, as GroupingToLine gives them).
  TArrayPdfRect Lines;
  std::vector<TCharSpan> LineChars;
  // The lines set at an angle, taken out of the upright text.
  TArrayPdfRect Angled;
  // The column gutters of tables without upright rules (see ColumnGutters).
  TFieldBoxes Gutters;
  // The blocks of the upright lines and, for each, the indices into Lines
  // of its lines.
  TArrayPdfRect Blocks;
  std::vector<std::vector<size_t>> BlockLines;
  // The tables: for each, the indices into Blocks of its cells (blocks
  // that a rule or a column gutter parts from another block on their row),
  // cells that follow one another in Blocks making one table.
  std::vector<std::vector<size_t>> Tables;
};

// The one reading of a page's layout: its characters into lines, cut at
// the form fields clear of the text, at the rules between words and at the
// column gutters of tables; lines at an angle taken apart; the pieces of a
// row joined; the lines into blocks, parted by level rules and kept apart
// beside fields and gutters; the cells of tables found.
TPageLayout ReadPageLayout(TPageTextSource& source, const TPageMarks& marks = {});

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
// wide gap does; a table's upright rules given as Fields cut the cells of
// a row apart the same way. Text set at an angle (a diagonal stamp) and
// upright text never share a line.
void GroupingToLine(TPageTextSource& source, TArrayPdfRect& rects, std::vector<TCharSpan>* lineChars = nullptr,
                    const TFieldBoxes& fields = {});

// Joins the lines that a line break split on one row: the pieces of a
// line whose formulas stand at other heights than its text (a radical, a
// fraction, the limits of a sum), which the text gives as lines of their
// own. A line joins the line before it (blank lines between them go) when
// it goes on to the right of it (starting after its start and ending
// after its end: a limit under a sum may start under the sum), no further
// away than a gap inside a line may be, and the two stand side by side:
// sharing more than half the height of the shorter. The joined line's
// characters run from the first piece's to the last one's. Pieces that a
// field of Fields stands between stay apart. Lines and LineChars stay
// parallel.
void JoinRowPieces(TArrayPdfRect& lines, std::vector<TCharSpan>& lineChars, const TFieldBoxes& fields = {});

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

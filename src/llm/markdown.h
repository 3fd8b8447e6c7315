// Renders a language model's markdown answer into a rich text document:
// "# " to "#### " headings as bold lines of 18, 16, 14 and 12 points, "**"
// bold and "*" italic runs (each up to the next star or the line's end), a
// leading star as a bullet, every other text plain at 10 points. Nothing
// else of markdown is known: no other lists, code, links or nesting.
//
// The document is written like a line list: every added line ends with a
// paragraph break, and positions count UTF-16 code units.
#pragma once

#include <QString>
#include <QTextCursor>
#include <string>

class QTextDocument;

// The family asked for every run; where it is not installed the font
// matching of the platform substitutes its closest family.
inline constexpr const char* MarkdownFontFamily = "Tahoma";

enum TMarkdownStyle : int {
  msNone = 0,
  msBold = 1,
  msItalic = 2,
};

// Replaces the whole document by the rendering of Markdown (UTF-8). The
// result is a cursor at the caret position the view should take: behind the
// first character, which brings the view back to its top.
QTextCursor ParseAndShowMarkdown(QTextDocument& Doc, const std::string& Markdown);

// Adds Text as a new line with the given size and styles.
void AddFormattedText(QTextDocument& Doc, const QString& Text, int FontSize, int Styles);

// Writes one non-heading line with its bold and italic runs and its leading
// bullet, and ends it with a paragraph break.
void ParseInlineFormatting(QTextDocument& Doc, const QString& Line);

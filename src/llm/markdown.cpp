#include "llm/markdown.h"

#include <QColor>
#include <QFont>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextDocument>
#include <algorithm>
#include <vector>

namespace {

// Size of every line that is not a heading.
constexpr int PlainSize = 10;

QTextCharFormat RunFormat(int FontSize, int Styles) {
  QTextCharFormat f;
  f.setFontFamilies({QString::fromLatin1(MarkdownFontFamily)});
  f.setFontPointSize(FontSize);
  f.setFontWeight((Styles & msBold) ? QFont::Bold : QFont::Normal);
  f.setFontItalic((Styles & msItalic) != 0);
  f.setForeground(QColor(Qt::black));
  f.setVerticalAlignment(QTextCharFormat::AlignNormal);
  return f;
}

// The length of the document's whole text: every line with its break.
int WholeLength(const QTextDocument& Doc) { return Doc.characterCount() - 1; }

QTextCursor AtEnd(QTextDocument& Doc) {
  QTextCursor c(&Doc);
  c.setPosition(WholeLength(Doc));
  return c;
}

// Ends the line the text stands on: a new, unformatted paragraph follows.
void EndLine(QTextCursor& c) { c.insertBlock(QTextBlockFormat(), QTextCharFormat()); }

// Adds an empty line.
void AddEmptyLine(QTextDocument& Doc) {
  QTextCursor c = AtEnd(Doc);
  EndLine(c);
}

// A piece of a line, written behind the text so far.
void WritePiece(QTextDocument& Doc, const QString& Piece, int Styles) {
  if (Piece.isEmpty()) return;
  AtEnd(Doc).insertText(Piece, RunFormat(PlainSize, Styles));
}

// The index of the next star from From on, or the line's end.
qsizetype NextStar(const QString& Line, qsizetype From) {
  qsizetype i = Line.indexOf(QLatin1Char('*'), From);
  return i < 0 ? Line.size() : i;
}

// The lines of a text broken at CR LF, CR or LF; a final break adds no
// empty line.
std::vector<std::string> SplitLines(const std::string& Text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] != '\r' && Text[i] != '\n') continue;
    lines.push_back(Text.substr(start, i - start));
    if (Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < Text.size()) lines.push_back(Text.substr(start));
  return lines;
}

struct THeading {
  const char* Marker;
  int Size;
};
// Longest marker first: "## " must not take a "### " line.
constexpr THeading Headings[] = {{"#### ", 12}, {"### ", 14}, {"## ", 16}, {"# ", 18}};

}  // namespace

void AddFormattedText(QTextDocument& Doc, const QString& Text, int FontSize, int Styles) {
  QTextCursor c = AtEnd(Doc);
  c.insertText(Text, RunFormat(FontSize, Styles));
  EndLine(c);
}

void ParseInlineFormatting(QTextDocument& Doc, const QString& Line) {
  if (Line.isEmpty()) {
    AddEmptyLine(Doc);
    return;
  }
  const QChar star = QLatin1Char('*');
  QString plain;
  const qsizetype n = Line.size();
  qsizetype i = 0;
  while (i < n) {
    if (Line[i] != star) {
      plain += Line[i];
      ++i;
    } else if (i + 1 < n && Line[i + 1] == star) {
      WritePiece(Doc, plain, msNone);
      plain.clear();
      const qsizetype close = NextStar(Line, i + 2);
      WritePiece(Doc, Line.mid(i + 2, close - (i + 2)), msBold);
      i = close + 2;  // past the closing pair
    } else if (i == 0) {
      AtEnd(Doc).insertText(QStringLiteral("•"), QTextCharFormat());
      ++i;
    } else {
      WritePiece(Doc, plain, msNone);
      plain.clear();
      const qsizetype close = NextStar(Line, i + 1);
      WritePiece(Doc, Line.mid(i + 1, close - (i + 1)), msItalic);
      i = close + 1;
    }
  }
  WritePiece(Doc, plain, msNone);
  AddEmptyLine(Doc);
}

QTextCursor ParseAndShowMarkdown(QTextDocument& Doc, const std::string& Markdown) {
  Doc.clear();
  // One edit block: the layout follows once, at the end.
  QTextCursor batch(&Doc);
  batch.beginEditBlock();
  for (const std::string& line : SplitLines(Markdown)) {
    bool heading = false;
    for (const THeading& h : Headings) {
      const std::string marker = h.Marker;
      if (line.compare(0, marker.size(), marker) == 0) {
        AddFormattedText(Doc, QString::fromStdString(line.substr(marker.size())), h.Size, msBold);
        heading = true;
        break;
      }
    }
    if (!heading) ParseInlineFormatting(Doc, QString::fromStdString(line));
  }
  batch.endEditBlock();
  QTextCursor caret(&Doc);
  caret.setPosition(std::min(1, WholeLength(Doc)));
  return caret;
}

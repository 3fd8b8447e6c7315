#include "llm/markdown.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <string>
#include <vector>

namespace {

// One run of a rendered line: "size[B][I]:text", or "-:text" for text
// written without a size of its own (the bullet).
std::string RunOf(const QTextFragment& f) {
  const QTextCharFormat c = f.charFormat();
  std::string s;
  if (c.fontPointSize() > 0) {
    s = std::to_string(static_cast<int>(c.fontPointSize()));
    if (c.fontWeight() >= QFont::Bold) s += "B";
    if (c.fontItalic()) s += "I";
  } else {
    s = "-";
  }
  return s + ":" + f.text().toStdString();
}

// The rendered lines, each as its runs joined by " + ". The document ends
// with the break of its last line, so its final paragraph must be empty and
// is not listed.
std::vector<std::string> Lines(const QTextDocument& doc) {
  std::vector<std::string> lines;
  for (QTextBlock b = doc.begin(); b != doc.end(); b = b.next()) {
    if (b == doc.lastBlock()) {
      EXPECT_TRUE(b.text().isEmpty()) << b.text().toStdString();
      break;
    }
    std::string line;
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      if (!line.empty()) line += " + ";
      line += RunOf(it.fragment());
    }
    lines.push_back(line);
  }
  return lines;
}

using L = std::vector<std::string>;

}  // namespace

TEST(MarkdownRenderer, LinesToRuns) {
  struct Case {
    const char* markdown;
    L lines;
  } cases[] = {
      {"# 제목\n\n본문 문단", {"18B:제목", "", "10:본문 문단"}},
      {"## Two\n### Three\n#### Four", {"16B:Two", "14B:Three", "12B:Four"}},
      // Five or more number signs, and marks without their blank, stay text.
      {"##### five\n###### six\n#tight", {"10:##### five", "10:###### six", "10:#tight"}},
      // A heading's stars are not markup.
      {"# **x**", {"18B:**x**"}},
      {"첫 **둘째**", {"10:첫  + 10B:둘째"}},
      {"a *it* b", {"10:a  + 10I:it + 10: b"}},
      // Runs end at the next star, whichever it is; after a bold run the scan
      // skips the character behind its closing star.
      {"a **b* c", {"10:a  + 10B:b + 10:c"}},
      {"a **b*xc", {"10:a  + 10B:b + 10:c"}},
      {"a *b* **c**", {"10:a  + 10I:b + 10:  + 10B:c"}},
      // A missing closing star: the run takes the rest of the line.
      {"끝 **굵게 끝까지", {"10:끝  + 10B:굵게 끝까지"}},
      {"x *기울임", {"10:x  + 10I:기울임"}},
      // A marker at the line's end writes an empty run and nothing else.
      {"x **", {"10:x "}},
      {"x *", {"10:x "}},
      {"**", {""}},
      // A leading star is a bullet without attributes of its own.
      {"* 항목", {"-:• + 10: 항목"}},
      {"*word* rest", {"-:• + 10:word + 10I: rest"}},
      {"**굵게** 시작", {"10B:굵게 + 10: 시작"}},
      {"- dash", {"10:- dash"}},
      // CR LF, CR and LF all break lines; a final break adds no line.
      {"a\r\nb\rc\nd\n", {"10:a", "10:b", "10:c", "10:d"}},
      {"a\n\n\nb", {"10:a", "", "", "10:b"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    QTextDocument doc;
    ParseAndShowMarkdown(doc, c.markdown);
    EXPECT_EQ(Lines(doc), c.lines) << c.markdown;
  }
}

TEST(MarkdownRenderer, EveryRunIsTahomaInBlack) {
  QTextDocument doc;
  ParseAndShowMarkdown(doc, "# H\n평문 **굵게** *기울임*");
  int runs = 0;
  for (QTextBlock b = doc.begin(); b != doc.end(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat f = it.fragment().charFormat();
      EXPECT_EQ(f.fontFamilies().toStringList(), QStringList{"Tahoma"}) << it.fragment().text().toStdString();
      EXPECT_EQ(f.foreground().color(), QColor(Qt::black));
      EXPECT_EQ(f.verticalAlignment(), QTextCharFormat::AlignNormal);
      EXPECT_FALSE(f.hasProperty(QTextFormat::BackgroundBrush));
      ++runs;
    }
  }
  EXPECT_EQ(runs, 5);
}

TEST(MarkdownRenderer, PositionsCountUtf16Units) {
  // The emoji is a surrogate pair: two units before the blank.
  QTextDocument doc;
  ParseAndShowMarkdown(doc, "# 🙂\n😀 **굵게** 뒤");
  const QTextBlock line = doc.begin().next();
  std::vector<std::pair<int, std::string>> runs;
  for (auto it = line.begin(); !it.atEnd(); ++it)
    runs.emplace_back(it.fragment().position(), RunOf(it.fragment()));
  // The heading "🙂" and its break take three units.
  const std::vector<std::pair<int, std::string>> expected = {{3, "10:😀 "}, {6, "10B:굵게"}, {8, "10: 뒤"}};
  EXPECT_EQ(runs, expected);
  EXPECT_EQ(doc.characterCount() - 1, 3 + 7 + 1);
}

TEST(MarkdownRenderer, ReplacesTheContentAndPutsTheCaretAtTheTop) {
  QTextDocument doc;
  ParseAndShowMarkdown(doc, "old\nlines\nhere");
  QTextCursor caret = ParseAndShowMarkdown(doc, "# New\nbody");
  EXPECT_EQ(Lines(doc), (L{"18B:New", "10:body"}));
  EXPECT_EQ(caret.document(), &doc);
  EXPECT_EQ(caret.position(), 1);
  // An empty answer leaves an empty document with the caret at its start.
  caret = ParseAndShowMarkdown(doc, "");
  EXPECT_TRUE(doc.isEmpty());
  EXPECT_EQ(caret.position(), 0);
}

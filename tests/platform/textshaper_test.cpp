// Text written into a page is shaped as HarfBuzz shapes it in the font that
// draws it, ordered by the bidirectional algorithm, and reads back in the
// order it was written.
#include "platform/textshaper.h"

#include <gtest/gtest.h>
#include <hb.h>

#include <QString>
#include <cstdio>
#include <filesystem>
#include <regex>

#include "core/grapheme.h"
#include "core/utf.h"
#include "platform/pdfdocument.h"
#include "platform/pdftextmeasure.h"
#include "platform/pdfview.h"
#include "support/pdffixtures.h"
#include "support/tempdir.h"

namespace {

std::u16string U16(const std::string& s) { return QString::fromStdString(s).toStdU16String(); }

// The glyph ids hb_shape gives for Text in a face of a font file, left to
// right as drawn (the glyphs of a right-to-left cluster in reading order).
std::vector<unsigned> HarfBuzzGlyphs(const std::string& file, int index, const std::string& text) {
  hb_blob_t* blob = hb_blob_create_from_file(file.c_str());
  hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(index));
  hb_font_t* font = hb_font_create(face);
  hb_buffer_t* buf = hb_buffer_create();
  hb_buffer_add_utf8(buf, text.c_str(), -1, 0, -1);
  hb_buffer_guess_segment_properties(buf);
  hb_shape(font, buf, nullptr, 0);
  unsigned n = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
  const bool rtl = hb_buffer_get_direction(buf) == HB_DIRECTION_RTL;
  std::vector<unsigned> out;
  for (unsigned a = 0; a < n;) {
    unsigned b = a;
    while (b < n && info[b].cluster == info[a].cluster) ++b;
    // A right-to-left cluster is written letter first, its marks after.
    for (unsigned k = a; k < b; ++k) out.push_back(info[rtl ? a + b - 1 - k : k].codepoint);
    a = b;
  }
  hb_buffer_destroy(buf);
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  return out;
}

// The glyph ids the first page's content shows, in the order it shows
// them; glyphs drawn invisibly (3 Tr) are left out.
std::vector<unsigned> ContentGlyphs(const std::string& pdf) {
  const std::string content = PageContent(pdf, 1);
  std::vector<unsigned> out;
  static const std::regex token("<([0-9A-F]{4})>|([0-7]) Tr");
  bool invisible = false;
  for (auto it = std::sregex_iterator(content.begin(), content.end(), token); it != std::sregex_iterator(); ++it) {
    if ((*it)[2].matched)
      invisible = (*it)[2].str() == "3";
    else if (!invisible)
      out.push_back(static_cast<unsigned>(std::stoul((*it)[1].str(), nullptr, 16)));
  }
  return out;
}

// The text of the first page as the program reads it (selection, search).
std::u16string PageText(const std::string& pdf) {
  TPdf doc;
  doc.LoadDocument(pdf);
  TPdfView view(72);
  view.SetDocument(&doc);
  view.SetActive(true);
  return view.Text(0, view.GetCharacterCount());
}

// Writes Text as one line in the test font into a new file Name in Dir, on
// a page Width points wide; gives the file.
std::string WriteLine(const TempDir& dir, const std::string& name, const std::string& text, double width,
                      double size) {
  TPdf pdf;
  pdf.CreateDocument();
  pdf.LoadFont(TestFontFile());
  pdf.AddPage(1, width, 200);
  EXPECT_TRUE(pdf.CreateText(U16(text), size, 20, 100));
  const std::string file = dir.File(name);
  EXPECT_TRUE(pdf.SaveAs(file));
  return file;
}

// The text pdftotext (poppler) reads from a file, trimmed.
constexpr const char* Pdftotext = "/usr/bin/pdftotext";
std::string PopplerText(const std::string& file) {
  std::string out;
  if (FILE* p = popen((std::string(Pdftotext) + " -enc UTF-8 '" + file + "' - 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  while (!out.empty() && static_cast<unsigned char>(out.back()) <= ' ') out.pop_back();
  return out;
}

// A text without the direction controls and marks poppler puts around and
// between runs of either direction, which show nothing, and, when
// Diacritics is false, without the marks set over or under letters.
std::string WithoutDirectionMarks(const std::string& text, bool diacritics = true) {
  std::string out;
  for (char32_t c : txt::Utf8ToUtf32(text))
    if (c != 0x200E && c != 0x200F && c != 0x061C && !(c >= 0x202A && c <= 0x202E) && !(c >= 0x2066 && c <= 0x2069) &&
        (diacritics || QChar::category(c) != QChar::Mark_NonSpacing))
      AppendUtf8(out, c);
  return out;
}

struct Sentence {
  const char* language;
  std::string text;
  bool rightToLeft;
};

// Short sentences of scripts the page's Korean font lacks: joining, marks,
// the lam-alef ligature and a comma before a blank (Arabic), vowel signs
// before their consonant
// and conjuncts (Hindi, Bengali), a tone mark over an upper vowel (Thai),
// and Chinese.
const Sentence Sentences[] = {
    {"ar", "تمت ترجمة هذه الوثيقة إلى لغات عديدة، كما يكتبها قرّاؤها", true},
    {"ar-ligature", "مرحبا بالعالم، هذا للاختبار", true},
    {"hi", "प्रत्येक अनुवादित वाक्य स्वतंत्रता से", false},
    {"bn", "প্রতিটি বাক্য লেখার রীতিতে দেখাতে হবে", false},
    {"th", "นี่คือเอกสารที่แปลแล้ว", false},
    {"zh", "这份文件已被翻译成多种语言", false},
};

// Right-to-left text with numbers and Latin, brackets drawn mirrored,
// blanks and signs after digits and Latin, and a lam-alef.
const std::string MixedLine = "العدد 2024 في PDF (نص) «مقتبس»: لا، 3.5 - أخيرا!";

}  // namespace

TEST(ShapedText, GlyphsAreHarfBuzzsAndTheTextReadsBackInOrder) {
  TempDir dir;
  for (const Sentence& s : Sentences) {
    SCOPED_TRACE(s.language);
    // One font draws the whole sentence: a system font of the script, not
    // the Korean font, which lacks it.
    TTextShaper shaper(TestFontFile());
    const TShapedText shaped = shaper.Shape(txt::Utf8ToUtf32(s.text));
    EXPECT_EQ(shaped.RightToLeft, s.rightToLeft);
    ASSERT_FALSE(shaped.Runs.empty());
    const TShapeFace& face = *shaped.Runs.front().Face;
    for (const TShapedRun& run : shaped.Runs) EXPECT_EQ(run.Face.get(), &face);
    EXPECT_NE(face.File, TestFontFile());

    const std::string file = WriteLine(dir, std::string(s.language) + ".pdf", s.text, 600, 14);
    const std::string bytes = ReadFileText(file);

    const std::vector<unsigned> drawn = ContentGlyphs(bytes);
    EXPECT_EQ(drawn, HarfBuzzGlyphs(face.File, face.Index, s.text));
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), 0u), 0) << "no missing glyph";
    EXPECT_EQ(PageText(bytes), U16(s.text));
    // The program's search finds the sentence's last word where it stands.
    const std::u16string last = U16(s.text.substr(s.text.rfind(' ') + 1));
    TPdf reopened;
    reopened.LoadDocument(bytes);
    EXPECT_EQ(reopened.FindFirst(last, soNone, 0, true), static_cast<int>(PageText(bytes).find(last)));
    EXPECT_EQ(ReaderComplaints(bytes, 1), std::vector<std::string>());
  }
}

// Numbers and Latin words inside right-to-left text keep their own order,
// and a block's direction decides a line that starts with another script.
TEST(ShapedText, RightToLeftLinesKeepNumbersAndLatinInTheirOrder) {
  TTextShaper shaper(TestFontFile());
  const std::u32string text = txt::Utf8ToUtf32("العدد 2024 في PDF");
  const TShapedText line = shaper.Shape(text);
  ASSERT_TRUE(line.RightToLeft);
  // Left to right as drawn: the characters each run stands for.
  std::vector<std::u32string> runs;
  for (const TShapedRun& run : line.Runs) runs.push_back(text.substr(run.Begin, run.End - run.Begin));
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs.front(), U"PDF");
  const auto year = std::find(runs.begin(), runs.end(), U"2024");
  ASSERT_NE(year, runs.end());
  EXPECT_GT(year - runs.begin(), 0);
  EXPECT_FALSE(line.Runs.front().RightToLeft);
  EXPECT_TRUE(line.Runs.back().RightToLeft);

  // Written and read back by the program (and by poppler, below).
  TempDir dir;
  const std::string file = WriteLine(dir, "mixed.pdf", MixedLine, 600, 14);
  EXPECT_EQ(PageText(ReadFileText(file)), U16(MixedLine));

  const std::u32string latinFirst = U"PDF في العدد";
  EXPECT_FALSE(shaper.Shape(latinFirst).RightToLeft);
  EXPECT_TRUE(shaper.Shape(latinFirst, TTextDirection::RightToLeft).RightToLeft);
  EXPECT_EQ(ParagraphDirection(latinFirst), TTextDirection::LeftToRight);
  EXPECT_EQ(ParagraphDirection(U"2024 العدد"), TTextDirection::RightToLeft);
}

// Poppler orders the text by the places of its glyphs and marks runs of
// either direction with controls that show nothing; it reads each sentence
// as written, ligatures and punctuation included (it may set a
// right-to-left letter's mark on the letter beside it), and the mixed line
// in its order.
TEST(ShapedText, PopplerReadsTheWrittenTextInOrder) {
  if (!std::filesystem::exists(Pdftotext)) GTEST_SKIP() << Pdftotext << " (poppler) is not installed";
  TempDir dir;
  for (const Sentence& s : Sentences) {
    SCOPED_TRACE(s.language);
    const std::string file = WriteLine(dir, std::string(s.language) + ".pdf", s.text, 600, 14);
    EXPECT_EQ(WithoutDirectionMarks(PopplerText(file), !s.rightToLeft), WithoutDirectionMarks(s.text, !s.rightToLeft));
  }
  EXPECT_EQ(WithoutDirectionMarks(PopplerText(WriteLine(dir, "mixed.pdf", MixedLine, 600, 14))), MixedLine);
}

// A line holding inline boxes is cut at each box and at each change of
// direction, and its parts are drawn in the line's bidirectional order.
TEST(ShapedText, LinesWithInlineBoxesInPartsAndInTheirDrawnOrder) {
  const std::u32string box(1, InlineBoxBase), box2(1, InlineBoxBase + 1);
  struct Case {
    const char* what;
    std::u32string text;
    std::vector<std::u32string> drawn;  // the parts, left to right
  } cases[] = {
      {"left to right", U"ab" + box + U"cd" + box2, {U"ab", box, U"cd", box2}},
      {"right to left", U"سلام" + box + U"عالم", {U"عالم", box, U"سلام"}},
      {"Latin in right-to-left text", U"سلام PDF " + box, {box, U" ", U"PDF", U"سلام "}},
      {"Arabic in left-to-right text", U"see " + box + U" سلام عالم now", {U"see ", box, U" ", U"سلام عالم", U" now"}},
      {"no box", U"ab", {U"ab"}},
      {"nothing", U"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<TLinePart> parts = InlineParts(c.text, TTextDirection::Auto);
    std::vector<unsigned char> levels;
    for (const TLinePart& p : parts) {
      levels.push_back(p.Level);
      EXPECT_EQ(p.Box, p.End == p.Begin + 1 && IsInlineBox(c.text[p.Begin]));
    }
    std::vector<std::u32string> drawn;
    for (size_t k : VisualOrder(levels)) drawn.push_back(c.text.substr(parts[k].Begin, parts[k].End - parts[k].Begin));
    EXPECT_EQ(drawn, c.drawn);
  }
}

// A line with inline boxes is as wide measured as it is written: after the
// line, the writer's pen stands where the measured width ends.
TEST(ShapedText, LinesWithInlineBoxesMeasureAsTheyAreDrawn) {
  TPdf pdf;
  pdf.CreateDocument();
  pdf.LoadFont(TestFontFile());
  pdf.AddPage(1, 600, 800);
  const std::vector<double> widths = {0.5, 1.25, 0};
  std::vector<TPdf::TPlacedBox> placed;
  pdf.SetInlineBoxes(widths, [&](const TPdf::TPlacedBox& b) { placed.push_back(b); });
  const std::shared_ptr<TPdfTextMeasurer> measurer = pdf.TextMeasurer(TestFontFile());
  measurer->SetPixelsPerInch(72);
  measurer->SetFontSize(12);
  measurer->SetInlineBoxes(widths);
  const std::u32string box(1, InlineBoxBase), box2(1, InlineBoxBase + 1), end(1, InlineBoxBase + 2);
  const std::u32string lines[] = {
      U"ab" + box + U"cd" + box2 + U"ef",
      U"سلام" + box + U"عالم",
      U"سلام PDF (v2) " + box + U" عالم 2024",
      U"see " + box + U" سلام عالم (now)",
  };
  for (const std::u32string& line : lines) {
    std::string utf8;
    for (char32_t c : line) AppendUtf8(utf8, c);
    SCOPED_TRACE(utf8);
    const TTextDirection direction = ParagraphDirection(line);
    // A box of no width at the line's right end marks where it ends.
    const std::u32string marked = direction == TTextDirection::RightToLeft ? end + line : line + end;
    std::u16string text;
    for (char32_t c : marked) AppendUtf16(text, c);
    placed.clear();
    ASSERT_TRUE(pdf.CreateText(text, 12, 50, 700, clBlack, 255, direction));
    ASSERT_FALSE(placed.empty());
    EXPECT_EQ(placed.back().N, 2u);
    EXPECT_NEAR(placed.back().X - 50, measurer->TextWidth(utf8), 1e-6);
  }
  pdf.SetInlineBoxes({});
}

// NanumGothic draws U+005C as the Won sign: the backslash comes from a font
// that draws a backslash, and reads back as one.
TEST(ShapedText, BackslashIsDrawnAsABackslash) {
  TTextShaper shaper(TestFontFile());
  const TShapeFace& nanum = *shaper.Face();
  EXPECT_EQ(nanum.Glyph('\\'), 0u) << "a Won sign is no backslash";
  EXPECT_NE(nanum.Glyph('/'), 0u);
  const std::string text = "경로 C:\\Users\\문서";
  const std::u32string chars = txt::Utf8ToUtf32(text);
  const TShapedText shaped = shaper.Shape(chars);
  std::vector<unsigned> backslashes;
  for (const TShapedRun& run : shaped.Runs)
    for (const TShapedGlyph& g : run.Glyphs)
      if (chars[g.Cluster] == '\\') {
        EXPECT_NE(run.Face->File, TestFontFile());
        EXPECT_EQ(g.Gid, run.Face->Glyph('\\'));
        backslashes.push_back(g.Gid);
      }
  EXPECT_EQ(backslashes.size(), 2u);

  TempDir dir;
  EXPECT_EQ(PageText(ReadFileText(WriteLine(dir, "path.pdf", text, 400, 12))), U16(text));
}

// The lines of one paragraph take a script from one font: a Japanese line
// that the Korean font draws alone still comes from the font that draws
// the paragraph's other lines.
TEST(ShapedText, LinesOfAParagraphTakeTheirScriptFromOneFont) {
  TTextShaper shaper(TestFontFile());
  const std::u32string line = U"日本語の漢字とかな。";
  auto faceOf = [&](const std::u32string& text) {
    const TShapedText shaped = shaper.Shape(text);
    std::string file = shaped.Runs.front().Face->File;
    for (const TShapedRun& run : shaped.Runs)
      if (run.Face->File != file) return std::string("several fonts");
    return file;
  };
  EXPECT_EQ(faceOf(line), TestFontFile());
  const unsigned before = shaper.ParagraphGeneration();
  shaper.SetParagraph(U"この文書は翻訳されました。" + line);
  EXPECT_NE(shaper.ParagraphGeneration(), before);
  const std::string paragraphFont = faceOf(U"この文書は翻訳されました。");
  EXPECT_NE(paragraphFont, TestFontFile());
  EXPECT_EQ(faceOf(line), paragraphFont);
  shaper.SetParagraph(U"");
  EXPECT_EQ(faceOf(line), TestFontFile());
}

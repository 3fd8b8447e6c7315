#include "platform/pdftextmeasure.h"

#include <gtest/gtest.h>

#include <hb.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "support/tempdir.h"

namespace {

const char* kFont = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";

// The width of Text in pixels as hb_shape lays it out in the font.
double ShapedWidth(const std::string& text, double size, double ppi) {
  hb_blob_t* blob = hb_blob_create_from_file(kFont);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* font = hb_font_create(face);
  const unsigned upem = hb_face_get_upem(face);
  hb_font_set_scale(font, static_cast<int>(upem), static_cast<int>(upem));
  hb_buffer_t* buf = hb_buffer_create();
  hb_buffer_add_utf8(buf, text.c_str(), -1, 0, -1);
  hb_buffer_guess_segment_properties(buf);
  hb_shape(font, buf, nullptr, 0);
  unsigned n = 0;
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
  double units = 0;
  for (unsigned i = 0; i < n; ++i) units += pos[i].x_advance;
  hb_buffer_destroy(buf);
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  return units / upem * size * ppi / 72.0;
}

class TextMeasurer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "fonts-nanum is not installed";
    m = std::make_unique<TPdfTextMeasurer>(kFont);
    m->SetFontSize(12);
  }
  std::unique_ptr<TPdfTextMeasurer> m;
};

TEST_F(TextMeasurer, GrowsWithTextAndAddsUp) {
  EXPECT_EQ(m->TextWidth(""), 0.0);
  const std::string text = "Hello, \xED\x95\x9C\xEA\xB8\x80 world";
  double previous = 0;
  for (size_t n = 1; n <= text.size(); ++n) {
    if (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) continue;
    const double w = m->TextWidth(text.substr(0, n));
    EXPECT_GT(w, previous) << n;
    previous = w;
  }
  // A text measures as HarfBuzz shapes it in the font, kerning included.
  for (const char* t : {"AV", "Type", text.c_str()}) EXPECT_NEAR(m->TextWidth(t), ShapedWidth(t, 12, 96), 1e-9) << t;
}

// The lines tried while a block is fitted share their words: measured
// once or again, alone or among others, after other lines or at another
// size, each line measures as the whole line shapes.
TEST_F(TextMeasurer, LinesOfSharedWordsMeasureAsTheyShape) {
  const std::vector<std::string> lines = {
      "The quick brown fox", "The quick", "quick brown fox jumps", "  two  blanks  ", "AV AV Type",
      "\xED\x95\x9C\xEA\xB8\x80 123 and \xED\x95\x9C\xEA\xB8\x80", "fox", "The quick brown fox"};
  for (int size : {12, 9}) {
    m->SetFontSize(size);
    for (int round = 0; round < 2; ++round)
      for (const std::string& line : lines)
        EXPECT_NEAR(m->TextWidth(line), ShapedWidth(line, size, 96), 1e-6) << line << " at " << size;
  }
}

TEST_F(TextMeasurer, ProportionalToSizeAndDensity) {
  const std::string text = "Proportional \xEA\xB0\x80";
  const double at12 = m->TextWidth(text);
  m->SetFontSize(24);
  EXPECT_DOUBLE_EQ(m->TextWidth(text), 2 * at12);
  m->SetPixelsPerInch(144);
  EXPECT_DOUBLE_EQ(m->TextWidth(text), 3 * at12);
  // At 72 pixels per inch one pixel is one point: a line of full-width
  // characters is close to size x count (Hangul syllables fill most of the em).
  m->SetFontSize(10);
  m->SetPixelsPerInch(72);
  const double hangul = m->TextWidth("\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80");
  EXPECT_GT(hangul, 4 * 10 * 0.7);
  EXPECT_LE(hangul, 4 * 10 * 1.1);
}

TEST_F(TextMeasurer, HangulWiderThanNarrowLatin) {
  EXPECT_GT(m->TextWidth("\xED\x95\x9C"), m->TextWidth("i"));
  EXPECT_GT(m->TextWidth("W"), m->TextWidth("i"));
}

TEST_F(TextMeasurer, MissingCharacterMeasuresAsNotdef) {
  // Code points outside the font share the missing-glyph advance, which for
  // this font is a visible box, not zero.
  const double a = m->TextWidth("\xF3\xB0\x80\x80");  // U+F0000
  const double b = m->TextWidth("\xF3\xB0\x80\x81");  // U+F0001
  EXPECT_EQ(a, b);
  EXPECT_GT(a, 0);
}

TEST(TextMeasurerErrors, UnreadableFontThrows) {
  EXPECT_THROW(TPdfTextMeasurer("/nonexistent/font.ttf"), std::runtime_error);
  TempDir dir;
  WriteFileText(dir.File("bad.ttf"), "not a font");
  EXPECT_THROW(TPdfTextMeasurer(dir.File("bad.ttf")), std::runtime_error);
}

}  // namespace

#include "core/textmeasure.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "support/tempdir.h"

namespace {

const char* kFont = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";

class TrueTypeMeasurer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "fonts-nanum is not installed";
    m = std::make_unique<TTrueTypeMeasurer>(kFont);
    m->SetFontSize(12);
  }
  std::unique_ptr<TTrueTypeMeasurer> m;
};

TEST_F(TrueTypeMeasurer, GrowsWithTextAndAddsUp) {
  EXPECT_EQ(m->TextWidth(""), 0.0);
  const std::string text = "Hello, \xED\x95\x9C\xEA\xB8\x80 world";
  double previous = 0;
  for (size_t n = 1; n <= text.size(); ++n) {
    if (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) continue;
    const double w = m->TextWidth(text.substr(0, n));
    EXPECT_GT(w, previous) << n;
    previous = w;
  }
  // No kerning: a text measures as the sum of its characters.
  EXPECT_DOUBLE_EQ(m->TextWidth("AV"), m->TextWidth("A") + m->TextWidth("V"));
}

TEST_F(TrueTypeMeasurer, ProportionalToSizeAndDensity) {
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

TEST_F(TrueTypeMeasurer, HangulWiderThanNarrowLatin) {
  EXPECT_GT(m->TextWidth("\xED\x95\x9C"), m->TextWidth("i"));
  EXPECT_GT(m->TextWidth("W"), m->TextWidth("i"));
}

TEST_F(TrueTypeMeasurer, MissingCharacterMeasuresAsNotdef) {
  // Code points outside the font share the missing-glyph advance, which for
  // this font is a visible box, not zero.
  const double a = m->TextWidth("\xF3\xB0\x80\x80");  // U+F0000
  const double b = m->TextWidth("\xF3\xB0\x80\x81");  // U+F0001
  EXPECT_EQ(a, b);
  EXPECT_GT(a, 0);
  EXPECT_EQ(m->Advance(0xF0000), m->Advance(0xF0002));
}

TEST(TrueTypeMeasurerErrors, UnreadableFontThrows) {
  EXPECT_THROW(TTrueTypeMeasurer("/nonexistent/font.ttf"), std::runtime_error);
  TempDir dir;
  WriteFileText(dir.File("bad.ttf"), "not a font");
  EXPECT_THROW(TTrueTypeMeasurer(dir.File("bad.ttf")), std::runtime_error);
}

}  // namespace

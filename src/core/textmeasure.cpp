/*
 * Measures text with a FreeType face in the font's unscaled units and converts the result to
 * pixels from the point size and the pixel density. Advance caches each code point's advance, and
 * TextWidth sums those advances over the decoded UTF-8.
 */
#include "core/textmeasure.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <stdexcept>
#include <unordered_map>

#include "core/textsplit.h"

struct TTrueTypeMeasurer::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::unordered_map<char32_t, long> advances;
};

TTrueTypeMeasurer::TTrueTypeMeasurer(const std::string& fontFile) : FImpl(std::make_unique<Impl>()) {
  if (FT_Init_FreeType(&FImpl->library) != 0)
    throw std::runtime_error("글꼴 엔진을 초기화할 수 없습니다.");
  // Zero units per em would make both pixel conversions divide by zero. The destructor does not
  // run after a throw, so the face and library are released here.
  if (FT_New_Face(FImpl->library, fontFile.c_str(), 0, &FImpl->face) != 0 ||
      FImpl->face->units_per_EM == 0) {
    if (FImpl->face) FT_Done_Face(FImpl->face);
    FT_Done_FreeType(FImpl->library);
    throw std::runtime_error("글꼴 파일을 읽을 수 없습니다: " + fontFile);
  }
  FT_Select_Charmap(FImpl->face, FT_ENCODING_UNICODE);
  FUnitsPerEm = FImpl->face->units_per_EM;
}

TTrueTypeMeasurer::~TTrueTypeMeasurer() {
  FT_Done_Face(FImpl->face);
  FT_Done_FreeType(FImpl->library);
}

long TTrueTypeMeasurer::Advance(char32_t codePoint) {
  auto it = FImpl->advances.find(codePoint);
  if (it != FImpl->advances.end()) return it->second;
  // Glyph index 0 is the font's missing-glyph (.notdef) glyph.
  FT_UInt glyph = FT_Get_Char_Index(FImpl->face, codePoint);
  FT_Fixed advance = 0;
  // The advance is in font units; a failed lookup is cached as zero width.
  if (FT_Get_Advance(FImpl->face, glyph, FT_LOAD_NO_SCALE, &advance) != 0) advance = 0;
  long value = static_cast<long>(advance);
  FImpl->advances.emplace(codePoint, value);
  return value;
}

double TTrueTypeMeasurer::TextWidth(const std::string& utf8) {
  long long units = 0;
  for (size_t i = 0; i < utf8.size(); i += txt::Utf8CharLen(utf8, i))
    units += Advance(txt::Utf8Decode(utf8, i));
  // Example: 1000 units at 10 pt and 96 ppi with 2048 units per em give 1000 * 10 * 96 / 72 / 2048
  // ≈ 6.51 pixels.
  return static_cast<double>(units) * FFontSize * FPixelsPerInch / 72.0 / FUnitsPerEm;
}

double TTrueTypeMeasurer::TextHeight() {
  // The descender is negative, so the difference is the full extent from the top of the ascender
  // to the bottom of the descender.
  long units = static_cast<long>(FImpl->face->ascender) - FImpl->face->descender;
  if (units <= 0) units = FUnitsPerEm;
  return static_cast<double>(units) * FFontSize * FPixelsPerInch / 72.0 / FUnitsPerEm;
}

#include "platform/pdftextmeasure.h"

#include <unordered_map>

#include "core/textsplit.h"
#include "platform/pdfpage.h"

struct TPdfTextMeasurer::Impl {
  fz_context* ctx = nullptr;
  fz_font* font = nullptr;
  double height = 1;  // ascent + descent in ems
  std::unordered_map<char32_t, double> advances;
};

namespace {

// Inside fz_try: the font's ascent plus descent in ems (1 when it gives none).
double LineHeight(fz_context* ctx, fz_font* font) {
  const double h = static_cast<double>(fz_font_ascender(ctx, font)) - fz_font_descender(ctx, font);
  return h > 0 ? h : 1;
}

}  // namespace

TPdfTextMeasurer::TPdfTextMeasurer(const std::string& fontFile) : FImpl(std::make_unique<Impl>()) {
  fz_context* ctx = PdfContext();
  fz_font* font = nullptr;
  double height = 1;
  const char* path = fontFile.c_str();
  char message[256];
  auto body = [&] {
    font = fz_new_font_from_file(ctx, nullptr, path, 0, 0);
    height = LineHeight(ctx, font);
  };
  if (!FzRun(ctx, body, message, sizeof message)) {
    fz_drop_font(ctx, font);
    throw EPdfError("글꼴 파일을 읽을 수 없습니다: " + fontFile);
  }
  FImpl->ctx = ctx;
  FImpl->font = font;
  FImpl->height = height;
}

TPdfTextMeasurer::TPdfTextMeasurer(const TPdfDocHandle& doc) : FImpl(std::make_unique<Impl>()) {
  if (!doc.font) throw EPdfError(PdfNoFontMessage);
  fz_context* ctx = doc.ctx;
  fz_font* font = doc.font;
  double height = 1;
  char message[256];
  auto body = [&] { height = LineHeight(ctx, font); };
  if (!FzRun(ctx, body, message, sizeof message)) throw EPdfError(message);
  FImpl->ctx = ctx;
  FImpl->font = fz_keep_font(ctx, font);
  FImpl->height = height;
}

TPdfTextMeasurer::~TPdfTextMeasurer() { fz_drop_font(FImpl->ctx, FImpl->font); }

double TPdfTextMeasurer::Advance(char32_t codePoint) {
  auto it = FImpl->advances.find(codePoint);
  if (it != FImpl->advances.end()) return it->second;
  fz_context* ctx = FImpl->ctx;
  fz_font* font = FImpl->font;
  const int cp = static_cast<int>(codePoint);
  float advance = 0;
  char message[256];
  auto body = [&] {
    fz_font* drawn = font;
    const int gid = GlyphWithFallback(ctx, font, cp, &drawn);
    advance = fz_advance_glyph(ctx, drawn ? drawn : font, gid, 0);
  };
  if (!FzRun(ctx, body, message, sizeof message)) advance = 0;
  FImpl->advances.emplace(codePoint, advance);
  return advance;
}

double TPdfTextMeasurer::TextWidth(const std::string& utf8) {
  double ems = 0;
  for (size_t i = 0; i < utf8.size(); i += txt::Utf8CharLen(utf8, i)) ems += Advance(txt::Utf8Decode(utf8, i));
  return ems * FFontSize * FPixelsPerInch / 72.0;
}

double TPdfTextMeasurer::TextHeight() { return FImpl->height * FFontSize * FPixelsPerInch / 72.0; }

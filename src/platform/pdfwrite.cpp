// TPdf: writing pages, text, images and paths; importing pages; saving.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <cstdint>

#include <unistd.h>

#include <hb.h>
#include <zlib.h>

#include "core/filereplace.h"
#include "core/numeric.h"
#include "core/utf.h"
#include "platform/pdfdocument.h"
#include "platform/pdfgraft.h"
#include "platform/pdfpage.h"
#include "platform/pdftextmeasure.h"
#include "platform/pdfwrite.h"
#include "platform/textshaper.h"

namespace {

// Numbers in content: plain decimals with a point in any locale.
std::string Num(double v) { return num::FixedText(v); }

std::string ColorOps(TColor c, const char* op) {
  return Num((c & 255) / 255.0) + " " + Num(((c >> 8) & 255) / 255.0) + " " +
         Num(((c >> 16) & 255) / 255.0) + " " + op + "\n";
}

// Inside fz_try: registers Ref in the page's resources under Kind and gives
// its name (an existing entry for the same object is reused).
void AddResource(fz_context* ctx, pdf_obj* pageObj, pdf_obj* kind, const char* prefix, pdf_obj* ref,
                 char* name, size_t size) {
  pdf_obj* res = pdf_dict_get(ctx, pageObj, PDF_NAME(Resources));
  if (!res) {
    pdf_obj* inherited = pdf_dict_get_inheritable(ctx, pageObj, PDF_NAME(Resources));
    if (inherited) {
      pdf_dict_put_drop(ctx, pageObj, PDF_NAME(Resources), pdf_copy_dict(ctx, inherited));
      res = pdf_dict_get(ctx, pageObj, PDF_NAME(Resources));
    } else {
      res = pdf_dict_put_dict(ctx, pageObj, PDF_NAME(Resources), 4);
    }
  }
  pdf_obj* sub = pdf_dict_get(ctx, res, kind);
  if (!sub) sub = pdf_dict_put_dict(ctx, res, kind, 4);
  int n = pdf_dict_len(ctx, sub);
  for (int i = 0; i < n; ++i) {
    if (pdf_is_indirect(ctx, ref) && !pdf_objcmp(ctx, pdf_dict_get_val(ctx, sub, i), ref)) {
      fz_strlcpy(name, pdf_to_name(ctx, pdf_dict_get_key(ctx, sub, i)), size);
      return;
    }
  }
  for (int k = 1;; ++k) {
    fz_snprintf(name, size, "%s%d", prefix, k);
    if (!pdf_dict_gets(ctx, sub, name)) break;
  }
  pdf_dict_puts(ctx, sub, name, ref);
}

// Inside fz_try: an ExtGState with fill and stroke alpha and a blend mode.
void AddGState(fz_context* ctx, pdf_document* doc, pdf_obj* pageObj, float fillAlpha,
               float strokeAlpha, const char* blend, char* name, size_t size) {
  pdf_obj* gs = pdf_new_dict(ctx, doc, 4);
  pdf_obj* ref = nullptr;
  fz_var(ref);
  fz_try(ctx) {
    pdf_dict_put(ctx, gs, PDF_NAME(Type), PDF_NAME(ExtGState));
    pdf_dict_put_real(ctx, gs, PDF_NAME(ca), fillAlpha);
    pdf_dict_put_real(ctx, gs, PDF_NAME(CA), strokeAlpha);
    if (blend) pdf_dict_put_name(ctx, gs, PDF_NAME(BM), blend);
    ref = pdf_add_object(ctx, doc, gs);
    AddResource(ctx, pageObj, PDF_NAME(ExtGState), "GS", ref, name, size);
  }
  fz_always(ctx) {
    pdf_drop_obj(ctx, gs);
    pdf_drop_obj(ctx, ref);
  }
  fz_catch(ctx) fz_rethrow(ctx);
}

const char* BlendName(TBlendMode m) {
  static const char* names[] = {"Normal", "Multiply", "Screen", "Overlay", "Darken", "Lighten",
                                "ColorDodge", "ColorBurn", "HardLight", "SoftLight",
                                "Difference", "Exclusion", "Hue", "Saturation", "Color",
                                "Luminosity"};
  int i = static_cast<int>(m);
  return i > 0 && i < 16 ? names[i] : nullptr;
}

// Parses "1-3,5", "" or "*" against a page count; false for anything else
// or a page outside 1..count.
bool ParseRange(const std::string& text, int count, std::vector<int>& pages) {
  pages.clear();
  std::string s;
  for (char c : text)
    if (c != ' ') s += c;
  if (s.empty() || s == "*") {
    for (int i = 1; i <= count; ++i) pages.push_back(i);
    return count > 0;
  }
  size_t pos = 0;
  while (pos <= s.size()) {
    size_t comma = s.find(',', pos);
    std::string part = s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    size_t dash = part.find('-');
    try {
      size_t used = 0;
      if (dash == std::string::npos) {
        int p = std::stoi(part, &used);
        if (used != part.size() || p < 1 || p > count) return false;
        pages.push_back(p);
      } else {
        std::string a = part.substr(0, dash), b = part.substr(dash + 1);
        int from = std::stoi(a, &used);
        if (used != a.size()) return false;
        int to = std::stoi(b, &used);
        if (used != b.size()) return false;
        if (from < 1 || to < 1 || from > count || to > count) return false;
        if (from <= to) for (int p = from; p <= to; ++p) pages.push_back(p);
        else for (int p = from; p >= to; --p) pages.push_back(p);
      }
    } catch (const std::exception&) {
      return false;
    }
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return !pages.empty();
}

}  // namespace

void TPdf::LoadFont(const std::string& fontFile) {
  Require();
  std::shared_ptr<TTextShaper> shaper;
  try {
    shaper = std::make_shared<TTextShaper>(fontFile);
  } catch (const EPdfError&) {
    throw EPdfError("Cannot load font \"" + fontFile + "\"");
  }
  fz_context* ctx = doc_->ctx;
  fz_drop_font(ctx, doc_->font);
  doc_->font = fz_keep_font(ctx, shaper->Face()->Font);
  doc_->fontFile = fontFile;
  doc_->shaper = std::move(shaper);
}

std::shared_ptr<TPdfTextMeasurer> TPdf::TextMeasurer(const std::string& fontFile) {
  Require();
  auto known = doc_->measurers.find(fontFile);
  if (known != doc_->measurers.end()) return known->second;
  // A font that cannot be read throws before anything is kept.
  auto made = doc_->shaper && doc_->fontFile == fontFile ? std::make_shared<TPdfTextMeasurer>(doc_->shaper)
                                                         : std::make_shared<TPdfTextMeasurer>(fontFile);
  doc_->measurers.emplace(fontFile, made);
  return made;
}

void TPdf::AddPage(int pageNumber, double width, double height) {
  Require();
  if (!(width > 0) || !(height > 0)) throw EPdfError("Invalid page size");
  int count = GetPageCount();
  int at = std::clamp(pageNumber, 1, count + 1) - 1;
  fz_context* ctx = doc_->ctx;
  pdf_document* doc = doc_->doc;
  fz_rect box = fz_make_rect(0, 0, static_cast<float>(width), static_cast<float>(height));
  int contentsNum = 0;
  pdf_obj* res = nullptr;
  fz_buffer* contents = nullptr;
  pdf_obj* page = nullptr;
  char message[256];
  auto body = [&] {
    res = pdf_new_dict(ctx, doc, 2);
    contents = fz_new_buffer(ctx, 16);
    page = pdf_add_page(ctx, doc, box, 0, res, contents);
    pdf_insert_page(ctx, doc, at, page);
    contentsNum = pdf_to_num(ctx, pdf_dict_get(ctx, page, PDF_NAME(Contents)));
  };
  int code = 0;
  bool ok = FzRun(ctx, body, message, sizeof message, &code);
  pdf_drop_obj(ctx, page);
  fz_drop_buffer(ctx, contents);
  pdf_drop_obj(ctx, res);
  if (!ok) throw PdfLibraryError(code, message);
  if (contentsNum > 0) doc_->ownStreams.insert(contentsNum);
  ++doc_->revision;
  ++doc_->pageCount;
  pageNumber_ = at + 1;
}

void TPdf::DeletePage(int pageNumber) {
  Require();
  if (pageNumber < 1 || pageNumber > GetPageCount()) throw EPdfError("Page number out of range");
  fz_context* ctx = doc_->ctx;
  pdf_document* doc = doc_->doc;
  FzCall(ctx, [&] { pdf_delete_page(ctx, doc, pageNumber - 1); });
  // The pages from there on stand at other numbers now.
  auto& loaded = doc_->loadedPages;
  loaded.erase(loaded.lower_bound(pageNumber), loaded.end());
  ++doc_->revision;
  --doc_->pageCount;
  pageNumber_ = std::min(pageNumber_, doc_->pageCount);
}

void TPdf::PackPageContent(int pageNumber) {
  Require();
  if (pageNumber < 1 || pageNumber > GetPageCount()) throw EPdfError("Page number out of range");
  fz_context* ctx = doc_->ctx;
  pdf_document* doc = doc_->doc;
  fz_buffer* plain = nullptr;
  fz_buffer* packed = nullptr;
  char message[256];
  auto pack = [&](pdf_obj* stream) {
    if (!pdf_is_stream(ctx, stream) || pdf_dict_get(ctx, stream, PDF_NAME(Filter))) return;
    fz_drop_buffer(ctx, plain);
    plain = nullptr;
    plain = pdf_load_stream(ctx, stream);
    unsigned char* data = nullptr;
    const size_t size = fz_buffer_storage(ctx, plain, &data);
    const uLong longSize = static_cast<uLong>(size);
    if (size != longSize) return;
    fz_drop_buffer(ctx, packed);
    packed = nullptr;
    // Deflated as saving deflates a stream (zlib's default level), so the
    // saved document is the same byte for byte.
    uLongf packedSize = compressBound(longSize);
    packed = fz_new_buffer(ctx, packedSize);
    if (compress(packed->data, &packedSize, data, longSize) != Z_OK) fz_throw(ctx, FZ_ERROR_GENERIC, "cannot deflate");
    packed->len = packedSize;
    pdf_update_stream(ctx, doc, stream, packed, 1);
    pdf_dict_put(ctx, stream, PDF_NAME(Filter), PDF_NAME(FlateDecode));
  };
  auto body = [&] {
    pdf_obj* contents = pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, doc, pageNumber - 1), PDF_NAME(Contents));
    if (pdf_is_array(ctx, contents))
      for (int i = 0; i < pdf_array_len(ctx, contents); ++i) pack(pdf_array_get(ctx, contents, i));
    else
      pack(contents);
  };
  int code = 0;
  const bool ok = FzRun(ctx, body, message, sizeof message, &code);
  fz_drop_buffer(ctx, plain);
  fz_drop_buffer(ctx, packed);
  if (!ok) throw PdfLibraryError(code, message);
  ++doc_->revision;
}

namespace {

// Appends Data to the content of a page: extends the stream this layer last
// wrote there, or adds a new one (the page's own content kept inside q/Q).
void AppendContent(TPdfDocHandle& h, int pageNumber, const std::string& data) {
  fz_context* ctx = h.ctx;
  pdf_document* doc = h.doc;
  std::set<int>& own = h.ownStreams;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data.data());
  size_t size = data.size();
  int added = 0;
  fz_buffer* buf = nullptr;
  fz_buffer* old = nullptr;
  pdf_obj* ref = nullptr;
  pdf_obj* qref = nullptr;
  char message[256];
  auto body = [&] {
    pdf_obj* pageObj = pdf_lookup_page_obj(ctx, doc, pageNumber - 1);
    pdf_obj* contents = pdf_dict_get(ctx, pageObj, PDF_NAME(Contents));
    pdf_obj* last = pdf_is_array(ctx, contents)
                        ? pdf_array_get(ctx, contents, pdf_array_len(ctx, contents) - 1)
                        : contents;
    if (last && pdf_is_stream(ctx, last) && own.count(pdf_to_num(ctx, last))) {
      old = pdf_load_stream(ctx, last);
      fz_append_data(ctx, old, bytes, size);
      pdf_update_stream(ctx, doc, last, old, 0);
      return;
    }
    buf = fz_new_buffer(ctx, size + 4);
    if (contents) fz_append_string(ctx, buf, "Q\n");
    fz_append_data(ctx, buf, bytes, size);
    ref = pdf_add_stream(ctx, doc, buf, nullptr, 0);
    added = pdf_to_num(ctx, ref);
    if (!contents) {
      pdf_dict_put(ctx, pageObj, PDF_NAME(Contents), ref);
      return;
    }
    fz_drop_buffer(ctx, buf);
    buf = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>("q\n"), 2);
    qref = pdf_add_stream(ctx, doc, buf, nullptr, 0);
    if (pdf_is_array(ctx, contents)) {
      pdf_array_insert(ctx, contents, qref, 0);
      pdf_array_push(ctx, contents, ref);
    } else {
      pdf_obj* arr = pdf_new_array(ctx, doc, 3);
      pdf_array_push(ctx, arr, qref);
      pdf_array_push(ctx, arr, contents);
      pdf_array_push(ctx, arr, ref);
      pdf_dict_put_drop(ctx, pageObj, PDF_NAME(Contents), arr);
    }
  };
  int code = 0;
  bool ok = FzRun(ctx, body, message, sizeof message, &code);
  fz_drop_buffer(ctx, buf);
  fz_drop_buffer(ctx, old);
  pdf_drop_obj(ctx, ref);
  pdf_drop_obj(ctx, qref);
  if (!ok) throw PdfLibraryError(code, message);
  if (added > 0) own.insert(added);
  ++h.revision;
}

}  // namespace

TPdfResult TPdf::AddJpegImage(const QByteArray& jpeg, double x, double y, double width,
                              double height) {
  RequirePage();
  if (jpeg.isEmpty()) return TPdfResult::Failed("No image data");
  fz_context* ctx = doc_->ctx;
  pdf_document* doc = doc_->doc;
  fz_buffer* buf = nullptr;
  fz_image* image = nullptr;
  pdf_obj* ref = nullptr;
  int isJpeg = 0;
  char name[32] = {0};
  int page = pageNumber_;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(jpeg.constData());
  size_t size = static_cast<size_t>(jpeg.size());
  char message[256];
  auto body = [&] {
    buf = fz_new_buffer_from_copied_data(ctx, bytes, size);
    image = fz_new_image_from_buffer(ctx, buf);
    fz_compressed_buffer* cb = fz_compressed_image_buffer(ctx, image);
    isJpeg = cb && cb->params.type == FZ_IMAGE_JPEG;
    if (!isJpeg) return;
    ref = pdf_add_image(ctx, doc, image);
    pdf_obj* pageObj = pdf_lookup_page_obj(ctx, doc, page - 1);
    AddResource(ctx, pageObj, PDF_NAME(XObject), "Im", ref, name, sizeof name);
  };
  bool ok = FzRun(ctx, body, message, sizeof message);
  pdf_drop_obj(ctx, ref);
  fz_drop_image(ctx, image);
  fz_drop_buffer(ctx, buf);
  if (!ok) return TPdfResult::Failed(message);
  if (!isJpeg) return TPdfResult::Failed("Not a JPEG image");
  std::string ops = "q\n" + Num(width) + " 0 0 " + Num(height) + " " + Num(x) + " " + Num(y) +
                    " cm\n/" + name + " Do\nQ\n";
  AppendContent(*doc_, pageNumber_, ops);
  return {};
}

void TPdf::CreatePath(double x, double y, TFillMode fillMode, TColor fillColor, int fillAlpha,
                      bool stroke, TColor strokeColor, int strokeAlpha, double strokeWidth,
                      TLineCap lineCap, TLineJoin lineJoin, TBlendMode blendMode) {
  RequirePage();
  path_ = std::make_unique<PathState>();
  path_->fillMode = fillMode;
  path_->fillColor = fillColor;
  path_->fillAlpha = std::clamp(fillAlpha, 0, 255);
  path_->stroke = stroke;
  path_->strokeColor = strokeColor;
  path_->strokeAlpha = std::clamp(strokeAlpha, 0, 255);
  path_->strokeWidth = strokeWidth;
  path_->cap = lineCap;
  path_->join = lineJoin;
  path_->blend = blendMode;
  path_->ops = Num(x) + " " + Num(y) + " m\n";
}

void TPdf::MoveTo(double x, double y) {
  if (!path_) throw EPdfError("No path started");
  path_->ops += Num(x) + " " + Num(y) + " m\n";
}

void TPdf::LineTo(double x, double y) {
  if (!path_) throw EPdfError("No path started");
  path_->ops += Num(x) + " " + Num(y) + " l\n";
}

void TPdf::ClosePath() {
  if (!path_) throw EPdfError("No path started");
  path_->ops += "h\n";
}

bool TPdf::AddPath() {
  RequirePage();
  if (!path_) return false;
  std::unique_ptr<PathState> p = std::move(path_);
  std::string ops = "q\n";
  if (p->fillAlpha < 255 || p->strokeAlpha < 255 || p->blend != bmNormal) {
    fz_context* ctx = doc_->ctx;
    pdf_document* doc = doc_->doc;
    int page = pageNumber_;
    char name[32] = {0};
    float fa = p->fillAlpha / 255.0f, sa = p->strokeAlpha / 255.0f;
    const char* blend = BlendName(p->blend);
    FzCall(ctx, [&] {
      AddGState(ctx, doc, pdf_lookup_page_obj(ctx, doc, page - 1), fa, sa, blend, name, sizeof name);
    });
    ops += std::string("/") + name + " gs\n";
  }
  ops += ColorOps(p->fillColor, "rg") + ColorOps(p->strokeColor, "RG");
  ops += Num(p->strokeWidth) + " w\n";
  if (p->cap != lcDefault) ops += std::to_string(static_cast<int>(p->cap) - 1) + " J\n";
  if (p->join != ljDefault) ops += std::to_string(static_cast<int>(p->join) - 1) + " j\n";
  ops += p->ops;
  const char* paint = "n";
  bool fill = p->fillMode != fmNone;
  if (fill && p->stroke) paint = p->fillMode == fmAlternate ? "B*" : "B";
  else if (fill) paint = p->fillMode == fmAlternate ? "f*" : "f";
  else if (p->stroke) paint = "S";
  ops += std::string(paint) + "\nQ\n";
  AppendContent(*doc_, pageNumber_, ops);
  return true;
}

namespace {

// Inside fz_try: the advances of Count glyph ids of a font dictionary made
// by pdf_add_cid_font (its DW and W), in thousandths of an em.
void ReadWidths(fz_context* ctx, pdf_obj* type0, float* out, int count) {
  pdf_obj* cid = pdf_array_get(ctx, pdf_dict_get(ctx, type0, PDF_NAME(DescendantFonts)), 0);
  const float dw = pdf_dict_get(ctx, cid, PDF_NAME(DW)) ? pdf_dict_get_real(ctx, cid, PDF_NAME(DW)) : 1000;
  for (int i = 0; i < count; ++i) out[i] = dw;
  pdf_obj* w = pdf_dict_get(ctx, cid, PDF_NAME(W));
  const int len = pdf_array_len(ctx, w);
  for (int i = 0; i + 1 < len;) {
    const int first = pdf_array_get_int(ctx, w, i);
    pdf_obj* next = pdf_array_get(ctx, w, i + 1);
    if (pdf_is_array(ctx, next)) {
      const int m = pdf_array_len(ctx, next);
      for (int k = 0; k < m; ++k)
        if (first + k >= 0 && first + k < count) out[first + k] = pdf_array_get_real(ctx, next, k);
      i += 2;
    } else {
      const int last = pdf_to_int(ctx, next);
      const float v = pdf_array_get_real(ctx, w, i + 2);
      for (int c = std::max(first, 0); c <= last && c < count; ++c) out[c] = v;
      i += 3;
    }
  }
}

void AppendHex4(std::string& out, unsigned v) {
  static const char hex[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out += hex[(v >> shift) & 15];
}

// Characters as UTF-16 in hexadecimal digits.
std::string Utf16Hex(const std::u32string& text) {
  std::u16string units;
  for (char32_t c : text) AppendUtf16(units, c);
  std::string out;
  for (char16_t u : units) AppendHex4(out, u);
  return out;
}

}  // namespace

// Appends Data to the content of page PageNumber of H (see AppendContent).
void AppendPageContent(TPdfDocHandle& h, int pageNumber, const std::string& data) {
  AppendContent(h, pageNumber, data);
}

void TPdf::SetTextParagraph(const std::u16string& text) {
  Require();
  if (doc_->shaper) doc_->shaper->SetParagraph(Utf16ToUtf32(text));
}

void TPdf::SetInlineBoxes(std::vector<double> widths, std::function<void(const TPlacedBox&)> draw) {
  boxWidths_ = std::move(widths);
  drawBox_ = std::move(draw);
}

bool TPdf::CreateText(const std::u16string& text, double fontSize, double x, double y, TColor color,
                      int alpha, TTextDirection direction) {
  RequirePage();
  if (!doc_->font || !doc_->shaper) throw EPdfError(PdfNoFontMessage);
  if (text.empty()) return true;
  const std::u32string cps = Utf16ToUtf32(text);
  if (std::any_of(cps.begin(), cps.end(), IsInlineBox)) {
    // A line with inline boxes: the text between them is written run by
    // run, each box leaves its room free. Runs and boxes stand in the
    // line's bidirectional order, a box counting as an object in the text:
    // among right-to-left words the boxes follow one another from the
    // right, beside a left-to-right word a box keeps its place in that
    // word's order.
    const std::vector<TLinePart> parts = InlineParts(cps, direction);
    std::vector<unsigned char> levels;
    for (const TLinePart& p : parts) levels.push_back(p.Level);
    double pen = x;
    for (size_t k : VisualOrder(levels)) {
      const TLinePart& p = parts[k];
      if (p.Box) {
        const size_t n = cps[p.Begin] - InlineBoxBase;
        if (drawBox_) drawBox_({n, pen, y, fontSize});
        pen += (n < boxWidths_.size() ? boxWidths_[n] : 0) * fontSize;
        continue;
      }
      const std::u32string run = cps.substr(p.Begin, p.End - p.Begin);
      const TTextDirection runDirection = p.Level % 2 == 1 ? TTextDirection::RightToLeft : TTextDirection::LeftToRight;
      std::u16string units;
      for (char32_t c : run) AppendUtf16(units, c);
      if (!CreateText(units, fontSize, pen, y, color, alpha, runDirection)) return false;
      pen += doc_->shaper->Shape(run, runDirection).Width * fontSize;
    }
    return true;
  }
  const TShapedText shaped = doc_->shaper->Shape(cps, direction);
  fz_context* ctx = doc_->ctx;
  pdf_document* doc = doc_->doc;
  int page = pageNumber_;
  // Each font used goes into the file once, with its resource name and the
  // advances its dictionary gives.
  std::map<fz_font*, std::string> names;
  for (const TShapedRun& run : shaped.Runs) {
    fz_font* f = run.Face->Font;
    if (names.count(f)) continue;
    auto it = doc_->fontRefs.find(f);
    if (it == doc_->fontRefs.end()) {
      pdf_obj* ref = nullptr;
      FzCall(ctx, [&] { ref = pdf_add_cid_font(ctx, doc, f); });
      it = doc_->fontRefs.emplace(fz_keep_font(ctx, f), ref).first;
      doc_->fontIndex[f] = run.Face->Index;
      const int count = static_cast<int>(hb_face_get_glyph_count(hb_font_get_face(run.Face->Hb)));
      std::vector<float>& widths = doc_->fontWidths[f];
      widths.assign(static_cast<size_t>(std::max(count, 0)), 1000.0f);
      float* out = widths.data();
      FzCall(ctx, [&] { ReadWidths(ctx, ref, out, count); });
    }
    char name[32] = {0};
    pdf_obj* ref = it->second;
    FzCall(ctx, [&] {
      AddResource(ctx, pdf_lookup_page_obj(ctx, doc, page - 1), PDF_NAME(Font), "F", ref, name, sizeof name);
    });
    names[f] = name;
  }
  // What each glyph stands for, for the file's text.
  std::vector<std::vector<TGlyphReading>> readings;
  for (const TShapedRun& run : shaped.Runs) {
    readings.push_back(GlyphReadings(shaped, run));
    auto& used = doc_->glyphsUsed[run.Face->Font];
    for (size_t k = 0; k < run.Glyphs.size(); ++k) {
      const TGlyphReading& r = readings.back()[k];
      used.emplace(static_cast<int>(run.Glyphs[k].Gid), r.Text);
      for (char32_t c : r.Hidden) used.emplace(static_cast<int>(run.Face->Glyph(c)), std::u32string(1, c));
    }
  }

  std::string ops = "q\n";
  if (alpha < 255) {
    char name[32] = {0};
    float a = std::clamp(alpha, 0, 255) / 255.0f;
    FzCall(ctx, [&] {
      AddGState(ctx, doc, pdf_lookup_page_obj(ctx, doc, page - 1), a, a, nullptr, name, sizeof name);
    });
    ops += std::string("/") + name + " gs\n";
  }
  ops += ColorOps(color, "rg");
  // The text as written, for readers that take it from here rather than
  // from the glyphs, which stand in the order they are drawn (a vowel sign
  // before its consonant). Readers order right-to-left text by the places
  // of its glyphs themselves, and would turn such a text round once more.
  bool rightToLeft = false;
  for (const TShapedRun& run : shaped.Runs) rightToLeft = rightToLeft || run.RightToLeft;
  if (!rightToLeft) {
    ops += "/Span <</ActualText <FEFF";
    for (char16_t u : text) AppendHex4(ops, u);
    ops += ">>> BDC\n";
  }
  ops += "BT\n";
  // Glyphs left to right, each at the place the shaping gave it: a TJ
  // array moves the pen where the font's own advance would put it
  // elsewhere, a new text matrix where a glyph sits off the baseline.
  double pen = 0, atX = 0, atY = 0;
  bool placed = false, open = false;
  fz_font* current = nullptr;
  for (size_t n = 0; n < shaped.Runs.size(); ++n) {
    const TShapedRun& run = shaped.Runs[n];
    fz_font* f = run.Face->Font;
    const std::vector<float>& widths = doc_->fontWidths[f];
    if (f != current) {
      if (open) ops += "] TJ\n";
      open = false;
      ops += "/" + names[f] + " " + Num(fontSize) + " Tf\n";
      current = f;
    }
    // Each glyph's pen position; a right-to-left cluster's glyphs go into
    // the content in reading order (a letter before its marks), so that
    // text extractors that take the glyphs as drawn keep a mark on its
    // letter (a mark drawn before its letter starts a line of its own in
    // MuPDF's).
    std::vector<double> pens(run.Glyphs.size());
    for (size_t k = 0; k < run.Glyphs.size(); ++k) {
      pens[k] = pen;
      pen += run.Glyphs[k].Advance * fontSize;
    }
    std::vector<size_t> order(run.Glyphs.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    if (run.RightToLeft)
      for (size_t a = 0; a < order.size();) {
        size_t b = a;
        while (b < order.size() && run.Glyphs[b].Cluster == run.Glyphs[a].Cluster) ++b;
        std::reverse(order.begin() + static_cast<std::ptrdiff_t>(a), order.begin() + static_cast<std::ptrdiff_t>(b));
        a = b;
      }
    for (size_t k : order) {
      const TShapedGlyph& g = run.Glyphs[k];
      const double gx = pens[k] + g.XOffset * fontSize, gy = g.YOffset * fontSize;
      if (!placed) {
        ops += "1 0 0 1 " + Num(x + gx) + " " + Num(y) + " Tm\n";
        atX = gx;
        placed = true;
      }
      // A glyph off the baseline (a mark) is raised by the text rise, so the
      // line keeps one baseline for readers that group glyphs by it.
      if (std::abs(gy - atY) > 1e-6) {
        if (open) ops += "] TJ\n";
        open = false;
        ops += Num(gy) + " Ts\n";
        atY = gy;
      }
      const TGlyphReading& reading = readings[n][k];
      if (!reading.Actual.empty()) {
        if (open) ops += "] TJ\n";
        open = false;
        ops += "/Span <</ActualText <FEFF" + Utf16Hex(reading.Actual) + ">>> BDC\n";
      }
      if (!open) ops += "[";
      open = true;
      if (std::abs(gx - atX) > 1e-4) ops += Num(-(gx - atX) * 1000 / fontSize) + " ";
      ops += "<";
      AppendHex4(ops, g.Gid & 0xFFFF);
      ops += ">";
      const float w = g.Gid < widths.size() ? widths[g.Gid] : 1000.0f;
      atX = gx + w / 1000.0 * fontSize;
      if (!reading.Actual.empty()) {
        ops += "] TJ\nEMC\n";
        open = false;
      }
      // The glyph's further characters, invisible, one by one across its
      // width; the pen goes back to where the glyph left it.
      if (!reading.Hidden.empty()) {
        if (open) ops += "] TJ\n";
        open = false;
        ops += "3 Tr\n";
        const double step = g.Advance * fontSize / static_cast<double>(reading.Hidden.size() + 1);
        for (size_t h = 0; h < reading.Hidden.size(); ++h) {
          ops += "1 0 0 1 " + Num(x + gx + step * static_cast<double>(h + 1)) + " " + Num(y) + " Tm\n<";
          AppendHex4(ops, run.Face->Glyph(reading.Hidden[h]) & 0xFFFF);
          ops += "> Tj\n";
        }
        ops += "0 Tr\n1 0 0 1 " + Num(x + atX) + " " + Num(y) + " Tm\n";
      }
    }
  }
  if (open) ops += "] TJ\n";
  ops += rightToLeft ? "ET\nQ\n" : "ET\nEMC\nQ\n";
  AppendContent(*doc_, pageNumber_, ops);
  return true;
}

namespace {

// Inside fz_try: the page reference at the head of a destination array, or
// nullptr.
pdf_obj* DestPage(fz_context* ctx, pdf_obj* dest) {
  if (pdf_is_array(ctx, dest)) {
    pdf_obj* first = pdf_array_get(ctx, dest, 0);
    if (pdf_is_indirect(ctx, first) && pdf_is_dict(ctx, first)) return first;
  }
  return nullptr;
}

struct ImportState {
  pdf_document* src;
  pdf_document* dst;
  const int* pages;
  int count;
  int at;  // 0-based insert position
};

// Inside fz_try: copies one annotation into the page DstPage.
void GraftAnnot(fz_context* ctx, ImportState* s, TGraftMap* map, pdf_obj* annot, pdf_obj* dstPage,
                pdf_obj* newAnnots, pdf_obj* target, int viaAction, int targetIndex) {
  pdf_obj* copy = pdf_copy_dict(ctx, annot);
  pdf_obj* grafted = nullptr;
  pdf_obj* ref = nullptr;
  fz_var(grafted);
  fz_var(ref);
  fz_try(ctx) {
    // Links to other pages and parents would drag whole source pages in.
    pdf_dict_del(ctx, copy, PDF_NAME(P));
    pdf_dict_del(ctx, copy, PDF_NAME(Popup));
    pdf_dict_del(ctx, copy, PDF_NAME(Parent));
    if (target) {
      if (viaAction) pdf_dict_del(ctx, copy, PDF_NAME(A));
      else pdf_dict_del(ctx, copy, PDF_NAME(Dest));
    }
    grafted = GraftObject(ctx, map, copy);
    if (target && targetIndex >= 0) {
      pdf_obj* dest = pdf_new_array(ctx, s->dst, 2);
      pdf_dict_put_drop(ctx, grafted, PDF_NAME(Dest), dest);
      pdf_array_push(ctx, dest, pdf_lookup_page_obj(ctx, s->dst, targetIndex));
      pdf_array_push(ctx, dest, PDF_NAME(Fit));
    }
    pdf_dict_put(ctx, grafted, PDF_NAME(P), dstPage);
    ref = pdf_add_object(ctx, s->dst, grafted);
    pdf_array_push(ctx, newAnnots, ref);
  }
  fz_always(ctx) {
    pdf_drop_obj(ctx, ref);
    pdf_drop_obj(ctx, grafted);
    pdf_drop_obj(ctx, copy);
  }
  fz_catch(ctx) fz_rethrow(ctx);
}

// Copies the pages, then their annotations through the same graft map.
// Internal destinations are pointed at the copied pages, or dropped when
// their page was not copied. No C++ objects with destructors live here.
void ImportBody(fz_context* ctx, ImportState* s, TGraftMap* map) {
  for (int i = 0; i < s->count; ++i) GraftPage(ctx, map, s->at + i, s->src, s->pages[i] - 1);
  for (int i = 0; i < s->count; ++i) {
    pdf_obj* srcPage = pdf_lookup_page_obj(ctx, s->src, s->pages[i] - 1);
    pdf_obj* dstPage = pdf_lookup_page_obj(ctx, s->dst, s->at + i);
    pdf_obj* annots = pdf_dict_get(ctx, srcPage, PDF_NAME(Annots));
    int n = pdf_array_len(ctx, annots);
    if (n == 0) continue;
    pdf_obj* newAnnots = pdf_new_array(ctx, s->dst, n);
    pdf_dict_put_drop(ctx, dstPage, PDF_NAME(Annots), newAnnots);
    for (int k = 0; k < n; ++k) {
      pdf_obj* annot = pdf_array_get(ctx, annots, k);
      if (!pdf_is_dict(ctx, annot)) continue;
      if (pdf_name_eq(ctx, pdf_dict_get(ctx, annot, PDF_NAME(Subtype)), PDF_NAME(Popup))) continue;
      // Which copied page a destination names, found before grafting.
      pdf_obj* action = pdf_dict_get(ctx, annot, PDF_NAME(A));
      pdf_obj* target = DestPage(ctx, pdf_dict_get(ctx, annot, PDF_NAME(Dest)));
      int viaAction = 0;
      if (!target && pdf_name_eq(ctx, pdf_dict_get(ctx, action, PDF_NAME(S)), PDF_NAME(GoTo))) {
        target = DestPage(ctx, pdf_dict_get(ctx, action, PDF_NAME(D)));
        viaAction = target != nullptr;
      }
      int targetIndex = -1;
      if (target) {
        int srcIndex = pdf_lookup_page_number(ctx, s->src, target);
        for (int j = 0; j < s->count; ++j)
          if (s->pages[j] - 1 == srcIndex) targetIndex = s->at + j;
      }
      GraftAnnot(ctx, s, map, annot, dstPage, newAnnots, target, viaAction, targetIndex);
    }
  }
}

}  // namespace

TPdfResult TPdf::ImportPages(const TPdf& source, const std::string& range, int insertAt) {
  Require();
  if (!source.doc_) return TPdfResult::Failed(PdfNotActiveMessage);
  std::vector<int> pages;
  if (!ParseRange(range, source.GetPageCount(), pages))
    return TPdfResult::Failed("Invalid page range \"" + range + "\"");
  int count = GetPageCount();
  ImportState s{source.doc_->doc, doc_->doc, pages.data(), static_cast<int>(pages.size()),
                std::clamp(insertAt, 1, count + 1) - 1};
  ImportState* sp = &s;
  fz_context* ctx = doc_->ctx;
  TGraftMap* map = nullptr;
  int before = 0, after = 0;
  char message[256];
  auto body = [&] {
    before = pdf_count_pages(ctx, sp->dst);
    after = before;
    map = NewGraftMap(ctx, sp->dst);
    ImportBody(ctx, sp, map);
  };
  bool ok = FzRun(ctx, body, message, sizeof message);
  // Pages copied before a failure stay; count what the tree gained.
  char ignored[256];
  auto recount = [&] { after = pdf_count_pages(ctx, sp->dst); };
  FzRun(ctx, recount, ignored, sizeof ignored);
  DropGraftMap(ctx, map);
  ++doc_->revision;
  doc_->pageCount += after - before;
  if (doc_->pageCount > 0 && pageNumber_ == 0) pageNumber_ = 1;
  if (!ok) return TPdfResult::Failed(message);
  return {};
}

namespace {

// A MuPDF output over the open temporary of a file replacement: plain
// writes to its descriptor, whose failures become MuPDF errors.
void FdWrite(fz_context* ctx, void* state, const void* data, size_t n) {
  const int fd = *static_cast<int*>(state);
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) fz_throw(ctx, FZ_ERROR_GENERIC, "%s", std::strerror(w < 0 ? errno : EIO));
    p += w;
    n -= static_cast<size_t>(w);
  }
}

void FdSeek(fz_context* ctx, void* state, int64_t offset, int whence) {
  if (::lseek(*static_cast<int*>(state), static_cast<off_t>(offset), whence) < 0)
    fz_throw(ctx, FZ_ERROR_GENERIC, "%s", std::strerror(errno));
}

int64_t FdTell(fz_context* ctx, void* state) {
  off_t at = ::lseek(*static_cast<int*>(state), 0, SEEK_CUR);
  if (at < 0) fz_throw(ctx, FZ_ERROR_GENERIC, "%s", std::strerror(errno));
  return at;
}

}  // namespace

TPdfResult TPdf::SaveAs(const std::string& fileName, TSaveOption, TPdfVersion) {
  Require();
  if (fileName.empty()) return TPdfResult::Failed("No file name");
  try {
    // Written beside the target first, so a failure leaves the old file.
    TFileReplacement file(fileName);
    int fd = file.Descriptor();
    fz_context* ctx = doc_->ctx;
    pdf_document* doc = doc_->doc;
    fz_output* out = nullptr;
    char message[256];
    TFontSubsets subsets(*doc_);  // the fonts written with the glyphs in use only
    auto body = [&] {
      pdf_write_options opts = pdf_default_write_options;
      opts.do_garbage = 1;
      opts.do_compress = 1;
      opts.do_compress_images = 1;
      opts.do_compress_fonts = 1;
      out = fz_new_output(ctx, 8192, &fd, FdWrite, nullptr, nullptr);
      out->seek = FdSeek;
      out->tell = FdTell;
      pdf_write_document(ctx, doc, out, &opts);
      fz_close_output(ctx, out);
    };
    bool ok = FzRun(ctx, body, message, sizeof message);
    fz_drop_output(ctx, out);
    if (!ok) return TPdfResult::Failed(message);
    file.Commit();
  } catch (const EFileWriteError& e) {
    return TPdfResult::Failed(e.what());
  }
  return {};
}

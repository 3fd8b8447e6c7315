// Saving the fonts that CreateText embeds with only the glyphs the
// document uses. Glyph ids stay as they are (the text is written with
// Identity-H, glyph id = character code), so the subset is a drop-in for
// the whole font; its ToUnicode map is written for the used glyphs. The
// whole fonts come back once the file is written, so that text added later
// finds every glyph.
#include <hb-subset.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/utf.h"
#include "platform/pdfpage.h"

namespace {

// The font file of a Type0 font written by pdf_add_cid_font: the font
// descriptor that holds it and the key it stands under. Inside fz_try.
pdf_obj* FontFileOf(fz_context* ctx, pdf_obj* type0, pdf_obj** descriptor, pdf_obj** key) {
  pdf_obj* cid = pdf_array_get(ctx, pdf_dict_get(ctx, type0, PDF_NAME(DescendantFonts)), 0);
  *descriptor = pdf_dict_get(ctx, cid, PDF_NAME(FontDescriptor));
  pdf_obj* file = pdf_dict_get(ctx, *descriptor, PDF_NAME(FontFile2));
  *key = PDF_NAME(FontFile2);
  if (!file) {
    // An OpenType font with CFF outlines; a bare CFF font is left whole.
    file = pdf_dict_get(ctx, *descriptor, PDF_NAME(FontFile3));
    *key = PDF_NAME(FontFile3);
    if (!pdf_name_eq(ctx, pdf_dict_get(ctx, file, PDF_NAME(Subtype)), PDF_NAME(OpenType))) file = nullptr;
  }
  return pdf_is_stream(ctx, file) ? file : nullptr;
}

// Face Index of the font Data keeping the glyphs Gids (and glyph 0) at
// their ids, as a font file of its own; empty when HarfBuzz cannot subset
// it.
std::string SubsetFont(const unsigned char* data, size_t size, int index,
                       const std::map<int, std::u32string>& glyphs) {
  std::string out;
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data), static_cast<unsigned>(size),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(index));
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (input) {
    hb_set_t* keep = hb_subset_input_glyph_set(input);
    hb_set_t* unicodes = hb_subset_input_unicode_set(input);
    for (const auto& [gid, text] : glyphs) {
      hb_set_add(keep, static_cast<hb_codepoint_t>(gid));
      for (char32_t cp : text) hb_set_add(unicodes, static_cast<hb_codepoint_t>(cp));
    }
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
    // A PDF viewer draws glyphs by id: the layout tables are not used.
    hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char* tag : {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "kern", "morx", "kerx"})
      hb_set_add(drop, hb_tag_from_string(tag, 4));
    if (hb_face_t* subset = hb_subset_or_fail(face, input)) {
      hb_blob_t* result = hb_face_reference_blob(subset);
      unsigned length = 0;
      const char* bytes = hb_blob_get_data(result, &length);
      if (bytes && length > 0) out.assign(bytes, length);
      hb_blob_destroy(result);
      hb_face_destroy(subset);
    }
    hb_subset_input_destroy(input);
  }
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  return out;
}

// A ToUnicode CMap of the glyphs: each glyph id to its characters in
// UTF-16 (a glyph that stands for none is left out).
std::string ToUnicodeMap(const std::map<int, std::u32string>& all) {
  std::map<int, std::u32string> glyphs;
  for (const auto& [gid, text] : all)
    if (!text.empty()) glyphs.emplace(gid, text);
  std::string m =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  char line[48];
  auto it = glyphs.begin();
  while (it != glyphs.end()) {
    // At most 100 entries a section.
    size_t n = 0;
    for (auto j = it; j != glyphs.end() && n < 100; ++j) ++n;
    m += std::to_string(n) + " beginbfchar\n";
    for (size_t k = 0; k < n; ++k, ++it) {
      std::snprintf(line, sizeof line, "<%04X> <", it->first & 0xFFFF);
      m += line;
      std::u16string units;
      for (char32_t cp : it->second) AppendUtf16(units, cp);
      for (char16_t u : units) {
        std::snprintf(line, sizeof line, "%04X", static_cast<unsigned>(u));
        m += line;
      }
      m += ">\n";
    }
    m += "endbfchar\n";
  }
  m += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return m;
}

}  // namespace

TFontSubsets::TFontSubsets(TPdfDocHandle& doc) : doc_(doc) {
  fz_context* ctx = doc.ctx;
  pdf_document* pdf = doc.doc;
  char message[256];
  // MuPDF may load one fallback font more than once (for different
  // scripts) and embeds it once: the glyphs of all its loads go into the
  // one subset.
  struct Used {
    pdf_obj* ref = nullptr;
    int index = 0;  // the face in its file
    std::map<int, std::u32string> glyphs;
  };
  std::map<int, Used> byFont;
  for (const auto& [font, ref] : doc.fontRefs) {
    auto used = doc.glyphsUsed.find(font);
    if (used == doc.glyphsUsed.end() || used->second.empty()) continue;
    Used& entry = byFont[pdf_to_num(ctx, ref)];
    entry.ref = ref;
    auto index = doc.fontIndex.find(font);
    if (index != doc.fontIndex.end()) entry.index = index->second;
    entry.glyphs.insert(used->second.begin(), used->second.end());
  }
  for (const auto& [num, font] : byFont) {
    pdf_obj* const ref = font.ref;
    const std::map<int, std::u32string>& glyphs = font.glyphs;
    pdf_obj* type0 = ref;
    pdf_obj* descriptor = nullptr;
    pdf_obj* key = nullptr;
    pdf_obj* file = nullptr;
    fz_buffer* whole = nullptr;
    auto load = [&] {
      file = FontFileOf(ctx, type0, &descriptor, &key);
      if (file) whole = pdf_load_stream(ctx, file);
    };
    if (!FzRun(ctx, load, message, sizeof message) || !whole) {
      fz_drop_buffer(ctx, whole);
      continue;  // saved whole
    }
    unsigned char* data = nullptr;
    size_t size = fz_buffer_storage(ctx, whole, &data);
    const std::string subset = SubsetFont(data, size, font.index, glyphs);
    fz_drop_buffer(ctx, whole);
    if (subset.empty() || subset.size() >= size) continue;
    const std::string cmap = ToUnicodeMap(glyphs);

    const unsigned char* subsetBytes = reinterpret_cast<const unsigned char*>(subset.data());
    size_t subsetSize = subset.size();
    const unsigned char* cmapBytes = reinterpret_cast<const unsigned char*>(cmap.data());
    size_t cmapSize = cmap.size();
    const int openType = key == PDF_NAME(FontFile3);
    fz_buffer* buf = nullptr;
    pdf_obj* dict = nullptr;
    pdf_obj* newFile = nullptr;
    pdf_obj* newMap = nullptr;
    pdf_obj* oldFile = nullptr;
    pdf_obj* oldMap = nullptr;
    auto swap = [&] {
      buf = fz_new_buffer_from_copied_data(ctx, subsetBytes, subsetSize);
      dict = pdf_new_dict(ctx, pdf, 2);
      if (openType) pdf_dict_put(ctx, dict, PDF_NAME(Subtype), PDF_NAME(OpenType));
      else pdf_dict_put_int(ctx, dict, PDF_NAME(Length1), static_cast<int64_t>(subsetSize));
      newFile = pdf_add_stream(ctx, pdf, buf, dict, 0);
      fz_drop_buffer(ctx, buf);
      buf = fz_new_buffer_from_copied_data(ctx, cmapBytes, cmapSize);
      newMap = pdf_add_stream(ctx, pdf, buf, nullptr, 0);
      oldFile = pdf_keep_obj(ctx, pdf_dict_get(ctx, descriptor, key));
      oldMap = pdf_keep_obj(ctx, pdf_dict_get(ctx, type0, PDF_NAME(ToUnicode)));
      pdf_dict_put(ctx, descriptor, key, newFile);
      pdf_dict_put(ctx, type0, PDF_NAME(ToUnicode), newMap);
    };
    bool ok = FzRun(ctx, swap, message, sizeof message);
    fz_drop_buffer(ctx, buf);
    pdf_drop_obj(ctx, dict);
    Swap s{pdf_keep_obj(ctx, descriptor), key, oldFile, pdf_to_num(ctx, newFile),
           pdf_keep_obj(ctx, type0), oldMap, pdf_to_num(ctx, newMap)};
    pdf_drop_obj(ctx, newFile);
    pdf_drop_obj(ctx, newMap);
    swaps_.push_back(s);
    if (!ok) break;  // put back what was changed, and save the rest whole
  }
}

TFontSubsets::~TFontSubsets() {
  fz_context* ctx = doc_.ctx;
  pdf_document* pdf = doc_.doc;
  char message[256];
  for (Swap& s : swaps_) {
    Swap* sp = &s;
    auto restore = [&] {
      if (sp->oldFile) pdf_dict_put(ctx, sp->descriptor, sp->key, sp->oldFile);
      if (sp->oldMap) pdf_dict_put(ctx, sp->type0, PDF_NAME(ToUnicode), sp->oldMap);
      if (sp->newFile > 0) pdf_delete_object(ctx, pdf, sp->newFile);
      if (sp->newMap > 0) pdf_delete_object(ctx, pdf, sp->newMap);
    };
    FzRun(ctx, restore, message, sizeof message);
    pdf_drop_obj(ctx, s.descriptor);
    pdf_drop_obj(ctx, s.oldFile);
    pdf_drop_obj(ctx, s.type0);
    pdf_drop_obj(ctx, s.oldMap);
  }
}

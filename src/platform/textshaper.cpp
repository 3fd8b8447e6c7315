#include "platform/textshaper.h"

#include <fontconfig/fontconfig.h>
#include <fribidi.h>
#include <hb.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <unordered_map>

#include "core/grapheme.h"
#include "platform/pdfcontext.h"

namespace {

hb_unicode_funcs_t* Unicode() {
  static hb_unicode_funcs_t* const funcs = hb_unicode_funcs_get_default();
  return funcs;
}

// Characters no font needs to draw: joiners, direction marks, variation
// selectors and the like are used by the shaping, not drawn.
bool IsIgnorable(char32_t c) {
  return c < 0x20 || c == 0x00AD || c == 0x034F || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0000 && c <= 0xE0FFF);
}

bool IsSpace(char32_t c) { return c == ' ' || c == 0x00A0 || c == 0x3000 || c == '\t' || (c >= 0x2000 && c <= 0x200A); }

// ---- Faces ----

struct BlobData {
  fz_buffer* buffer;
};

void DropBlobData(void* user) {
  auto* data = static_cast<BlobData*>(user);
  fz_drop_buffer(PdfContext(), data->buffer);
  delete data;
}

// Whether Font draws the backslash as its currency sign, as Korean and
// Japanese fonts do: the same outline box and advance as its Won or Yen.
bool DrawsBackslashAsSign(hb_font_t* font) {
  hb_codepoint_t backslash = 0;
  if (!hb_font_get_nominal_glyph(font, '\\', &backslash)) return false;
  hb_glyph_extents_t mine{};
  hb_font_get_glyph_extents(font, backslash, &mine);
  const hb_position_t advance = hb_font_get_glyph_h_advance(font, backslash);
  for (char32_t sign : {U'\u20A9', U'\u00A5', U'\uFFE6', U'\uFFE5'}) {
    hb_codepoint_t g = 0;
    if (!hb_font_get_nominal_glyph(font, sign, &g)) continue;
    hb_glyph_extents_t e{};
    hb_font_get_glyph_extents(font, g, &e);
    if (g == backslash || (e.x_bearing == mine.x_bearing && e.y_bearing == mine.y_bearing && e.width == mine.width &&
                           e.height == mine.height && hb_font_get_glyph_h_advance(font, g) == advance))
      return true;
  }
  return false;
}

// The HarfBuzz side of a face over MuPDF's bytes of the font.
void AttachHarfBuzz(TShapeFace& face, fz_buffer* buffer) {
  unsigned char* data = nullptr;
  const size_t size = fz_buffer_storage(PdfContext(), buffer, &data);
  auto* user = new BlobData{fz_keep_buffer(PdfContext(), buffer)};
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data), static_cast<unsigned>(size),
                                   HB_MEMORY_MODE_READONLY, user, DropBlobData);
  hb_face_t* hbFace = hb_face_create(blob, static_cast<unsigned>(face.Index));
  hb_blob_destroy(blob);
  face.UnitsPerEm = std::max(1u, hb_face_get_upem(hbFace));
  face.Hb = hb_font_create(hbFace);
  hb_face_destroy(hbFace);
  const int scale = static_cast<int>(face.UnitsPerEm);
  hb_font_set_scale(face.Hb, scale, scale);
  face.BackslashIsSign = DrawsBackslashAsSign(face.Hb);
}

// Faces by file and index, and the fonts built into MuPDF by their font,
// for the life of the process.
struct FaceCache {
  std::mutex lock;
  std::map<std::pair<std::string, int>, std::shared_ptr<TShapeFace>> files;
  std::map<fz_font*, std::shared_ptr<TShapeFace>> builtIn;
};

FaceCache& Faces() {
  PdfContext();  // made first, so that it outlives the faces
  static FaceCache cache;
  return cache;
}

// The face of a font file; nullptr when it cannot be read as a font.
std::shared_ptr<TShapeFace> FileFace(const std::string& file, int index) {
  FaceCache& cache = Faces();
  std::lock_guard<std::mutex> hold(cache.lock);
  auto known = cache.files.find({file, index});
  if (known != cache.files.end()) return known->second;
  fz_context* ctx = PdfContext();
  fz_buffer* buffer = nullptr;
  fz_font* font = nullptr;
  const char* path = file.c_str();
  char message[256];
  auto body = [&] {
    buffer = fz_read_file(ctx, path);
    font = fz_new_font_from_buffer(ctx, nullptr, buffer, index, 0);
  };
  const bool ok = FzRun(ctx, body, message, sizeof message);
  std::shared_ptr<TShapeFace> face;
  if (ok) {
    face = std::make_shared<TShapeFace>();
    face->Font = font;
    face->Index = index;
    face->File = file;
    AttachHarfBuzz(*face, buffer);
  } else {
    fz_drop_font(ctx, font);
  }
  fz_drop_buffer(ctx, buffer);
  cache.files.emplace(std::make_pair(file, index), face);
  return face;
}

// The face of a font built into MuPDF.
std::shared_ptr<TShapeFace> BuiltInFace(fz_font* font) {
  FaceCache& cache = Faces();
  std::lock_guard<std::mutex> hold(cache.lock);
  auto known = cache.builtIn.find(font);
  if (known != cache.builtIn.end()) return known->second;
  std::shared_ptr<TShapeFace> face;
  fz_context* ctx = PdfContext();
  if (font->buffer) {
    face = std::make_shared<TShapeFace>();
    face->Font = fz_keep_font(ctx, font);
    auto* ft = static_cast<FT_Face>(fz_font_ft_face(ctx, font));
    face->Index = ft ? static_cast<int>(ft->face_index & 0xFFFF) : 0;
    AttachHarfBuzz(*face, font->buffer);
  }
  cache.builtIn.emplace(font, face);
  return face;
}

// ---- Fallback fonts of the system ----

// The system's fonts in the order fontconfig ranks them against the chosen
// font's family and style.
struct Fallbacks {
  FcFontSet* set = nullptr;
  struct Candidate {
    std::string file;
    int index;
    FcCharSet* chars;  // owned by the set
  };
  std::vector<Candidate> candidates;
  ~Fallbacks() {
    if (set) FcFontSetDestroy(set);
  }
};

// Whether the font reads as a serif design: its PANOSE serif style, or its
// family's name when the font does not say.
bool IsSerif(const TShapeFace& face, const std::string& family) {
  auto* ft = static_cast<FT_Face>(fz_font_ft_face(PdfContext(), face.Font));
  if (ft) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    if (os2 && os2->panose[0] == 2 && os2->panose[1] >= 2) return os2->panose[1] < 11;
  }
  std::string name;
  for (char c : family) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name.find("sans") != std::string::npos || name.find("gothic") != std::string::npos) return false;
  for (const char* serif : {"serif", "myeongjo", "batang", "mincho", "song", "ming", "times"})
    if (name.find(serif) != std::string::npos) return true;
  return false;
}

std::unique_ptr<Fallbacks> FindFallbacks(const TShapeFace& primary) {
  auto out = std::make_unique<Fallbacks>();
  static std::once_flag started;
  std::call_once(started, [] { FcInit(); });
  FcConfig* config = FcConfigGetCurrent();
  FcPattern* pattern = FcPatternCreate();
  int count = 0;
  std::string family;
  if (FcPattern* query = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(primary.File.c_str()),
                                         static_cast<unsigned>(primary.Index), nullptr, &count)) {
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(query, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
      if (i == 0) family = reinterpret_cast<const char*>(value);
      FcPatternAddString(pattern, FC_FAMILY, value);
    }
    int number = 0;
    if (FcPatternGetInteger(query, FC_WEIGHT, 0, &number) == FcResultMatch) FcPatternAddInteger(pattern, FC_WEIGHT, number);
    if (FcPatternGetInteger(query, FC_SLANT, 0, &number) == FcResultMatch) FcPatternAddInteger(pattern, FC_SLANT, number);
    FcPatternDestroy(query);
  }
  const char* generic = IsSerif(primary, family) ? "serif" : "sans-serif";
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  out->set = FcFontSort(config, pattern, FcFalse, nullptr, &result);
  FcPatternDestroy(pattern);
  if (!out->set) return out;
  for (int i = 0; i < out->set->nfont; ++i) {
    FcPattern* font = out->set->fonts[i];
    FcChar8* file = nullptr;
    FcChar8* format = nullptr;
    FcCharSet* chars = nullptr;
    int index = 0;
    FcBool scalable = FcFalse;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch) continue;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    FcPatternGetBool(font, FC_SCALABLE, 0, &scalable);
    // Fonts a PDF can embed as they are: TrueType and OpenType outlines.
    if (!scalable || FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch) continue;
    const std::string kind = reinterpret_cast<const char*>(format);
    if (kind != "TrueType" && kind != "CFF") continue;
    const std::string path = reinterpret_cast<const char*>(file);
    if (path == primary.File || index > 0xFFFF) continue;
    out->candidates.push_back({path, index, chars});
  }
  return out;
}

std::u32string Chars(const std::u32string& text, size_t begin, size_t end) { return text.substr(begin, end - begin); }

// The characters of Begin .. End-1 that belong to a script of their own
// (not blanks, digits, punctuation or signs shared by all scripts).
std::u32string Letters(const std::u32string& text, size_t begin, size_t end) {
  std::u32string out;
  for (size_t i = begin; i < end; ++i) {
    const hb_script_t own = hb_unicode_script(Unicode(), text[i]);
    if (own != HB_SCRIPT_COMMON && own != HB_SCRIPT_INHERITED) out += text[i];
  }
  return out;
}

bool Covers(const TShapeFace& face, const std::u32string& chars) {
  for (char32_t c : chars)
    if (!IsIgnorable(c) && !IsSpace(c) && face.Glyph(c) == 0) return false;
  return true;
}

// The levels of the characters of one line (the paragraph's levels with
// trailing blanks at the paragraph's level), and whether the paragraph runs
// right to left.
bool BidiLevels(const std::u32string& text, TTextDirection direction, std::vector<FriBidiLevel>& levels,
                std::vector<FriBidiCharType>& types) {
  const auto n = static_cast<FriBidiStrIndex>(text.size());
  const auto* str = reinterpret_cast<const FriBidiChar*>(text.data());
  types.assign(text.size(), 0);
  std::vector<FriBidiBracketType> brackets(text.size());
  levels.assign(text.size(), 0);
  FriBidiParType base = direction == TTextDirection::RightToLeft  ? FRIBIDI_PAR_RTL
                        : direction == TTextDirection::LeftToRight ? FRIBIDI_PAR_LTR
                                                                   : FRIBIDI_PAR_ON;
  fribidi_get_bidi_types(str, n, types.data());
  fribidi_get_bracket_types(str, n, types.data(), brackets.data());
  if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, levels.data())) {
    std::fill(levels.begin(), levels.end(), direction == TTextDirection::RightToLeft ? 1 : 0);
    return direction == TTextDirection::RightToLeft;
  }
  // The line's trailing blanks at the paragraph's level.
  if (!fribidi_reorder_line(0, types.data(), n, 0, base, levels.data(), nullptr, nullptr))
    std::fill(levels.begin(), levels.end(), FRIBIDI_IS_RTL(base) ? 1 : 0);
  return FRIBIDI_IS_RTL(base);
}

// The script of each character, with common and inherited characters
// (blanks, digits, punctuation, marks) taking the script around them.
std::vector<hb_script_t> Scripts(const std::u32string& text) {
  std::vector<hb_script_t> scripts(text.size(), HB_SCRIPT_COMMON);
  hb_script_t last = HB_SCRIPT_INVALID;
  for (size_t i = 0; i < text.size(); ++i) {
    hb_script_t s = hb_unicode_script(Unicode(), text[i]);
    // Japanese and Chinese mix these scripts in one text: one stretch, so
    // that it comes from one font.
    if (s == HB_SCRIPT_HIRAGANA || s == HB_SCRIPT_KATAKANA || s == HB_SCRIPT_BOPOMOFO) s = HB_SCRIPT_HAN;
    if (s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN) s = last;
    scripts[i] = s;
    if (s != HB_SCRIPT_INVALID) last = s;
  }
  // Leading common characters take the first real script.
  hb_script_t next = HB_SCRIPT_COMMON;
  for (size_t i = text.size(); i-- > 0;) {
    if (scripts[i] == HB_SCRIPT_INVALID) scripts[i] = next;
    else next = scripts[i];
  }
  return scripts;
}

}  // namespace

TShapeFace::~TShapeFace() {
  if (Hb) hb_font_destroy(Hb);
  fz_drop_font(PdfContext(), Font);
}

unsigned TShapeFace::Glyph(char32_t cp) const {
  hb_codepoint_t g = 0;
  if (!hb_font_get_nominal_glyph(Hb, cp, &g)) return 0;
  return cp == '\\' && BackslashIsSign ? 0 : g;
}

struct TTextShaper::Impl {
  std::shared_ptr<const TShapeFace> primary;
  std::unique_ptr<Fallbacks> fallbacks;  // found on first need
  bool fallbacksSearched = false;
  double ascent = 0.8, descent = -0.2;
  hb_buffer_t* buffer = nullptr;
  // Stretches of text the chosen font does not draw whole, and the one font
  // that does (nullptr for none).
  std::unordered_map<std::u32string, std::shared_ptr<const TShapeFace>> wordFaces;
  // The paragraph the lines belong to, and for each script whose letters
  // the chosen font lacks in it, the one font that draws them all.
  std::u32string paragraph;
  std::map<hb_script_t, std::shared_ptr<const TShapeFace>> paragraphFaces;
  unsigned generation = 0;

  ~Impl() {
    if (buffer) hb_buffer_destroy(buffer);
  }

  const Fallbacks& System() {
    if (!fallbacksSearched) {
      fallbacks = FindFallbacks(*primary);
      fallbacksSearched = true;
    }
    return *fallbacks;
  }

  // The first font of the system, in fontconfig's order, that draws every
  // character of Chars.
  std::shared_ptr<const TShapeFace> SystemFace(const std::u32string& chars) {
    for (const auto& c : System().candidates) {
      bool all = true;
      for (char32_t ch : chars)
        if (!IsIgnorable(ch) && !IsSpace(ch) && !FcCharSetHasChar(c.chars, ch)) {
          all = false;
          break;
        }
      if (!all) continue;
      std::shared_ptr<const TShapeFace> face = FileFace(c.file, c.index);
      if (face && Covers(*face, chars)) return face;
    }
    return nullptr;
  }

  // MuPDF's built-in font for a character, the last resort.
  std::shared_ptr<const TShapeFace> BuiltIn(char32_t c) {
    fz_context* ctx = PdfContext();
    fz_font* base = primary->Font;
    fz_font* drawn = nullptr;
    int gid = 0;
    const int cp = static_cast<int>(c);
    char message[256];
    auto body = [&] { gid = fz_encode_character_with_fallback(ctx, base, cp, 0, FZ_LANG_UNSET, &drawn); };
    if (!FzRun(ctx, body, message, sizeof message) || !drawn || drawn == base || gid == 0) return nullptr;
    std::shared_ptr<const TShapeFace> face = BuiltInFace(drawn);
    return face && face->Glyph(c) ? face : nullptr;
  }

  // The one font that draws all of the characters Begin .. End-1: the
  // chosen font, else the first of the system's that does; nullptr when
  // none does.
  std::shared_ptr<const TShapeFace> StretchFace(const std::u32string& text, size_t begin, size_t end) {
    const std::u32string stretch = Chars(text, begin, end);
    if (Covers(*primary, stretch)) return primary;
    auto known = wordFaces.find(stretch);
    if (known != wordFaces.end()) return known->second;
    std::shared_ptr<const TShapeFace> found = SystemFace(stretch);
    if (wordFaces.size() > 4096) wordFaces.clear();
    wordFaces.emplace(stretch, found);
    return found;
  }

  // The fonts of the characters Begin .. End-1 of one word: one font that
  // draws the whole word, else cluster by cluster.
  void WordFaces(const std::u32string& text, size_t begin, size_t end,
                 std::vector<std::shared_ptr<const TShapeFace>>& faces) {
    if (std::shared_ptr<const TShapeFace> whole = StretchFace(text, begin, end)) {
      std::fill(faces.begin() + static_cast<std::ptrdiff_t>(begin), faces.begin() + static_cast<std::ptrdiff_t>(end), whole);
      return;
    }
    ClusterFaces(text, begin, end, faces);
  }

  // Cluster by cluster: the chosen font where it draws the cluster, else
  // the font that drew the cluster before when it draws this one too, else
  // the first of the system's, else MuPDF's.
  void ClusterFaces(const std::u32string& text, size_t begin, size_t end,
                    std::vector<std::shared_ptr<const TShapeFace>>& faces) {
    std::shared_ptr<const TShapeFace> previous = primary;
    for (size_t i = begin; i < end;) {
      const size_t next = std::min(end, txt::GraphemeEnd(text, i));
      const std::u32string cluster = Chars(text, i, next);
      std::shared_ptr<const TShapeFace> face;
      if (Covers(*primary, cluster)) face = primary;
      else if (Covers(*previous, cluster)) face = previous;
      else if (!(face = SystemFace(cluster))) face = BuiltIn(cluster.front());
      if (!face) face = primary;  // drawn as the chosen font's missing glyph
      for (size_t k = i; k < next; ++k) faces[k] = face;
      if (face != primary) previous = face;
      i = next;
    }
  }

  void ShapeRun(const std::u32string& text, TShapedRun& run, hb_script_t script) {
    if (!buffer) buffer = hb_buffer_create();
    hb_buffer_reset(buffer);
    hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(text.data()), static_cast<int>(text.size()),
                        static_cast<unsigned>(run.Begin), static_cast<int>(run.End - run.Begin));
    hb_buffer_set_direction(buffer, run.RightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, script);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(run.Face->Hb, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    const double em = run.Face->UnitsPerEm;
    run.Glyphs.resize(count);
    for (unsigned i = 0; i < count; ++i) {
      TShapedGlyph& g = run.Glyphs[i];
      g.Gid = info[i].codepoint;
      g.Cluster = info[i].cluster;
      g.Advance = pos[i].x_advance / em;
      g.XOffset = pos[i].x_offset / em;
      g.YOffset = pos[i].y_offset / em;
    }
  }
};

TTextShaper::TTextShaper(const std::string& FontFile) : FImpl(std::make_unique<Impl>()) {
  FImpl->primary = FileFace(FontFile, 0);
  if (!FImpl->primary) throw EPdfError("글꼴 파일을 읽을 수 없습니다: " + FontFile);
  fz_context* ctx = PdfContext();
  fz_font* font = FImpl->primary->Font;
  float ascent = 0.8f, descent = -0.2f;
  char message[256];
  auto body = [&] {
    ascent = fz_font_ascender(ctx, font);
    descent = fz_font_descender(ctx, font);
  };
  if (FzRun(ctx, body, message, sizeof message)) {
    FImpl->ascent = ascent;
    FImpl->descent = descent;
  }
}

TTextShaper::~TTextShaper() = default;

void TTextShaper::SetParagraph(const std::u32string& Text) {
  if (Text == FImpl->paragraph) return;
  FImpl->paragraph = Text;
  FImpl->paragraphFaces.clear();
  ++FImpl->generation;
  // The letters of each script, from all of its stretches.
  const std::vector<hb_script_t> scripts = Scripts(Text);
  std::map<hb_script_t, std::u32string> letters;
  for (size_t i = 0; i < Text.size(); ++i) letters[scripts[i]] += Letters(Text, i, i + 1);
  for (const auto& [script, chars] : letters)
    if (!Covers(*FImpl->primary, chars))
      if (std::shared_ptr<const TShapeFace> face = FImpl->SystemFace(chars)) FImpl->paragraphFaces[script] = face;
}

unsigned TTextShaper::ParagraphGeneration() const { return FImpl->generation; }

const std::shared_ptr<const TShapeFace>& TTextShaper::Face() const { return FImpl->primary; }
double TTextShaper::Ascent() const { return FImpl->ascent; }
double TTextShaper::Descent() const { return FImpl->descent; }

TShapedText TTextShaper::Shape(const std::u32string& Text, TTextDirection Direction) {
  TShapedText out;
  out.Text = Text;
  const size_t n = Text.size();
  std::vector<FriBidiLevel> levels;
  std::vector<FriBidiCharType> types;
  out.RightToLeft = n > 0 ? BidiLevels(Text, Direction, levels, types) : Direction == TTextDirection::RightToLeft;
  if (n == 0) return out;
  const std::vector<hb_script_t> scripts = Scripts(Text);

  // The font of each character: for a stretch of one script the font its
  // paragraph takes for that script, else the chosen font when it draws all
  // of it, else one font that does, so that a text is not drawn in two
  // designs by turns; failing that word by word.
  std::vector<std::shared_ptr<const TShapeFace>> faces(n, FImpl->primary);
  for (size_t item = 0; item < n;) {
    size_t itemEnd = item + 1;
    while (itemEnd < n && scripts[itemEnd] == scripts[item]) ++itemEnd;
    auto paragraphFace = FImpl->paragraphFaces.find(scripts[item]);
    if (paragraphFace != FImpl->paragraphFaces.end() && Covers(*paragraphFace->second, Chars(Text, item, itemEnd))) {
      std::fill(faces.begin() + static_cast<std::ptrdiff_t>(item), faces.begin() + static_cast<std::ptrdiff_t>(itemEnd),
                paragraphFace->second);
      item = itemEnd;
      continue;
    }
    // The chosen font draws the stretch's own letters and lacks only signs
    // shared by all scripts (a backslash): only those come from elsewhere.
    if (Covers(*FImpl->primary, Letters(Text, item, itemEnd))) {
      FImpl->ClusterFaces(Text, item, itemEnd, faces);
      item = itemEnd;
      continue;
    }
    if (std::shared_ptr<const TShapeFace> whole = FImpl->StretchFace(Text, item, itemEnd)) {
      std::fill(faces.begin() + static_cast<std::ptrdiff_t>(item), faces.begin() + static_cast<std::ptrdiff_t>(itemEnd),
                whole);
      item = itemEnd;
      continue;
    }
    for (size_t i = item; i < itemEnd;) {
      if (IsSpace(Text[i])) {
        ++i;
        continue;
      }
      size_t end = i;
      while (end < itemEnd && !IsSpace(Text[end])) ++end;
      FImpl->WordFaces(Text, i, end, faces);
      i = end;
    }
    item = itemEnd;
  }
  // A blank goes with the word before it when that font has one.
  for (size_t i = 1; i < n; ++i)
    if (IsSpace(Text[i]) && faces[i - 1] != faces[i] && faces[i - 1]->Glyph(Text[i])) faces[i] = faces[i - 1];

  // Runs of one level, script and font, in logical order, each shaped.
  std::vector<TShapedRun> runs;
  std::vector<unsigned char> runLevels;
  for (size_t i = 0; i < n;) {
    size_t end = i + 1;
    while (end < n && levels[end] == levels[i] && scripts[end] == scripts[i] && faces[end] == faces[i]) ++end;
    TShapedRun run;
    run.Face = faces[i];
    run.RightToLeft = levels[i] % 2 == 1;
    run.Begin = i;
    run.End = end;
    FImpl->ShapeRun(Text, run, scripts[i]);
    runs.push_back(std::move(run));
    runLevels.push_back(static_cast<unsigned char>(levels[i]));
    i = end;
  }
  for (size_t k : VisualOrder(runLevels)) {
    for (const TShapedGlyph& g : runs[k].Glyphs) out.Width += g.Advance;
    out.Runs.push_back(std::move(runs[k]));
  }
  return out;
}

std::vector<std::u32string> GlyphTexts(const TShapedText& Text, const TShapedRun& Run) {
  const size_t count = Run.Glyphs.size();
  std::vector<std::u32string> texts(count);
  const TShapeFace& face = *Run.Face;
  // The glyphs of one cluster lie together; the cluster's characters run
  // up to the next cluster's first character.
  for (size_t a = 0; a < count;) {
    const size_t cluster = Run.Glyphs[a].Cluster;
    size_t b = a;
    while (b < count && Run.Glyphs[b].Cluster == cluster) ++b;
    size_t next = Run.End;
    for (const TShapedGlyph& g : Run.Glyphs)
      if (g.Cluster > cluster && g.Cluster < next) next = g.Cluster;
    std::vector<bool> taken(b - a, false);
    // A glyph that draws a character as itself (or mirrored, or one part of
    // its decomposition) stands for it.
    auto take = [&](char32_t c) {
      const unsigned gid = face.Glyph(c);
      for (size_t k = a; gid && k < b; ++k)
        if (!taken[k - a] && Run.Glyphs[k].Gid == gid) {
          texts[k] = std::u32string(1, c);
          taken[k - a] = true;
          return true;
        }
      return false;
    };
    std::u32string rest;
    for (size_t i = cluster; i < next && i < Text.Text.size(); ++i) {
      const char32_t c = Text.Text[i];
      if (take(c)) continue;
      if (Run.RightToLeft) {
        const char32_t mirrored = hb_unicode_mirroring(Unicode(), c);
        if (mirrored != c && take(mirrored)) continue;
      }
      hb_codepoint_t first = 0, second = 0;
      if (hb_unicode_decompose(Unicode(), c, &first, &second) && second && face.Glyph(first) && face.Glyph(second)) {
        std::vector<bool> before = taken;
        std::vector<std::u32string> saved(texts.begin() + static_cast<std::ptrdiff_t>(a),
                                          texts.begin() + static_cast<std::ptrdiff_t>(b));
        if (take(first) && take(second)) continue;
        taken = before;
        std::copy(saved.begin(), saved.end(), texts.begin() + static_cast<std::ptrdiff_t>(a));
      }
      rest += c;
    }
    // The other characters (a ligature, a conjunct, a contextual form) go
    // to the first glyph, in the order of reading, that stands for none.
    if (!rest.empty()) {
      size_t target = Run.RightToLeft ? b - 1 : a;
      for (size_t k = 0; k < b - a; ++k) {
        const size_t at = Run.RightToLeft ? b - 1 - k : a + k;
        if (!taken[at - a]) {
          target = at;
          break;
        }
      }
      texts[target] += rest;
    }
    a = b;
  }
  return texts;
}

std::vector<TGlyphReading> GlyphReadings(const TShapedText& Text, const TShapedRun& Run) {
  const std::vector<std::u32string> texts = GlyphTexts(Text, Run);
  std::vector<TGlyphReading> out(texts.size());
  for (size_t k = 0; k < texts.size(); ++k) out[k].Text = texts[k];
  if (!Run.RightToLeft) return out;
  const TShapeFace& face = *Run.Face;
  for (size_t k = 0; k < texts.size(); ++k) {
    TGlyphReading& r = out[k];
    const std::u32string& t = texts[k];
    if (t.size() > 1) {
      bool drawable = true;
      for (size_t i = 0; i + 1 < t.size(); ++i) drawable = drawable && !IsIgnorable(t[i]) && face.Glyph(t[i]) != 0;
      if (drawable) {
        r.Text = t.substr(t.size() - 1);
        r.Hidden.assign(t.rbegin() + 1, t.rend());
      }
      continue;
    }
    if (t.size() != 1) continue;
    const size_t at = Run.Glyphs[k].Cluster;
    if (at >= Text.Text.size()) continue;
    // The character as written: a mirrored glyph stands for its mirror.
    char32_t c = t[0];
    if (Text.Text[at] != c && hb_unicode_mirroring(Unicode(), Text.Text[at]) == c) c = Text.Text[at];
    const FriBidiCharType type = fribidi_get_bidi_type(c);
    bool joinsBefore = false;
    if (c == Text.Text[at] && !FRIBIDI_IS_STRONG(type) && !FRIBIDI_IS_NUMBER(type) && at > 0) {
      const FriBidiCharType before = fribidi_get_bidi_type(Text.Text[at - 1]);
      joinsBefore = FRIBIDI_IS_LETTER(before) ? !FRIBIDI_IS_RTL(before)
                                              : FRIBIDI_IS_NUMBER(before) || FRIBIDI_IS_NUMBER_SEPARATOR_OR_TERMINATOR(before);
    }
    if (c != t[0] || joinsBefore) {
      r.Actual = std::u32string(1, c);
      if (joinsBefore) r.Actual += U'\u200F';
    }
  }
  return out;
}

TTextDirection ParagraphDirection(const std::u32string& Text) {
  for (char32_t c : Text) {
    // An inline box (a formula in a translated line) has no direction of
    // its own: the text around it decides.
    if (IsInlineBox(c)) continue;
    const FriBidiCharType t = fribidi_get_bidi_type(c);
    if (FRIBIDI_IS_LETTER(t) && FRIBIDI_IS_STRONG(t))
      return FRIBIDI_IS_RTL(t) ? TTextDirection::RightToLeft : TTextDirection::LeftToRight;
  }
  return TTextDirection::LeftToRight;
}

std::vector<unsigned char> LineLevels(const std::u32string& Text, TTextDirection Direction) {
  std::u32string probe = Text;
  for (char32_t& c : probe)
    if (IsInlineBox(c)) c = U'\uFFFC';
  std::vector<FriBidiLevel> levels;
  std::vector<FriBidiCharType> types;
  BidiLevels(probe, Direction, levels, types);
  return std::vector<unsigned char>(levels.begin(), levels.end());
}

std::vector<size_t> VisualOrder(const std::vector<unsigned char>& Levels) {
  std::vector<size_t> order(Levels.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  if (Levels.empty()) return order;
  const int highest = *std::max_element(Levels.begin(), Levels.end());
  int lowestOdd = highest + 1;
  for (unsigned char l : Levels)
    if (l % 2 == 1) lowestOdd = std::min<int>(lowestOdd, l);
  for (int level = highest; level >= lowestOdd; --level) {
    for (size_t k = 0; k < order.size();) {
      if (Levels[order[k]] < level) {
        ++k;
        continue;
      }
      size_t e = k;
      while (e < order.size() && Levels[order[e]] >= level) ++e;
      std::reverse(order.begin() + static_cast<std::ptrdiff_t>(k), order.begin() + static_cast<std::ptrdiff_t>(e));
      k = e;
    }
  }
  return order;
}

std::vector<TLinePart> InlineParts(const std::u32string& Text, TTextDirection Direction) {
  if (Direction == TTextDirection::Auto) Direction = ParagraphDirection(Text);
  const std::vector<unsigned char> levels = LineLevels(Text, Direction);
  std::vector<TLinePart> parts;
  for (size_t i = 0; i < Text.size();) {
    size_t end = i + 1;
    if (!IsInlineBox(Text[i]))
      while (end < Text.size() && !IsInlineBox(Text[end]) && levels[end] == levels[i]) ++end;
    parts.push_back({i, end, IsInlineBox(Text[i]), levels[i]});
    i = end;
  }
  return parts;
}

namespace {

// Vowel signs drawn before the consonant they follow in the text.
bool IsPreBaseVowel(char32_t c) {
  switch (c) {
    case 0x093F: case 0x094E:                              // Devanagari
    case 0x09BF: case 0x09C7: case 0x09C8:                 // Bengali
    case 0x0A3F:                                           // Gurmukhi
    case 0x0ABF:                                           // Gujarati
    case 0x0B47: case 0x0B48:                              // Oriya
    case 0x0BC6: case 0x0BC7: case 0x0BC8:                 // Tamil
    case 0x0D46: case 0x0D47: case 0x0D48:                 // Malayalam
    case 0x0DD9: case 0x0DDA: case 0x0DDB:                 // Sinhala
      return true;
    default:
      return false;
  }
}

bool IsVirama(char32_t c) {
  return c == 0x094D || c == 0x09CD || c == 0x0A4D || c == 0x0ACD || c == 0x0B4D || c == 0x0BCD || c == 0x0D4D ||
         c == 0x0DCA;
}

bool IsConsonantOf(char32_t c, char32_t vowel) {
  return (c & ~char32_t{0x7F}) == (vowel & ~char32_t{0x7F}) &&
         hb_unicode_general_category(Unicode(), c) == HB_UNICODE_GENERAL_CATEGORY_OTHER_LETTER;
}

bool IsNukta(char32_t c) { return c == 0x093C || c == 0x09BC || c == 0x0A3C || c == 0x0ABC || c == 0x0B3C; }

}  // namespace

TLogicalLine LogicalOrder(const std::u32string& Visual, const std::vector<size_t>& Glyphs) {
  const size_t n = Visual.size();
  TLogicalLine out;
  out.Text = Visual;
  out.From.resize(n);
  for (size_t i = 0; i < n; ++i) out.From[i] = i;
  // The glyphs as drawn: the first character of each and where it ends.
  std::vector<size_t> glyphStart;
  for (size_t i = 0; i < n; ++i)
    if (i == 0 || Glyphs.size() != n || Glyphs[i] != Glyphs[i - 1]) glyphStart.push_back(i);
  const size_t glyphs = glyphStart.size();
  auto glyphEnd = [&](size_t g) { return g + 1 < glyphs ? glyphStart[g + 1] : n; };
  // Whether each character of Text is a glyph of its own.
  std::vector<bool> alone(n, true);
  for (size_t g = 0; g < glyphs; ++g)
    for (size_t i = glyphStart[g]; i < glyphEnd(g); ++i) alone[i] = glyphEnd(g) - glyphStart[g] == 1;
  // Right-to-left runs of glyphs turned round by the same ordering that
  // drew them. A glyph takes part as its own direction, that of its first
  // strong character: the characters of a glyph that stands for several
  // words ("word space h" of a shaper's cluster) keep their order, and
  // those after its first word neither turn it round nor set the line's
  // direction, which comes from the rightmost glyph of a strong letter.
  std::u32string drawnGlyphs(glyphs, 0);
  for (size_t g = 0; g < glyphs; ++g) {
    drawnGlyphs[g] = Visual[glyphStart[g]];
    for (size_t i = glyphStart[g]; i < glyphEnd(g); ++i)
      if (FRIBIDI_IS_STRONG(fribidi_get_bidi_type(Visual[i]))) {
        drawnGlyphs[g] = Visual[i];
        break;
      }
  }
  bool rtl = false, strongRtl = false;
  for (char32_t c : drawnGlyphs) {
    const FriBidiCharType t = fribidi_get_bidi_type(c);
    if (FRIBIDI_IS_STRONG(t) && FRIBIDI_IS_LETTER(t)) rtl = FRIBIDI_IS_RTL(t);
    strongRtl = strongRtl || (FRIBIDI_IS_STRONG(t) && FRIBIDI_IS_RTL(t));
  }
  if (strongRtl && n > 0) {
    std::vector<FriBidiLevel> levels;
    std::vector<FriBidiCharType> types;
    BidiLevels(drawnGlyphs, rtl ? TTextDirection::RightToLeft : TTextDirection::LeftToRight, levels, types);
    std::vector<FriBidiStrIndex> map(glyphs);
    for (size_t g = 0; g < glyphs; ++g) map[g] = static_cast<FriBidiStrIndex>(g);
    std::vector<FriBidiLevel> reordered = levels;
    // Marks follow their letter in the drawn line too (TPdf::CreateText
    // writes them so), and stay after it when the run is turned round.
    const bool ok =
        fribidi_reorder_line(FRIBIDI_FLAG_REORDER_NSM, types.data(), static_cast<FriBidiStrIndex>(glyphs), 0,
                             rtl ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR, reordered.data(), nullptr, map.data());
    for (size_t g = 0, k = 0; ok && g < glyphs; ++g) {
      const size_t from = static_cast<size_t>(map[g]);
      const bool single = glyphEnd(from) - glyphStart[from] == 1;
      for (size_t i = glyphStart[from]; i < glyphEnd(from); ++i, ++k) {
        char32_t c = Visual[i];
        // A glyph mirrored for its right-to-left run reads as the
        // character it was drawn for.
        FriBidiChar mirrored = 0;
        if (single && levels[from] % 2 == 1 && fribidi_get_mirror_char(c, &mirrored)) c = mirrored;
        out.Text[k] = c;
        out.From[k] = i;
        alone[k] = single;
      }
    }
  }
  // Vowel signs drawn before their consonant (and its conjunct) go after it.
  // A vowel sign inside a glyph of several characters stands where that
  // glyph's text puts it.
  for (size_t i = 0; i + 1 < out.Text.size(); ++i) {
    const char32_t v = out.Text[i];
    if (!alone[i] || !IsPreBaseVowel(v) || !IsConsonantOf(out.Text[i + 1], v)) continue;
    size_t j = i + 2;
    while (j < out.Text.size() && IsNukta(out.Text[j])) ++j;
    while (j + 1 < out.Text.size() && IsVirama(out.Text[j]) && IsConsonantOf(out.Text[j + 1], v)) {
      j += 2;
      while (j < out.Text.size() && IsNukta(out.Text[j])) ++j;
    }
    std::rotate(out.Text.begin() + static_cast<std::ptrdiff_t>(i), out.Text.begin() + static_cast<std::ptrdiff_t>(i + 1),
                out.Text.begin() + static_cast<std::ptrdiff_t>(j));
    std::rotate(out.From.begin() + static_cast<std::ptrdiff_t>(i), out.From.begin() + static_cast<std::ptrdiff_t>(i + 1),
                out.From.begin() + static_cast<std::ptrdiff_t>(j));
    std::rotate(alone.begin() + static_cast<std::ptrdiff_t>(i), alone.begin() + static_cast<std::ptrdiff_t>(i + 1),
                alone.begin() + static_cast<std::ptrdiff_t>(j));
    // A vowel drawn in two parts around the consonant is one character.
    hb_codepoint_t joined = 0;
    if (j < out.Text.size() && hb_unicode_compose(Unicode(), v, out.Text[j], &joined)) {
      out.Text[j - 1] = joined;
      out.Text.erase(out.Text.begin() + static_cast<std::ptrdiff_t>(j));
      out.From.erase(out.From.begin() + static_cast<std::ptrdiff_t>(j));
      alone.erase(alone.begin() + static_cast<std::ptrdiff_t>(j));
    }
    i = j - 1;
  }
  return out;
}

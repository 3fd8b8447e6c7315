// Copying the non-text content of a page into another document: the page's
// content runs through MuPDF's content filter with every glyph dropped
// (but those inside the rectangles the caller keeps as drawn), and what
// remains (paths, images with their masks, shadings, forms,
// transparency groups, clips) goes into the target page as it stands, its
// resources grafted into the target document without being decoded. Forms
// are filtered the same way, each into a copy of its own (one for the page
// when the page keeps glyphs of it). The fonts of whatever text the filter
// keeps come along; the page's annotations (form field values, stamps,
// highlights, ink) are drawn on top as they show, with the appearances
// MuPDF makes for those the file gives none.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>
#include <string>
#include <string_view>

#include "platform/pdfdocument.h"
#include "platform/pdfgraft.h"
#include "platform/pdfpage.h"
#include "platform/pdfpass.h"

namespace {

// Deeper chains of forms inside forms are copied as they are.
constexpr int MaxFormDepth = 32;

// The glyphs of the page's content that stay with its drawing: those whose
// ink centre lies inside one of the rectangles (page coordinates). A glyph
// counts for each rectangle it lies in.
struct GlyphKeep {
  fz_matrix toPage;  // the page's user space -> page coordinates
  const TPdfRectangle* rects;
  size_t count;
  int* kept;  // per rectangle, the glyphs that stayed in it
  // Where the rectangles come in groups (GroupEnd[G] ends group G, which
  // lies inside Bounds[G]), a glyph outside a group's bounds skips it.
  const TPdfRectangle* bounds;
  const size_t* groupEnd;
  size_t groups;
};

bool Inside(const TPdfRectangle& k, double x, double y) {
  return x >= std::min(k.Left, k.Right) && x <= std::max(k.Left, k.Right) && y >= std::min(k.Top, k.Bottom) &&
         y <= std::max(k.Top, k.Bottom);
}

// How much larger than a glyph's ink (points, across and up) the
// rectangle that stands for that glyph of a piece may be: the margin the
// rectangles are given, and rounding.
constexpr float PieceGlyphSlack = 1.5f;

// Whether the ink R of a glyph is the glyph rectangle K of a piece stands
// for: it lies inside K and fills it but for the slack. A neighbour's
// glyph that only reaches into K (a comma of the line above under a tall
// sign) is not.
bool IsGlyphOf(const TPdfRectangle& k, fz_rect r) {
  const double left = std::min(k.Left, k.Right), right = std::max(k.Left, k.Right);
  const double bottom = std::min(k.Top, k.Bottom), top = std::max(k.Top, k.Bottom);
  return r.x0 >= left && r.x1 <= right && r.y0 >= bottom && r.y1 <= top &&
         (right - left) - (r.x1 - r.x0) <= PieceGlyphSlack && (top - bottom) - (r.y1 - r.y0) <= PieceGlyphSlack;
}

// Whether text drawn through M runs along a baseline at more than about
// ten degrees from the horizontal, as the page's characters count it.
bool AtAngle(fz_matrix m) {
  const float length = std::hypot(m.a, m.b);
  return length > 0 && std::fabs(m.b) > 0.17f * length;
}

// While one pass keeps the glyphs of several pieces: for each glyph kept,
// in the order the filter writes them, the rectangles it lies in
// (AnyRectangle for text at an angle, which stays with every piece), then
// EndOfGlyph.
constexpr int AnyRectangle = -2;
constexpr int EndOfGlyph = -1;

// What the content filter's question about each glyph needs: the glyphs
// to keep, the ink box of the glyph asked about where the copy gave the
// filter that glyph on its own (see GlyphPlacer; the filter itself knows
// only the box of the glyph's font, whose centre lies far from the ink of
// a big operator), and where the owners of kept glyphs are noted (or
// nullptr). Handed to the filter as its opaque value.
struct GlyphQuestion {
  const GlyphKeep* keep;
  bool hasInk;
  fz_rect ink;  // in the content's user space
  std::vector<int>* owners;
  bool pieces;  // the glyphs are drawn as pieces: text at an angle goes as all other text
  bool kept = false;  // the last glyph asked about stays
};

void NoteOwner(fz_context* ctx, std::vector<int>* owners, int v) {
  FzCallbackStep(ctx, [owners, v] { owners->push_back(v); }, "out of memory following the kept glyphs");
}

// The content filter's question for each glyph: 1 drops it. Text set at an
// angle (a diagonal stamp) always stays: it is never translated. Otherwise
// without a GlyphKeep every glyph goes. A glyph counts by the centre of its
// ink, as the page's characters do, where it has ink.
int DropGlyph(fz_context* ctx, void* opaque, int*, int, fz_matrix trm, fz_matrix ctm, fz_rect bbox) {
  auto* question = static_cast<GlyphQuestion*>(opaque);
  question->kept = false;
  const GlyphKeep* keep = question->keep;
  std::vector<int>* owners = question->owners;
  if (!question->pieces && AtAngle(keep ? fz_concat(fz_concat(trm, ctm), keep->toPage) : fz_concat(trm, ctm))) {
    if (owners) {
      NoteOwner(ctx, owners, AnyRectangle);
      NoteOwner(ctx, owners, EndOfGlyph);
    }
    question->kept = true;
    return 0;
  }
  if (!keep || keep->count == 0) return 1;
  const fz_rect r = question->hasInk ? fz_transform_rect(question->ink, fz_concat(ctm, keep->toPage))
                                     : fz_transform_rect(bbox, fz_concat(fz_concat(trm, ctm), keep->toPage));
  const double x = (static_cast<double>(r.x0) + r.x1) / 2, y = (static_cast<double>(r.y0) + r.y1) / 2;
  int drop = 1;
  const size_t groups = keep->groups > 0 ? keep->groups : 1;
  for (size_t g = 0; g < groups; ++g) {
    if (keep->groups > 0 && !Inside(keep->bounds[g], x, y)) continue;
    const size_t from = keep->groups > 0 && g > 0 ? keep->groupEnd[g - 1] : 0;
    const size_t to = keep->groups > 0 ? keep->groupEnd[g] : keep->count;
    for (size_t i = from; i < to; ++i) {
      // A piece's glyph by its own box, where its ink is known; others by
      // the centre of their ink.
      if (question->pieces && question->hasInk ? !IsGlyphOf(keep->rects[i], r) : !Inside(keep->rects[i], x, y))
        continue;
      ++keep->kept[i];
      drop = 0;
      if (owners) NoteOwner(ctx, owners, static_cast<int>(i));
    }
  }
  if (!drop && owners) NoteOwner(ctx, owners, EndOfGlyph);
  question->kept = !drop;
  return drop;
}

// Where a content draws its forms and paths: its transformation and line
// width, followed while the filter reads it, and its transformation at
// each form.
struct FormPlaces {
  struct State {
    fz_matrix ctm;
    float lineWidth;
  };
  fz_matrix ctm = fz_identity;
  float lineWidth = 1;
  std::vector<State> saved;
  std::vector<std::pair<pdf_obj*, fz_matrix>> forms;  // borrowed; the first place of each
};

// Paths chosen by their bounds (page coordinates): those that lie inside
// one of the rectangles are the ink of formula pieces, drawn with them.
// Where the copy draws pieces (Pieces), only those paths are drawn of all
// the content's drawing; elsewhere (the page's layer) those paths are
// left out. A path whose bounds cannot be told (one that clips) stays
// where it is. With Owners, which rectangles each path drawn lies in is
// noted there (PathMark, the rectangles, EndOfGlyph).
struct PathSelect {
  const TPdfRectangle* rects;
  size_t count;
  bool pieces;
};
constexpr int PathMark = -3;

// Whether a rectangle holds paths (an empty one holds none).
bool HasInk(const TPdfRectangle& r) { return r.Left != r.Right && r.Top != r.Bottom; }

// Whether Bounds lie inside R.
bool Holds(const TPdfRectangle& r, fz_rect b) {
  return HasInk(r) && b.x0 >= std::min(r.Left, r.Right) && b.x1 <= std::max(r.Left, r.Right) &&
         b.y0 >= std::min(r.Top, r.Bottom) && b.y1 <= std::max(r.Top, r.Bottom);
}

// One operator of a path under construction, held until the path is
// painted and the copy knows whether it goes on.
struct PathOp {
  char op;  // m l c v y h r(e)
  float v[6];
};

// Where each glyph of the content stands. The content filter turns what
// the glyphs it drops advance into a displacement of the next glyph it
// keeps, and gets that wrong under some text states: it measures the
// displacement with the horizontal scaling (Tz) that drawing applies once
// more (a glyph kept after dropped ones under 80 Tz lands too far left),
// in the font size of the dropped glyphs where the kept one has another,
// and a text object whose glyphs all go leaves its moves pending for the
// next one. So the filter is given each glyph on its own at the text
// matrix a reader draws it at, followed here with MuPDF's own text-state
// steps: nothing it drops can move what it keeps. Each glyph is kept or
// dropped by the centre of its own ink.
// The text state in effect and the name its font has in the resources.
struct PlacedText {
  pdf_text_state text{0, 0, 1, 0, nullptr, 0, 0, 0};  // its font is kept
  char fontName[256] = "";
};
struct GlyphPlacer {
  PlacedText now;
  std::vector<PlacedText> saved;  // by q
  pdf_text_object_state tos{};
  // The last glyph stayed and the filter stands where it ends (RunEnd):
  // the next glyph there goes on the same run without a text matrix.
  bool run = false;
  fz_matrix runEnd = fz_identity;
};

// The processor MuPDF's content interpreter runs a content through while
// it is copied: it follows what the copy needs to know (where forms are
// drawn, where each kept glyph stands) and hands every operator on to the
// content filter. Its state is reached through the processor that MuPDF
// hands each operator.
struct CopyProcessor {
  pdf_processor super;     // first: the operators are handed a pointer to it
  pdf_processor* chain;    // the content filter
  FormPlaces* places;      // or nullptr
  GlyphPlacer* placer;     // or nullptr
  GlyphQuestion* question;
  const PathSelect* paths;     // or nullptr: every path goes on
  std::vector<PathOp>* path;   // the path under construction, while paths are chosen
  fz_rect bounds;              // its bounds, page coordinates
  int clip;                    // 0, or the clipping operator given for it (W or *)
};

CopyProcessor* Copy(pdf_processor* proc) { return reinterpret_cast<CopyProcessor*>(proc); }

// An operator handed on to the filter as it stands.
template <class Op>
struct Forward;
template <class... A>
struct Forward<void (*)(fz_context*, pdf_processor*, A...)> {
  template <auto Field>
  static void To(fz_context* ctx, pdf_processor* proc, A... a) {
    pdf_processor* chain = Copy(proc)->chain;
    (chain->*Field)(ctx, chain, a...);
  }
};

// The C++ objects a copy uses, one of each for the page's content and for
// every level of forms inside forms below it. MuPDF unwinds its errors by
// longjmp, past every C++ frame in between, so none of them lives in a
// function that runs inside fz_try: the caller makes them all before the
// copy starts and frees them after it, however it ended. They stand in
// the caller's frame, so that making them allocates nothing.
struct CopyScratch {
  std::array<FormPlaces, MaxFormDepth + 1> places;
  std::array<GlyphPlacer, MaxFormDepth + 1> placers;
  std::array<std::vector<PathOp>, MaxFormDepth + 1> paths;
};

// Everything the copy needs, as plain values for use inside fz_try.
struct CopyState {
  pdf_document* src;
  pdf_document* dst;
  TGraftMap* map;
  pdf_obj* forms;  // filtered forms of the target: "F<source number>" -> reference
  int depth;
  TGraftMap* made;  // for the appearances MuPDF made for viewing this page, or nullptr
  CopyScratch* scratch;  // indexed by depth
  fz_cookie* cookie;     // the pass's, which stops the content's filtering when the pass is stopped
  std::vector<int>* owners;  // where the owners of kept glyphs and paths are noted, or nullptr
  const PathSelect* paths;   // the paths chosen where glyphs are kept, or nullptr
};

// Inside fz_try: the scratch objects of the current depth, emptied.
FormPlaces* PlacesAt(CopyState* s) {
  FormPlaces* p = &s->scratch->places[static_cast<size_t>(s->depth)];
  p->ctm = fz_identity;
  p->lineWidth = 1;
  p->saved.clear();
  p->forms.clear();
  return p;
}
GlyphPlacer* PlacerAt(CopyState* s) {
  GlyphPlacer* p = &s->scratch->placers[static_cast<size_t>(s->depth)];
  p->now = PlacedText{};
  p->saved.clear();
  p->tos = pdf_text_object_state{};
  p->run = false;
  return p;
}

// Inside fz_try: Font becomes the font in effect.
void SetFont(fz_context* ctx, pdf_text_state& text, pdf_font_desc* font) {
  pdf_font_desc* old = text.font;
  text.font = font ? pdf_keep_font(ctx, font) : nullptr;
  pdf_drop_font(ctx, old);
}

// Inside fz_try: the filter goes on at the current text matrix.
void PlaceFilter(fz_context* ctx, CopyProcessor* p) {
  const fz_matrix& m = p->placer->tos.tm;
  p->chain->op_Tm(ctx, p->chain, m.a, m.b, m.c, m.d, m.e, m.f);
}

// A displacement along the line (a TJ number, word spacing) in text space.
void MoveAlong(GlyphPlacer* placer, float adjust) {
  pdf_text_object_state& tos = placer->tos;
  const pdf_font_desc* font = placer->now.text.font;
  if (font && font->wmode)
    tos.tm = fz_pre_translate(tos.tm, 0, adjust);
  else
    tos.tm = fz_pre_translate(tos.tm, adjust * placer->now.text.scale, 0);
}

// Inside fz_try: shows a string glyph by glyph, each at its own place.
void PlaceGlyphs(fz_context* ctx, CopyProcessor* p, char* str, size_t len) {
  GlyphPlacer* placer = p->placer;
  pdf_font_desc* font = placer->now.text.font;
  if (!font || !font->encoding) {
    p->chain->op_Tj(ctx, p->chain, str, len);
    return;
  }
  auto* at = reinterpret_cast<unsigned char*>(str);
  unsigned char* end = at + len;
  while (at < end) {
    unsigned int code = 0;
    const int bytes = std::max(1, pdf_decode_cmap(font->encoding, at, end, &code));
    const int n = static_cast<int>(std::min<std::ptrdiff_t>(bytes, end - at));
    const int cid = pdf_lookup_cmap(font->encoding, code);
    GlyphQuestion* q = p->question;
    if (cid >= 0) {
      fz_matrix trm;
      const int gid = pdf_tos_make_trm(ctx, &placer->tos, &placer->now.text, font, cid, &trm);
      q->ink = fz_bound_glyph(ctx, font->font, gid, trm);
      q->hasInk = !fz_is_empty_rect(q->ink) && q->ink.x1 > q->ink.x0 && q->ink.y1 > q->ink.y0;
    }
    // The layer's glyphs go as runs: a text matrix only where a glyph
    // does not stand where the kept one before it ended. A piece's glyphs
    // each have their own, by which the pieces are told apart.
    const fz_matrix& tm = placer->tos.tm;
    const fz_matrix& ended = placer->runEnd;
    const bool onRun = !q->owners && !q->pieces && placer->run && tm.a == ended.a && tm.b == ended.b && tm.c == ended.c &&
                       tm.d == ended.d && tm.e == ended.e && tm.f == ended.f;
    if (!onRun) PlaceFilter(ctx, p);
    q->kept = false;
    p->chain->op_Tj(ctx, p->chain, reinterpret_cast<char*>(at), static_cast<size_t>(n));
    q->hasInk = false;
    if (cid >= 0) pdf_tos_move_after_char(ctx, &placer->tos);
    if (code == 32 && n == 1) MoveAlong(placer, placer->now.text.word_space);
    placer->run = q->kept && cid >= 0;
    placer->runEnd = placer->tos.tm;
    at += n;
  }
}

void PlaceBT(fz_context* ctx, pdf_processor* proc) {
  CopyProcessor* p = Copy(proc);
  p->placer->tos.tm = p->placer->tos.tlm = fz_identity;
  p->placer->run = false;
  p->chain->op_BT(ctx, p->chain);
}
void PlaceTc(fz_context* ctx, pdf_processor* proc, float v) {
  CopyProcessor* p = Copy(proc);
  p->placer->now.text.char_space = v;
  p->chain->op_Tc(ctx, p->chain, v);
}
void PlaceTw(fz_context* ctx, pdf_processor* proc, float v) {
  CopyProcessor* p = Copy(proc);
  p->placer->now.text.word_space = v;
  p->chain->op_Tw(ctx, p->chain, v);
}
void PlaceTz(fz_context* ctx, pdf_processor* proc, float v) {
  CopyProcessor* p = Copy(proc);
  p->placer->now.text.scale = v / 100;
  p->chain->op_Tz(ctx, p->chain, v);
}
void PlaceTL(fz_context* ctx, pdf_processor* proc, float v) {
  CopyProcessor* p = Copy(proc);
  p->placer->now.text.leading = v;
  p->chain->op_TL(ctx, p->chain, v);
}
void PlaceTs(fz_context* ctx, pdf_processor* proc, float v) {
  CopyProcessor* p = Copy(proc);
  p->placer->now.text.rise = v;
  p->chain->op_Ts(ctx, p->chain, v);
}
void PlaceTf(fz_context* ctx, pdf_processor* proc, const char* name, pdf_font_desc* font, float size) {
  CopyProcessor* p = Copy(proc);
  SetFont(ctx, p->placer->now.text, font);
  p->placer->now.text.size = size;
  fz_strlcpy(p->placer->now.fontName, name ? name : "", sizeof p->placer->now.fontName);
  p->chain->op_Tf(ctx, p->chain, name, font, size);
}
void PlaceTd(fz_context* ctx, pdf_processor* proc, float x, float y) {
  CopyProcessor* p = Copy(proc);
  pdf_tos_translate(&p->placer->tos, x, y);
  PlaceFilter(ctx, p);
}
void PlaceTD(fz_context* ctx, pdf_processor* proc, float x, float y) {
  PlaceTL(ctx, proc, -y);
  PlaceTd(ctx, proc, x, y);
}
void PlaceTm(fz_context* ctx, pdf_processor* proc, float a, float b, float c, float d, float e, float f) {
  CopyProcessor* p = Copy(proc);
  pdf_tos_set_matrix(&p->placer->tos, a, b, c, d, e, f);
  PlaceFilter(ctx, p);
}
void PlaceTstar(fz_context* ctx, pdf_processor* proc) {
  CopyProcessor* p = Copy(proc);
  pdf_tos_newline(&p->placer->tos, p->placer->now.text.leading);
  PlaceFilter(ctx, p);
}
void PlaceTj(fz_context* ctx, pdf_processor* proc, char* str, size_t len) { PlaceGlyphs(ctx, Copy(proc), str, len); }
void PlaceTJ(fz_context* ctx, pdf_processor* proc, pdf_obj* array) {
  CopyProcessor* p = Copy(proc);
  const int n = pdf_array_len(ctx, array);
  for (int i = 0; i < n; ++i) {
    pdf_obj* item = pdf_array_get(ctx, array, i);
    if (pdf_is_string(ctx, item))
      PlaceGlyphs(ctx, p, pdf_to_str_buf(ctx, item), pdf_to_str_len(ctx, item));
    else if (pdf_is_number(ctx, item))
      MoveAlong(p->placer, -pdf_to_real(ctx, item) * p->placer->now.text.size * 0.001f);
  }
}
void PlaceSquote(fz_context* ctx, pdf_processor* proc, char* str, size_t len) {
  PlaceTstar(ctx, proc);
  PlaceGlyphs(ctx, Copy(proc), str, len);
}
void PlaceDquote(fz_context* ctx, pdf_processor* proc, float aw, float ac, char* str, size_t len) {
  PlaceTw(ctx, proc, aw);
  PlaceTc(ctx, proc, ac);
  PlaceSquote(ctx, proc, str, len);
}

void SaveState(fz_context* ctx, pdf_processor* proc) {
  CopyProcessor* p = Copy(proc);
  if (FormPlaces* places = p->places)
    FzCallbackStep(ctx, [places] { places->saved.push_back({places->ctm, places->lineWidth}); },
                   "out of memory following the content's states");
  if (GlyphPlacer* placer = p->placer) {
    FzCallbackStep(ctx, [placer] { placer->saved.push_back(placer->now); },
                   "out of memory following the content's text states");
    if (placer->now.text.font) pdf_keep_font(ctx, placer->now.text.font);
  }
  p->chain->op_q(ctx, p->chain);
}

void RestoreState(fz_context* ctx, pdf_processor* proc) {
  CopyProcessor* p = Copy(proc);
  if (FormPlaces* places = p->places; places && !places->saved.empty()) {
    places->ctm = places->saved.back().ctm;
    places->lineWidth = places->saved.back().lineWidth;
    places->saved.pop_back();
  }
  GlyphPlacer* placer = p->placer;
  bool fontBack = false;  // the font selected inside the state is not the one it restores
  if (placer && !placer->saved.empty()) {
    fontBack = strcmp(placer->now.fontName, placer->saved.back().fontName) != 0;
    pdf_drop_font(ctx, placer->now.text.font);
    placer->now = placer->saved.back();
    placer->saved.pop_back();
  }
  p->chain->op_Q(ctx, p->chain);
  // The filter brings the restored font back, but not its name: the text
  // after the state would be written in the font selected inside it.
  if (fontBack && placer->now.text.font && placer->now.fontName[0])
    p->chain->op_Tf(ctx, p->chain, placer->now.fontName, placer->now.text.font, placer->now.text.size);
}

void Concat(fz_context* ctx, pdf_processor* proc, float a, float b, float c, float d, float e, float f) {
  CopyProcessor* p = Copy(proc);
  if (p->places) p->places->ctm = fz_concat(fz_make_matrix(a, b, c, d, e, f), p->places->ctm);
  p->chain->op_cm(ctx, p->chain, a, b, c, d, e, f);
}

void DrawForm(fz_context* ctx, pdf_processor* proc, const char* name, pdf_obj* form, pdf_obj* res) {
  CopyProcessor* p = Copy(proc);
  if (FormPlaces* places = p->places) {
    bool known = false;
    for (const auto& f : places->forms) known = known || f.first == form;
    if (!known)
      FzCallbackStep(ctx, [places, form] { places->forms.push_back({form, places->ctm}); },
                     "out of memory following the content's forms");
  }
  p->chain->op_Do_form(ctx, p->chain, name, form, res);
}

// Inside fz_try: the page coordinates of a point of the content.
fz_point OnPage(const CopyProcessor* p, float x, float y) {
  return fz_transform_point(fz_make_point(x, y), fz_concat(p->places->ctm, p->question->keep->toPage));
}

void AddPathOp(fz_context* ctx, pdf_processor* proc, char op, std::initializer_list<float> v) {
  CopyProcessor* p = Copy(proc);
  PathOp o{op, {}};
  std::copy(v.begin(), v.end(), o.v);
  std::vector<PathOp>* path = p->path;
  FzCallbackStep(ctx, [path, o] { path->push_back(o); }, "out of memory following the content's paths");
  const float* a = o.v;
  switch (op) {
    case 'r':
      for (const fz_point q : {OnPage(p, a[0], a[1]), OnPage(p, a[0] + a[2], a[1]), OnPage(p, a[0], a[1] + a[3]),
                               OnPage(p, a[0] + a[2], a[1] + a[3])})
        p->bounds = fz_include_point_in_rect(p->bounds, q);
      break;
    case 'h':
      break;
    default:
      for (size_t i = 0; i + 1 < v.size(); i += 2) p->bounds = fz_include_point_in_rect(p->bounds, OnPage(p, a[i], a[i + 1]));
  }
}
void PathM(fz_context* ctx, pdf_processor* proc, float x, float y) { AddPathOp(ctx, proc, 'm', {x, y}); }
void PathL(fz_context* ctx, pdf_processor* proc, float x, float y) { AddPathOp(ctx, proc, 'l', {x, y}); }
void PathC(fz_context* ctx, pdf_processor* proc, float a, float b, float c, float d, float e, float f) {
  AddPathOp(ctx, proc, 'c', {a, b, c, d, e, f});
}
void PathV(fz_context* ctx, pdf_processor* proc, float a, float b, float c, float d) {
  AddPathOp(ctx, proc, 'v', {a, b, c, d});
}
void PathY(fz_context* ctx, pdf_processor* proc, float a, float b, float c, float d) {
  AddPathOp(ctx, proc, 'y', {a, b, c, d});
}
void PathH(fz_context* ctx, pdf_processor* proc) { AddPathOp(ctx, proc, 'h', {}); }
void PathRe(fz_context* ctx, pdf_processor* proc, float x, float y, float w, float h) {
  AddPathOp(ctx, proc, 'r', {x, y, w, h});
}
void ClipW(fz_context*, pdf_processor* proc) { Copy(proc)->clip = 'W'; }
void ClipWstar(fz_context*, pdf_processor* proc) { Copy(proc)->clip = '*'; }

// Inside fz_try: the path under construction handed on to the filter.
void ForwardPath(fz_context* ctx, CopyProcessor* p) {
  pdf_processor* c = p->chain;
  for (const PathOp& o : *p->path) {
    const float* a = o.v;
    switch (o.op) {
      case 'm': c->op_m(ctx, c, a[0], a[1]); break;
      case 'l': c->op_l(ctx, c, a[0], a[1]); break;
      case 'c': c->op_c(ctx, c, a[0], a[1], a[2], a[3], a[4], a[5]); break;
      case 'v': c->op_v(ctx, c, a[0], a[1], a[2], a[3]); break;
      case 'y': c->op_y(ctx, c, a[0], a[1], a[2], a[3]); break;
      case 'h': c->op_h(ctx, c); break;
      default: c->op_re(ctx, c, a[0], a[1], a[2], a[3]); break;
    }
  }
}

using PaintOp = void (*pdf_processor::*)(fz_context*, pdf_processor*);

// Inside fz_try: the path under construction painted by Op (which strokes
// it where Stroke), or left out, as the copy chooses (see PathSelect).
void PaintPath(fz_context* ctx, pdf_processor* proc, PaintOp op, bool stroke) {
  CopyProcessor* p = Copy(proc);
  const PathSelect* select = p->paths;
  pdf_processor* c = p->chain;
  fz_rect b = p->bounds;
  const bool bounded = !p->path->empty() && b.x0 <= b.x1 && b.y0 <= b.y1 && std::isfinite(b.x0) &&
                       std::isfinite(b.y0) && std::isfinite(b.x1) && std::isfinite(b.y1);
  if (stroke && bounded) {
    const float e = p->places->lineWidth / 2 * fz_matrix_expansion(fz_concat(p->places->ctm, p->question->keep->toPage));
    b = fz_expand_rect(b, e);
  }
  const int clip = p->clip;
  p->clip = 0;
  p->bounds = fz_empty_rect;
  // Which rectangles the path lies in.
  bool inside = false;
  if (bounded && op != &pdf_processor::op_n)
    for (size_t i = 0; i < select->count && !inside; ++i) inside = Holds(select->rects[i], b);
  bool draw = false;
  if (clip) {
    // A clipping path clips what follows wherever it goes; where pieces
    // are drawn it clips only.
    ForwardPath(ctx, p);
    if (clip == 'W') c->op_W(ctx, c);
    else c->op_Wstar(ctx, c);
    if (select->pieces) c->op_n(ctx, c);
    else (c->*op)(ctx, c);
  } else if (select->pieces) {
    draw = inside;
  } else {
    draw = !inside;
  }
  if (draw) {
    if (select->pieces && p->question->owners) {
      std::vector<int>* owners = p->question->owners;
      NoteOwner(ctx, owners, PathMark);
      for (size_t i = 0; i < select->count; ++i)
        if (Holds(select->rects[i], b)) NoteOwner(ctx, owners, static_cast<int>(i));
      NoteOwner(ctx, owners, EndOfGlyph);
    }
    ForwardPath(ctx, p);
    (c->*op)(ctx, c);
  }
  p->path->clear();
}
void PaintS(fz_context* ctx, pdf_processor* proc) { PaintPath(ctx, proc, &pdf_processor::op_S, true); }
void Paints(fz_context* ctx, pdf_processor* proc) { PaintPath(ctx, proc, &pdf_processor::op_s, true); }
void PaintF(fz_context* ctx, pdf_processor* proc) { PaintPath(ctx, proc, &pdf_processor::op_F, false); }
void Paintf(fz_context* ctx, pdf_processor* proc) { PaintPath(ctx, proc, &pdf_processor::op_f, false); }
void Paintfstar(fz_context* ctx, pdf_processor* proc) { PaintPath(ctx, proc, &pdf_processor::op_fstar, false); }
void PaintB(fz_context* ctx, pdf_processor* proc) { PaintPath(ctx, proc, &pdf_processor::op_B, true); }
void PaintBstar(fz_context* ctx, pdf_processor* proc) { PaintPath(ctx, proc, &pdf_processor::op_Bstar, true); }
void Paintb(fz_context* ctx, pdf_processor* proc) { PaintPath(ctx, proc, &pdf_processor::op_b, true); }
void Paintbstar(fz_context* ctx, pdf_processor* proc) { PaintPath(ctx, proc, &pdf_processor::op_bstar, true); }
void Paintn(fz_context* ctx, pdf_processor* proc) { PaintPath(ctx, proc, &pdf_processor::op_n, false); }

void LineWidth(fz_context* ctx, pdf_processor* proc, float w) {
  CopyProcessor* p = Copy(proc);
  p->places->lineWidth = w;
  p->chain->op_w(ctx, p->chain, w);
}

// Where only pieces are drawn: what is neither their glyphs nor their
// paths stays behind.
void LeaveShading(fz_context*, pdf_processor*, const char*, fz_shade*) {}
void LeaveImage(fz_context*, pdf_processor*, const char*, fz_image*) {}
void LeaveInlineImage(fz_context*, pdf_processor*, fz_image*, const char*) {}
void LeaveMark(fz_context*, pdf_processor*, const char*) {}
void LeaveMarkWith(fz_context*, pdf_processor*, const char*, pdf_obj*, pdf_obj*) {}
void LeaveMarkEnd(fz_context*, pdf_processor*) {}

bool FormHoldsKept(fz_context* ctx, pdf_obj* form, const GlyphKeep* keep, fz_matrix place, GlyphKeep* out);

// A form drawn where only pieces are drawn: only one that holds glyphs of
// them.
void PieceForm(fz_context* ctx, pdf_processor* proc, const char* name, pdf_obj* form, pdf_obj* res) {
  CopyProcessor* p = Copy(proc);
  GlyphKeep holds;
  if (FormHoldsKept(ctx, form, p->question->keep, p->places->ctm, &holds)) DrawForm(ctx, proc, name, form, res);
}

// Inside fz_try: a copy processor in front of Chain: every operator Chain
// has is handed on to it, those the copy follows through the copy's own.
CopyProcessor* NewCopyProcessor(fz_context* ctx, pdf_processor* chain, FormPlaces* places, GlyphPlacer* placer,
                                GlyphQuestion* question, const PathSelect* paths, std::vector<PathOp>* path) {
  auto* p = static_cast<CopyProcessor*>(pdf_new_processor(ctx, sizeof(CopyProcessor)));
  p->chain = chain;
  p->question = question;
  pdf_processor& f = p->super;
#define RAZAR_FORWARD(op) \
  if (chain->op) f.op = Forward<decltype(pdf_processor::op)>::To<&pdf_processor::op>;
  RAZAR_FORWARD(op_w) RAZAR_FORWARD(op_j) RAZAR_FORWARD(op_J) RAZAR_FORWARD(op_M) RAZAR_FORWARD(op_d)
  RAZAR_FORWARD(op_ri) RAZAR_FORWARD(op_i) RAZAR_FORWARD(op_gs_begin) RAZAR_FORWARD(op_gs_BM)
  RAZAR_FORWARD(op_gs_ca) RAZAR_FORWARD(op_gs_CA) RAZAR_FORWARD(op_gs_SMask) RAZAR_FORWARD(op_gs_end)
  RAZAR_FORWARD(op_q) RAZAR_FORWARD(op_Q) RAZAR_FORWARD(op_cm)
  RAZAR_FORWARD(op_m) RAZAR_FORWARD(op_l) RAZAR_FORWARD(op_c) RAZAR_FORWARD(op_v) RAZAR_FORWARD(op_y)
  RAZAR_FORWARD(op_h) RAZAR_FORWARD(op_re)
  RAZAR_FORWARD(op_S) RAZAR_FORWARD(op_s) RAZAR_FORWARD(op_F) RAZAR_FORWARD(op_f) RAZAR_FORWARD(op_fstar)
  RAZAR_FORWARD(op_B) RAZAR_FORWARD(op_Bstar) RAZAR_FORWARD(op_b) RAZAR_FORWARD(op_bstar) RAZAR_FORWARD(op_n)
  RAZAR_FORWARD(op_W) RAZAR_FORWARD(op_Wstar)
  RAZAR_FORWARD(op_BT) RAZAR_FORWARD(op_ET)
  RAZAR_FORWARD(op_Tc) RAZAR_FORWARD(op_Tw) RAZAR_FORWARD(op_Tz) RAZAR_FORWARD(op_TL) RAZAR_FORWARD(op_Tf)
  RAZAR_FORWARD(op_Tr) RAZAR_FORWARD(op_Ts)
  RAZAR_FORWARD(op_Td) RAZAR_FORWARD(op_TD) RAZAR_FORWARD(op_Tm) RAZAR_FORWARD(op_Tstar)
  RAZAR_FORWARD(op_TJ) RAZAR_FORWARD(op_Tj) RAZAR_FORWARD(op_squote) RAZAR_FORWARD(op_dquote)
  RAZAR_FORWARD(op_d0) RAZAR_FORWARD(op_d1)
  RAZAR_FORWARD(op_CS) RAZAR_FORWARD(op_cs) RAZAR_FORWARD(op_SC_pattern) RAZAR_FORWARD(op_sc_pattern)
  RAZAR_FORWARD(op_SC_shade) RAZAR_FORWARD(op_sc_shade) RAZAR_FORWARD(op_SC_color) RAZAR_FORWARD(op_sc_color)
  RAZAR_FORWARD(op_G) RAZAR_FORWARD(op_g) RAZAR_FORWARD(op_RG) RAZAR_FORWARD(op_rg) RAZAR_FORWARD(op_K)
  RAZAR_FORWARD(op_k)
  RAZAR_FORWARD(op_BI) RAZAR_FORWARD(op_sh) RAZAR_FORWARD(op_Do_image) RAZAR_FORWARD(op_Do_form)
  RAZAR_FORWARD(op_MP) RAZAR_FORWARD(op_DP) RAZAR_FORWARD(op_BMC) RAZAR_FORWARD(op_BDC) RAZAR_FORWARD(op_EMC)
  RAZAR_FORWARD(op_BX) RAZAR_FORWARD(op_EX)
  RAZAR_FORWARD(op_gs_OP) RAZAR_FORWARD(op_gs_op) RAZAR_FORWARD(op_gs_OPM) RAZAR_FORWARD(op_gs_UseBlackPtComp)
  RAZAR_FORWARD(op_END)
#undef RAZAR_FORWARD
  if (!chain->op_q || !chain->op_Q) return p;
  f.op_q = SaveState;
  f.op_Q = RestoreState;
  // Where glyphs are kept, each goes to the filter at its own place.
  const GlyphKeep* keep = question->keep;
  const pdf_processor& c = *chain;
  if (keep && keep->count > 0 && c.op_BT && c.op_Tc && c.op_Tw && c.op_Tz && c.op_TL && c.op_Tf && c.op_Ts &&
      c.op_Td && c.op_TD && c.op_Tm && c.op_Tstar && c.op_TJ && c.op_Tj && c.op_squote && c.op_dquote) {
    f.op_BT = PlaceBT;
    f.op_Tc = PlaceTc;
    f.op_Tw = PlaceTw;
    f.op_Tz = PlaceTz;
    f.op_TL = PlaceTL;
    f.op_Tf = PlaceTf;
    f.op_Ts = PlaceTs;
    f.op_Td = PlaceTd;
    f.op_TD = PlaceTD;
    f.op_Tm = PlaceTm;
    f.op_Tstar = PlaceTstar;
    f.op_TJ = PlaceTJ;
    f.op_Tj = PlaceTj;
    f.op_squote = PlaceSquote;
    f.op_dquote = PlaceDquote;
    p->placer = placer;
  }
  if (places && c.op_cm && c.op_Do_form) {
    f.op_cm = Concat;
    f.op_Do_form = DrawForm;
    p->places = places;
  }
  // Paths chosen by their bounds, in the page's coordinates.
  if (paths && p->places && keep && c.op_w && c.op_m && c.op_l && c.op_c && c.op_v && c.op_y && c.op_h && c.op_re &&
      c.op_S && c.op_s && c.op_F && c.op_f && c.op_fstar && c.op_B && c.op_Bstar && c.op_b && c.op_bstar && c.op_n &&
      c.op_W && c.op_Wstar) {
    p->paths = paths;
    p->path = path;
    path->clear();
    p->bounds = fz_empty_rect;
    f.op_w = LineWidth;
    f.op_m = PathM;
    f.op_l = PathL;
    f.op_c = PathC;
    f.op_v = PathV;
    f.op_y = PathY;
    f.op_h = PathH;
    f.op_re = PathRe;
    f.op_W = ClipW;
    f.op_Wstar = ClipWstar;
    f.op_S = PaintS;
    f.op_s = Paints;
    f.op_F = PaintF;
    f.op_f = Paintf;
    f.op_fstar = Paintfstar;
    f.op_B = PaintB;
    f.op_Bstar = PaintBstar;
    f.op_b = Paintb;
    f.op_bstar = Paintbstar;
    f.op_n = Paintn;
    if (paths->pieces) {
      f.op_sh = LeaveShading;
      f.op_Do_image = LeaveImage;
      f.op_BI = LeaveInlineImage;
      f.op_Do_form = PieceForm;
      f.op_MP = LeaveMark;
      f.op_BMC = LeaveMark;
      f.op_DP = LeaveMarkWith;
      f.op_BDC = LeaveMarkWith;
      f.op_EMC = LeaveMarkEnd;
    }
  }
  return p;
}

size_t JoinShows(char* content, size_t size);

// Inside fz_try: the content Contents (a stream or an array of streams)
// over the resources Res without any text but the glyphs Keep keeps, and in
// NewRes the resources the remaining content uses (direct, in the source
// document). Places, when given, learns where the content draws its forms.
// Placer is the scratch of this depth for placing kept glyphs.
fz_buffer* FilterContent(fz_context* ctx, CopyState* s, pdf_obj* res, pdf_obj* contents, pdf_obj** newRes,
                         GlyphKeep* keep, FormPlaces* places, GlyphPlacer* placer) {
  fz_buffer* buf = fz_new_buffer(ctx, 1024);
  pdf_processor* out = nullptr;
  pdf_processor* filter = nullptr;
  CopyProcessor* front = nullptr;
  // Paths are chosen in the page's own content and, where pieces are
  // drawn, in the forms that hold their glyphs.
  const PathSelect* paths =
      s->paths && keep && places && (s->paths->pieces || s->depth == 0) ? s->paths : nullptr;
  GlyphQuestion question{keep, false, {}, s->owners, s->paths && s->paths->pieces};
  fz_var(out);
  fz_var(filter);
  fz_var(front);
  fz_try(ctx) {
    pdf_filter_options options;
    memset(&options, 0, sizeof options);
    options.text_filter = DropGlyph;
    options.opaque = &question;
    options.sanitize = 1;
    *newRes = pdf_new_dict(ctx, s->src, 4);
    if (contents) {  // a page may have none
      out = pdf_new_buffer_processor(ctx, buf, 0);
      filter = pdf_new_filter_processor(ctx, s->src, out, res, *newRes, -1, fz_identity, &options);
      front = NewCopyProcessor(ctx, filter, places, placer, &question, paths,
                               &s->scratch->paths[static_cast<size_t>(s->depth)]);
      // Content damaged past what MuPDF reads over (an inline picture of
      // an impossible size) ends the content there, as the page is read
      // and drawn.
      fz_try(ctx) pdf_process_contents(ctx, &front->super, s->src, res, contents, s->cookie);
      fz_catch(ctx) {
        const int code = fz_caught(ctx);
        if (code == FZ_ERROR_MEMORY || code == FZ_ERROR_ABORT || code == FZ_ERROR_TRYLATER) fz_rethrow(ctx);
        fz_warn(ctx, "content copied up to damage: %s", fz_caught_message(ctx));
      }
      pdf_close_processor(ctx, filter);
      pdf_close_processor(ctx, out);
      // The kept glyphs of a run are one show (pieces keep theirs apart).
      if (keep && !s->owners && !question.pieces) {
        unsigned char* data = nullptr;
        const size_t size = fz_buffer_storage(ctx, buf, &data);
        size_t joined = size;
        FzCallbackStep(ctx, [&] { joined = JoinShows(reinterpret_cast<char*>(data), size); },
                       "out of memory joining the kept glyphs");
        buf->len = joined;
      }
    }
  }
  fz_always(ctx) {
    pdf_drop_font(ctx, placer->now.text.font);
    placer->now.text.font = nullptr;
    for (PlacedText& t : placer->saved) pdf_drop_font(ctx, t.text.font);
    placer->saved.clear();
    pdf_drop_processor(ctx, front ? &front->super : nullptr);
    pdf_drop_processor(ctx, filter);
    pdf_drop_processor(ctx, out);
  }
  fz_catch(ctx) {
    fz_drop_buffer(ctx, buf);
    fz_rethrow(ctx);
  }
  return buf;
}

bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0; }

// Inside fz_try: moves Stm past the data of an inline image, which follows
// its ID operator and ends at the first EI standing alone.
void SkipInlineImage(fz_context* ctx, fz_stream* stm) {
  int before = ' ', last = fz_read_byte(ctx, stm);
  for (int c = fz_read_byte(ctx, stm); c != EOF; c = fz_read_byte(ctx, stm)) {
    if (IsSpace(before) && last == 'E' && c == 'I') {
      const int next = fz_peek_byte(ctx, stm);
      if (next == EOF || IsSpace(next)) return;
    }
    before = last;
    last = c;
  }
}

// Inside fz_try: a new dictionary of the target whose keys name the fonts
// that the content's Tf operators select. The filter writes a Tf only
// before text it keeps, so these are the fonts the content draws with.
pdf_obj* FontsSelected(fz_context* ctx, pdf_document* dst, fz_buffer* content) {
  pdf_obj* used = pdf_new_dict(ctx, dst, 4);
  fz_stream* stm = nullptr;
  pdf_obj* name = nullptr;  // the last name, while a number follows it
  pdf_lexbuf lex;
  pdf_lexbuf_init(ctx, &lex, PDF_LEXBUF_SMALL);
  fz_var(stm);
  fz_var(name);
  fz_try(ctx) {
    stm = fz_open_buffer(ctx, content);
    int operands = 0;  // tokens since that name
    for (pdf_token tok = pdf_lex(ctx, stm, &lex); tok != PDF_TOK_EOF; tok = pdf_lex(ctx, stm, &lex)) {
      if (tok == PDF_TOK_NAME) {
        pdf_drop_obj(ctx, name);
        name = nullptr;
        name = pdf_new_name(ctx, lex.scratch);
        operands = 0;
        continue;
      }
      ++operands;
      if (tok != PDF_TOK_KEYWORD) continue;
      if (name && operands == 2 && !strcmp(lex.scratch, "Tf")) pdf_dict_put(ctx, used, name, PDF_TRUE);
      else if (!strcmp(lex.scratch, "ID")) SkipInlineImage(ctx, stm);
      pdf_drop_obj(ctx, name);
      name = nullptr;
    }
  }
  fz_always(ctx) {
    pdf_drop_obj(ctx, name);
    fz_drop_stream(ctx, stm);
    pdf_lexbuf_fin(ctx, &lex);
  }
  fz_catch(ctx) {
    pdf_drop_obj(ctx, used);
    fz_rethrow(ctx);
  }
  return used;
}

pdf_obj* FilteredForm(fz_context* ctx, CopyState* s, pdf_obj* form, pdf_obj* parentRes, GlyphKeep* keep);

// Inside fz_try: how glyphs of a form drawn by a content (at Places) stay:
// false when none of the form lies in a kept rectangle and the form is not
// drawn at an angle (whose text stays).
bool FormKeep(fz_context* ctx, pdf_obj* form, const GlyphKeep* keep, const FormPlaces* places, GlyphKeep* out) {
  if (!keep || !places) return false;
  for (const auto& f : places->forms)
    if (f.first == form) return FormHoldsKept(ctx, form, keep, f.second, out);
  return false;
}

// Inside fz_try: the same for a form drawn at Place.
bool FormHoldsKept(fz_context* ctx, pdf_obj* form, const GlyphKeep* keep, fz_matrix place, GlyphKeep* out) {
  if (!keep) return false;
  *out = *keep;
  out->toPage = fz_concat(fz_concat(pdf_xobject_matrix(ctx, form), place), keep->toPage);
  if (AtAngle(out->toPage)) return true;
  const fz_rect box = fz_transform_rect(pdf_xobject_bbox(ctx, form), out->toPage);
  for (size_t i = 0; i < keep->count; ++i) {
    const TPdfRectangle& k = keep->rects[i];
    if (box.x0 <= std::max(k.Left, k.Right) && box.x1 >= std::min(k.Left, k.Right) &&
        box.y0 <= std::max(k.Top, k.Bottom) && box.y1 >= std::min(k.Top, k.Bottom))
      return true;
  }
  return false;
}

// Inside fz_try: the resources NewRes of filtered content as a new
// dictionary of the target. Of the fonts, those named in Fonts (the ones
// the content selects) are grafted, found in NewRes or else in OldRes;
// forms become their filtered copies (keeping the glyphs Keep keeps where
// the content draws them, at Places); everything else is grafted as it is.
pdf_obj* TargetResources(fz_context* ctx, CopyState* s, pdf_obj* newRes, pdf_obj* oldRes, pdf_obj* fonts,
                         GlyphKeep* keep, const FormPlaces* places) {
  pdf_obj* out = pdf_new_dict(ctx, s->dst, 4);
  fz_try(ctx) {
    int used = pdf_dict_len(ctx, fonts);
    if (used > 0) {
      pdf_obj* mine = pdf_dict_get(ctx, newRes, PDF_NAME(Font));
      pdf_obj* theirs = pdf_dict_get(ctx, oldRes, PDF_NAME(Font));
      pdf_obj* kept = pdf_dict_put_dict(ctx, out, PDF_NAME(Font), used);
      for (int i = 0; i < used; ++i) {
        pdf_obj* name = pdf_dict_get_key(ctx, fonts, i);
        pdf_obj* font = pdf_dict_get(ctx, mine, name);
        if (!font) font = pdf_dict_get(ctx, theirs, name);
        if (font) pdf_dict_put_drop(ctx, kept, name, GraftObject(ctx, s->map, font));
      }
    }
    int n = pdf_dict_len(ctx, newRes);
    for (int i = 0; i < n; ++i) {
      pdf_obj* kind = pdf_dict_get_key(ctx, newRes, i);
      pdf_obj* entries = pdf_dict_get_val(ctx, newRes, i);
      if (pdf_name_eq(ctx, kind, PDF_NAME(Font))) continue;
      if (!pdf_name_eq(ctx, kind, PDF_NAME(XObject)) || !pdf_is_dict(ctx, entries)) {
        pdf_dict_put_drop(ctx, out, kind, GraftObject(ctx, s->map, entries));
        continue;
      }
      pdf_obj* xobjects = pdf_dict_put_dict(ctx, out, kind, pdf_dict_len(ctx, entries));
      int m = pdf_dict_len(ctx, entries);
      for (int k = 0; k < m; ++k) {
        pdf_obj* name = pdf_dict_get_key(ctx, entries, k);
        pdf_obj* x = pdf_dict_get_val(ctx, entries, k);
        if (pdf_name_eq(ctx, pdf_dict_get(ctx, x, PDF_NAME(Subtype)), PDF_NAME(Form)) &&
            pdf_is_stream(ctx, x) && s->depth < MaxFormDepth)
        {
          GlyphKeep formKeep;
          const bool kept = FormKeep(ctx, x, keep, places, &formKeep);
          pdf_dict_put_drop(ctx, xobjects, name, FilteredForm(ctx, s, x, oldRes, kept ? &formKeep : nullptr));
        }
        else
          pdf_dict_put_drop(ctx, xobjects, name, GraftObject(ctx, s->map, x));
      }
    }
  }
  fz_catch(ctx) {
    pdf_drop_obj(ctx, out);
    fz_rethrow(ctx);
  }
  return out;
}

// Inside fz_try: the target's copy of a form without its text, made once
// per form; with the glyphs Keep keeps, made for the page being copied. A
// new reference.
pdf_obj* FilteredForm(fz_context* ctx, CopyState* s, pdf_obj* form, pdf_obj* parentRes, GlyphKeep* keep) {
  char key[32];
  fz_snprintf(key, sizeof key, keep ? "K%d" : "F%d", pdf_to_num(ctx, form));
  if (pdf_obj* known = pdf_dict_gets(ctx, s->forms, key)) return pdf_keep_obj(ctx, known);
  // The number first, so that a form that draws itself finds its copy.
  int num = pdf_create_object(ctx, s->dst);
  pdf_dict_puts_drop(ctx, s->forms, key, pdf_new_indirect(ctx, s->dst, num, 0));
  pdf_obj* ref = pdf_keep_obj(ctx, pdf_dict_gets(ctx, s->forms, key));
  pdf_obj* res = pdf_dict_get(ctx, form, PDF_NAME(Resources));
  if (!res) res = parentRes;
  fz_buffer* buf = nullptr;
  pdf_obj* newRes = nullptr;
  pdf_obj* fonts = nullptr;
  pdf_obj* dict = nullptr;
  fz_var(buf);
  fz_var(newRes);
  fz_var(fonts);
  fz_var(dict);
  ++s->depth;
  fz_try(ctx) {
    FormPlaces* places = PlacesAt(s);
    buf = FilterContent(ctx, s, res, form, &newRes, keep, keep ? places : nullptr, PlacerAt(s));
    fonts = FontsSelected(ctx, s->dst, buf);
    dict = pdf_new_dict(ctx, s->dst, 8);
    int n = pdf_dict_len(ctx, form);
    for (int i = 0; i < n; ++i) {
      pdf_obj* k = pdf_dict_get_key(ctx, form, i);
      // The stream's own encoding and the structure tree stay behind.
      if (pdf_name_eq(ctx, k, PDF_NAME(Length)) || pdf_name_eq(ctx, k, PDF_NAME(Filter)) ||
          pdf_name_eq(ctx, k, PDF_NAME(DecodeParms)) || pdf_name_eq(ctx, k, PDF_NAME(Resources)) ||
          pdf_name_eq(ctx, k, PDF_NAME(StructParent)) || pdf_name_eq(ctx, k, PDF_NAME(StructParents)))
        continue;
      pdf_dict_put_drop(ctx, dict, k, GraftObject(ctx, s->map, pdf_dict_get_val(ctx, form, i)));
    }
    pdf_dict_put_drop(ctx, dict, PDF_NAME(Resources),
                      TargetResources(ctx, s, newRes, res, fonts, keep, keep ? places : nullptr));
    pdf_update_object(ctx, s->dst, num, dict);
    pdf_update_stream(ctx, s->dst, ref, buf, 0);
  }
  fz_always(ctx) {
    --s->depth;
    fz_drop_buffer(ctx, buf);
    pdf_drop_obj(ctx, newRes);
    pdf_drop_obj(ctx, fonts);
    pdf_drop_obj(ctx, dict);
    if (keep) pdf_dict_dels(ctx, s->forms, key);  // this page's copy, found only while it is made
  }
  fz_catch(ctx) {
    pdf_dict_dels(ctx, s->forms, key);  // not a copy to use again
    pdf_drop_obj(ctx, ref);
    fz_rethrow(ctx);
  }
  return ref;
}

// Inside fz_try: whether Res has an entry of Page's resources under another
// value.
int Clashes(fz_context* ctx, pdf_obj* pageRes, pdf_obj* res) {
  int n = pdf_dict_len(ctx, res);
  for (int i = 0; i < n; ++i) {
    pdf_obj* mine = pdf_dict_get(ctx, pageRes, pdf_dict_get_key(ctx, res, i));
    pdf_obj* theirs = pdf_dict_get_val(ctx, res, i);
    if (!mine) continue;
    if (!pdf_is_dict(ctx, mine) || !pdf_is_dict(ctx, theirs)) return 1;
    int m = pdf_dict_len(ctx, theirs);
    for (int k = 0; k < m; ++k) {
      pdf_obj* had = pdf_dict_get(ctx, mine, pdf_dict_get_key(ctx, theirs, k));
      if (had && pdf_objcmp(ctx, had, pdf_dict_get_val(ctx, theirs, k))) return 1;
    }
  }
  return 0;
}

// Inside fz_try: the appearance an annotation object shows (its normal
// appearance, in the state AS selects), or nullptr for one without.
pdf_obj* NormalAppearance(fz_context* ctx, pdf_obj* annot) {
  pdf_obj* ap = pdf_dict_getp(ctx, annot, "AP/N");
  if (!pdf_is_stream(ctx, ap)) ap = pdf_dict_get(ctx, ap, pdf_dict_get(ctx, annot, PDF_NAME(AS)));
  return pdf_is_stream(ctx, ap) ? ap : nullptr;
}

// Inside fz_try: the source page as the viewer shows it, or nullptr when
// it cannot be loaded (then it shows no annotations either).
fz_page* LoadForViewing(fz_context* ctx, pdf_document* doc, int index) {
  fz_page* page = nullptr;
  fz_var(page);
  fz_try(ctx) page = LoadShownPage(ctx, doc, index);
  fz_catch(ctx) {
    if (fz_caught(ctx) == FZ_ERROR_MEMORY) fz_rethrow(ctx);
    page = nullptr;
  }
  return page;
}

// Inside fz_try: draws the appearance stream Ap as a form whose box,
// through the form's own matrix, is fitted to the annotation's rectangle
// Rect; the form, copied through Map, goes into Res as "Annot<Next>" (the
// first number free from Next on). Returns the copy (borrowed), or nullptr
// when nothing shows.
pdf_obj* AppendAppearance(fz_context* ctx, TGraftMap* map, pdf_obj* ap, fz_rect rect, pdf_obj* res, int* next,
                          fz_buffer* out) {
  fz_rect box = fz_transform_rect(pdf_dict_get_rect(ctx, ap, PDF_NAME(BBox)),
                                  pdf_dict_get_matrix(ctx, ap, PDF_NAME(Matrix)));
  if (fz_is_empty_rect(rect) || fz_is_empty_rect(box)) return nullptr;
  fz_matrix fit = fz_translate(-box.x0, -box.y0);
  fit = fz_concat(fit, fz_scale((rect.x1 - rect.x0) / (box.x1 - box.x0), (rect.y1 - rect.y0) / (box.y1 - box.y0)));
  fit = fz_concat(fit, fz_translate(rect.x0, rect.y0));

  pdf_obj* xobjects = pdf_dict_get(ctx, res, PDF_NAME(XObject));
  if (!xobjects) xobjects = pdf_dict_put_dict(ctx, res, PDF_NAME(XObject), 4);
  char name[32];
  do fz_snprintf(name, sizeof name, "Annot%d", (*next)++);
  while (pdf_dict_gets(ctx, xobjects, name));
  pdf_obj* copy = GraftObject(ctx, map, ap);
  pdf_dict_puts_drop(ctx, xobjects, name, copy);
  // Appearance streams often leave out that they are forms.
  pdf_dict_put(ctx, copy, PDF_NAME(Type), PDF_NAME(XObject));
  pdf_dict_put(ctx, copy, PDF_NAME(Subtype), PDF_NAME(Form));
  fz_append_printf(ctx, out, "q %g %g %g %g %g %g cm /%s Do Q\n", fit.a, fit.b, fit.c, fit.d, fit.e, fit.f, name);
  return copy;
}

// Inside fz_try: MuPDF's appearances of check boxes select ZapfDingbats
// with a text encoding, under which other readers find no glyph for the
// mark (MuPDF keeps the font's own); the copied appearance Form's symbol
// fonts go without it.
void DropSymbolFontEncodings(fz_context* ctx, pdf_obj* form) {
  pdf_obj* fonts = pdf_dict_getp(ctx, form, "Resources/Font");
  int n = pdf_dict_len(ctx, fonts);
  for (int i = 0; i < n; ++i) {
    pdf_obj* font = pdf_dict_get_val(ctx, fonts, i);
    const char* base = pdf_dict_get_name(ctx, font, PDF_NAME(BaseFont));
    if ((!strcmp(base, "ZapfDingbats") || !strcmp(base, "Symbol")) &&
        pdf_name_eq(ctx, pdf_dict_get(ctx, font, PDF_NAME(Encoding)), PDF_NAME(WinAnsiEncoding)))
      pdf_dict_del(ctx, font, PDF_NAME(Encoding));
  }
}

// Inside fz_try: draws annotation A of the source page as the viewer
// shows it, read with MuPDF's local objects in place: an annotation
// written into the page's array (not an object of its own) and every
// appearance MuPDF made (for an annotation the file gives none, or a field
// whose form asks for new ones) stand there, apart from the document. The
// file's appearances are copied once for all pages; those MuPDF made with
// a map of this page's own, since they are made anew.
void AppendAnnotation(fz_context* ctx, CopyState* s, pdf_annot* a, pdf_obj* res, int* next, fz_buffer* out) {
  pdf_obj* annot = pdf_annot_obj(ctx, a);
  if (!AnnotationShown(ctx, s->src, annot)) return;
  pdf_obj* ap = nullptr;
  fz_rect rect = fz_empty_rect;
  fz_var(ap);
  fz_var(rect);
  pdf_annot_push_local_xref(ctx, a);
  fz_try(ctx) {
    ap = NormalAppearance(ctx, annot);
    rect = pdf_dict_get_rect(ctx, annot, PDF_NAME(Rect));
  }
  fz_always(ctx) pdf_annot_pop_local_xref(ctx, a);
  fz_catch(ctx) fz_rethrow(ctx);
  if (!ap) return;
  if (!AppearanceMadeForViewing(ctx, s->src, a, ap)) {
    AppendAppearance(ctx, s->map, ap, rect, res, next, out);
    return;
  }
  if (!s->made) s->made = NewGraftMap(ctx, s->dst);
  pdf_annot_push_local_xref(ctx, a);
  fz_try(ctx) {
    if (pdf_obj* copy = AppendAppearance(ctx, s->made, ap, rect, res, next, out)) DropSymbolFontEncodings(ctx, copy);
  }
  fz_always(ctx) pdf_annot_pop_local_xref(ctx, a);
  fz_catch(ctx) fz_rethrow(ctx);
}

// Inside fz_try: draws the annotations of the loaded source page Page in
// the order the viewer does (annotations, then form fields), in the page's
// user space, into Res and Out.
void AppendAnnotations(fz_context* ctx, CopyState* s, pdf_page* page, pdf_obj* res, fz_buffer* out) {
  int next = 1;
  for (pdf_annot* a = pdf_first_annot(ctx, page); a; a = pdf_next_annot(ctx, a))
    AppendAnnotation(ctx, s, a, res, &next, out);
  for (pdf_annot* w = pdf_first_widget(ctx, page); w; w = pdf_next_widget(ctx, w))
    AppendAnnotation(ctx, s, w, res, &next, out);
}

// Inside fz_try: the entries of Res put beside Page's resources (which
// have none of the same names under other values, see Clashes).
void MergeResources(fz_context* ctx, pdf_obj* pageRes, pdf_obj* res) {
  const int n = pdf_dict_len(ctx, res);
  for (int i = 0; i < n; ++i) {
    pdf_obj* kind = pdf_dict_get_key(ctx, res, i);
    pdf_obj* entries = pdf_dict_get_val(ctx, res, i);
    pdf_obj* mine = pdf_dict_get(ctx, pageRes, kind);
    if (!mine) {
      pdf_dict_put(ctx, pageRes, kind, entries);
      continue;
    }
    const int k = pdf_dict_len(ctx, entries);
    for (int j = 0; j < k; ++j)
      pdf_dict_put(ctx, mine, pdf_dict_get_key(ctx, entries, j), pdf_dict_get_val(ctx, entries, j));
  }
}

// Inside fz_try: the source page's user space -> its coordinates (points,
// y upwards, from the corner of its visible box); Media its media box,
// Visible (when given) its visible box.
fz_matrix PagePoints(fz_context* ctx, pdf_obj* page, fz_rect* media, fz_rect* visibleBox = nullptr) {
  fz_matrix ctm;
  pdf_page_obj_transform(ctx, page, media, &ctm);
  fz_rect visible = fz_transform_rect(*media, ctm);
  if (visibleBox) *visibleBox = visible;
  float h = visible.y1 - visible.y0;
  fz_matrix m = fz_concat(ctm, fz_translate(-visible.x0, -visible.y0));
  return fz_concat(m, fz_make_matrix(1, 0, 0, -1, 0, h));
}

struct LayerJob {
  CopyState state;
  int srcPage;  // 0-based
  int dstPage;  // 0-based
  double shiftY;
  GlyphKeep keep;  // toPage is set by CopyLayer
};

// Inside fz_try: the layer under the content of the target page.
void CopyLayer(fz_context* ctx, LayerJob* job) {
  CopyState* s = &job->state;
  pdf_obj* srcPage = pdf_lookup_page_obj(ctx, s->src, job->srcPage);
  pdf_obj* dstPage = pdf_lookup_page_obj(ctx, s->dst, job->dstPage);
  // The source page's user space onto the target page: the visible box of
  // the source (after its /Rotate) becomes the target's box, y upwards,
  // moved up by ShiftY.
  fz_rect media, visible;
  fz_matrix m = PagePoints(ctx, srcPage, &media, &visible);
  float w = visible.x1 - visible.x0, h = visible.y1 - visible.y0;
  job->keep.toPage = m;
  m = fz_concat(m, fz_translate(0, static_cast<float>(job->shiftY)));

  pdf_obj* res = pdf_dict_get_inheritable(ctx, srcPage, PDF_NAME(Resources));
  pdf_obj* contents = pdf_dict_get(ctx, srcPage, PDF_NAME(Contents));
  fz_buffer* filtered = nullptr;
  fz_buffer* body = nullptr;
  fz_buffer* layer = nullptr;
  pdf_obj* newRes = nullptr;
  pdf_obj* fonts = nullptr;
  pdf_obj* targetRes = nullptr;
  pdf_obj* form = nullptr;
  pdf_obj* ref = nullptr;
  fz_page* loaded = nullptr;
  fz_var(filtered);
  fz_var(body);
  fz_var(layer);
  fz_var(newRes);
  fz_var(fonts);
  fz_var(targetRes);
  fz_var(form);
  fz_var(ref);
  fz_var(loaded);
  fz_try(ctx) {
    FormPlaces* places = PlacesAt(s);
    filtered = FilterContent(ctx, s, res, contents, &newRes, &job->keep, places, PlacerAt(s));
    fonts = FontsSelected(ctx, s->dst, filtered);
    targetRes = TargetResources(ctx, s, newRes, res, fonts, &job->keep, places);
    // The content in a state of its own, then the annotations on top.
    body = fz_new_buffer(ctx, fz_buffer_storage(ctx, filtered, nullptr) + 64);
    fz_append_string(ctx, body, "q\n");
    fz_append_buffer(ctx, body, filtered);
    fz_append_string(ctx, body, "\nQ\n");
    if (pdf_array_len(ctx, pdf_dict_get(ctx, srcPage, PDF_NAME(Annots))) > 0) {
      loaded = LoadForViewing(ctx, s->src, job->srcPage);
      if (loaded) AppendAnnotations(ctx, s, reinterpret_cast<pdf_page*>(loaded), targetRes, body);
    }

    pdf_obj* pageRes = pdf_dict_get(ctx, dstPage, PDF_NAME(Resources));
    if (!pageRes) pageRes = pdf_dict_put_dict(ctx, dstPage, PDF_NAME(Resources), 4);
    layer = fz_new_buffer(ctx, 256);
    fz_append_printf(ctx, layer, "q\n0 %g %g %g re W n\n", job->shiftY, w, h);
    if (!Clashes(ctx, pageRes, targetRes)) {
      // The content itself, its resources beside the page's.
      MergeResources(ctx, pageRes, targetRes);
      fz_append_printf(ctx, layer, "%g %g %g %g %g %g cm\n", m.a, m.b, m.c, m.d, m.e, m.f);
      fz_append_buffer(ctx, layer, body);
      fz_append_string(ctx, layer, "\nQ\n");
    } else {
      // The page has resources of the same names: the layer goes in as a
      // form of its own.
      form = pdf_new_dict(ctx, s->dst, 6);
      pdf_dict_put(ctx, form, PDF_NAME(Type), PDF_NAME(XObject));
      pdf_dict_put(ctx, form, PDF_NAME(Subtype), PDF_NAME(Form));
      pdf_dict_put_rect(ctx, form, PDF_NAME(BBox), media);
      pdf_dict_put_matrix(ctx, form, PDF_NAME(Matrix), m);
      pdf_dict_put(ctx, form, PDF_NAME(Resources), targetRes);
      ref = pdf_add_stream(ctx, s->dst, body, form, 0);
      pdf_obj* xobjects = pdf_dict_get(ctx, pageRes, PDF_NAME(XObject));
      if (!xobjects) xobjects = pdf_dict_put_dict(ctx, pageRes, PDF_NAME(XObject), 1);
      char name[32];
      for (int k = 1;; ++k) {
        fz_snprintf(name, sizeof name, "Layer%d", k);
        if (!pdf_dict_gets(ctx, xobjects, name)) break;
      }
      pdf_dict_puts(ctx, xobjects, name, ref);
      fz_append_printf(ctx, layer, "/%s Do\nQ\n", name);
    }
    // The source page's transparency group, when the target has none.
    pdf_obj* group = pdf_dict_get(ctx, srcPage, PDF_NAME(Group));
    if (group && !pdf_dict_get(ctx, dstPage, PDF_NAME(Group)))
      pdf_dict_put_drop(ctx, dstPage, PDF_NAME(Group), GraftObject(ctx, s->map, group));

    // Before whatever the page holds already.
    pdf_drop_obj(ctx, ref);
    ref = pdf_add_stream(ctx, s->dst, layer, nullptr, 0);
    pdf_obj* old = pdf_dict_get(ctx, dstPage, PDF_NAME(Contents));
    if (!old) {
      pdf_dict_put(ctx, dstPage, PDF_NAME(Contents), ref);
    } else if (pdf_is_array(ctx, old)) {
      pdf_array_insert(ctx, old, ref, 0);
    } else {
      pdf_obj* list = pdf_new_array(ctx, s->dst, 2);
      pdf_array_push(ctx, list, ref);
      pdf_array_push(ctx, list, old);
      pdf_dict_put_drop(ctx, dstPage, PDF_NAME(Contents), list);
    }
  }
  fz_always(ctx) {
    fz_drop_buffer(ctx, filtered);
    fz_drop_buffer(ctx, body);
    fz_drop_buffer(ctx, layer);
    pdf_drop_obj(ctx, newRes);
    pdf_drop_obj(ctx, fonts);
    pdf_drop_obj(ctx, targetRes);
    pdf_drop_obj(ctx, form);
    pdf_drop_obj(ctx, ref);
    DropGraftMap(ctx, s->made);
    s->made = nullptr;
    fz_drop_page(ctx, loaded);
  }
  fz_catch(ctx) fz_rethrow(ctx);
}

// Inside fz_try: each font written straight into Res becomes an object of
// its own in Dst. MuPDF finds a direct font among those it has loaded by
// comparing it with each by value, under a lock that reading the file
// inside the comparison takes again.
void OwnFontObjects(fz_context* ctx, pdf_document* dst, pdf_obj* res) {
  pdf_obj* fonts = pdf_dict_get(ctx, res, PDF_NAME(Font));
  const int n = pdf_dict_len(ctx, fonts);
  for (int i = 0; i < n; ++i) {
    pdf_obj* f = pdf_dict_get_val(ctx, fonts, i);
    if (!pdf_is_dict(ctx, f) || pdf_is_indirect(ctx, f)) continue;
    pdf_dict_put_drop(ctx, fonts, pdf_dict_get_key(ctx, fonts, i), pdf_add_object_drop(ctx, dst, pdf_copy_dict(ctx, f)));
  }
}


struct PieceJob {
  CopyState state;
  int srcPage;  // 0-based
  int dstPage;  // 0-based
  GlyphKeep keep;  // toPage is set by CopyPieceForm
  char name[32];   // the form's name in the target page's resources, or
  fz_buffer* content;  // the content itself, in the source page's user space
  fz_matrix matrix;    // that space -> the source page's coordinates
  // The piece's content made ready (TPdf::PrepareSourcePieces) with the
  // resources it uses, or none: the page is filtered for this piece.
  const char* prepared;
  size_t preparedSize;
  pdf_obj* preparedRes;
  const std::string* preparedFonts;  // the names of the fonts it selects
  size_t preparedFontCount;
  PathSelect select;  // its paths
};

// Inside fz_try: the source page's content with no glyph but those Keep
// keeps, with its resources among the target page's (Content), or where
// their names clash as a form of the target page (named in Name); either
// in the source page's user space, which Matrix maps to its coordinates
// (points, y upwards).
void CopyPieceForm(fz_context* ctx, PieceJob* job) {
  CopyState* s = &job->state;
  pdf_obj* srcPage = pdf_lookup_page_obj(ctx, s->src, job->srcPage);
  pdf_obj* dstPage = pdf_lookup_page_obj(ctx, s->dst, job->dstPage);
  fz_rect media;
  const fz_matrix m = PagePoints(ctx, srcPage, &media);
  job->keep.toPage = m;

  pdf_obj* res = pdf_dict_get_inheritable(ctx, srcPage, PDF_NAME(Resources));
  pdf_obj* contents = pdf_dict_get(ctx, srcPage, PDF_NAME(Contents));
  fz_buffer* filtered = nullptr;
  pdf_obj* newRes = nullptr;
  pdf_obj* fonts = nullptr;
  pdf_obj* targetRes = nullptr;
  pdf_obj* form = nullptr;
  pdf_obj* ref = nullptr;
  fz_var(filtered);
  fz_var(newRes);
  fz_var(fonts);
  fz_var(targetRes);
  fz_var(form);
  fz_var(ref);
  fz_try(ctx) {
    FormPlaces* places = nullptr;
    GlyphKeep* keep = nullptr;
    if (job->preparedRes) {
      // No form of the page holds a glyph of the piece (see
      // PrepareSourcePieces): forms are copied without their text.
      filtered = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(job->prepared),
                                                job->preparedSize);
      newRes = pdf_keep_obj(ctx, job->preparedRes);
      fonts = pdf_new_dict(ctx, s->dst, static_cast<int>(job->preparedFontCount));
      for (size_t i = 0; i < job->preparedFontCount; ++i) pdf_dict_puts(ctx, fonts, job->preparedFonts[i].c_str(), PDF_TRUE);
    } else {
      places = PlacesAt(s);
      keep = &job->keep;
      filtered = FilterContent(ctx, s, res, contents, &newRes, keep, places, PlacerAt(s));
      fonts = FontsSelected(ctx, s->dst, filtered);
    }
    targetRes = TargetResources(ctx, s, newRes, res, fonts, keep, places);
    OwnFontObjects(ctx, s->dst, targetRes);
    pdf_obj* pageRes = pdf_dict_get(ctx, dstPage, PDF_NAME(Resources));
    if (!pageRes) pageRes = pdf_dict_put_dict(ctx, dstPage, PDF_NAME(Resources), 4);
    job->matrix = m;
    if (!Clashes(ctx, pageRes, targetRes)) {
      // The content itself, its resources beside the page's (the fonts
      // the page's drawing uses too are the same entries).
      MergeResources(ctx, pageRes, targetRes);
      job->content = filtered;
      filtered = nullptr;
    } else {
      form = pdf_new_dict(ctx, s->dst, 6);
      pdf_dict_put(ctx, form, PDF_NAME(Type), PDF_NAME(XObject));
      pdf_dict_put(ctx, form, PDF_NAME(Subtype), PDF_NAME(Form));
      pdf_dict_put_rect(ctx, form, PDF_NAME(BBox), media);
      pdf_dict_put_matrix(ctx, form, PDF_NAME(Matrix), m);
      pdf_dict_put(ctx, form, PDF_NAME(Resources), targetRes);
      ref = pdf_add_stream(ctx, s->dst, filtered, form, 0);
      pdf_obj* xobjects = pdf_dict_get(ctx, pageRes, PDF_NAME(XObject));
      if (!xobjects) xobjects = pdf_dict_put_dict(ctx, pageRes, PDF_NAME(XObject), 1);
      for (int k = 1;; ++k) {
        fz_snprintf(job->name, sizeof job->name, "Piece%d", k);
        if (!pdf_dict_gets(ctx, xobjects, job->name)) break;
      }
      pdf_dict_puts(ctx, xobjects, job->name, ref);
    }
  }
  fz_always(ctx) {
    fz_drop_buffer(ctx, filtered);
    pdf_drop_obj(ctx, newRes);
    pdf_drop_obj(ctx, fonts);
    pdf_drop_obj(ctx, targetRes);
    pdf_drop_obj(ctx, form);
    pdf_drop_obj(ctx, ref);
  }
  fz_catch(ctx) fz_rethrow(ctx);
}

struct PrepareJob {
  CopyState state;
  int srcPage;  // 0-based
  GlyphKeep keep;  // toPage is set by FilterForPieces
  fz_buffer* content;  // the page's content with the kept glyphs
  pdf_obj* resources;  // the resources it uses
  int formsKeep;       // whether a form the page draws keeps glyphs too
};

// Inside fz_try: the source page's content with no glyph but those Keep
// keeps, and whether the forms it draws keep any.
void FilterForPieces(fz_context* ctx, PrepareJob* job) {
  CopyState* s = &job->state;
  pdf_obj* srcPage = pdf_lookup_page_obj(ctx, s->src, job->srcPage);
  fz_rect media;
  job->keep.toPage = PagePoints(ctx, srcPage, &media);
  pdf_obj* res = pdf_dict_get_inheritable(ctx, srcPage, PDF_NAME(Resources));
  pdf_obj* contents = pdf_dict_get(ctx, srcPage, PDF_NAME(Contents));
  FormPlaces* places = PlacesAt(s);
  job->content = FilterContent(ctx, s, res, contents, &job->resources, &job->keep, places, PlacerAt(s));
  pdf_obj* xobjects = pdf_dict_get(ctx, job->resources, PDF_NAME(XObject));
  const int n = pdf_dict_len(ctx, xobjects);
  for (int i = 0; i < n; ++i) {
    pdf_obj* x = pdf_dict_get_val(ctx, xobjects, i);
    GlyphKeep formKeep;
    if (pdf_name_eq(ctx, pdf_dict_get(ctx, x, PDF_NAME(Subtype)), PDF_NAME(Form)) && pdf_is_stream(ctx, x) &&
        FormKeep(ctx, x, &job->keep, places, &formKeep))
      job->formsKeep = 1;
  }
}

// An operator of a content stream and where it ends (its operands and the
// space before them come after the previous one's end).
struct ContentOp {
  size_t end;
  std::string_view name;
};

bool IsDelimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
         c == '%';
}

// The operators of Content as MuPDF's content writer writes them; false
// where it cannot be read so.
bool ContentOps(std::string_view c, std::vector<ContentOp>& ops) {
  size_t at = 0;
  int depth = 0;  // inside arrays and dictionaries
  const size_t n = c.size();
  while (at < n) {
    const char ch = c[at];
    if (IsSpace(ch)) {
      ++at;
    } else if (ch == '%') {
      while (at < n && c[at] != '\n' && c[at] != '\r') ++at;
    } else if (ch == '(') {
      int nested = 0;
      for (++at; at < n; ++at) {
        if (c[at] == '\\') ++at;
        else if (c[at] == '(') ++nested;
        else if (c[at] == ')' && nested-- == 0) break;
      }
      if (at >= n) return false;
      ++at;
    } else if (ch == '<' && at + 1 < n && c[at + 1] == '<') {
      ++depth;
      at += 2;
    } else if (ch == '>' && at + 1 < n && c[at + 1] == '>') {
      --depth;
      at += 2;
    } else if (ch == '<') {
      at = c.find('>', at);
      if (at == std::string_view::npos) return false;
      ++at;
    } else if (ch == '[' || ch == '{') {
      ++depth;
      ++at;
    } else if (ch == ']' || ch == '}') {
      --depth;
      ++at;
    } else if (ch == '/') {
      for (++at; at < n && !IsSpace(c[at]) && !IsDelimiter(c[at]);) ++at;
    } else if (IsDelimiter(ch)) {
      return false;
    } else {
      const size_t start = at;
      while (at < n && !IsSpace(c[at]) && !IsDelimiter(c[at])) ++at;
      const std::string_view word = c.substr(start, at - start);
      const bool number = std::string_view("+-.0123456789").find(word[0]) != std::string_view::npos;
      if (number || depth > 0 || word == "true" || word == "false" || word == "null") continue;
      if (word == "ID") {
        // An inline image's data, up to the first EI standing alone.
        size_t e = at + 1;
        for (;; ++e) {
          e = c.find("EI", e);
          if (e == std::string_view::npos) return false;
          if (IsSpace(c[e - 1]) && (e + 2 == n || IsSpace(c[e + 2]))) break;
        }
        at = e + 2;
        ops.push_back({at, c.substr(e, 2)});
        continue;
      }
      ops.push_back({at, word});
    }
  }
  return depth == 0;
}

// Shows of strings that follow one another with nothing between them, in
// Content of Size bytes, become one show of their strings together, in
// place; the content's new size.
size_t JoinShows(char* content, size_t size) {
  std::vector<ContentOp> ops;
  if (!ContentOps(std::string_view(content, size), ops)) return size;
  size_t w = 0, from = 0;
  size_t close = std::string_view::npos;  // where the last show's string ends in the output
  char kind = 0;                          // its opening bracket
  for (const ContentOp& op : ops) {
    std::string_view seg(content + from, op.end - from);
    const size_t start = from;
    from = op.end;
    char open = 0;
    size_t first = 0, last = 0;  // the string's brackets in seg
    if (op.name == "Tj") {
      first = seg.find_first_not_of(" \t\r\n");
      last = seg.find_last_not_of(" \t\r\n", seg.size() - 3);
      if (first != std::string_view::npos && last != std::string_view::npos && last > first &&
          ((seg[first] == '(' && seg[last] == ')') ||
           (seg[first] == '<' && seg[last] == '>' && seg[first + 1] != '<')))
        open = seg[first];
    }
    if (open && open == kind && close != std::string_view::npos) {
      // Into the last show's string, before its closing bracket.
      const size_t n = last - first - 1;
      std::memmove(content + close, content + start + first + 1, n);
      close += n;
      content[close] = open == '(' ? ')' : '>';
      std::memcpy(content + close + 1, " Tj", 3);
      w = close + 4;
      continue;
    }
    std::memmove(content + w, content + start, seg.size());
    close = open ? w + last : std::string_view::npos;
    kind = open;
    w += seg.size();
  }
  std::memmove(content + w, content + from, size - from);
  return w + size - from;
}

// The name a Tf operator (with its operands, as MuPDF writes them) selects.
std::string FontName(std::string_view op) {
  std::string name;
  size_t at = op.find('/');
  if (at == std::string_view::npos) return name;
  for (++at; at < op.size() && !IsSpace(op[at]) && !IsDelimiter(op[at]); ++at) {
    if (op[at] == '#' && at + 2 < op.size() && std::isxdigit(static_cast<unsigned char>(op[at + 1])) &&
        std::isxdigit(static_cast<unsigned char>(op[at + 2]))) {
      name += static_cast<char>(std::stoi(std::string(op.substr(at + 1, 2)), nullptr, 16));
      at += 2;
    } else {
      name += op[at];
    }
  }
  return name;
}

// Each piece's content out of Content, which kept the glyphs of all of
// them: without the glyphs of the others. Owners says, glyph by glyph, in
// which rectangles each kept one lies (see GlyphQuestion); the rectangles of
// piece N are FirstRect[N] up to FirstRect[N + 1]. False where Content does
// not show each kept glyph on its own at its own text matrix.
bool SplitPieces(std::string_view content, const std::vector<int>& owners, const std::vector<size_t>& firstRect,
                 std::vector<std::string>& out, std::vector<std::vector<std::string>>& fonts) {
  std::vector<ContentOp> ops;
  if (!ContentOps(content, ops)) return false;
  // The kept glyphs' rectangles, glyph by glyph, and the pieces each path
  // drawn belongs to, path by path.
  std::vector<std::vector<int>> glyphs, paths;
  std::vector<int>* item = nullptr;
  for (int o : owners) {
    if (o == EndOfGlyph) {
      item = nullptr;
      continue;
    }
    if (!item) {
      std::vector<std::vector<int>>& list = o == PathMark ? paths : glyphs;
      item = &list.emplace_back();
      if (o == PathMark) continue;
    }
    item->push_back(o);
  }
  // The kept glyph each show operator draws, and the path each operator of
  // a painted path builds or paints (clipping paths belong to every piece).
  std::vector<int> shows(ops.size(), -1), pathOf(ops.size(), -1);
  size_t shown = 0, painted = 0;
  auto builds = [](std::string_view n) {
    return n == "m" || n == "l" || n == "c" || n == "v" || n == "y" || n == "h" || n == "re";
  };
  auto paints = [](std::string_view n) {
    return n == "S" || n == "s" || n == "f" || n == "F" || n == "f*" || n == "B" || n == "B*" || n == "b" ||
           n == "b*";
  };
  for (size_t k = 0, start = 0; k < ops.size(); ++k) {
    const std::string_view name = ops[k].name;
    if (name == "'" || name == "\"") return false;
    if (builds(name)) {
      if (k == 0 || !builds(ops[k - 1].name)) start = k;
      continue;
    }
    if (paints(name) && k > 0 && builds(ops[k - 1].name)) {
      if (painted >= paths.size()) return false;
      for (size_t j = start; j <= k; ++j) pathOf[j] = static_cast<int>(painted);
      ++painted;
      continue;
    }
    if (name != "Tj" && name != "TJ") continue;
    // Each kept glyph at its own text matrix (its font may come between).
    const bool placed = k > 0 && (ops[k - 1].name == "Tm" || (k > 1 && ops[k - 1].name == "Tf" && ops[k - 2].name == "Tm"));
    if (!placed || shown >= glyphs.size()) return false;
    shows[k] = static_cast<int>(shown++);
  }
  if (shown != glyphs.size() || painted != paths.size()) return false;
  const size_t pieces = firstRect.size() - 1;
  out.assign(pieces, std::string());
  fonts.assign(pieces, {});
  for (size_t p = 0; p < pieces; ++p) {
    auto mine = [&](int glyph) {
      for (int r : glyphs[static_cast<size_t>(glyph)])
        if (r == AnyRectangle || (static_cast<size_t>(r) >= firstRect[p] && static_cast<size_t>(r) < firstRect[p + 1]))
          return true;
      return false;
    };
    std::string& text = out[p];
    text.reserve(content.size());
    size_t from = 0;
    size_t textStart = std::string::npos;  // where a text object begun with nothing in it yet starts
    // The font last selected and not yet written: the fonts of the other
    // pieces' glyphs are written only where something after them may
    // draw with them.
    std::string_view font;
    for (size_t k = 0; k < ops.size(); ++k) {
      const size_t begin = from;
      from = ops[k].end;
      const std::string_view name = ops[k].name;
      // Another piece's glyph goes with the text matrix set for it, its
      // path with all that builds it.
      if (shows[k] >= 0 && !mine(shows[k])) continue;
      if (pathOf[k] >= 0) {
        const std::vector<int>& in = paths[static_cast<size_t>(pathOf[k])];
        if (std::find(in.begin(), in.end(), static_cast<int>(p)) == in.end()) continue;
      }
      if (name != "Tf" && k + 1 < ops.size() && shows[k + 1] >= 0 && !mine(shows[k + 1])) continue;
      if (name == "Tf") {
        font = content.substr(begin, from - begin);
        continue;
      }
      if (name == "Q") font = {};  // the state saved before it comes back
      if (name == "ET" && textStart != std::string::npos) {
        text.resize(textStart);
        textStart = std::string::npos;
        continue;
      }
      if (name != "BT" && name != "ET" && !font.empty()) {
        std::string selected = FontName(font);
        if (std::find(fonts[p].begin(), fonts[p].end(), selected) == fonts[p].end()) fonts[p].push_back(std::move(selected));
        text.append(font);
        font = {};
        textStart = std::string::npos;
      }
      textStart = name == "BT" ? text.size() : std::string::npos;
      text.append(content.substr(begin, from - begin));
    }
    text.append(content.substr(from));
  }
  return true;
}

// A piece's content without what draws nothing: the content filter keeps
// the states, transformations and fonts the page set up for all it drew,
// also where the piece draws none of it. Saved states in which nothing is
// drawn go, text objects that show nothing, and fonts selected for no
// text. Content that cannot be read so stays as it is.
std::string PruneContent(std::string_view content) {
  std::vector<ContentOp> ops;
  if (!ContentOps(content, ops)) return std::string(content);
  auto draws = [](std::string_view n) {
    return n == "Tj" || n == "TJ" || n == "'" || n == "\"" || n == "S" || n == "s" || n == "f" || n == "F" ||
           n == "f*" || n == "B" || n == "B*" || n == "b" || n == "b*" || n == "sh" || n == "Do" || n == "EI" ||
           n == "BMC" || n == "BDC" || n == "EMC" || n == "MP" || n == "DP" || n == "d0" || n == "d1";
  };
  // One level of saved state (or a text object): what it writes, and
  // whether anything in it draws.
  struct Level {
    std::string text;
    bool drawn = false;
    bool textObject = false;
    std::string carried;  // of a text object: its text state, which outlives it
    size_t unusedTm = std::string::npos;  // where a text matrix nothing has used yet stands in Text
    size_t unusedTmSize = 0;
  };
  std::vector<Level> levels(1);
  levels[0].drawn = true;  // the content's own level stays
  // For each saved state: the font selected in it and not yet written,
  // and whether the font in effect is written where it is in effect.
  struct Font {
    std::string_view pending;
    bool written;
  };
  std::vector<Font> fonts{{{}, true}};
  size_t from = 0;
  for (const ContentOp& op : ops) {
    const std::string_view whole = content.substr(from, op.end - from);
    from = op.end;
    const std::string_view n = op.name;
    if (n == "Tf") {
      fonts.back() = {whole, false};
      continue;
    }
    if (n == "q" || n == "BT") {
      levels.push_back({std::string(whole), false, n == "BT", {}, std::string::npos, 0});
      if (n == "q") fonts.push_back({{}, fonts.back().written});
      continue;
    }
    if ((n == "Q" && levels.size() > 1 && !levels.back().textObject && fonts.size() > 1) ||
        (n == "ET" && levels.size() > 1 && levels.back().textObject)) {
      Level done = std::move(levels.back());
      levels.pop_back();
      // A text matrix that no glyph or move used before the object ends.
      if (done.unusedTm != std::string::npos) done.text.erase(done.unusedTm, done.unusedTmSize);
      if (n == "Q") fonts.pop_back();
      if (!done.drawn) {
        levels.back().text += done.carried;
        continue;
      }
      levels.back().text += done.text;
      levels.back().text += whole;
      levels.back().drawn = true;
      continue;
    }
    if (draws(n)) {
      if (!fonts.back().written) {
        // The font in effect: selected here or in a state this one saved.
        for (size_t k = fonts.size(); k-- > 0;)
          if (!fonts[k].pending.empty()) {
            levels.back().text += fonts[k].pending;
            break;
          }
        fonts.back() = {{}, true};
      }
      levels.back().drawn = true;
    }
    if (levels.back().textObject && (n == "Tc" || n == "Tw" || n == "Tz" || n == "TL" || n == "Ts" || n == "Tr"))
      levels.back().carried += whole;
    Level& level = levels.back();
    if (level.textObject && n == "Tm") {
      // The one before it, which nothing used, gives way to it.
      if (level.unusedTm != std::string::npos) level.text.erase(level.unusedTm, level.unusedTmSize);
      level.unusedTm = level.text.size();
      level.unusedTmSize = whole.size();
      level.text += whole;
      continue;
    }
    if (draws(n) || n == "Td" || n == "TD" || n == "T*") level.unusedTm = std::string::npos;
    level.text += whole;
  }
  // Unbalanced content: as it was.
  if (levels.size() != 1) return std::string(content);
  levels[0].text += content.substr(from);
  return std::move(levels[0].text);
}

std::string Number(double v) {
  char buf[32];
  fz_snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

TPdfDocHandle& TPdf::CopyingFrom(const TPdf& source, int page) {
  RequirePage();
  if (!source.doc_) throw EPdfError(PdfNotActiveMessage);
  if (page < 1 || page > source.GetPageCount()) throw EPdfError("Page number out of range");
  // Resources shared by the pages of one source are copied once.
  if (doc_->layerSource != source.doc_->doc) doc_->DropLayerCopies();
  return *doc_;
}

void TPdf::PrepareSourcePieces(const TPdf& source, int page, const std::vector<TSourcePiece>& pieces) {
  TPdfDocHandle& h = CopyingFrom(source, page);
  fz_context* ctx = h.ctx;
  pdf_drop_obj(ctx, h.preparedPieces.resources);
  h.preparedPieces = TPdfDocHandle::TPreparedPieces{};
  if (pieces.empty()) return;
  pdf_document* src = source.doc_->doc;
  if (!h.layerSource) h.layerSource = pdf_keep_document(ctx, src);
  // One pass keeps the glyphs of all pieces and says which piece keeps
  // each of them.
  std::vector<TPdfRectangle> rects, bounds, inks;
  std::vector<size_t> firstRect;
  for (const TSourcePiece& piece : pieces) {
    const std::vector<TPdfRectangle>& p = piece.Glyphs;
    inks.push_back(piece.Ink);
    firstRect.push_back(rects.size());
    rects.insert(rects.end(), p.begin(), p.end());
    TPdfRectangle b{HUGE_VAL, -HUGE_VAL, -HUGE_VAL, HUGE_VAL};
    for (const TPdfRectangle& r : p) {
      b.Left = std::min({b.Left, r.Left, r.Right});
      b.Right = std::max({b.Right, r.Left, r.Right});
      b.Top = std::max({b.Top, r.Top, r.Bottom});
      b.Bottom = std::min({b.Bottom, r.Top, r.Bottom});
    }
    bounds.push_back(b);
  }
  firstRect.push_back(rects.size());
  std::vector<int> kept(rects.size(), 0);
  std::vector<int> owners;
  CopyScratch scratch;
  const PathSelect select{inks.data(), inks.size(), true};
  PrepareJob job{{src, h.doc, nullptr, nullptr, 0, nullptr, &scratch, nullptr, &owners, &select},
                 page - 1,
                 {fz_identity, rects.data(), rects.size(), kept.data(), bounds.data(), firstRect.data() + 1,
                  bounds.size()},
                 nullptr,
                 nullptr,
                 0};
  PrepareJob* jp = &job;
  auto body = [&](fz_context* on, fz_cookie* cookie) {
    jp->state.cookie = cookie;
    FilterForPieces(on, jp);
  };
  TPdfPassResult result;
  RunPdfPass(ctx, body, result);
  job.state.cookie = nullptr;
  const bool ok = result.Ok && !result.Cut;
  std::string content;
  if (job.content) {
    unsigned char* data = nullptr;
    const size_t size = fz_buffer_storage(ctx, job.content, &data);
    content.assign(reinterpret_cast<const char*>(data), size);
    fz_drop_buffer(ctx, job.content);
  }
  if (!result.Ok) {
    pdf_drop_obj(ctx, job.resources);
    throw PdfLibraryError(result.Code, result.Message);
  }
  // Where the pass was cut short, a form keeps glyphs, or the content
  // cannot be told apart glyph by glyph, each piece is filtered on its own
  // when it is drawn.
  TPdfDocHandle::TPreparedPieces& ready = h.preparedPieces;
  std::vector<std::string> contents;
  std::vector<std::vector<std::string>> fonts;
  // What draws nothing of any piece goes first, so that each piece is cut
  // out of what the pieces draw together.
  if (!ok || job.formsKeep || !SplitPieces(PruneContent(content), owners, firstRect, contents, fonts)) {
    pdf_drop_obj(ctx, job.resources);
    ready = TPdfDocHandle::TPreparedPieces{};
    return;
  }
  ready.sourcePage = page - 1;
  ready.targetPage = pageNumber_ - 1;
  for (size_t i = 0; i < pieces.size(); ++i)
    ready.pieces.push_back({pieces[i].Glyphs, pieces[i].Ink, std::move(contents[i]), std::move(fonts[i]),
                            std::vector<int>(kept.begin() + static_cast<std::ptrdiff_t>(firstRect[i]),
                                             kept.begin() + static_cast<std::ptrdiff_t>(firstRect[i + 1]))});
  ready.resources = job.resources;
}

std::vector<int> TPdf::DrawSourcePieces(const TPdf& source, int page, const std::vector<TSourcePiece>& pieces) {
  TPdfDocHandle& h = CopyingFrom(source, page);
  std::vector<int> drawn(pieces.size(), 0);
  if (pieces.empty()) return drawn;
  fz_context* ctx = h.ctx;
  pdf_document* src = source.doc_->doc;
  // Each piece is content of its own that holds its glyphs only, so that
  // what reads the page's text finds each of them once: made ready with
  // the other pieces of its page in one pass, or filtered out of the page
  // for it alone.
  const TPdfDocHandle::TPreparedPieces& ready = h.preparedPieces;
  auto preparedIndex = [&](const TSourcePiece& p) -> size_t {
    if (!ready.resources || ready.sourcePage != page - 1 || ready.targetPage != pageNumber_ - 1) return SIZE_MAX;
    auto sameRect = [](const TPdfRectangle& a, const TPdfRectangle& b) {
      return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
    };
    for (size_t j = 0; j < ready.pieces.size(); ++j) {
      const std::vector<TPdfRectangle>& g = ready.pieces[j].glyphs;
      if (g.size() != p.Glyphs.size() || !sameRect(ready.pieces[j].ink, p.Ink)) continue;
      bool same = true;
      for (size_t k = 0; k < g.size() && same; ++k)
        same = g[k].Left == p.Glyphs[k].Left && g[k].Top == p.Glyphs[k].Top && g[k].Right == p.Glyphs[k].Right &&
               g[k].Bottom == p.Glyphs[k].Bottom;
      if (same) return j;
    }
    return SIZE_MAX;
  };
  std::vector<std::vector<int>> kept(pieces.size());
  std::vector<PieceJob> jobs;
  jobs.reserve(pieces.size());
  CopyScratch scratch;
  for (size_t i = 0; i < pieces.size(); ++i) {
    kept[i].assign(pieces[i].Glyphs.size(), 0);
    jobs.push_back({{src, h.doc, h.layerMap, h.layerForms, 0, nullptr, &scratch, nullptr, nullptr, nullptr}, page - 1,
                    pageNumber_ - 1,
                    {fz_identity, pieces[i].Glyphs.data(), pieces[i].Glyphs.size(), kept[i].data(), nullptr, nullptr, 0},
                    {0}, nullptr,
                    fz_identity, nullptr, 0, nullptr, nullptr, 0,
                    {&pieces[i].Ink, HasInk(pieces[i].Ink) ? size_t{1} : size_t{0}, true}});
    jobs.back().state.paths = &jobs.back().select;
    if (const size_t j = preparedIndex(pieces[i]); j != SIZE_MAX) {
      const TPdfDocHandle::TPreparedPiece& made = ready.pieces[j];
      kept[i] = made.kept;
      jobs.back().prepared = made.content.data();
      jobs.back().preparedSize = made.content.size();
      jobs.back().preparedRes = ready.resources;
      jobs.back().preparedFonts = made.fonts.data();
      jobs.back().preparedFontCount = made.fonts.size();
    }
  }
  PieceJob* jp = jobs.data();
  const size_t count = jobs.size();
  auto body = [&](fz_context* on, fz_cookie* cookie) {
    for (size_t i = 0; i < count; ++i) {
      if (!jp[0].state.map) jp[0].state.map = NewGraftMap(on, jp[0].state.dst);
      if (!jp[0].state.forms) jp[0].state.forms = pdf_new_dict(on, jp[0].state.dst, 8);
      jp[i].state.map = jp[0].state.map;
      jp[i].state.forms = jp[0].state.forms;
      jp[i].state.cookie = cookie;
      CopyPieceForm(on, &jp[i]);
      jp[i].state.cookie = nullptr;
    }
  };
  TPdfPassResult result;
  RunPdfPass(ctx, body, result);
  h.layerMap = jobs[0].state.map;
  h.layerForms = jobs[0].state.forms;
  if (!h.layerSource) h.layerSource = pdf_keep_document(ctx, src);
  ++h.revision;
  // The contents as text, their buffers let go of.
  std::vector<std::string> contents(jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i) {
    if (!jobs[i].content) continue;
    unsigned char* data = nullptr;
    const size_t size = fz_buffer_storage(ctx, jobs[i].content, &data);
    contents[i] = PruneContent(std::string_view(reinterpret_cast<const char*>(data), size));
    fz_drop_buffer(ctx, jobs[i].content);
  }
  if (!result.Ok) throw PdfLibraryError(result.Code, result.Message);
  // Drawn as far as the pass got: the source page as the views share it
  // says so.
  if (result.Cut) source.PageData(page)->NotePass(result.Why);
  for (size_t i = 0; i < pieces.size(); ++i)
    for (int k : kept[i]) drawn[i] += k;
  std::string ops;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const TSourcePiece& p = pieces[i];
    if (drawn[i] == 0) continue;
    const double s = p.Scale;
    const double left = std::min(p.Clip.Left, p.Clip.Right), bottom = std::min(p.Clip.Top, p.Clip.Bottom);
    ops += "q\n" + Number(s) + " 0 0 " + Number(s) + " " + Number(p.ToX - s * p.FromX) + " " +
           Number(p.ToY - s * p.FromY) + " cm\n" + Number(left) + " " + Number(bottom) + " " +
           Number(std::abs(p.Clip.Right - p.Clip.Left)) + " " + Number(std::abs(p.Clip.Top - p.Clip.Bottom)) +
           " re W n\n";
    if (jobs[i].content) {
      const fz_matrix& m = jobs[i].matrix;
      if (!fz_is_identity(m))
        ops += Number(m.a) + " " + Number(m.b) + " " + Number(m.c) + " " + Number(m.d) + " " + Number(m.e) + " " +
               Number(m.f) + " cm\n";
      ops += "q\n" + contents[i] + "\nQ\nQ\n";
    } else {
      ops += "/" + std::string(jobs[i].name) + " Do\nQ\n";
    }
  }
  AppendPageContent(h, pageNumber_, ops);
  return drawn;
}

std::vector<int> TPdf::CopyPageGraphics(const TPdf& source, int page, double shiftY,
                                        const std::vector<TPdfRectangle>& keepGlyphs,
                                        const std::vector<TPdfRectangle>& movedInk, TPdfPassCut* cut) {
  TPdfDocHandle& h = CopyingFrom(source, page);
  fz_context* ctx = h.ctx;
  pdf_document* src = source.doc_->doc;
  std::vector<int> kept(keepGlyphs.size(), 0);
  CopyScratch scratch;
  const PathSelect moved{movedInk.data(), movedInk.size(), false};
  LayerJob job{{src, h.doc, h.layerMap, h.layerForms, 0, nullptr, &scratch, nullptr, nullptr,
                movedInk.empty() ? nullptr : &moved},
               page - 1, pageNumber_ - 1, shiftY,
               {fz_identity, keepGlyphs.data(), keepGlyphs.size(), kept.data(), nullptr, nullptr, 0}};
  LayerJob* jp = &job;
  auto body = [&](fz_context* on, fz_cookie* cookie) {
    jp->state.cookie = cookie;
    if (!jp->state.map) jp->state.map = NewGraftMap(on, jp->state.dst);
    if (!jp->state.forms) jp->state.forms = pdf_new_dict(on, jp->state.dst, 8);
    CopyLayer(on, jp);
  };
  TPdfPassResult result;
  RunPdfPass(ctx, body, result);
  h.layerMap = job.state.map;
  h.layerForms = job.state.forms;
  if (!h.layerSource) h.layerSource = pdf_keep_document(ctx, src);
  ++h.revision;
  if (!result.Ok) throw PdfLibraryError(result.Code, result.Message);
  // Copied as far as the pass got: the source page as the views share it
  // says so, until a copy or a drawing of it runs whole.
  source.PageData(page)->NotePass(result.Cut ? result.Why : TPdfPassCut::None);
  if (cut) *cut = result.Cut ? result.Why : TPdfPassCut::None;
  return kept;
}

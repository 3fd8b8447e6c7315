// The pass-through device around the structured-text and draw devices.
#include <algorithm>
#include <cmath>

#include "platform/pdfpage.h"

namespace {

struct PassDevice {
  fz_device super;
  fz_device* target;
  int dropText;
  TGlyphBoxes* boxes;
};

size_t TextItems(const fz_text* text) {
  size_t n = 0;
  for (const fz_text_span* span = text->head; span; span = span->next) n += static_cast<size_t>(span->len);
  return n;
}

// Shows the first N items of Text in Head.
void ShowItems(fz_context* ctx, fz_text* head, const fz_text* text, size_t n) {
  for (const fz_text_span* span = text->head; span && n > 0; span = span->next) {
    for (int i = 0; i < span->len && n > 0; ++i, --n) {
      const fz_text_item& item = span->items[i];
      fz_matrix trm = span->trm;
      trm.e = item.x;
      trm.f = item.y;
      fz_show_glyph(ctx, head, span->font, trm, item.gid, item.ucs, span->wmode, span->bidi_level,
                    static_cast<fz_bidi_direction>(span->markup_dir), static_cast<fz_text_language>(span->language));
    }
  }
}

// A new text holding the first N items of Text.
fz_text* TextHead(fz_context* ctx, const fz_text* text, size_t n) {
  fz_text* head = fz_new_text(ctx);
  fz_try(ctx) ShowItems(ctx, head, text, n);
  fz_catch(ctx) {
    fz_drop_text(ctx, head);
    fz_rethrow(ctx);
  }
  return head;
}

PassDevice* Pass(fz_device* dev) { return reinterpret_cast<PassDevice*>(dev); }

std::pair<long, long> Key(fz_point p) {
  return {std::lround(p.x * 64.0), std::lround(p.y * 64.0)};
}

// Records the box of every glyph of Text drawn through Ctm, painted in
// Color (sRGB) at Alpha. Items without a glyph (the further characters of a
// multi-character glyph) share the box of the glyph before them and stand
// at the pen after it, as the text extractor puts them. A failed
// allocation is raised as MuPDF's own memory error.
void Record(fz_context* ctx, TGlyphBoxes* boxes, const fz_text* text, fz_matrix ctm, int color, float alpha) {
  for (fz_text_span* span = text->head; span; span = span->next) {
    fz_rect last = fz_empty_rect;
    int lastGid = -1;  // the glyph before, and where it was drawn
    fz_matrix lastTrm = fz_identity;
    for (int i = 0; i < span->len; ++i) {
      const fz_text_item& item = span->items[i];
      fz_matrix trm = span->trm;
      trm.e = item.x;
      trm.f = item.y;
      trm = fz_concat(trm, ctm);
      fz_rect box = last;
      fz_point at = fz_make_point(trm.e, trm.f);
      const bool continues = item.gid < 0 && lastGid >= 0;
      if (item.gid >= 0) {
        box = fz_bound_glyph(ctx, span->font, item.gid, trm);
        lastGid = item.gid;
        lastTrm = trm;
      } else if (continues) {
        const float adv = fz_advance_glyph(ctx, span->font, lastGid, span->wmode);
        const fz_point dir = fz_transform_vector(span->wmode ? fz_make_point(0, -1) : fz_make_point(1, 0), lastTrm);
        at = fz_make_point(lastTrm.e + adv * dir.x, lastTrm.f + adv * dir.y);
      }
      last = box;
      TGlyphBoxes::TGlyph glyph{box, VerticalEmSize(trm), continues, color, alpha};
      const std::pair<long, long> key = Key(at);
      FzCallbackStep(ctx, [&] { boxes->byOrigin[key].push_back(glyph); }, "out of memory recording glyph boxes");
      ++boxes->recorded;
    }
  }
}

// The text of a reading pass as far as the page's characters go: Text
// itself while it fits under the limit; else its head up to the limit, in
// Owned (which the caller drops), and the pass is stopped there; nothing
// once the pass is stopped (by the limit, the bound or a stop), so that
// nothing beyond is recorded or extracted.
const fz_text* ReadingText(fz_context* ctx, TGlyphBoxes* boxes, const fz_text* text, fz_text** owned) {
  *owned = nullptr;
  if (!boxes->stop) return text;
  if (__atomic_load_n(&boxes->stop->abort, __ATOMIC_RELAXED)) return nullptr;
  const size_t room = boxes->limit > boxes->recorded ? boxes->limit - boxes->recorded : 0;
  if (TextItems(text) < room) return text;
  boxes->capped = true;
  __atomic_store_n(&boxes->stop->abort, 1, __ATOMIC_RELAXED);
  if (room == 0) return nullptr;
  *owned = TextHead(ctx, text, room);
  return *owned;
}

// Records and forwards the text of a reading pass (see ReadingText), or
// forwards it alone; Clip text is forwarded also when nothing of it is
// read, as an empty text, so that the clip it opens is there to close.
template <class F>
void PassText(fz_context* ctx, PassDevice* p, const fz_text* text, fz_matrix ctm, int color, float alpha,
              bool clip, F&& forward) {
  if (!p->boxes) {
    forward(text);
    return;
  }
  fz_text* owned = nullptr;
  const fz_text* read = ReadingText(ctx, p->boxes, text, &owned);
  if (!read && !clip) return;
  fz_var(owned);
  fz_var(read);
  fz_try(ctx) {
    if (!read) read = owned = fz_new_text(ctx);
    Record(ctx, p->boxes, read, ctm, color, alpha);
    forward(read);
  }
  fz_always(ctx) fz_drop_text(ctx, owned);
  fz_catch(ctx) fz_rethrow(ctx);
}

// A rule is at most this thick (points) and at least this many times as
// long as it is thick.
constexpr float RuleThickness = 3.0f;
constexpr float RuleLength = 3.0f;

void AddRule(fz_context* ctx, TGlyphBoxes* boxes, fz_rect r) {
  const float w = r.x1 - r.x0, h = r.y1 - r.y0;
  const bool across = h <= RuleThickness && w >= RuleLength * std::max(h, 1.0f);
  const bool down = w <= RuleThickness && h >= RuleLength * std::max(w, 1.0f);
  if (!across && !down) return;
  FzCallbackStep(ctx, [&] { boxes->rules.push_back(r); }, "out of memory recording rules");
}

// The straight segments of a stroked path, followed through its
// transformation: each level or upright one is a rule as thick as the pen.
struct SegmentWalk {
  fz_context* ctx;
  TGlyphBoxes* boxes;
  fz_matrix ctm;
  float half;  // half the pen's width, in points
  fz_point at, start;
};

void Segment(SegmentWalk* w, fz_point to) {
  const fz_point a = fz_transform_point(w->at, w->ctm), b = fz_transform_point(to, w->ctm);
  const float h = w->half;
  if (std::fabs(a.x - b.x) < 0.5f || std::fabs(a.y - b.y) < 0.5f)
    AddRule(w->ctx, w->boxes,
            fz_make_rect(std::min(a.x, b.x) - h, std::min(a.y, b.y) - h, std::max(a.x, b.x) + h, std::max(a.y, b.y) + h));
  w->at = to;
}

void WalkMove(fz_context*, void* arg, float x, float y) {
  auto* w = static_cast<SegmentWalk*>(arg);
  w->at = w->start = fz_make_point(x, y);
}
void WalkLine(fz_context*, void* arg, float x, float y) { Segment(static_cast<SegmentWalk*>(arg), fz_make_point(x, y)); }
void WalkCurve(fz_context*, void* arg, float, float, float, float, float x, float y) {
  static_cast<SegmentWalk*>(arg)->at = fz_make_point(x, y);
}
void WalkClose(fz_context*, void* arg) {
  auto* w = static_cast<SegmentWalk*>(arg);
  Segment(w, w->start);
}
void WalkRect(fz_context*, void* arg, float x0, float y0, float x1, float y1) {
  auto* w = static_cast<SegmentWalk*>(arg);
  w->at = w->start = fz_make_point(x0, y0);
  Segment(w, fz_make_point(x1, y0));
  Segment(w, fz_make_point(x1, y1));
  Segment(w, fz_make_point(x0, y1));
  Segment(w, fz_make_point(x0, y0));
}

const fz_path_walker RuleWalker = {WalkMove, WalkLine, WalkCurve, WalkClose, nullptr, nullptr, nullptr, WalkRect};

// The paint of text as sRGB 0xRRGGBB.
int PaintColor(fz_context* ctx, fz_colorspace* cs, const float* color, fz_color_params cp) {
  if (!cs || !color) return 0;
  float rgb[3] = {0, 0, 0};
  fz_convert_color(ctx, cs, color, fz_device_rgb(ctx), rgb, nullptr, cp);
  auto channel = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  return channel(rgb[0]) << 16 | channel(rgb[1]) << 8 | channel(rgb[2]);
}

void FillPath(fz_context* ctx, fz_device* dev, const fz_path* path, int evenOdd, fz_matrix ctm,
              fz_colorspace* cs, const float* color, float alpha, fz_color_params cp) {
  PassDevice* p = Pass(dev);
  // A thin filled shape (a rule drawn as a filled rectangle) is a rule.
  if (p->boxes) AddRule(ctx, p->boxes, fz_bound_path(ctx, path, nullptr, ctm));
  fz_fill_path(ctx, p->target, path, evenOdd, ctm, cs, color, alpha, cp);
}
void StrokePath(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* st,
                fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha,
                fz_color_params cp) {
  PassDevice* p = Pass(dev);
  if (p->boxes) {
    const float width = st ? st->linewidth * fz_matrix_expansion(ctm) : 1.0f;
    SegmentWalk walk{ctx, p->boxes, ctm, std::max(width, 0.5f) / 2, {0, 0}, {0, 0}};
    fz_walk_path(ctx, path, &RuleWalker, &walk);
  }
  fz_stroke_path(ctx, p->target, path, st, ctm, cs, color, alpha, cp);
}
void ClipPath(fz_context* ctx, fz_device* dev, const fz_path* path, int evenOdd, fz_matrix ctm,
              fz_rect scissor) {
  fz_clip_path(ctx, Pass(dev)->target, path, evenOdd, ctm, scissor);
}
void ClipStrokePath(fz_context* ctx, fz_device* dev, const fz_path* path,
                    const fz_stroke_state* st, fz_matrix ctm, fz_rect scissor) {
  fz_clip_stroke_path(ctx, Pass(dev)->target, path, st, ctm, scissor);
}
void FillText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm,
              fz_colorspace* cs, const float* color, float alpha, fz_color_params cp) {
  PassDevice* p = Pass(dev);
  if (p->dropText) return;
  const int paint = p->boxes ? PaintColor(ctx, cs, color, cp) : 0;
  PassText(ctx, p, text, ctm, paint, alpha, false,
           [&](const fz_text* t) { fz_fill_text(ctx, p->target, t, ctm, cs, color, alpha, cp); });
}
void StrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* st,
                fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha,
                fz_color_params cp) {
  PassDevice* p = Pass(dev);
  if (p->dropText) return;
  const int paint = p->boxes ? PaintColor(ctx, cs, color, cp) : 0;
  PassText(ctx, p, text, ctm, paint, alpha, false,
           [&](const fz_text* t) { fz_stroke_text(ctx, p->target, t, st, ctm, cs, color, alpha, cp); });
}
// Text used as a clip still clips when text is left out; drawing through it
// is what shows on the page.
void ClipText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm,
              fz_rect scissor) {
  PassDevice* p = Pass(dev);
  PassText(ctx, p, text, ctm, 0, 1, true, [&](const fz_text* t) { fz_clip_text(ctx, p->target, t, ctm, scissor); });
}
void ClipStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text,
                    const fz_stroke_state* st, fz_matrix ctm, fz_rect scissor) {
  PassDevice* p = Pass(dev);
  PassText(ctx, p, text, ctm, 0, 1, true,
           [&](const fz_text* t) { fz_clip_stroke_text(ctx, p->target, t, st, ctm, scissor); });
}
void IgnoreText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
  PassDevice* p = Pass(dev);
  if (p->dropText) return;
  PassText(ctx, p, text, ctm, 0, 1, false, [&](const fz_text* t) { fz_ignore_text(ctx, p->target, t, ctm); });
}
void FillShade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float alpha,
               fz_color_params cp) {
  fz_fill_shade(ctx, Pass(dev)->target, shade, ctm, alpha, cp);
}
void FillImage(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float alpha,
               fz_color_params cp) {
  fz_fill_image(ctx, Pass(dev)->target, image, ctm, alpha, cp);
}
void FillImageMask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm,
                   fz_colorspace* cs, const float* color, float alpha, fz_color_params cp) {
  fz_fill_image_mask(ctx, Pass(dev)->target, image, ctm, cs, color, alpha, cp);
}
void ClipImageMask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm,
                   fz_rect scissor) {
  fz_clip_image_mask(ctx, Pass(dev)->target, image, ctm, scissor);
}
void PopClip(fz_context* ctx, fz_device* dev) { fz_pop_clip(ctx, Pass(dev)->target); }
void BeginMask(fz_context* ctx, fz_device* dev, fz_rect area, int luminosity, fz_colorspace* cs,
               const float* bc, fz_color_params cp) {
  fz_begin_mask(ctx, Pass(dev)->target, area, luminosity, cs, bc, cp);
}
void EndMask(fz_context* ctx, fz_device* dev) { fz_end_mask(ctx, Pass(dev)->target); }
void BeginGroup(fz_context* ctx, fz_device* dev, fz_rect area, fz_colorspace* cs, int isolated,
                int knockout, int blendmode, float alpha) {
  fz_begin_group(ctx, Pass(dev)->target, area, cs, isolated, knockout, blendmode, alpha);
}
void EndGroup(fz_context* ctx, fz_device* dev) { fz_end_group(ctx, Pass(dev)->target); }
int BeginTile(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view, float xstep,
              float ystep, fz_matrix ctm, int id) {
  return fz_begin_tile_id(ctx, Pass(dev)->target, area, view, xstep, ystep, ctm, id);
}
void EndTile(fz_context* ctx, fz_device* dev) { fz_end_tile(ctx, Pass(dev)->target); }
void RenderFlags(fz_context* ctx, fz_device* dev, int set, int clear) {
  fz_render_flags(ctx, Pass(dev)->target, set, clear);
}
void SetDefaultColorspaces(fz_context* ctx, fz_device* dev, fz_default_colorspaces* cs) {
  fz_set_default_colorspaces(ctx, Pass(dev)->target, cs);
}
void BeginLayer(fz_context* ctx, fz_device* dev, const char* name) {
  fz_begin_layer(ctx, Pass(dev)->target, name);
}
void EndLayer(fz_context* ctx, fz_device* dev) { fz_end_layer(ctx, Pass(dev)->target); }

}  // namespace

bool TGlyphBoxes::Take(fz_point origin, TGlyph& glyph) {
  auto key = Key(origin);
  auto it = byOrigin.find(key);
  if (it == byOrigin.end()) return false;
  size_t& n = used[key];
  if (n >= it->second.size()) return false;
  glyph = it->second[n++];
  return true;
}

float VerticalEmSize(fz_matrix trm) {
  // Area of the em square over the length of its baseline.
  const double area = std::fabs(static_cast<double>(trm.a) * trm.d - static_cast<double>(trm.b) * trm.c);
  const double base = std::hypot(static_cast<double>(trm.a), static_cast<double>(trm.b));
  if (base > 0) return static_cast<float>(area / base);
  return static_cast<float>(std::hypot(static_cast<double>(trm.c), static_cast<double>(trm.d)));
}

namespace {

// The text operators of a run processor, shown in pieces: once a piece of
// string has been shown since the text last went to the device, the text
// goes to the device (as the end of a text object sends it) before more is
// shown, and nothing more is shown once the pass is stopped. MuPDF gathers
// a text object's glyphs before the device sees any and looks at the
// cookie only between operators: without the pieces, one text object of
// millions of glyphs (in one string or in many) would run and fill memory
// past any bound or limit.
struct TTextPieces {
  fz_cookie* cookie;
  void (*Tj)(fz_context*, pdf_processor*, char*, size_t);
  void (*TJ)(fz_context*, pdf_processor*, pdf_obj*);
  void (*Squote)(fz_context*, pdf_processor*, char*, size_t);
  void (*Dquote)(fz_context*, pdf_processor*, float, float, char*, size_t);
  void (*ET)(fz_context*, pdf_processor*);
  size_t shown;  // bytes of string shown since the text last went out
};

// Bytes of string shown at a time (whole codes of one to four bytes).
constexpr size_t TextPiece = 16384;

TTextPieces* Pieces(fz_context* ctx) { return static_cast<TTextPieces*>(fz_user_context(ctx)); }

bool PieceStopped(const TTextPieces* t) { return t->cookie && __atomic_load_n(&t->cookie->abort, __ATOMIC_RELAXED); }

// Counts N bytes shown; sends the text out once a piece is shown.
void Shown(fz_context* ctx, pdf_processor* proc, TTextPieces* t, size_t n) {
  t->shown += n;
  if (t->shown < TextPiece) return;
  t->ET(ctx, proc);
  t->shown = 0;
}

// Shows String in pieces: the first through First (the operator itself),
// the others as strings shown on.
template <class F>
void ShowPieces(fz_context* ctx, pdf_processor* proc, char* string, size_t len, F&& first) {
  TTextPieces* t = Pieces(ctx);
  size_t at = 0;
  do {
    const size_t n = std::min(len - at, TextPiece - t->shown);
    if (at == 0) first(n);
    else t->Tj(ctx, proc, string + at, n);
    at += n;
    Shown(ctx, proc, t, n);
  } while (at < len && !PieceStopped(t));
}

void PieceTj(fz_context* ctx, pdf_processor* proc, char* string, size_t len) {
  TTextPieces* t = Pieces(ctx);
  ShowPieces(ctx, proc, string, len, [&](size_t n) { t->Tj(ctx, proc, string, n); });
}
void PieceSquote(fz_context* ctx, pdf_processor* proc, char* string, size_t len) {
  TTextPieces* t = Pieces(ctx);
  ShowPieces(ctx, proc, string, len, [&](size_t n) { t->Squote(ctx, proc, string, n); });
}
void PieceDquote(fz_context* ctx, pdf_processor* proc, float aw, float ac, char* string, size_t len) {
  TTextPieces* t = Pieces(ctx);
  ShowPieces(ctx, proc, string, len, [&](size_t n) { t->Dquote(ctx, proc, aw, ac, string, n); });
}

size_t ArrayTextBytes(fz_context* ctx, pdf_obj* array) {
  size_t n = 0;
  const int len = pdf_array_len(ctx, array);
  for (int i = 0; i < len; ++i) n += pdf_to_str_len(ctx, pdf_array_get(ctx, array, i));
  return n;
}

void PieceTJ(fz_context* ctx, pdf_processor* proc, pdf_obj* array) {
  TTextPieces* t = Pieces(ctx);
  const size_t bytes = pdf_is_array(ctx, array) ? ArrayTextBytes(ctx, array) : 0;
  if (t->shown + bytes < TextPiece) {
    t->TJ(ctx, proc, array);
    t->shown += bytes;
    return;
  }
  // The array in arrays that each fill the piece, the positions between
  // strings kept where they stand.
  pdf_obj* piece = nullptr;
  fz_var(piece);
  fz_try(ctx) {
    const int len = pdf_array_len(ctx, array);
    piece = pdf_new_array(ctx, nullptr, 8);
    for (int i = 0; i < len && !PieceStopped(t); ++i) {
      pdf_obj* item = pdf_array_get(ctx, array, i);
      if (!pdf_is_string(ctx, item)) {
        pdf_array_push(ctx, piece, item);
        continue;
      }
      const char* s = pdf_to_str_buf(ctx, item);
      size_t left = pdf_to_str_len(ctx, item);
      while (left > 0 && !PieceStopped(t)) {
        const size_t n = std::min(left, TextPiece - t->shown);
        pdf_array_push_string(ctx, piece, s, n);
        s += n;
        left -= n;
        if (t->shown + n >= TextPiece) {
          t->TJ(ctx, proc, piece);
          pdf_drop_obj(ctx, piece);
          piece = nullptr;
          piece = pdf_new_array(ctx, nullptr, 8);
        }
        Shown(ctx, proc, t, n);
      }
    }
    if (!PieceStopped(t) && pdf_array_len(ctx, piece) > 0) t->TJ(ctx, proc, piece);
  }
  fz_always(ctx) pdf_drop_obj(ctx, piece);
  fz_catch(ctx) fz_rethrow(ctx);
}

}  // namespace

void RunPdfPageContents(fz_context* ctx, fz_page* page, fz_device* dev, fz_matrix ctm, fz_cookie* cookie) {
  pdf_page* pdfPage = pdf_page_from_fz_page(ctx, page);
  if (!pdfPage) {
    fz_run_page_contents(ctx, page, dev, ctm, cookie);
    return;
  }
  pdf_document* doc = pdfPage->doc;
  pdf_processor* proc = nullptr;
  fz_default_colorspaces* defaultCs = nullptr;
  fz_colorspace* groupCs = nullptr;
  void* outerUser = fz_user_context(ctx);
  TTextPieces pieces{cookie, nullptr, nullptr, nullptr, nullptr, nullptr, 0};
  fz_var(proc);
  fz_var(defaultCs);
  fz_var(groupCs);
  if (cookie && pdfPage->super.incomplete) cookie->incomplete = 1;
  fz_try(ctx) {
    defaultCs = pdf_load_default_colorspaces(ctx, doc, pdfPage);
    if (defaultCs) fz_set_default_colorspaces(ctx, dev, defaultCs);
    fz_rect mediabox;
    fz_matrix pageCtm;
    pdf_page_transform(ctx, pdfPage, &mediabox, &pageCtm);
    ctm = fz_concat(pageCtm, ctm);
    mediabox = fz_transform_rect(mediabox, ctm);
    pdf_obj* resources = pdf_page_resources(ctx, pdfPage);
    pdf_obj* contents = pdf_page_contents(ctx, pdfPage);
    // The page's own transparency group, as MuPDF draws a page.
    if (pdfPage->transparency) {
      pdf_obj* group = pdf_page_group(ctx, pdfPage);
      pdf_obj* cs = group ? pdf_dict_get(ctx, group, PDF_NAME(CS)) : nullptr;
      if (cs) {
        fz_try(ctx) groupCs = pdf_load_colorspace(ctx, cs);
        fz_catch(ctx) {
          fz_rethrow_if(ctx, FZ_ERROR_TRYLATER);
          groupCs = nullptr;
        }
        if (groupCs && !fz_is_valid_blend_colorspace(ctx, groupCs)) {
          fz_drop_colorspace(ctx, groupCs);
          groupCs = nullptr;
        }
      } else if (!group) {
        groupCs = fz_keep_colorspace(ctx, fz_default_output_intent(ctx, defaultCs));
      }
      fz_begin_group(ctx, dev, mediabox, groupCs, 1, 0, 0, 1);
    }
    proc = pdf_new_run_processor(ctx, dev, ctm, "View", nullptr, defaultCs, cookie);
    pieces.Tj = proc->op_Tj;
    pieces.TJ = proc->op_TJ;
    pieces.Squote = proc->op_squote;
    pieces.Dquote = proc->op_dquote;
    pieces.ET = proc->op_ET;
    if (pieces.Tj && pieces.TJ && pieces.Squote && pieces.Dquote && pieces.ET) {
      proc->op_Tj = PieceTj;
      proc->op_TJ = PieceTJ;
      proc->op_squote = PieceSquote;
      proc->op_dquote = PieceDquote;
    }
    fz_set_user_context(ctx, &pieces);
    // Content damaged past what MuPDF reads over (an inline picture of an
    // impossible size) ends the content there: what came before is the
    // page's, as with the damage MuPDF reads over.
    fz_try(ctx) pdf_process_contents(ctx, proc, doc, resources, contents, cookie);
    fz_catch(ctx) {
      const int code = fz_caught(ctx);
      if (code == FZ_ERROR_MEMORY || code == FZ_ERROR_ABORT || code == FZ_ERROR_TRYLATER) fz_rethrow(ctx);
      fz_warn(ctx, "content read up to damage: %s", fz_caught_message(ctx));
    }
    pdf_close_processor(ctx, proc);
    if (pdfPage->transparency) fz_end_group(ctx, dev);
  }
  fz_always(ctx) {
    fz_set_user_context(ctx, outerUser);
    pdf_drop_processor(ctx, proc);
    fz_drop_colorspace(ctx, groupCs);
    fz_drop_default_colorspaces(ctx, defaultCs);
  }
  fz_catch(ctx) fz_rethrow(ctx);
}

fz_device* NewPassDevice(fz_context* ctx, fz_device* target, bool dropText, TGlyphBoxes* boxes) {
  PassDevice* dev = fz_new_derived_device(ctx, PassDevice);
  dev->target = target;
  dev->dropText = dropText ? 1 : 0;
  dev->boxes = boxes;
  dev->super.fill_path = FillPath;
  dev->super.stroke_path = StrokePath;
  dev->super.clip_path = ClipPath;
  dev->super.clip_stroke_path = ClipStrokePath;
  dev->super.fill_text = FillText;
  dev->super.stroke_text = StrokeText;
  dev->super.clip_text = ClipText;
  dev->super.clip_stroke_text = ClipStrokeText;
  dev->super.ignore_text = IgnoreText;
  dev->super.fill_shade = FillShade;
  dev->super.fill_image = FillImage;
  dev->super.fill_image_mask = FillImageMask;
  dev->super.clip_image_mask = ClipImageMask;
  dev->super.pop_clip = PopClip;
  dev->super.begin_mask = BeginMask;
  dev->super.end_mask = EndMask;
  dev->super.begin_group = BeginGroup;
  dev->super.end_group = EndGroup;
  dev->super.begin_tile = BeginTile;
  dev->super.end_tile = EndTile;
  dev->super.render_flags = RenderFlags;
  dev->super.set_default_colorspaces = SetDefaultColorspaces;
  dev->super.begin_layer = BeginLayer;
  dev->super.end_layer = EndLayer;
  return &dev->super;
}

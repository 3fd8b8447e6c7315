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
      if (boxes->stop && ++boxes->recorded >= boxes->limit) boxes->stop->abort = 1;
    }
  }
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
  if (p->boxes) Record(ctx, p->boxes, text, ctm, PaintColor(ctx, cs, color, cp), alpha);
  fz_fill_text(ctx, p->target, text, ctm, cs, color, alpha, cp);
}
void StrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* st,
                fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha,
                fz_color_params cp) {
  PassDevice* p = Pass(dev);
  if (p->dropText) return;
  if (p->boxes) Record(ctx, p->boxes, text, ctm, PaintColor(ctx, cs, color, cp), alpha);
  fz_stroke_text(ctx, p->target, text, st, ctm, cs, color, alpha, cp);
}
// Text used as a clip still clips when text is left out; drawing through it
// is what shows on the page.
void ClipText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm,
              fz_rect scissor) {
  PassDevice* p = Pass(dev);
  if (p->boxes) Record(ctx, p->boxes, text, ctm, 0, 1);
  fz_clip_text(ctx, p->target, text, ctm, scissor);
}
void ClipStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text,
                    const fz_stroke_state* st, fz_matrix ctm, fz_rect scissor) {
  PassDevice* p = Pass(dev);
  if (p->boxes) Record(ctx, p->boxes, text, ctm, 0, 1);
  fz_clip_stroke_text(ctx, p->target, text, st, ctm, scissor);
}
void IgnoreText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
  PassDevice* p = Pass(dev);
  if (p->dropText) return;
  if (p->boxes) Record(ctx, p->boxes, text, ctm, 0, 1);
  fz_ignore_text(ctx, p->target, text, ctm);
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

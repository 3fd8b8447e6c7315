// The pass-through device around the structured-text and draw devices.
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

// Records the box of every glyph of Text drawn through Ctm. Items without
// a glyph (the further characters of a multi-character glyph) share the
// box of the glyph before them. A failed allocation is raised as MuPDF's
// own memory error.
void Record(fz_context* ctx, TGlyphBoxes* boxes, const fz_text* text, fz_matrix ctm) {
  for (fz_text_span* span = text->head; span; span = span->next) {
    fz_rect last = fz_empty_rect;
    for (int i = 0; i < span->len; ++i) {
      const fz_text_item& item = span->items[i];
      fz_matrix trm = span->trm;
      trm.e = item.x;
      trm.f = item.y;
      trm = fz_concat(trm, ctm);
      fz_rect box = last;
      if (item.gid >= 0) box = fz_bound_glyph(ctx, span->font, item.gid, trm);
      last = box;
      const TGlyphBoxes::TGlyph glyph{box, VerticalEmSize(trm)};
      const std::pair<long, long> key = Key(fz_make_point(trm.e, trm.f));
      FzCallbackStep(ctx, [&] { boxes->byOrigin[key].push_back(glyph); }, "out of memory recording glyph boxes");
    }
  }
}

void FillPath(fz_context* ctx, fz_device* dev, const fz_path* path, int evenOdd, fz_matrix ctm,
              fz_colorspace* cs, const float* color, float alpha, fz_color_params cp) {
  fz_fill_path(ctx, Pass(dev)->target, path, evenOdd, ctm, cs, color, alpha, cp);
}
void StrokePath(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* st,
                fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha,
                fz_color_params cp) {
  fz_stroke_path(ctx, Pass(dev)->target, path, st, ctm, cs, color, alpha, cp);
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
  if (p->boxes) Record(ctx, p->boxes, text, ctm);
  fz_fill_text(ctx, p->target, text, ctm, cs, color, alpha, cp);
}
void StrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* st,
                fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha,
                fz_color_params cp) {
  PassDevice* p = Pass(dev);
  if (p->dropText) return;
  if (p->boxes) Record(ctx, p->boxes, text, ctm);
  fz_stroke_text(ctx, p->target, text, st, ctm, cs, color, alpha, cp);
}
// Text used as a clip still clips when text is left out; drawing through it
// is what shows on the page.
void ClipText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm,
              fz_rect scissor) {
  PassDevice* p = Pass(dev);
  if (p->boxes) Record(ctx, p->boxes, text, ctm);
  fz_clip_text(ctx, p->target, text, ctm, scissor);
}
void ClipStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text,
                    const fz_stroke_state* st, fz_matrix ctm, fz_rect scissor) {
  PassDevice* p = Pass(dev);
  if (p->boxes) Record(ctx, p->boxes, text, ctm);
  fz_clip_stroke_text(ctx, p->target, text, st, ctm, scissor);
}
void IgnoreText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
  PassDevice* p = Pass(dev);
  if (p->dropText) return;
  if (p->boxes) Record(ctx, p->boxes, text, ctm);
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

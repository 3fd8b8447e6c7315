// Lists the top-level objects of a page's content stream with their bounds:
// a pdf_processor that follows q/Q/cm and sees each painted path, text
// object, image, shading and form XObject without entering forms.
#include <vector>

#include "platform/pdfpage.h"
#include "platform/pdfpass.h"

namespace {

// The part of the graphics state that q saves and Q restores: the transform from content space to
// page space, and the clip, which op_sh takes as a shading's bounds.
struct GState {
  fz_matrix ctm;
  fz_rect clip;  // in MuPDF page space
};

// A q nested deeper than this is only counted in overflow. The stack array therefore stays in
// bounds, and each Q still pairs with its q.
constexpr int MaxDepth = 256;

// super comes first because MuPDF passes back the pdf_processor pointer and P casts it to
// ObjectProc; pdf_new_processor is given sizeof(ObjectProc) so the whole struct is allocated.
struct ObjectProc {
  pdf_processor super;
  std::vector<TPdfObject>* out;
  GState stack[MaxDepth];
  int depth;  // index of the current state
  int overflow;  // q beyond MaxDepth, matched by Q
  fz_rect path;  // bounds of the path under construction, page space
  // Set by W or W*. It takes effect only when the next path ends, whether painted or ended with n,
  // as PDF clipping does.
  int pendingClip;
  // Text object.
  int inText;
  // A BT … ET pair that shows no string emits nothing.
  int textShown;
  fz_rect textBounds;
  // The text matrix and the text line matrix. Td moves tlm and then resets tm to it.
  fz_matrix tm, tlm;
  float fontSize, leading;
};

ObjectProc* P(pdf_processor* p) { return reinterpret_cast<ObjectProc*>(p); }
// op_q and op_Q keep depth within 0 .. MaxDepth-1, so this index is always valid.
GState& G(ObjectProc* p) { return p->stack[p->depth]; }

// Each point is transformed by the ctm current when it is drawn, so a later cm leaves it as
// placed. The path is kept only as its bounds.
void AddPoint(ObjectProc* p, float x, float y) {
  fz_point pt = fz_transform_point_xy(x, y, G(p).ctm);
  p->path = fz_include_point_in_rect(p->path, pt);
}

// The object takes over the image reference passed in, and TPdfPageData drops it later.
void Emit(ObjectProc* p, TObjectType type, fz_rect bounds, fz_image* image, fz_matrix ctm) {
  TPdfObject o;
  o.Type = type;
  o.Bounds = bounds;
  o.Image = image;
  o.Ctm = ctm;
  p->out->push_back(o);
}

void op_q(fz_context*, pdf_processor* proc) {
  ObjectProc* p = P(proc);
  // For example, at depth 255 the stack is full. A further q raises overflow to 1, and the
  // matching Q lowers overflow first, leaving depth at 255.
  if (p->depth + 1 < MaxDepth) {
    p->stack[p->depth + 1] = p->stack[p->depth];
    ++p->depth;
  } else {
    ++p->overflow;
  }
}
void op_Q(fz_context*, pdf_processor* proc) {
  ObjectProc* p = P(proc);
  // A Q with no matching q, at depth 0, is ignored.
  if (p->overflow > 0) --p->overflow;
  else if (p->depth > 0) --p->depth;
}
void op_cm(fz_context*, pdf_processor* proc, float a, float b, float c, float d, float e, float f) {
  GState& g = G(P(proc));
  // The new matrix is applied before the current ctm, as cm concatenates onto the current CTM.
  g.ctm = fz_concat(fz_make_matrix(a, b, c, d, e, f), g.ctm);
}
void op_m(fz_context*, pdf_processor* proc, float x, float y) { AddPoint(P(proc), x, y); }
void op_l(fz_context*, pdf_processor* proc, float x, float y) { AddPoint(P(proc), x, y); }
void op_c(fz_context*, pdf_processor* proc, float x1, float y1, float x2, float y2, float x3, float y3) {
  AddPoint(P(proc), x1, y1);
  AddPoint(P(proc), x2, y2);
  AddPoint(P(proc), x3, y3);
}
// For v the first control point is the current point, which is already included. Control points
// bound a Bézier curve, so these bounds can be larger than its ink.
void op_v(fz_context*, pdf_processor* proc, float x2, float y2, float x3, float y3) {
  AddPoint(P(proc), x2, y2);
  AddPoint(P(proc), x3, y3);
}
void op_y(fz_context*, pdf_processor* proc, float x1, float y1, float x3, float y3) {
  AddPoint(P(proc), x1, y1);
  AddPoint(P(proc), x3, y3);
}
// h closes the path back to a point that is already in the bounds, so it adds nothing.
void op_h(fz_context*, pdf_processor*) {}
void op_re(fz_context*, pdf_processor* proc, float x, float y, float w, float h) {
  ObjectProc* p = P(proc);
  AddPoint(p, x, y);
  AddPoint(p, x + w, y);
  AddPoint(p, x + w, y + h);
  AddPoint(p, x, y + h);
}

// Ends the path: a clip set by W/W* applies, painting makes an object.
// A painted straight line (a table rule) is an object even though its
// bounds have no area.
void EndPath(ObjectProc* p, bool painted) {
  const fz_rect& r = p->path;
  // A rule from (10,50) to (200,50) has x0 < x1 and y0 == y1, so it is emitted. A lone m point is
  // not, and neither is the empty rect (x0 > x1).
  if (painted && r.x0 <= r.x1 && r.y0 <= r.y1 && (r.x0 < r.x1 || r.y0 < r.y1))
    Emit(p, otPath, p->path, nullptr, fz_identity);
  if (!fz_is_empty_rect(p->path)) {
    // The clip narrows the current state only, so the Q that ends it restores the previous clip.
    if (p->pendingClip) G(p).clip = fz_intersect_rect(G(p).clip, p->path);
  } else if (p->pendingClip) {
    // A clip path without points clips everything away.
    G(p).clip = fz_empty_rect;
  }
  p->pendingClip = 0;
  p->path = fz_empty_rect;
}
void op_paint(fz_context*, pdf_processor* proc) { EndPath(P(proc), true); }
void op_n(fz_context*, pdf_processor* proc) { EndPath(P(proc), false); }
void op_W(fz_context*, pdf_processor* proc) { P(proc)->pendingClip = 1; }

void op_BT(fz_context*, pdf_processor* proc) {
  ObjectProc* p = P(proc);
  p->inText = 1;
  p->textShown = 0;
  p->textBounds = fz_empty_rect;
  p->tm = p->tlm = fz_identity;
}
void op_ET(fz_context*, pdf_processor* proc) {
  ObjectProc* p = P(proc);
  if (p->inText && p->textShown) Emit(p, otText, p->textBounds, nullptr, fz_identity);
  p->inText = 0;
}
void op_Tf(fz_context*, pdf_processor* proc, const char*, pdf_font_desc*, float size) {
  P(proc)->fontSize = size;
}
void op_TL(fz_context*, pdf_processor* proc, float leading) { P(proc)->leading = leading; }
void op_Td(fz_context*, pdf_processor* proc, float tx, float ty) {
  ObjectProc* p = P(proc);
  p->tlm = fz_pre_translate(p->tlm, tx, ty);
  p->tm = p->tlm;
}
void op_TD(fz_context* ctx, pdf_processor* proc, float tx, float ty) {
  // For example, TD 0 -14 sets the leading to 14, so a later T* moves down 14.
  P(proc)->leading = -ty;
  op_Td(ctx, proc, tx, ty);
}
void op_Tm(fz_context*, pdf_processor* proc, float a, float b, float c, float d, float e, float f) {
  ObjectProc* p = P(proc);
  p->tm = p->tlm = fz_make_matrix(a, b, c, d, e, f);
}
void op_Tstar(fz_context* ctx, pdf_processor* proc) { op_Td(ctx, proc, 0, -P(proc)->leading); }
// Text extent is not measured: the start of each shown string with the
// font's height marks the object.
void Shown(ObjectProc* p) {
  // Text space goes through tm and then the ctm. The origin and the point fontSize above it give a
  // zero-width stroke, and the union of these strokes over the object forms its bounds.
  fz_matrix m = fz_concat(p->tm, G(p).ctm);
  p->textBounds = fz_include_point_in_rect(p->textBounds, fz_transform_point_xy(0, 0, m));
  p->textBounds = fz_include_point_in_rect(p->textBounds, fz_transform_point_xy(0, p->fontSize, m));
  p->textShown = 1;
}
void op_TJ(fz_context*, pdf_processor* proc, pdf_obj*) { Shown(P(proc)); }
void op_Tj(fz_context*, pdf_processor* proc, char*, size_t) { Shown(P(proc)); }
// ' and " move to the next line before showing. The spacing operands of " are not used.
void op_squote(fz_context* ctx, pdf_processor* proc, char*, size_t) {
  op_Tstar(ctx, proc);
  Shown(P(proc));
}
void op_dquote(fz_context* ctx, pdf_processor* proc, float, float, char*, size_t) {
  op_Tstar(ctx, proc);
  Shown(P(proc));
}

void Image(fz_context* ctx, ObjectProc* p, fz_image* image) {
  fz_matrix ctm = G(p).ctm;
  // An image fills the unit square of its ctm.
  fz_rect r = fz_transform_rect(fz_unit_rect, ctm);
  // The first row of samples is the top of the unit square.
  fz_matrix drawCtm = fz_pre_scale(fz_pre_translate(ctm, 0, 1), 1, -1);
  Emit(p, otImage, r, fz_keep_image(ctx, image), drawCtm);
}
void op_BI(fz_context* ctx, pdf_processor* proc, fz_image* image, const char*) { Image(ctx, P(proc), image); }
void op_Do_image(fz_context* ctx, pdf_processor* proc, const char*, fz_image* image) {
  Image(ctx, P(proc), image);
}
void op_sh(fz_context*, pdf_processor* proc, const char*, fz_shade*) {
  ObjectProc* p = P(proc);
  // sh paints everything inside the current clip, so the clip is its bounds. Without any clip
  // these are the page bounds set in stack[0].
  Emit(p, otShading, G(p).clip, nullptr, fz_identity);
}
void op_Do_form(fz_context* ctx, pdf_processor* proc, const char*, pdf_obj* form, pdf_obj*) {
  ObjectProc* p = P(proc);
  // The form's contents are not run: its BBox, taken through its Matrix and then the ctm, stands
  // for it.
  fz_rect bbox = pdf_dict_get_rect(ctx, form, PDF_NAME(BBox));
  fz_matrix m = pdf_dict_get_matrix(ctx, form, PDF_NAME(Matrix));
  Emit(p, otForm, fz_transform_rect(bbox, fz_concat(m, G(p).ctm)), nullptr, fz_identity);
}

}  // namespace

TPdfPassCut ListPageObjects(fz_context* ctx, pdf_page* page, fz_matrix pageCtm, fz_rect pageBounds,
                            std::vector<TPdfObject>* out) {
  ObjectProc* proc = nullptr;
  pdf_obj* contents = nullptr;
  pdf_obj* resources = nullptr;
  pdf_document* doc = page->doc;
  auto body = [&](fz_context* on, fz_cookie* cookie) {
    // proc is captured by reference, so it can be dropped after RunPdfPass however the body ended.
    // It stays null if the pass failed before it was allocated.
    proc = static_cast<ObjectProc*>(pdf_new_processor(on, sizeof(ObjectProc)));
    proc->out = out;
    proc->depth = 0;
    // Starting from the page's ctm puts every bound in the same MuPDF page space as the page's
    // Bounds.
    proc->stack[0].ctm = pageCtm;
    proc->stack[0].clip = pageBounds;
    proc->path = fz_empty_rect;
    pdf_processor& s = proc->super;
    s.op_q = op_q;
    s.op_Q = op_Q;
    s.op_cm = op_cm;
    s.op_m = op_m;
    s.op_l = op_l;
    s.op_c = op_c;
    s.op_v = op_v;
    s.op_y = op_y;
    s.op_h = op_h;
    s.op_re = op_re;
    // Stroking, filling and both-together operators all end the path as painted.
    s.op_S = s.op_s = s.op_F = s.op_f = s.op_fstar = op_paint;
    s.op_B = s.op_Bstar = s.op_b = s.op_bstar = op_paint;
    s.op_n = op_n;
    // W and W* are alike here: only bounds matter, not the winding rule.
    s.op_W = s.op_Wstar = op_W;
    s.op_BT = op_BT;
    s.op_ET = op_ET;
    s.op_Tf = op_Tf;
    s.op_TL = op_TL;
    s.op_Td = op_Td;
    s.op_TD = op_TD;
    s.op_Tm = op_Tm;
    s.op_Tstar = op_Tstar;
    s.op_TJ = op_TJ;
    s.op_Tj = op_Tj;
    s.op_squote = op_squote;
    s.op_dquote = op_dquote;
    s.op_BI = op_BI;
    s.op_sh = op_sh;
    s.op_Do_image = op_Do_image;
    s.op_Do_form = op_Do_form;
    contents = pdf_page_contents(on, page);
    resources = pdf_page_resources(on, page);
    // pdf_process_contents calls the handlers set above for each operator, resolving names through
    // the page's resources.
    pdf_process_contents(on, &proc->super, doc, resources, contents, cookie);
    pdf_close_processor(on, &proc->super);
  };
  TPdfPassResult result;
  RunPdfPass(ctx, body, result);
  pdf_drop_processor(ctx, proc ? &proc->super : nullptr);
  // Objects up to a damaged spot of the stream, or up to where the pass
  // was stopped, are still listed.
  return result.Cut ? result.Why : TPdfPassCut::None;
}

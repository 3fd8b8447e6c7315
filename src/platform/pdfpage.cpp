// Loading one page and building its characters, links and bitmaps.
#include "platform/pdfpage.h"

#include <QChar>
#include <algorithm>
#include <cmath>

#include "core/pageimage.h"
#include "core/utf.h"
#include "platform/pdfgraft.h"
#include "platform/pdfpass.h"
#include "platform/textshaper.h"

void TPdfDocHandle::DropLayerCopies() {
  pdf_drop_obj(ctx, preparedPieces.resources);
  preparedPieces = TPreparedPieces{};
  pdf_drop_obj(ctx, layerForms);
  DropGraftMap(ctx, layerMap);
  pdf_drop_document(ctx, layerSource);
  layerForms = nullptr;
  layerMap = nullptr;
  layerSource = nullptr;
}

TPdfDocHandle::~TPdfDocHandle() {
  if (!ctx) return;
  DropLayerCopies();
  fz_drop_outline(ctx, outline);
  for (auto& [fallback, ref] : fontRefs) {
    pdf_drop_obj(ctx, ref);
    fz_drop_font(ctx, fallback);
  }
  fz_drop_font(ctx, font);
  pdf_drop_document(ctx, doc);
}

TPdfPageData::TPdfPageData(std::shared_ptr<TPdfDocHandle> doc, int number)
    : Doc(std::move(doc)), Number(number), Revision(Doc->revision) {
  fz_context* ctx = Doc->ctx;
  fz_page* page = nullptr;
  fz_rect box{};
  fz_matrix ctm = fz_identity;
  pdf_document* pdf = Doc->doc;
  int index = number - 1;
  char message[256];
  auto body = [&] {
    page = LoadShownPage(ctx, pdf, index);
    pdf_page_transform(ctx, reinterpret_cast<pdf_page*>(page), &box, &ctm);
    box = fz_bound_page(ctx, page);
  };
  if (!FzRun(ctx, body, message, sizeof message)) {
    fz_drop_page(ctx, page);
    throw EPdfError(PdfPageUnreadableMessage(number), TPdfFault::PageUnreadable, number);
  }
  Page = page;
  Bounds = box;
  PageCtm = ctm;
  Width = box.x1 - box.x0;
  Height = box.y1 - box.y0;
}

TPdfPageData::~TPdfPageData() {
  for (auto& o : objects_) fz_drop_image(Doc->ctx, o.Image);
  fz_drop_page(Doc->ctx, Page);
}

TPdfRectangle TPdfPageData::ToPage(const fz_rect& r) const {
  TPdfRectangle out;
  out.Left = r.x0 - Bounds.x0;
  out.Right = r.x1 - Bounds.x0;
  out.Top = Height - (r.y0 - Bounds.y0);
  out.Bottom = Height - (r.y1 - Bounds.y0);
  return out;
}

fz_point TPdfPageData::FromPage(double x, double y) const {
  return fz_make_point(static_cast<float>(x + Bounds.x0), static_cast<float>(Height - y + Bounds.y0));
}

const std::vector<TPdfChar>& TPdfPageData::Chars() {
  if (!charsBuilt_) BuildChars();
  return chars_;
}

const std::u16string& TPdfPageData::Text() {
  if (!charsBuilt_) BuildChars();
  return text_;
}

const std::vector<std::string>& TPdfPageData::FontNames() {
  if (!charsBuilt_) BuildChars();
  return fontNames_;
}

const std::vector<fz_rect>& TPdfPageData::Rules() {
  if (!charsBuilt_) BuildChars();
  return rules_;
}

const std::vector<bool>& TPdfPageData::PictureFonts() {
  if (!charsBuilt_) BuildChars();
  return pictureFonts_;
}

const std::vector<TPdfObject>& TPdfPageData::Objects() {
  if (!objectsBuilt_) BuildObjects();
  return objects_;
}

const std::vector<TPdfLink>& TPdfPageData::Links() {
  if (!linksBuilt_) BuildLinks();
  return links_;
}

namespace {

bool IsHorizontal(const fz_stext_line* line) {
  return line->wmode == 0 && std::fabs(line->dir.y) < 0.05f && line->dir.x > 0;
}

// A line whose baseline stands at more than about ten degrees from the
// horizontal (a diagonal stamp, a turned table header); vertical writing
// is not at an angle.
bool AtAngle(const fz_stext_line* line) { return line->wmode == 0 && std::fabs(line->dir.y) > 0.17f; }

// The combining mark of a spacing accent as TeX's fonts draw it over a
// letter (pdfTeX's default encoding has no accented letters); 0 for any
// other character.
char32_t CombiningAccent(char32_t c) {
  switch (c) {
    case 0x60: return 0x300;    // grave
    case 0xB4: return 0x301;    // acute
    case 0x2C6: return 0x302;   // circumflex
    case 0x2DC: return 0x303;   // tilde
    case 0xAF: return 0x304;    // macron
    case 0x2D8: return 0x306;   // breve
    case 0x2D9: return 0x307;   // dot above
    case 0xA8: return 0x308;    // diaeresis
    case 0x2DA: return 0x30A;   // ring above
    case 0x2DD: return 0x30B;   // double acute
    case 0x2C7: return 0x30C;   // caron
    case 0xB8: return 0x327;    // cedilla
    case 0x2DB: return 0x328;   // ogonek
    default: return 0;
  }
}

// Reads each spacing accent drawn over a letter of the line (drawing
// order) with that letter, as one character: "¨" over "o" is "ö", and a
// dotless i under an accent is an i. The accent's ink centre lies over the
// letter's box; the letter is the character drawn just after the accent
// (TeX's order) or just before it. Where Unicode has no composed letter,
// the letter is followed by the combining mark. GlyphOf, the glyph each
// character belongs to, follows: the letter's glyph.
void JoinAccents(std::u32string& drawn, std::vector<TPdfChar>& chars, std::vector<size_t>& glyphOf) {
  for (size_t k = 0; k < drawn.size(); ++k) {
    const char32_t mark = CombiningAccent(drawn[k]);
    if (!mark) continue;
    const float centre = (chars[k].Box.x0 + chars[k].Box.x1) / 2;
    auto over = [&](size_t j) {
      const fz_rect& b = chars[j].Box;
      return QChar::isLetter(drawn[j]) && centre >= b.x0 && centre <= b.x1;
    };
    size_t letter = drawn.size();
    if (k + 1 < drawn.size() && over(k + 1))
      letter = k + 1;
    else if (k > 0 && over(k - 1))
      letter = k - 1;
    if (letter == drawn.size()) continue;
    char32_t base = drawn[letter];
    if (base == 0x131) base = U'i';
    if (base == 0x237) base = U'j';
    const char32_t pair[2] = {base, mark};
    const std::u32string composed =
        QString::fromUcs4(pair, 2).normalized(QString::NormalizationForm_C).toStdU32String();
    const TPdfChar at = chars[letter];
    const size_t glyph = glyphOf[letter];
    const size_t from = std::min(k, letter);
    drawn.replace(from, 2, composed);
    chars.erase(chars.begin() + static_cast<std::ptrdiff_t>(from), chars.begin() + static_cast<std::ptrdiff_t>(from) + 2);
    chars.insert(chars.begin() + static_cast<std::ptrdiff_t>(from), composed.size(), at);
    glyphOf.erase(glyphOf.begin() + static_cast<std::ptrdiff_t>(from),
                  glyphOf.begin() + static_cast<std::ptrdiff_t>(from) + 2);
    glyphOf.insert(glyphOf.begin() + static_cast<std::ptrdiff_t>(from), composed.size(), glyph);
    k = from + composed.size() - 1;
  }
}

void Push(std::vector<TPdfChar>& out, int c, const TPdfChar& drawn) {
  std::u16string units;
  AppendUtf16(units, static_cast<char32_t>(c));
  TPdfChar ch = drawn;
  for (char16_t u : units) {
    ch.C = u;
    out.push_back(ch);
  }
}

// A glyph that stands for a whole word (as HTML renderers write right-to-
// left text: one glyph of the word carries its text, its other glyphs read
// as nothing) takes in the boxes of the glyphs that read as nothing beside
// it, on the side its word goes on (to the left for right-to-left text),
// so that its characters cover the word's ink. Drawn, Chars and Glyphs
// are the line as drawn, left to right.
void SpreadWordGlyphs(const std::u32string& drawn, std::vector<TPdfChar>& chars, const std::vector<size_t>& glyphs) {
  const size_t n = drawn.size();
  if (glyphs.size() != n) return;
  auto nothing = [&](size_t i) {
    return drawn[i] == 0xFFFD && (i == 0 || glyphs[i - 1] != glyphs[i]) && (i + 1 == n || glyphs[i + 1] != glyphs[i]);
  };
  for (size_t begin = 0; begin < n;) {
    size_t end = begin + 1;
    while (end < n && glyphs[end] == glyphs[begin]) ++end;
    if (end - begin > 1) {
      bool rtl = false;
      for (size_t i = begin; i < end; ++i) {
        const QChar::Direction d = QChar::direction(drawn[i]);
        if (d == QChar::DirL || d == QChar::DirR || d == QChar::DirAL) {
          rtl = d != QChar::DirL;
          break;
        }
      }
      fz_rect box = chars[begin].Box;
      if (rtl)
        for (size_t i = begin; i > 0 && nothing(i - 1); --i) box = fz_union_rect(box, chars[i - 1].Box);
      else
        for (size_t i = end; i < n && nothing(i); ++i) box = fz_union_rect(box, chars[i].Box);
      for (size_t i = begin; i < end; ++i) chars[i].Box = box;
    }
    begin = end;
  }
}

// Marks drawn over a right-to-left letter join that letter's glyph, after
// it, whether they are drawn before the letter (as shapers lay such text
// out, the last mark first) or after it: a mark stands on the letter its
// ink stands over, along the line's direction Dir. Drawn, Chars and
// GlyphOf are the line's characters as drawn, their boxes and the glyph
// each belongs to (see LogicalOrder).
void JoinMarksToTheirLetters(std::u32string& drawn, std::vector<TPdfChar>& chars, std::vector<size_t>& glyphOf,
                             fz_point dir) {
  const size_t n = drawn.size();
  if (n < 2 || glyphOf.size() != n || chars.size() != n) return;
  if (std::none_of(drawn.begin(), drawn.end(), [](char32_t c) { return QChar::category(c) == QChar::Mark_NonSpacing; }))
    return;
  struct Unit {
    size_t begin, end;
  };
  std::vector<Unit> units;
  for (size_t i = 0; i < n; ++i)
    if (i == 0 || glyphOf[i] != glyphOf[i - 1]) units.push_back({i, i + 1});
    else units.back().end = i + 1;
  auto isMark = [&](const Unit& u) {
    return u.end - u.begin == 1 && QChar::category(drawn[u.begin]) == QChar::Mark_NonSpacing;
  };
  auto isRtlLetter = [&](const Unit& u) {
    for (size_t i = u.begin; i < u.end; ++i) {
      const QChar::Direction d = QChar::direction(drawn[i]);
      if (d == QChar::DirR || d == QChar::DirAL) return true;
      if (d == QChar::DirL) return false;
    }
    return false;
  };
  // A box's reach along the line.
  auto reach = [&](const fz_rect& r, float& lo, float& hi) {
    const float a = r.x0 * dir.x + r.y0 * dir.y, b = r.x1 * dir.x + r.y1 * dir.y;
    const float c = r.x0 * dir.x + r.y1 * dir.y, d = r.x1 * dir.x + r.y0 * dir.y;
    lo = std::min({a, b, c, d});
    hi = std::max({a, b, c, d});
  };
  auto over = [&](const Unit& mark, const Unit& letter) {
    const TPdfChar& m = chars[mark.begin];
    if (fz_is_empty_rect(m.Box)) return false;
    float mlo = 0, mhi = 0, llo = 0, lhi = 0;
    reach(m.Box, mlo, mhi);
    reach(chars[letter.begin].Box, llo, lhi);
    const float middle = (mlo + mhi) / 2, slack = 0.1f * chars[letter.begin].Size;
    return middle >= llo - slack && middle <= lhi + slack;
  };
  std::vector<size_t> order;  // drawn indices in the new order
  std::vector<size_t> unitOf;  // the new glyph of each
  size_t next = 0;
  auto put = [&](const Unit& u, bool joinPrevious) {
    if (!joinPrevious) ++next;
    for (size_t i = u.begin; i < u.end; ++i) {
      order.push_back(i);
      unitOf.push_back(next);
    }
  };
  bool changed = false;
  std::ptrdiff_t lastLetter = -1;  // the unit emitted last, when a right-to-left letter
  for (size_t u = 0; u < units.size();) {
    if (!isMark(units[u])) {
      put(units[u], false);
      lastLetter = isRtlLetter(units[u]) ? static_cast<std::ptrdiff_t>(u) : -1;
      ++u;
      continue;
    }
    size_t v = u;
    while (v < units.size() && isMark(units[v])) ++v;
    auto allOver = [&](const Unit& letter) {
      for (size_t k = u; k < v; ++k)
        if (!over(units[k], letter)) return false;
      return true;
    };
    if (v < units.size() && isRtlLetter(units[v]) && allOver(units[v])) {
      put(units[v], false);
      for (size_t k = v; k-- > u;) put(units[k], true);
      lastLetter = static_cast<std::ptrdiff_t>(v);
      changed = true;
      u = v + 1;
      continue;
    }
    const bool join = lastLetter >= 0 && allOver(units[static_cast<size_t>(lastLetter)]);
    for (size_t k = u; k < v; ++k) put(units[k], join);
    changed = changed || join;
    lastLetter = -1;
    u = v;
  }
  if (!changed) return;
  std::u32string newDrawn;
  std::vector<TPdfChar> newChars;
  for (size_t i : order) {
    newDrawn.push_back(drawn[i]);
    newChars.push_back(chars[i]);
  }
  drawn = std::move(newDrawn);
  chars = std::move(newChars);
  glyphOf = std::move(unitOf);
}

// sRGB 0xRRGGBB as a TColor.
TColor FromRgb(int rgb) { return RGBColor((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255); }

}  // namespace

void TPdfPageData::BuildChars() {
  fz_context* ctx = Doc->ctx;
  fz_stext_page* stext = nullptr;
  fz_device* sdev = nullptr;
  fz_device* pass = nullptr;
  TGlyphBoxes boxes;
  TGlyphBoxes* boxesPtr = &boxes;
  fz_page* page = Page;
  fz_rect bounds = Bounds;
  auto body = [&](fz_context* on, fz_cookie* cookie) {
    boxesPtr->stop = cookie;
    boxesPtr->limit = MaxPageCharacters;
    fz_stext_options options;
    memset(&options, 0, sizeof options);
    stext = fz_new_stext_page(on, bounds);
    sdev = fz_new_stext_device(on, stext, &options);
    pass = NewPassDevice(on, sdev, false, boxesPtr);
    fz_run_page_contents(on, page, pass, fz_identity, cookie);
    fz_close_device(on, pass);
    fz_close_device(on, sdev);
  };
  TPdfPassResult result;
  RunPdfPass(ctx, body, result);
  fz_drop_device(ctx, pass);
  fz_drop_device(ctx, sdev);
  if (!result.Ok) {
    fz_drop_stext_page(ctx, stext);
    throw PdfLibraryError(result.Code, result.Message);
  }
  // Characters read up to where the pass was stopped are the page's.
  cutShort_ = cutShort_ || result.Cut;

  chars_.clear();
  rules_ = std::move(boxes.rules);
  fontNames_.assign(1, std::string());
  pictureFonts_.assign(1, false);
  std::map<fz_font*, uint16_t> fontIndex;
  auto fontOf = [&](fz_font* font) -> uint16_t {
    if (!font) return 0;
    auto [at, added] = fontIndex.try_emplace(font, static_cast<uint16_t>(0));
    if (added && fontNames_.size() < 0xFFFF) {
      const char* name = fz_font_name(ctx, font);
      at->second = static_cast<uint16_t>(fontNames_.size());
      fontNames_.push_back(name ? name : "");
      pictureFonts_.push_back(fz_font_t3_procs(ctx, font) != nullptr);
    }
    return at->second;
  };
  const fz_stext_char* prev = nullptr;
  const fz_stext_line* prevLine = nullptr;
  fz_rect prevBox{};
  float prevSize = 0;
  for (fz_stext_block* block = stext->first_block; block; block = block->next) {
    if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
    for (fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
      if (!line->first_char) continue;
      const fz_stext_char* first = line->first_char;
      if (prev) {
        // A line break between two lines, or a space when the next line goes
        // on along the same baseline.
        float size = std::max(prevSize, first->size);
        bool sameBaseline = IsHorizontal(prevLine) && IsHorizontal(line) &&
                            std::fabs(prev->origin.y - first->origin.y) < 0.2f * size &&
                            first->origin.x >= prevBox.x1 - 0.5f * size;
        if (sameBaseline) {
          if (prev->c != ' ' && first->c != ' ') {
            fz_quad q = fz_transform_quad(first->quad, fz_identity);
            fz_rect firstBox = fz_rect_from_quad(q);
            // The space is at most a quarter of the font size wide and starts
            // at the end of the previous character, so a wide gap (two
            // columns on one baseline) stays a gap for the grouping.
            float right = std::min(std::max(prevBox.x1, firstBox.x0), prevBox.x1 + 0.25f * prevSize);
            fz_rect space{prevBox.x1, prevBox.y0, right, prevBox.y1};
            chars_.push_back({u' ', space, prevSize, fontOf(prev->font)});
          }
        } else {
          fz_rect point{prevBox.x1, prevBox.y0, prevBox.x1, prevBox.y0};
          chars_.push_back({u'\r', point, 0});
          chars_.push_back({u'\n', point, 0});
        }
      }
      // The line's characters as drawn, left to right, and the glyph each
      // belongs to.
      std::u32string drawn;
      std::vector<TPdfChar> drawnChars;
      const bool angled = AtAngle(line);
      std::vector<size_t> glyphOf;
      for (const fz_stext_char* ch = first; ch; ch = ch->next) {
        // The glyph as drawn: its tight box and its vertical em size. A
        // character without its own glyph (a space the extractor put
        // between words) keeps the extractor's box across and takes the
        // size and the height of the character before it on the line: the
        // extractor's box reaches from the highest to the lowest point of
        // the font of the glyph after it, which for a maths extension font
        // spans several lines.
        fz_rect box = fz_rect_from_quad(ch->quad);
        float size = ch == first ? ch->size : prevSize;
        TGlyphBoxes::TGlyph glyph;
        bool inked = false, continues = false;
        TColor color = FromRgb(ch->color);
        uint8_t alpha = 255;
        if (boxes.Take(ch->origin, glyph)) {
          size = glyph.size;
          const fz_rect& g = glyph.box;
          inked = !fz_is_empty_rect(g) && g.x1 > g.x0 && g.y1 > g.y0;
          if (inked) box = g;
          continues = glyph.continues && !glyphOf.empty();
          color = FromRgb(glyph.color);
          alpha = static_cast<uint8_t>(std::lround(std::clamp(glyph.alpha, 0.0f, 1.0f) * 255));
        }
        if (!inked && ch != first && prevBox.y1 > prevBox.y0) {
          box.y0 = prevBox.y0;
          box.y1 = prevBox.y1;
        }
        drawn.push_back(static_cast<char32_t>(ch->c));
        glyphOf.push_back(glyphOf.empty() ? 0 : glyphOf.back() + (continues ? 0 : 1));
        TPdfChar drawnChar;
        drawnChar.Box = box;
        drawnChar.Size = size;
        drawnChar.Font = fontOf(ch->font);
        drawnChar.Angled = angled;
        drawnChar.Color = color;
        drawnChar.Alpha = alpha;
        drawnChars.push_back(drawnChar);
        prev = ch;
        prevBox = box;
        prevSize = size;
      }
      // In the order of reading: accents and marks with their letters,
      // right-to-left glyphs turned round (the characters one glyph stands
      // for keep their order), vowel signs drawn before their consonant
      // after it.
      JoinAccents(drawn, drawnChars, glyphOf);
      JoinMarksToTheirLetters(drawn, drawnChars, glyphOf, line->dir);
      SpreadWordGlyphs(drawn, drawnChars, glyphOf);
      const TLogicalLine logical = LogicalOrder(drawn, glyphOf);
      for (size_t k = 0; k < logical.Text.size(); ++k)
        Push(chars_, static_cast<int>(logical.Text[k]), drawnChars[logical.From[k]]);
      prevLine = line;
    }
  }
  fz_drop_stext_page(ctx, stext);

  text_.clear();
  text_.reserve(chars_.size());
  for (const auto& c : chars_) text_.push_back(c.C);
  charsBuilt_ = true;
}

void TPdfPageData::BuildObjects() {
  for (auto& o : objects_) fz_drop_image(Doc->ctx, o.Image);
  objects_.clear();
  if (ListPageObjects(Doc->ctx, reinterpret_cast<pdf_page*>(Page), PageCtm, Bounds, &objects_)) cutShort_ = true;
  objectsBuilt_ = true;
}

namespace {

std::u16string Utf16(const char* s) {
  return s ? Utf8ToUtf16(s) : std::u16string();
}

// Resolves a link's target page; -1 when it has none. No C++ objects with
// destructors live here.
int ResolveLinkPage(fz_context* ctx, fz_document* doc, const char* uri) {
  int page = -1;
  char message[256];
  auto body = [&] {
    float x = 0, y = 0;
    fz_location loc = fz_resolve_link(ctx, doc, uri, &x, &y);
    if (loc.page >= 0) page = fz_page_number_from_location(ctx, doc, loc);
  };
  if (!FzRun(ctx, body, message, sizeof message)) return -1;
  return page;
}

}  // namespace

void TPdfPageData::BuildLinks() {
  fz_context* ctx = Doc->ctx;
  fz_link* links = nullptr;
  fz_page* page = Page;
  char message[256];
  auto body = [&] { links = fz_load_links(ctx, page); };
  if (!FzRun(ctx, body, message, sizeof message)) links = nullptr;  // a page without usable links
  links_.clear();
  for (fz_link* l = links; l; l = l->next) {
    TPdfLink link;
    link.Rect = l->rect;
    link.Info.Rect = ToPage(l->rect);
    const char* uri = l->uri ? l->uri : "";
    if (fz_is_external_link(ctx, uri)) {
      std::string u = uri;
      if (u.rfind("file:", 0) == 0) {
        std::string path = u.substr(5);
        if (path.rfind("//", 0) == 0) path = path.substr(2);
        size_t hash = path.find('#');
        link.Info.Action = hash == std::string::npos ? acLaunch : acGotoRemote;
        link.Info.ActionPath = Utf16(path.substr(0, hash).c_str());
      } else {
        link.Info.Action = acUri;
        link.Info.ActionPath = Utf16(uri);
      }
    } else {
      int target = ResolveLinkPage(ctx, Doc->Doc(), uri);
      if (target >= 0) {
        link.Info.Action = acGoto;
        link.Info.PageNumber = target + 1;
      }
    }
    links_.push_back(std::move(link));
  }
  fz_drop_link(ctx, links);
  linksBuilt_ = true;
}

const std::vector<TPdfPageData::TAnnotationBox>& TPdfPageData::Annotations() {
  if (!annotationsBuilt_) BuildAnnotations();
  return annotations_;
}

void TPdfPageData::BuildAnnotations() {
  fz_context* ctx = Doc->ctx;
  pdf_document* doc = Doc->doc;
  pdf_page* page = reinterpret_cast<pdf_page*>(Page);
  annotationsBuilt_ = true;
  annotations_.clear();
  // Counted first: inside MuPDF's calls the boxes are written into a list
  // made before, as plain values.
  int count = 0;
  auto counting = [&] {
    for (pdf_annot* a = pdf_first_annot(ctx, page); a; a = pdf_next_annot(ctx, a)) ++count;
    for (pdf_annot* w = pdf_first_widget(ctx, page); w; w = pdf_next_widget(ctx, w)) ++count;
  };
  char message[256];
  if (!FzRun(ctx, counting, message, sizeof message) || count == 0) return;
  annotations_.resize(static_cast<size_t>(count));
  TAnnotationBox* out = annotations_.data();
  int shown = 0;
  auto body = [&] {
    for (int widgets = 0; widgets < 2; ++widgets)
      for (pdf_annot* a = widgets ? pdf_first_widget(ctx, page) : pdf_first_annot(ctx, page); a && shown < count;
           a = widgets ? pdf_next_widget(ctx, a) : pdf_next_annot(ctx, a))
        if (AnnotationShown(ctx, doc, pdf_annot_obj(ctx, a))) out[shown++] = {pdf_bound_annot(ctx, a), widgets == 1};
  };
  if (!FzRun(ctx, body, message, sizeof message)) shown = 0;  // a page without usable annotations
  annotations_.resize(static_cast<size_t>(shown));
}

const std::vector<TWebLink>& TPdfPageData::WebLinks() {
  if (webBuilt_) return webLinks_;
  const std::u16string& t = Text();
  webLinks_.clear();
  auto startsAt = [&](size_t i, const char16_t* p) {
    for (size_t k = 0; p[k]; ++k)
      if (i + k >= t.size() || QChar(t[i + k]).toLower().unicode() != p[k]) return false;
    return true;
  };
  size_t i = 0;
  while (i < t.size()) {
    bool wordStart = i == 0 || QChar(t[i - 1]).isSpace() || t[i - 1] == u'(' || t[i - 1] == u'<';
    if (wordStart && (startsAt(i, u"http://") || startsAt(i, u"https://") || startsAt(i, u"www."))) {
      size_t j = i;
      while (j < t.size() && !QChar(t[j]).isSpace() && t[j] != u'<' && t[j] != u'>' && t[j] != u'"') ++j;
      // Closing punctuation is not part of the address.
      while (j > i && (t[j - 1] == u'.' || t[j - 1] == u',' || t[j - 1] == u')' || t[j - 1] == u';' ||
                       t[j - 1] == u':'))
        --j;
      TWebLink link;
      link.StartIndex = static_cast<int>(i);
      link.Count = static_cast<int>(j - i);
      link.Url = t.substr(i, j - i);
      if (startsAt(i, u"www.")) link.Url = u"http://" + link.Url;
      webLinks_.push_back(std::move(link));
      i = j;
    } else {
      ++i;
    }
  }
  webBuilt_ = true;
  return webLinks_;
}

fz_matrix TPdfPageData::Layout(int pageWidth, int pageHeight, TRotation rotation, double dx,
                               double dy) const {
  fz_matrix m = fz_translate(-Bounds.x0, -Bounds.y0);
  m = fz_concat(m, fz_rotate(90.0f * static_cast<int>(rotation)));
  fz_rect r = fz_transform_rect(fz_make_rect(0, 0, Width, Height), fz_rotate(90.0f * static_cast<int>(rotation)));
  m = fz_concat(m, fz_translate(-r.x0, -r.y0));
  float w = r.x1 - r.x0, h = r.y1 - r.y0;
  if (w > 0 && h > 0) m = fz_concat(m, fz_scale(pageWidth / w, pageHeight / h));
  return fz_concat(m, fz_translate(static_cast<float>(dx), static_cast<float>(dy)));
}

namespace {

QImage ToImage(fz_context* ctx, fz_pixmap* pix) {
  int w = fz_pixmap_width(ctx, pix), h = fz_pixmap_height(ctx, pix);
  QImage image(w, h, QImage::Format_RGB32);
  const unsigned char* src = fz_pixmap_samples(ctx, pix);
  int stride = fz_pixmap_stride(ctx, pix);
  int n = fz_pixmap_components(ctx, pix);
  for (int y = 0; y < h; ++y) {
    const unsigned char* s = src + static_cast<ptrdiff_t>(y) * stride;
    QRgb* d = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x, s += n) d[x] = qRgb(s[0], s[1], s[2]);
  }
  return image;
}

void Fill(fz_context* ctx, fz_pixmap* pix, TColor color) {
  unsigned char r = color & 255, g = (color >> 8) & 255, b = (color >> 16) & 255;
  int w = fz_pixmap_width(ctx, pix), h = fz_pixmap_height(ctx, pix);
  int stride = fz_pixmap_stride(ctx, pix), n = fz_pixmap_components(ctx, pix);
  unsigned char* p = fz_pixmap_samples(ctx, pix);
  for (int y = 0; y < h; ++y) {
    unsigned char* s = p + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < w; ++x, s += n) {
      s[0] = r;
      s[1] = g;
      s[2] = b;
    }
  }
}

}  // namespace

QImage TPdfPageData::Render(fz_matrix matrix, int width, int height, TRenderOptions options,
                            TColor color, bool* cutShort) {
  if (cutShort) *cutShort = false;
  if (width <= 0 || height <= 0) return QImage();
  fz_context* ctx = Doc->ctx;
  fz_pixmap* pix = nullptr;
  fz_device* draw = nullptr;
  fz_device* pass = nullptr;
  fz_page* page = Page;
  bool noText = options & reNoText;
  bool annots = !(options & reNoAnnotations);
  char message[256];
  // The page is drawn straight into the image: BGRA bytes are the memory
  // layout of Format_RGB32, and the opaque background keeps alpha at 255.
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) throw EPdfError(OutOfMemoryMessage);
  image.fill(QColor(color & 255, (color >> 8) & 255, (color >> 16) & 255));
  auto create = [&] {
    pix = fz_new_pixmap_with_data(ctx, fz_device_bgr(ctx), width, height, nullptr, 1,
                                  static_cast<int>(image.bytesPerLine()), image.bits());
  };
  int code = 0;
  if (!FzRun(ctx, create, message, sizeof message, &code)) throw PdfLibraryError(code, message);
  auto body = [&](fz_context* on, fz_cookie* cookie) {
    draw = fz_new_draw_device(on, fz_identity, pix);
    pass = NewPassDevice(on, draw, noText, nullptr);
    fz_run_page_contents(on, page, pass, matrix, cookie);
    if (annots) {
      fz_run_page_annots(on, page, pass, matrix, cookie);
      fz_run_page_widgets(on, page, pass, matrix, cookie);
    }
    fz_close_device(on, pass);
    fz_close_device(on, draw);
  };
  TPdfPassResult result;
  RunPdfPass(ctx, body, result);
  fz_drop_device(ctx, pass);
  fz_drop_device(ctx, draw);
  fz_drop_pixmap(ctx, pix);
  if (!result.Ok) throw PdfLibraryError(result.Code, result.Message);
  // Drawn as far as the pass got.
  cutShort_ = cutShort_ || result.Cut;
  if (cutShort) *cutShort = result.Cut;
  return image;
}

QImage TPdfPageData::ObjectBitmap(int index, double pixelsPerInch) {
  const auto& objects = Objects();
  if (index < 0 || index >= static_cast<int>(objects.size())) return QImage();
  const TPdfObject& o = objects[index];
  if (o.Type != otImage || !o.Image) return QImage();
  float bw = o.Bounds.x1 - o.Bounds.x0, bh = o.Bounds.y1 - o.Bounds.y0;
  if (!(bw > 0) || !(bh > 0)) return QImage();
  // The image's own resolution, kept between the screen's and 600 dpi.
  double scale = std::max(o.Image->w / static_cast<double>(bw), o.Image->h / static_cast<double>(bh));
  scale = std::clamp(scale, pixelsPerInch / 72.0, 600.0 / 72.0);
  // An image spread over a very large page is drawn smaller, as a whole
  // page would be.
  auto pixels = [&](float length) { return static_cast<int>(std::clamp(std::round(length * scale), 1.0, 1e7)); };
  const TImageSize size = FitImageBudget(pixels(bw), pixels(bh));
  const int w = size.Width, h = size.Height;
  fz_matrix m = fz_concat(o.Ctm, fz_translate(-o.Bounds.x0, -o.Bounds.y0));
  m = fz_concat(m, fz_scale(w / bw, h / bh));
  fz_context* ctx = Doc->ctx;
  fz_pixmap* pix = nullptr;
  fz_device* draw = nullptr;
  fz_image* image = o.Image;
  char message[256];
  auto create = [&] { pix = fz_new_pixmap(ctx, fz_device_rgb(ctx), w, h, nullptr, 0); };
  if (!FzRun(ctx, create, message, sizeof message)) return QImage();
  Fill(ctx, pix, clWhite);
  // A soft mask or an explicit mask travels with the image and is applied
  // as the page applies it (a colour key is part of the decoded samples).
  fz_image* mask = image->mask;
  auto body = [&] {
    draw = fz_new_draw_device(ctx, fz_identity, pix);
    if (mask) fz_clip_image_mask(ctx, draw, mask, m, fz_infinite_rect);
    fz_fill_image(ctx, draw, image, m, 1.0f, fz_default_color_params);
    if (mask) fz_pop_clip(ctx, draw);
    fz_close_device(ctx, draw);
  };
  bool ok = FzRun(ctx, body, message, sizeof message);
  fz_drop_device(ctx, draw);
  QImage out;
  if (ok) out = ToImage(ctx, pix);
  fz_drop_pixmap(ctx, pix);
  return out;
}

int TPdfPageData::Find(const std::u16string& what, TSearchOptions options, int start, bool forward, int* end) {
  const std::u16string& t = Text();
  const int n = static_cast<int>(t.size());
  const bool matchCase = options & soMatchCase;
  auto fold = [&](char16_t c) {
    return matchCase ? c : static_cast<char16_t>(QChar(c).toCaseFolded().unicode());
  };
  auto isWord = [](char16_t c) { return QChar(c).isLetterOrNumber() || c == u'_'; };
  // Marks a reader may leave out: accents given as characters of their
  // own, Hebrew points, Arabic vowel signs. (The vowel signs of Indic
  // scripts are letters of the word, and are matched as such.)
  auto isMark = [](char16_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0591 && c <= 0x05C7) || (c >= 0x0610 && c <= 0x061A) ||
           (c >= 0x064B && c <= 0x065F) || c == 0x0670 || (c >= 0x06D6 && c <= 0x06ED);
  };
  // What a hit matches: the text searched for; a mark of the page that
  // it does not hold is passed over.
  std::u16string want;
  for (char16_t c : what) want.push_back(fold(c));
  const int m = static_cast<int>(want.size());
  if (m == 0 || m > n) return -1;
  // The index after a hit that starts at I, or -1.
  auto matchAt = [&](int i) {
    if (fold(t[i]) != want[0]) return -1;
    int j = i + 1;
    for (int k = 1; k < m; ++k, ++j) {
      while (j < n && fold(t[j]) != want[k] && (isMark(t[j]) || t[j] == 0xFFFD)) ++j;
      if (j >= n || fold(t[j]) != want[k]) return -1;
    }
    // The marks of the hit's last letter light with it.
    while (j < n && isMark(t[j])) ++j;
    if (options & soWholeWord) {
      if (i > 0 && isWord(t[i - 1])) return -1;
      if (j < n && isWord(t[j])) return -1;
    }
    return j;
  };
  auto found = [&](int i) {
    const int after = matchAt(i);
    if (after < 0) return false;
    if (end) *end = after - 1;
    return true;
  };
  if (forward) {
    for (int i = std::max(0, start); i < n; ++i)
      if (found(i)) return i;
  } else {
    for (int i = std::min(start, n - 1); i >= 0; --i)
      if (found(i)) return i;
  }
  return -1;
}

bool AnnotationShown(fz_context* ctx, pdf_document* doc, pdf_obj* annot) {
  if (!pdf_is_dict(ctx, annot)) return false;
  pdf_obj* subtype = pdf_dict_get(ctx, annot, PDF_NAME(Subtype));
  if (pdf_name_eq(ctx, subtype, PDF_NAME(Popup)) || pdf_name_eq(ctx, subtype, PDF_NAME(Link))) return false;
  if (pdf_dict_get_int(ctx, annot, PDF_NAME(F)) & (PDF_ANNOT_IS_HIDDEN | PDF_ANNOT_IS_NO_VIEW)) return false;
  pdf_obj* layer = pdf_dict_get(ctx, annot, PDF_NAME(OC));
  return !layer || !pdf_is_ocg_hidden(ctx, doc, nullptr, "View", layer);
}

bool AppearanceMadeForViewing(fz_context* ctx, pdf_document* doc, pdf_annot* annot, pdf_obj* ref) {
  if (!pdf_is_indirect(ctx, ref)) return false;
  // MuPDF numbers the objects it makes after the file's; one it changed
  // is its own copy, while the document keeps the file's.
  if (pdf_to_num(ctx, ref) >= pdf_xref_len(ctx, doc)) return true;
  pdf_obj* file = pdf_resolve_indirect(ctx, ref);
  pdf_obj* shown = nullptr;
  fz_var(shown);
  pdf_annot_push_local_xref(ctx, annot);
  fz_try(ctx) shown = pdf_resolve_indirect(ctx, ref);
  fz_always(ctx) pdf_annot_pop_local_xref(ctx, annot);
  fz_catch(ctx) fz_rethrow(ctx);
  return shown != file;
}

namespace {

// Inside fz_try: MuPDF's own appearance, made from its value, for the
// field W when it shows its value as text and its appearance is the
// file's. MuPDF makes an appearance apart from the document only for an
// annotation without one: the file's goes from MuPDF's local copy of the
// field, which leaves the document as it was, and MuPDF is told that
// appearances are to be made, as it is while it loads a page.
void MakeFieldAppearance(fz_context* ctx, pdf_document* doc, pdf_annot* w) {
  const enum pdf_widget_type type = pdf_widget_type(ctx, w);
  if (type != PDF_WIDGET_TYPE_TEXT && type != PDF_WIDGET_TYPE_COMBOBOX && type != PDF_WIDGET_TYPE_LISTBOX) return;
  // A field is an object of its own, so the local copy is of the field
  // alone.
  pdf_obj* field = pdf_annot_obj(ctx, w);
  if (!pdf_is_indirect(ctx, field)) return;
  pdf_obj* shown = nullptr;
  fz_var(shown);
  pdf_annot_push_local_xref(ctx, w);
  fz_try(ctx) shown = pdf_dict_getp(ctx, field, "AP/N");
  fz_always(ctx) pdf_annot_pop_local_xref(ctx, w);
  fz_catch(ctx) fz_rethrow(ctx);
  // Made already: the page was loaded before, or the file has none.
  if (!shown || AppearanceMadeForViewing(ctx, doc, w, shown)) return;
  pdf_annot_ensure_local_xref(ctx, w);
  pdf_annot_push_local_xref(ctx, w);
  fz_try(ctx) {
    pdf_dict_del(ctx, field, PDF_NAME(AP));
    pdf_clean_obj(ctx, field);
  }
  fz_always(ctx) pdf_annot_pop_local_xref(ctx, w);
  fz_catch(ctx) fz_rethrow(ctx);
  const int required = doc->resynth_required;
  doc->resynth_required = 1;
  fz_try(ctx) pdf_update_annot(ctx, w);
  fz_always(ctx) doc->resynth_required = required;
  fz_catch(ctx) {
    // A field whose appearance cannot be made shows none; the others are
    // still made.
    if (fz_caught(ctx) == FZ_ERROR_MEMORY) fz_rethrow(ctx);
  }
}

// Inside fz_try: where the form asks for new appearances, MuPDF's own for
// the page's fields that show their value as text.
void MakeAskedAppearances(fz_context* ctx, pdf_document* doc, pdf_page* page) {
  pdf_obj* form = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/AcroForm");
  if (!pdf_to_bool(ctx, pdf_dict_gets(ctx, form, "NeedAppearances"))) return;
  for (pdf_annot* w = pdf_first_widget(ctx, page); w; w = pdf_next_widget(ctx, w)) MakeFieldAppearance(ctx, doc, w);
}

}  // namespace

fz_page* LoadShownPage(fz_context* ctx, pdf_document* doc, int index) {
  fz_page* page = fz_load_page(ctx, &doc->super, index);
  fz_try(ctx) MakeAskedAppearances(ctx, doc, reinterpret_cast<pdf_page*>(page));
  fz_catch(ctx) {
    // Fields whose appearances cannot be made show the file's.
    if (fz_caught(ctx) == FZ_ERROR_MEMORY) {
      fz_drop_page(ctx, page);
      fz_rethrow(ctx);
    }
  }
  return page;
}

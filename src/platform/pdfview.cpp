// TPdfView: the page model of a view.
#include "platform/pdfview.h"

#include <QChar>
#include <algorithm>
#include <cfenv>
#include <cmath>

#include "core/numeric.h"
#include "core/readablelines.h"
#include "platform/pdfpage.h"

// A pixels-per-inch of zero or less falls back to 96, so the device sizes derived from it (points
// × ppi / 72 × zoom) stay positive for a page of positive size.
TPdfView::TPdfView(double pixelsPerInch) : ppi_(pixelsPerInch > 0 ? pixelsPerInch : 96.0) {}

TPdfView::~TPdfView() = default;

// Dropping on every change, even to the same document, clears the page and the character boxes and
// readable text cached for it, so nothing loaded from an earlier document is read through the new
// pointer.
void TPdfView::SetDocument(TPdf* pdf) {
  pdf_ = pdf;
  Drop();
}

// Clears the loaded page and every cache keyed to it; zoom_ and the device size stay, so the next
// LoadPage applies the same zoom again.
void TPdfView::Drop() {
  page_.reset();
  pageNumber_ = 0;
  boxesPage_.reset();
  readablePage_.reset();
  boxes_.clear();
}

// The loaded page while the document it came from is still the open one and
// unchanged; otherwise the page is reloaded (or let go of when the
// document was closed).
TPdfPageData* TPdfView::Page() const {
  // Page() is const to its callers but lets go of or reloads a stale page, hence the cast; the
  // caches it clears are rebuilt by the next call that needs them.
  auto* self = const_cast<TPdfView*>(this);
  if (!pdf_ || !pdf_->Active()) {
    if (page_) self->Drop();
    return nullptr;
  }
  // A page whose handle differs from the open document's belongs to a document closed since; it is
  // dropped rather than reloaded, and Active() answers false until a page is loaded again.
  if (page_ && page_->Doc != pdf_->Handle()) {
    self->Drop();  // another document was opened: shown again by SetActive
  } else if (page_ && page_->Revision != page_->Doc->revision) {
    // A change of revision keeps the page number: the page is read again while the document still
    // has that many pages, so page 7 of a document now 5 pages long leaves no page and pageNumber_
    // 0.
    int number = page_->Number;
    self->page_.reset();
    if (number <= pdf_->GetPageCount()) self->page_ = pdf_->PageData(number);
    else self->pageNumber_ = 0;
  }
  return page_.get();
}

bool TPdfView::Active() const { return Page() != nullptr; }

// Turning off only drops the view's page; turning on opens the document through pdf_ and loads its
// current page, does nothing when a page is already shown, and fires OnPageChange only when a page
// was loaded here.
void TPdfView::SetActive(bool active) {
  if (!active) {
    Drop();
    return;
  }
  if (!pdf_) throw EPdfError(PdfNotActiveMessage);
  if (Active()) return;
  pdf_->SetActive(true);
  // The page shown is the document's own current page; a number below 1 means it has none.
  int page = pdf_->PageNumber();
  if (page < 1) throw EPdfError(PdfNoPageMessage);
  LoadPage(page);
  if (OnPageChange) OnPageChange();
}

// Reapplying the zoom recomputes the device size from the new page's width and height, so pages of
// different sizes keep the same zoom rather than the same pixel size.
void TPdfView::LoadPage(int page) {
  page_ = pdf_->PageData(page);
  pageNumber_ = page;
  SetZoom(zoom_);
}

void TPdfView::SetPageNumber(int page) {
  if (!pdf_ || !pdf_->Active()) throw EPdfError(PdfNotActiveMessage);
  // The page already shown is a no-op only while it is still loaded and current, since Page() may
  // have dropped it; otherwise the number is checked against the page count first.
  if (page == pageNumber_ && Page()) return;
  if (page < 1 || page > pdf_->GetPageCount()) throw EPdfError("Page number out of range");
  LoadPage(page);
  if (OnPageChange) OnPageChange();
}

int TPdfView::GetPageCount() const {
  if (!pdf_ || !pdf_->Active()) return 0;
  return pdf_->GetPageCount();
}

double TPdfView::GetPageWidth() const {
  TPdfPageData* p = Page();
  if (!p) throw EPdfError(PdfNoPageMessage);
  return p->Width;
}

double TPdfView::GetPageHeight() const {
  TPdfPageData* p = Page();
  if (!p) throw EPdfError(PdfNoPageMessage);
  return p->Height;
}

// Page sizes are in points of 1/72 inch: a 595-point width at 96 ppi and zoom 1.5 gives 595 × 96 /
// 72 × 1.5 = 1190 pixels, rounded half to even.
int TPdfView::DeviceWidthAtZoom(double zoom) const {
  TPdfPageData* p = Page();
  return p ? num::RoundHalfEven(p->Width * ppi_ / 72.0 * zoom) : 0;
}

int TPdfView::DeviceHeightAtZoom(double zoom) const {
  TPdfPageData* p = Page();
  return p ? num::RoundHalfEven(p->Height * ppi_ / 72.0 * zoom) : 0;
}

// Negative sizes become 0, which DeviceToPage treats as having no mapping.
void TPdfView::SetDeviceSize(int width, int height) {
  deviceWidth_ = std::max(0, width);
  deviceHeight_ = std::max(0, height);
}

// A zoom of zero or less becomes 1; with no page loaded the device size becomes 0 × 0.
void TPdfView::SetZoom(double zoom) {
  zoom_ = zoom > 0 ? zoom : 1.0;
  SetDeviceSize(DeviceWidthAtZoom(zoom_), DeviceHeightAtZoom(zoom_));
}

// Device y grows downward and page y upward, so y is flipped: on a 792-point page shown 1056
// pixels high, device y 264 gives 792 − 264 × 792 / 1056 = 594. With no page or no device size
// both results are 0.
void TPdfView::DeviceToPage(double x, double y, double& pageX, double& pageY) const {
  TPdfPageData* p = Page();
  if (!p || deviceWidth_ <= 0 || deviceHeight_ <= 0) {
    pageX = pageY = 0;
    return;
  }
  pageX = x * p->Width / deviceWidth_;
  pageY = p->Height - y * p->Height / deviceHeight_;
}

void TPdfView::PageToDevice(double pageX, double pageY, double& x, double& y) const {
  TPdfPageData* p = Page();
  if (!p) {
    x = y = 0;
    return;
  }
  ToDevice(*p, pageX, pageY, x, y);
}

// The inverse of DeviceToPage at the current device size; a page without positive width and height
// maps every point to the origin.
void TPdfView::ToDevice(const TPdfPageData& p, double pageX, double pageY, double& x, double& y) const {
  if (p.Width <= 0 || p.Height <= 0) {
    x = y = 0;
    return;
  }
  x = pageX * deviceWidth_ / p.Width;
  y = (p.Height - pageY) * deviceHeight_ / p.Height;
}

// Device boxes for all characters are computed at once and kept until the page or the device size
// changes, because hit tests and rectangle reads ask for them one character at a time; each corner
// is mapped separately and a rounded copy is kept for integer callers.
const std::vector<TPdfView::TCharBox>& TPdfView::CharBoxes(TPdfPageData& p) {
  if (boxesPage_.get() == &p && boxesWidth_ == deviceWidth_ && boxesHeight_ == deviceHeight_) return boxes_;
  const auto& chars = p.Chars();
  boxes_.resize(chars.size());
  for (size_t i = 0; i < chars.size(); ++i) {
    TCharBox& box = boxes_[i];
    const TPdfRectangle pr = p.ToPage(chars[i].Box);
    ToDevice(p, pr.Left, pr.Top, box.l, box.t);
    ToDevice(p, pr.Right, pr.Bottom, box.r, box.b);
    box.rounded = TRect{static_cast<int>(std::lround(box.l)), static_cast<int>(std::lround(box.t)),
                        static_cast<int>(std::lround(box.r)), static_cast<int>(std::lround(box.b))};
  }
  // The cache holds a shared reference to the page, so the address compared above cannot be taken
  // by another page while the boxes are kept.
  boxesPage_ = page_;
  boxesWidth_ = deviceWidth_;
  boxesHeight_ = deviceHeight_;
  return boxes_;
}

// Each corner is converted on its own, so the y flip carries through and the rectangle's corners
// are not reordered.
TPdfRectangle TPdfView::DeviceToPage(const TRect& rect) const {
  TPdfRectangle r;
  DeviceToPage(rect.Left, rect.Top, r.Left, r.Top);
  DeviceToPage(rect.Right, rect.Bottom, r.Right, r.Bottom);
  return r;
}

// Corners are rounded to the nearest pixel after conversion and not reordered, which is why
// LinkAnnotationAtPos compares with min and max.
TRect TPdfView::PageToDevice(const TPdfRectangle& rect) const {
  double l, t, r, b;
  PageToDevice(rect.Left, rect.Top, l, t);
  PageToDevice(rect.Right, rect.Bottom, r, b);
  return TRect{static_cast<int>(std::lround(l)), static_cast<int>(std::lround(t)),
               static_cast<int>(std::lround(r)), static_cast<int>(std::lround(b))};
}

// --- Characters ---

int TPdfView::GetCharacterCount() {
  TPdfPageData* p = Page();
  return p ? static_cast<int>(p->Chars().size()) : 0;
}

// A missing page or an index out of range gives a neutral answer here and in the getters below (0,
// empty, black, 255 or false) rather than an error.
char16_t TPdfView::GetCharacter(int index) {
  TPdfPageData* p = Page();
  if (!p || index < 0 || index >= static_cast<int>(p->Chars().size())) return 0;
  return p->Chars()[index].C;
}

TPdfRectangle TPdfView::GetCharacterPageRectangle(int index) {
  TPdfPageData* p = Page();
  if (!p || index < 0 || index >= static_cast<int>(p->Chars().size())) return {};
  return p->ToPage(p->Chars()[index].Box);
}

TRect TPdfView::GetCharacterRectangle(int index) {
  TPdfPageData* p = Page();
  if (!p || index < 0 || index >= static_cast<int>(p->Chars().size())) return {};
  return CharBoxes(*p)[static_cast<size_t>(index)].rounded;
}

double TPdfView::GetFontSize(int index) {
  TPdfPageData* p = Page();
  if (!p || index < 0 || index >= static_cast<int>(p->Chars().size())) return 0;
  return p->Chars()[index].Size;
}

bool TPdfView::CharacterAtAngle(int index) {
  TPdfPageData* p = Page();
  if (!p || index < 0 || index >= static_cast<int>(p->Chars().size())) return false;
  return p->Chars()[index].Angled;
}

std::string TPdfView::GetFontName(int index) {
  TPdfPageData* p = Page();
  if (!p || index < 0 || index >= static_cast<int>(p->Chars().size())) return {};
  // Each character holds an index into the page's list of font names, not the name itself.
  return p->FontNames()[p->Chars()[index].Font];
}

TColor TPdfView::GetCharacterColor(int index) {
  TPdfPageData* p = Page();
  if (!p || index < 0 || index >= static_cast<int>(p->Chars().size())) return clBlack;
  return p->Chars()[index].Color;
}

int TPdfView::GetCharacterAlpha(int index) {
  TPdfPageData* p = Page();
  if (!p || index < 0 || index >= static_cast<int>(p->Chars().size())) return 255;
  return p->Chars()[index].Alpha;
}

bool TPdfView::IsPictureGlyph(int index) {
  TPdfPageData* p = Page();
  if (!p || index < 0 || index >= static_cast<int>(p->Chars().size())) return false;
  const uint16_t font = p->Chars()[static_cast<size_t>(index)].Font;
  // A font index past the end of PictureFonts counts as no picture glyph.
  return font < p->PictureFonts().size() && p->PictureFonts()[font];
}

std::u16string TPdfView::Text(int startIndex, int count) {
  TPdfPageData* p = Page();
  if (!p || count <= 0) return {};
  const std::u16string& t = p->Text();
  int n = static_cast<int>(t.size());
  // The end is summed in 64 bits before clamping, so a count near INT_MAX cannot overflow; start
  // −3 with count 10 on a 5-character text reads positions 0 to 5.
  int from = std::clamp(startIndex, 0, n);
  int to = static_cast<int>(std::clamp<long long>(static_cast<long long>(startIndex) + count, from, n));
  return t.substr(from, to - from);
}

namespace {

// A raised character counts as a footnote marker or an exponent when it is
// at most this part of the size of the character before it ...
constexpr double MarkerSizePart = 0.85;
// ... and its foot stands higher than that character's by more than this
// part of that size.
constexpr double MarkerRise = 0.2;

// The superscript form of a character, or 0 when Unicode has none.
char16_t Superscript(char16_t c) {
  switch (c) {
    case u'1': return u'\u00B9';
    case u'2': return u'\u00B2';
    case u'3': return u'\u00B3';
    case u'+': return u'\u207A';
    case u'-': return u'\u207B';
    case u'=': return u'\u207C';
    case u'(': return u'\u207D';
    case u')': return u'\u207E';
    case u'n': return u'\u207F';
    case u'i': return u'\u2071';
    default: break;
  }
  // U+2070 and U+2074 to U+2079 lie in digit order, so 0 and 4 to 9 map by offset; the forms of 1,
  // 2 and 3 lie apart from them and are listed above.
  if (c == u'0' || (c >= u'4' && c <= u'9')) return static_cast<char16_t>(u'\u2070' + (c - u'0'));
  return 0;
}

// The page's characters as TPdfView::ReadableText reads them, one for each
// (NUL for those that read as nothing).
std::u16string ReadableChars(const std::vector<TPdfChar>& chars) {
  // One slot per character, so an index into the page's characters indexes this string too; NUL
  // marks a slot that the readers below skip.
  std::u16string out(chars.size(), u'\0');
  const TPdfChar* base = nullptr;  // the last character of the line that is not raised
  for (size_t i = 0; i < chars.size(); ++i) {
    const TPdfChar& ch = chars[i];
    // A line break resets the base, so a marker is only ever compared with a character of its own
    // line.
    if (ch.C == u'\r' || ch.C == u'\n') {
      base = nullptr;
      out[i] = ch.C;
      continue;
    }
    // A character the page gives no Unicode value for reads as nothing.
    if (ch.C == u'\uFFFD') continue;
    out[i] = ch.C;
    // Blanks are kept but never become the base, so a marker after a blank is still measured
    // against the character before the blank.
    if (ch.C == u' ') continue;
    // Raised above the character before it and smaller: a footnote marker
    // or an exponent, which reads as such.
    const char16_t raised = Superscript(ch.C);
    // After a 10-point base, a 7-point '2' whose y1 lies 3 units above the base's passes both
    // tests (7 ≤ 8.5 and 3 > 2) and reads as ².
    if (raised && base && ch.Size <= MarkerSizePart * base->Size &&
        base->Box.y1 - ch.Box.y1 > MarkerRise * base->Size) {
      out[i] = raised;
      continue;
    }
    // A raised character never becomes the base, so in a run of raised digits each one is compared
    // with the full-size character before them.
    base = &ch;
  }
  return out;
}

}  // namespace

// The readable form is cached per page object, like the boxes, but does not depend on the device
// size.
const std::u16string& TPdfView::Readable(TPdfPageData& p) {
  if (readablePage_.get() != &p) {
    readable_ = ReadableChars(p.Chars());
    readablePage_ = page_;
  }
  return readable_;
}

// Clamps as Text does, over the readable slots; NUL slots are dropped, so the result may be
// shorter than count.
std::u16string TPdfView::ReadableText(int startIndex, int count) {
  TPdfPageData* p = Page();
  if (!p || count <= 0) return {};
  const std::u16string& t = Readable(*p);
  const int n = static_cast<int>(t.size());
  const int from = std::clamp(startIndex, 0, n);
  const int to = static_cast<int>(std::clamp<long long>(static_cast<long long>(startIndex) + count, from, n));
  std::u16string out;
  for (int i = from; i < to; ++i)
    if (t[static_cast<size_t>(i)]) out += t[static_cast<size_t>(i)];
  return out;
}

std::u16string TPdfView::ReadableCharacters() {
  TPdfPageData* p = Page();
  return p ? Readable(*p) : std::u16string();
}

// Each range starts a new line of the result; End is exclusive, and both ends are clamped to the
// page's characters.
std::u16string TPdfView::ReadableText(const std::vector<TCharSpan>& ranges) {
  TPdfPageData* p = Page();
  if (!p) return {};
  const std::u16string& t = Readable(*p);
  const int n = static_cast<int>(t.size());
  TReadableLines out;
  for (const TCharSpan& r : ranges) {
    out.NewLine();
    for (int i = std::clamp(r.First, 0, n); i < std::clamp(r.End, 0, n); ++i) out.Add(t[static_cast<size_t>(i)]);
  }
  return out.Text();
}

// Takes device pixels with the corners in any order. A character is taken when the centre of its
// box lies inside; breaks between taken characters become one CR LF, and breaks before the first
// are dropped.
std::u16string TPdfView::TextInRectangle(int left, int top, int right, int bottom) {
  TPdfPageData* p = Page();
  if (!p) return {};
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  const auto& chars = p->Chars();
  const auto& boxes = CharBoxes(*p);
  const std::u16string& readable = Readable(*p);
  std::u16string out;
  bool pendingBreak = false;
  for (size_t i = 0; i < chars.size(); ++i) {
    char16_t c = chars[i].C;
    if (c == u'\r' || c == u'\n') {
      if (!out.empty()) pendingBreak = true;
      continue;
    }
    const TCharBox& box = boxes[i];
    double cx = (box.l + box.r) / 2, cy = (box.t + box.b) / 2;
    if (cx < left || cx > right || cy < top || cy > bottom) continue;
    if (!readable[i]) continue;
    if (pendingBreak) out += u"\r\n";
    pendingBreak = false;
    out += readable[i];
  }
  return out;
}

// A point inside a box answers at once, in page order; otherwise the nearest box within both
// tolerances wins by squared distance to its edges (5 pixels left and 2 below gives 29), ties
// going to the earlier character, and −1 when none is near enough.
int TPdfView::CharacterIndexAtPos(double x, double y, double toleranceX, double toleranceY) {
  TPdfPageData* p = Page();
  if (!p) return -1;
  const auto& chars = p->Chars();
  const auto& boxes = CharBoxes(*p);
  int best = -1;
  double bestDist = 0;
  for (size_t i = 0; i < chars.size(); ++i) {
    if (chars[i].C == u'\r' || chars[i].C == u'\n') continue;
    const double l = boxes[i].l, t = boxes[i].t, r = boxes[i].r, b = boxes[i].b;
    if (x >= l && x <= r && y >= t && y <= b) return static_cast<int>(i);
    double dx = x < l ? l - x : (x > r ? x - r : 0);
    double dy = y < t ? t - y : (y > b ? y - b : 0);
    if (dx > toleranceX || dy > toleranceY) continue;
    double d = dx * dx + dy * dy;
    if (best < 0 || d < bestDist) {
      best = static_cast<int>(i);
      bestDist = d;
    }
  }
  return best;
}

// --- Links ---

int TPdfView::GetWebLinkCount() {
  TPdfPageData* p = Page();
  return p ? static_cast<int>(p->WebLinks().size()) : 0;
}

TWebLink TPdfView::GetWebLink(int index) {
  TPdfPageData* p = Page();
  if (!p || index < 0 || index >= static_cast<int>(p->WebLinks().size())) return {};
  return p->WebLinks()[index];
}

// The characters of each address are hit-tested one by one, so an address broken over two lines is
// found on either; the first address in list order wins.
int TPdfView::WebLinkAtPos(double x, double y) {
  TPdfPageData* p = Page();
  if (!p) return -1;
  const auto& links = p->WebLinks();
  for (size_t k = 0; k < links.size(); ++k) {
    for (int i = links[k].StartIndex; i < links[k].StartIndex + links[k].Count; ++i) {
      TRect r = GetCharacterRectangle(i);
      if (x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom) return static_cast<int>(k);
    }
  }
  return -1;
}

int TPdfView::GetLinkAnnotationCount() {
  TPdfPageData* p = Page();
  return p ? static_cast<int>(p->Links().size()) : 0;
}

TLinkAnnotation TPdfView::GetLinkAnnotation(int index) {
  TPdfPageData* p = Page();
  if (!p || index < 0 || index >= static_cast<int>(p->Links().size())) return {};
  return p->Links()[index].Info;
}

int TPdfView::LinkAnnotationAtPos(double x, double y) {
  TPdfPageData* p = Page();
  if (!p) return -1;
  const auto& links = p->Links();
  for (size_t k = 0; k < links.size(); ++k) {
    // Link rectangles are converted on every call, so they follow the current zoom and device
    // size.
    TRect r = PageToDevice(links[k].Info.Rect);
    if (x >= std::min(r.Left, r.Right) && x <= std::max(r.Left, r.Right) &&
        y >= std::min(r.Top, r.Bottom) && y <= std::max(r.Top, r.Bottom))
      return static_cast<int>(k);
  }
  return -1;
}

namespace {

// Widgets are always included, other annotations only when widgetsOnly is false; each rectangle is
// put in page coordinates by the page.
std::vector<TPdfRectangle> AnnotationBounds(TPdfPageData* p, bool widgetsOnly) {
  std::vector<TPdfRectangle> out;
  if (p)
    for (const TPdfPageData::TAnnotationBox& a : p->Annotations())
      if (a.Widget || !widgetsOnly) out.push_back(p->ToPage(a.Rect));
  return out;
}

}  // namespace

std::vector<TPdfRectangle> TPdfView::GetAnnotationBounds() { return AnnotationBounds(Page(), false); }

std::vector<TPdfRectangle> TPdfView::GetWidgetBounds() { return AnnotationBounds(Page(), true); }

std::vector<TPdfRectangle> TPdfView::GetRuleBounds() {
  std::vector<TPdfRectangle> out;
  if (TPdfPageData* p = Page())
    for (const fz_rect& r : p->Rules()) out.push_back(p->ToPage(r));
  return out;
}

// --- Rendering ---

QImage TPdfView::RenderPage(int left, int top, int width, int height, TRotation rotation,
                            TRenderOptions options) {
  TPdfPageData* p = Page();
  if (!p) return QImage();
  // The page is laid out at the size of the image itself and drawn on white.
  return p->Render(p->Layout(width, height, rotation, left, top), width, height, options, clWhite);
}

QImage TPdfView::RenderTile(int left, int top, int width, int height, int pageWidth, int pageHeight,
                            TRotation rotation, TRenderOptions options) {
  TPdfPageData* p = Page();
  if (!p || pageWidth <= 0 || pageHeight <= 0) return QImage();
  // The page is laid out at pageWidth × pageHeight and shifted by −left and −top, so the width ×
  // height image shows the part of that layout starting at left, top.
  return p->Render(p->Layout(pageWidth, pageHeight, rotation, -left, -top), width, height, options,
                   clWhite);
}

bool TPdfView::CutShort() const {
  TPdfPageData* p = Page();
  return p && p->CutShort();
}

// --- Objects ---

int TPdfView::GetObjectCount() {
  TPdfPageData* p = Page();
  return p ? static_cast<int>(p->Objects().size()) : 0;
}

TObjectType TPdfView::GetObjectType(int index) {
  TPdfPageData* p = Page();
  if (!p || index < 0 || index >= static_cast<int>(p->Objects().size())) return otUnknown;
  return p->Objects()[index].Type;
}

TPdfRectangle TPdfView::GetObjectBounds(int index) {
  TPdfPageData* p = Page();
  if (!p || index < 0 || index >= static_cast<int>(p->Objects().size())) return {};
  return p->ToPage(p->Objects()[index].Bounds);
}

QImage TPdfView::GetObjectBitmap(int index) {
  TPdfPageData* p = Page();
  if (!p) return QImage();
  // The bitmap is made at the view's pixels per inch, whatever the zoom.
  return p->ObjectBitmap(index, ppi_);
}

// The page model of a document view: the page shown, the device pixels it
// is laid out in, its characters, links and objects, and rendering. The
// widget that paints it wraps this model.
//
// Device coordinates are pixels, y downwards, from the top-left corner of
// the page laid out at DeviceWidth x DeviceHeight. Page coordinates are
// points, y upwards, from the lower-left corner of the visible (crop) box
// after the page's /Rotate.
#pragma once

#include <QImage>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/pagetext.h"
#include "platform/pdfdocument.h"
#include "platform/pdftypes.h"

class TPdfView : public TPageTextSource {
 public:
  explicit TPdfView(double pixelsPerInch = 96.0);
  ~TPdfView() override;
  TPdfView(const TPdfView&) = delete;
  TPdfView& operator=(const TPdfView&) = delete;

  // The document shown; not owned.
  void SetDocument(TPdf* pdf);
  TPdf* Document() const { return pdf_; }

  // True while a document is loaded and a page shown. Setting true opens a
  // closed document (TPdf::SetActive), shows the document's current page
  // and raises OnPageChange; setting false lets go of the page.
  bool Active() const;
  void SetActive(bool active);

  // 1-based; setting a different page loads it and raises OnPageChange,
  // setting the same page does nothing. Throws outside 1..page count.
  int PageNumber() const { return pageNumber_; }
  void SetPageNumber(int page);
  std::function<void()> OnPageChange;

  int GetPageCount() const;
  // The shown page's size in points (after /Rotate).
  double GetPageWidth() const;
  double GetPageHeight() const;
  // The view's own rotation; pages are always shown upright (ro0).
  TRotation Rotation() const { return ro0; }

  // Pixels per inch of the screen the view lays pages out for.
  double PixelsPerInch() const { return ppi_; }
  // Size in pixels of the shown page at a zoom (1.0 = 100 %): points x
  // ppi / 72 x zoom, rounded half to even.
  int DeviceWidthAtZoom(double zoom) const;
  int DeviceHeightAtZoom(double zoom) const;
  // The device size the page is laid out in. SetZoom sets it from a zoom
  // (1.0 until set); loading a page applies the last zoom again.
  void SetDeviceSize(int width, int height);
  void SetZoom(double zoom);
  int DeviceWidth() const { return deviceWidth_; }
  int DeviceHeight() const { return deviceHeight_; }

  // Device pixels <-> page points for the current device size.
  void DeviceToPage(double x, double y, double& pageX, double& pageY) const;
  void PageToDevice(double pageX, double pageY, double& x, double& y) const;
  TPdfRectangle DeviceToPage(const TRect& rect) const;
  TRect PageToDevice(const TPdfRectangle& rect) const;

  // --- Characters of the shown page (TPageTextSource) ---
  int GetCharacterCount() override;
  char16_t GetCharacter(int index) override;
  TRect GetCharacterRectangle(int index) override;       // device pixels, rounded
  TPdfRectangle GetCharacterPageRectangle(int index);   // page coordinates
  double GetFontSize(int index) override;
  bool CharacterAtAngle(int index) override;
  // The name of the font the character is drawn in, as the document names
  // it (a subset's tag included when MuPDF keeps it); empty for the line
  // breaks between lines and outside the page's list.
  std::string GetFontName(int index);
  // The colour the character's glyph is painted in and its opacity (0 to
  // 255); black and opaque for text that paints nothing (invisible text),
  // for the line breaks between lines and outside the page's list.
  TColor GetCharacterColor(int index);
  int GetCharacterAlpha(int index);
  // Whether the character's glyph is a picture its font draws (a Type 3
  // glyph: a colour emoji, a flag), which no other font draws as it is.
  bool IsPictureGlyph(int index);
  // The text inside a device rectangle as people and engines read it (see
  // ReadableText).
  std::u16string TextInRectangle(int left, int top, int right, int bottom) override;
  // Count characters from StartIndex (clipped to the page's list), one for
  // each index.
  std::u16string Text(int startIndex, int count);
  // The same characters as people and engines read them, no longer one
  // for each index: a character the page gives no Unicode value for
  // (U+FFFD) reads as nothing, and a digit, sign or "n" raised above its
  // line in a smaller size (a footnote marker, an exponent) reads as its
  // superscript form: "750" and a raised "1" read "750¹", not "7501".
  std::u16string ReadableText(int startIndex, int count);
  // The page's characters as ReadableText reads them, one for each index
  // (NUL for one that reads as nothing).
  std::u16string ReadableCharacters();
  // The characters of the ranges (lines, in order) as people and engines
  // read them, with one line break between lines and for the line breaks
  // inside a range; none at either end.
  std::u16string ReadableText(const std::vector<TCharSpan>& ranges);
  // The character under a device point, within the tolerances (pixels);
  // -1 when none.
  int CharacterIndexAtPos(double x, double y, double toleranceX, double toleranceY);

  // --- Links of the shown page (device points) ---
  int GetWebLinkCount();
  TWebLink GetWebLink(int index);
  int WebLinkAtPos(double x, double y);
  int GetLinkAnnotationCount();
  TLinkAnnotation GetLinkAnnotation(int index);
  int LinkAnnotationAtPos(double x, double y);

  // --- Annotations and form fields: the boxes (page coordinates) of those
  // the shown page draws, in the order they are drawn (links and popups
  // are not drawn) ---
  std::vector<TPdfRectangle> GetAnnotationBounds();
  // Those of them that are form fields' widgets.
  std::vector<TPdfRectangle> GetWidgetBounds();
  // The rules the shown page draws (page coordinates): thin filled
  // rectangles and the level and upright strokes of its paths, such as a
  // table's rules and cell edges.
  std::vector<TPdfRectangle> GetRuleBounds();

  // --- Rendering (new bitmaps over white; null QImage when nothing shown) ---
  // The page laid out at Width x Height pixels, moved by Left, Top.
  QImage RenderPage(int left, int top, int width, int height, TRotation rotation = ro0,
                    TRenderOptions options = reNone);
  // The Width x Height region at Left, Top of the page laid out at
  // PageWidth x PageHeight pixels.
  QImage RenderTile(int left, int top, int width, int height, int pageWidth, int pageHeight,
                    TRotation rotation = ro0, TRenderOptions options = reNone);

  // Whether a pass over the shown page (drawing it, reading its characters,
  // listing its objects, copying it) was stopped before its end: it ran
  // longer than the pass bound or was stopped (platform/pdfpass.h), and
  // what it gave is only part of the page.
  bool CutShort() const;

  // --- Top-level objects of the page's content stream ---
  int GetObjectCount();
  TObjectType GetObjectType(int index);
  TPdfRectangle GetObjectBounds(int index);  // page coordinates
  // An image object drawn alone through its transformation on white, with
  // its soft mask, explicit mask or colour key applied, at the image's own
  // resolution (kept between the view's pixels per inch and 600 dpi); null
  // QImage for other objects.
  QImage GetObjectBitmap(int index);

 private:
  TPdfPageData* Page() const;
  // Page points of the loaded page P to device pixels.
  void ToDevice(const TPdfPageData& p, double pageX, double pageY, double& x, double& y) const;
  // The boxes of the characters of the shown page P in device pixels, as
  // they are and rounded: made once for the page at the current device
  // size.
  struct TCharBox {
    double l = 0, t = 0, r = 0, b = 0;
    TRect rounded;
  };
  const std::vector<TCharBox>& CharBoxes(TPdfPageData& p);
  void LoadPage(int page);
  void Drop();

  TPdf* pdf_ = nullptr;
  double ppi_;
  int pageNumber_ = 0;
  int deviceWidth_ = 0;
  int deviceHeight_ = 0;
  double zoom_ = 1.0;
  std::shared_ptr<TPdfPageData> page_;
  // The shown page P's characters as ReadableText reads them, one for each
  // (NUL for one that reads as nothing): made once for the page.
  const std::u16string& Readable(TPdfPageData& p);
  std::u16string readable_;
  std::shared_ptr<TPdfPageData> readablePage_;
  // CharBoxes of this page at this device size.
  std::vector<TCharBox> boxes_;
  std::shared_ptr<TPdfPageData> boxesPage_;
  int boxesWidth_ = 0, boxesHeight_ = 0;
};

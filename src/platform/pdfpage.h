// Inner state shared by TPdf and TPdfView: the open document and the data of
// one loaded page (characters, objects, links), built on first use.
#pragma once

#include <QImage>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/pdfcontext.h"
#include "platform/pdftypes.h"

struct TGraftMap;
struct TPdfPageData;
class TPdfTextMeasurer;
class TTextShaper;

// An open document. Pages keep it alive after TPdf lets go of it.
struct TPdfDocHandle {
  TPdfDocHandle(fz_context* context, pdf_document* document);
  fz_context* ctx = nullptr;
  pdf_document* doc = nullptr;
  // Unique to this opening in the process (bookmark handles carry it).
  uint32_t generation = 0;
  int revision = 0;  // raised by every change to pages or content
  // The page count: read once at opening and changed only by this layer's
  // own writes. A damaged file that MuPDF repairs while pages load may
  // count differently afterwards; the document keeps the count it showed.
  int pageCount = 0;
  // Pages loaded and still held somewhere (a view, the running search),
  // so that all holders of one page share its characters.
  std::map<int, std::weak_ptr<TPdfPageData>> loadedPages;
  // Font for CreateText, the file it was read from, the shaper that lays
  // its text out, and the fonts added to the file for it.
  fz_font* font = nullptr;
  std::string fontFile;
  std::shared_ptr<TTextShaper> shaper;
  // Measurers of text by font file, made once for the pages built here.
  std::map<std::string, std::shared_ptr<TPdfTextMeasurer>> measurers;
  std::map<fz_font*, pdf_obj*> fontRefs;  // kept font -> its font dictionary
  // The face of each of those fonts in its file (a collection holds
  // several), and the advance of each glyph id as the font dictionary
  // gives it, in thousandths of an em.
  std::map<fz_font*, int> fontIndex;
  std::map<fz_font*, std::vector<float>> fontWidths;
  // The glyphs written with each of those fonts: glyph id -> the characters
  // it was first written for (none for a glyph that only draws part of
  // its cluster).
  std::map<fz_font*, std::map<int, std::u32string>> glyphsUsed;
  // Content streams this layer wrote, which later writes may extend.
  std::set<int> ownStreams;
  fz_outline* outline = nullptr;
  bool outlineLoaded = false;
  // The outline's entries in document order (a handle's index) and back.
  std::vector<fz_outline*> outlineEntries;
  std::map<const fz_outline*, uint32_t> outlineIndex;
  // Pages copied in without their text (TPdf::CopyPageGraphics): the source
  // document they came from, the objects copied from it and the filtered
  // copies of its forms, so that what pages share is copied once.
  pdf_document* layerSource = nullptr;
  TGraftMap* layerMap = nullptr;
  pdf_obj* layerForms = nullptr;
  // The formula pieces of one page of layerSource made ready for drawing
  // on one page of this document (TPdf::PrepareSourcePieces), one record a
  // piece, and the resources their contents use (an object of
  // layerSource). Pages 0-based.
  struct TPreparedPiece {
    std::vector<TPdfRectangle> glyphs;  // its glyph rectangles
    TPdfRectangle ink{};                // where its paths lie
    std::string content;                // its glyphs and paths only
    std::vector<std::string> fonts;     // the names of the fonts that content selects
    std::vector<int> kept;              // how many glyphs each of its rectangles kept
  };
  struct TPreparedPieces {
    int sourcePage = -1, targetPage = -1;
    std::vector<TPreparedPiece> pieces;
    pdf_obj* resources = nullptr;
  } preparedPieces;

  ~TPdfDocHandle();
  void DropLayerCopies();
  fz_document* Doc() const { return &doc->super; }
};

// Appends content to a page of a document this layer writes, after what it
// drew there last.
void AppendPageContent(TPdfDocHandle& h, int pageNumber, const std::string& data);

// One character of the page's list, in page space of MuPDF (points, y
// downwards, from the top-left corner of the visible box).
struct TPdfChar {
  char16_t C = 0;
  fz_rect Box{};
  float Size = 0;
  uint16_t Font = 0;  // index into TPdfPageData::FontNames(); 0 for none
  bool Angled = false;  // set along a baseline at an angle (a diagonal stamp)
  TColor Color = 0;    // the paint of its glyph (see TColor)
  uint8_t Alpha = 255;  // and its opacity
};

struct TPdfObject {
  TObjectType Type = otUnknown;
  fz_rect Bounds{};      // MuPDF page space
  fz_image* Image = nullptr;  // images only, kept
  fz_matrix Ctm{};        // images: the unit square to MuPDF page space
};

struct TPdfLink {
  fz_rect Rect{};  // MuPDF page space
  TLinkAnnotation Info;
};

struct TPdfPageData {
  TPdfPageData(std::shared_ptr<TPdfDocHandle> doc, int number);
  ~TPdfPageData();
  TPdfPageData(const TPdfPageData&) = delete;
  TPdfPageData& operator=(const TPdfPageData&) = delete;

  std::shared_ptr<TPdfDocHandle> Doc;
  int Number;    // 1-based
  int Revision;  // of the document when loaded
  fz_page* Page = nullptr;
  fz_rect Bounds{};   // visible box in MuPDF page space
  fz_matrix PageCtm{};  // PDF user space -> MuPDF page space
  double Width = 0, Height = 0;

  const std::vector<TPdfChar>& Chars();
  const std::u16string& Text();
  // The names of the fonts the characters are drawn in; the first is empty.
  const std::vector<std::string>& FontNames();
  // The rules the page draws (see TGlyphBoxes::rules), MuPDF page space.
  const std::vector<fz_rect>& Rules();
  // For each of those fonts, whether it draws pictures (a Type 3 font).
  const std::vector<bool>& PictureFonts();
  const std::vector<TPdfObject>& Objects();
  const std::vector<TPdfLink>& Links();
  const std::vector<TWebLink>& WebLinks();
  // The boxes (MuPDF page space) of the annotations and form fields the
  // page shows, in the order they are drawn, and whether each is a form
  // field's widget.
  struct TAnnotationBox {
    fz_rect Rect;
    bool Widget;
  };
  const std::vector<TAnnotationBox>& Annotations();

  // Page points (y up) <-> MuPDF page space.
  TPdfRectangle ToPage(const fz_rect& r) const;
  fz_point FromPage(double x, double y) const;

  // The page through Matrix (from MuPDF page space) into a new Width x
  // Height bitmap over Color; CutShort, when given, learns whether the
  // drawing was stopped before its end.
  QImage Render(fz_matrix matrix, int width, int height, TRenderOptions options, TColor color,
                bool* cutShort = nullptr);
  // Matrix that lays the page out at PageWidth x PageHeight pixels turned by
  // Rotation, moved by Dx, Dy.
  fz_matrix Layout(int pageWidth, int pageHeight, TRotation rotation, double dx, double dy) const;
  QImage ObjectBitmap(int index, double pixelsPerInch);

  // Whether a pass over the page (drawing, reading its characters, listing
  // its objects, copying it) was stopped before its end, by the pass bound
  // or by StopPdfPasses: what it gave is only part of the page.
  bool CutShort() const { return cutShort_; }
  void MarkCutShort() { cutShort_ = true; }

  // Search over Text(); -1 when no hit. A word matches with or without its
  // marks (vowel signs, accents given as characters of their own), and a
  // glyph that reads as nothing (U+FFFD) inside it is passed over. End,
  // when given, receives the index of the hit's last character (its marks
  // included).
  int Find(const std::u16string& what, TSearchOptions options, int start, bool forward, int* end = nullptr);

 private:
  void BuildChars();
  void BuildObjects();
  void BuildLinks();
  void BuildAnnotations();
  bool charsBuilt_ = false, objectsBuilt_ = false, linksBuilt_ = false, webBuilt_ = false;
  bool annotationsBuilt_ = false;
  bool cutShort_ = false;
  std::vector<TPdfChar> chars_;
  std::u16string text_;
  std::vector<std::string> fontNames_;
  std::vector<fz_rect> rules_;
  std::vector<bool> pictureFonts_;
  std::vector<TPdfObject> objects_;
  std::vector<TPdfLink> links_;
  std::vector<TWebLink> webLinks_;
  std::vector<TAnnotationBox> annotations_;
};

// Inside fz_try: page Index (from 0) as the viewer shows it. MuPDF makes
// appearances for the annotations the file gives none; where the form
// asks for new appearances (NeedAppearances), they are made as well for
// the fields that show their value as text (text fields and choices), in
// place of what the file holds. Those appearances stand among MuPDF's
// local objects, apart from the document, which stays as the file holds
// it.
fz_page* LoadShownPage(fz_context* ctx, pdf_document* doc, int index);
// Inside fz_try: whether the viewer draws the annotation object Annot: not
// a popup or a link, nor one hidden, not for viewing or in a layer
// switched off.
bool AnnotationShown(fz_context* ctx, pdf_document* doc, pdf_obj* annot);
// Inside fz_try, with MuPDF's local objects not in place: whether the
// appearance stream Ref of Annot, read with them in place, is one MuPDF
// made for viewing rather than the file's own.
bool AppearanceMadeForViewing(fz_context* ctx, pdf_document* doc, pdf_annot* annot, pdf_obj* ref);

// A pass-through device: forwards every call to Target, optionally leaving
// text out, and optionally records each glyph's tight box and font size by
// origin.
struct TGlyphBoxes {
  struct TGlyph {
    fz_rect box;  // empty for a glyph without ink (a space)
    float size;   // vertical em size: the height of the em square across the baseline
    // A further character of the glyph before it (a ligature, a glyph
    // that stands for a whole word): it shares that glyph's box.
    bool continues = false;
    // How the glyph is painted: sRGB 0xRRGGBB and opacity 0..1; a glyph
    // that paints nothing (invisible text, text as a clip) counts as
    // black and opaque.
    int color = 0;
    float alpha = 1;
  };
  // Glyphs in order of drawing, keyed by the glyph origin in 1/64 point;
  // a further character of a glyph at the pen after that glyph, where the
  // text extractor puts it.
  std::map<std::pair<long, long>, std::vector<TGlyph>> byOrigin;
  std::map<std::pair<long, long>, size_t> used;
  // The rules of the page's drawing (page space): thin filled shapes and
  // the level and upright segments of stroked paths, as a table's rules
  // and cell edges are drawn.
  std::vector<fz_rect> rules;
  // The next glyph drawn at Origin; false when none is left there.
  bool Take(fz_point origin, TGlyph& glyph);
  // When set, the pass is stopped once Limit glyphs are recorded: what a
  // page holds beyond that many characters (forms drawing text 2^30 times)
  // is no text anyone reads, and reading it on would cost time and memory
  // without end.
  fz_cookie* stop = nullptr;
  size_t limit = 0;
  size_t recorded = 0;
};

// The most characters read from one page; a page that draws more is read
// as far as that and said to be cut short. A dense page of a book holds
// some thousands, a large poster some tens of thousands.
inline constexpr size_t MaxPageCharacters = 200000;

// The vertical em size of text drawn through Trm (text space to device
// space): the em square's extent across the baseline, so that horizontal
// scaling, font expansion and a slant leave it alone.
float VerticalEmSize(fz_matrix trm);
fz_device* NewPassDevice(fz_context* ctx, fz_device* target, bool dropText, TGlyphBoxes* boxes);

// While it lives, the fonts that CreateText embedded hold only the glyphs
// written with them, at their glyph ids, and map only those glyphs to
// text; the whole fonts are back when it ends. A font that cannot be
// subset stays whole. Used around writing the file.
class TFontSubsets {
 public:
  explicit TFontSubsets(TPdfDocHandle& doc);
  ~TFontSubsets();
  TFontSubsets(const TFontSubsets&) = delete;
  TFontSubsets& operator=(const TFontSubsets&) = delete;

 private:
  struct Swap {
    pdf_obj* descriptor;  // holds the font file under key
    pdf_obj* key;
    pdf_obj* oldFile;
    int newFile;
    pdf_obj* type0;  // holds the ToUnicode map
    pdf_obj* oldMap;
    int newMap;
  };
  TPdfDocHandle& doc_;
  std::vector<Swap> swaps_;
};

// The objects of a content stream; see TPdfView::GetObjectCount. True when
// the pass was cut short (see platform/pdfpass.h): the objects up to there
// are listed.
bool ListPageObjects(fz_context* ctx, pdf_page* page, fz_matrix pageCtm, fz_rect pageBounds,
                     std::vector<TPdfObject>* out);

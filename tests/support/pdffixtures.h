// Small PDF files for tests: hand-written content streams assembled into a
// valid file, and files written or encrypted with the PDF layer.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/globaltypes.h"

// Builds a PDF object by object. Object 1 is the catalog, 2 the page tree,
// 3 the font Helvetica (resource name /F1 on every page).
class TRawPdf {
 public:
  TRawPdf();
  // Adds an object (the text between "obj" and "endobj"); returns its number.
  int Add(const std::string& body);
  // Reserves a number for an object given later with Set.
  int Reserve();
  void Set(int number, const std::string& body);
  int AddStream(const std::string& dict, const std::string& data);
  // An image XObject holding MakeJpeg(Width, Height) as DCT data.
  int AddJpeg(int width, int height);
  // Gives a reserved number a stream (so that the stream can name itself).
  void SetStream(int number, const std::string& dict, const std::string& data);
  // A page; Extra goes into the page dictionary (MediaBox, CropBox, Rotate,
  // Annots), Resources inside its /Resources (beside /Font /F1 unless
  // Resources names its own /Font).
  int AddPage(const std::string& content, const std::string& extra = "/MediaBox [0 0 612 792]",
              const std::string& resources = "");
  // A page given whole: "/Parent 2 0 R" and "/Type /Page" are added to
  // Entries.
  int AddPageObject(const std::string& entries);
  // Entries added to the catalog (for example /Outlines 9 0 R).
  void SetCatalogExtra(const std::string& extra) { catalogExtra_ = extra; }
  // Entries of the document information dictionary, e.g. "/Title (x)".
  void SetInfo(const std::string& info) { info_ = info; }

  // --- Damage, for files a reader must cope with ---
  // The page tree object's text in place of the one built from the pages
  // (for example "null", or a tree whose /Count claims more pages than it
  // has).
  void SetPageTree(const std::string& body) { pageTree_ = body; }
  // The cross-reference entry of object Number points into the file's
  // header, so a reader finds the object only by repairing the file.
  void MisplaceInXref(int number) { misplaced_.push_back(number); }
  // A second copy of object Number written after all others and left out of
  // the cross-reference table: a reader following the table ignores it, a
  // repair takes it (the later copy wins).
  void AddStaleCopy(int number, const std::string& body) { stale_.push_back({number, body}); }

  std::string Bytes() const;

 private:
  std::vector<std::string> objects_;  // index = number - 1
  std::vector<int> pages_;
  std::string catalogExtra_;
  std::string info_;
  std::string pageTree_;
  std::vector<int> misplaced_;
  std::vector<std::pair<int, std::string>> stale_;
};

// A text object drawing Text (PDF string syntax) in /F1, Helvetica, of the
// given size with its baseline starting at (x, y).
std::string Helvetica(double x, double y, double size, const std::string& text);

// A page of right-to-left text as HTML renderers write it (weasyprint): the
// words "\u062D\u064E\u0628\u064A\u0628\u064A \u0645\u0631\u062D\u0628\u0627" (WordGlyphsText), each drawn as
// glyphs left to right of which the last one drawn (the word's first
// letter) stands for the whole word in the font's CMap and the others for
// nothing (U+FFFD, as MuPDF reads the empty entries of such a font).
// CmapOnOneLine writes the CMap on one line; Turned gives the page
// /Rotate 90 and draws the text turned back, upright as the page is shown.
std::string WordGlyphsPage(bool cmapOnOneLine, bool turned);
extern const char* const WordGlyphsText;

// The file encrypted with a user password (AES-128).
std::string EncryptPdf(const std::string& pdf, const std::string& userPassword);

// A JPEG of Width x Height: left half red, right half blue; the top row
// band green, so orientation shows.
std::string MakeJpeg(int width, int height);

// A text PDF of Pages pages of Lines lines each in the TrueType font file.
void MakeTextPdf(const std::string& fileName, const std::string& fontFile, int pages, int lines);

// Pages in the manner of real documents, each with running text around
// its non-text content:
// a typeset page (pdfTeX's stretched lines of one font) with a diagram of
// boxes, arrows, a dashed curve, a filled circle, a shading band, labels and
// an included figure (a form with bars and a caption of its own);
std::string PaperPageWithDiagram();
// a picture with a soft mask over a coloured panel, a half-transparent
// square and a square under a luminosity soft mask.
std::string TransparentPicturePage();

// Three pages of text, the second of which names objects the file does not
// have (by the PDF standard such a reference is null) wherever a page can:
// among its content streams, as a graphics state, a picture's soft mask, a
// form drawn and a form's graphics state, a colour space, the widths of the
// font /F2 (its line "Kept widths" stands at 72 600) and an annotation and
// its appearance's graphics state. MuPDF draws it with warnings.
std::string PagesWithMissingObjects();

// What MuPDF's own drawing of a page paints, counted by kind.
struct TDrawingCounts {
  int fills = 0;          // filled paths
  int strokes = 0;        // stroked paths
  int dashedStrokes = 0;  // of which dashed
  int clips = 0;          // clipping paths
  int shadings = 0;
  int images = 0;
  int maskedImages = 0;   // images drawn with a soft mask or an explicit mask
  int softMasks = 0;      // soft-mask groups of the graphics state
  int groups = 0;         // transparency groups
  int glyphs = 0;         // glyphs filled or stroked
  float smallestGlyph = 0;  // the smallest vertical em size of a drawn glyph (0: no glyphs)
  // The bounds of each filled or stroked path, page coordinates (points,
  // y upwards from the page's bottom edge), in the order drawn.
  std::vector<TPdfRectangle> paths;
};
// Counts the drawing of a page (1-based) of a PDF file's bytes.
TDrawingCounts CountDrawing(const std::string& pdf, int page);

// The page's content streams (1-based page of a PDF file's bytes), decoded
// and joined by line breaks.
std::string PageContent(const std::string& pdf, int page);

// What MuPDF reports (its errors and warnings) while it draws the page and
// extracts its text: names the content uses that its resources lack,
// syntax errors, broken streams. Empty for a sound page.
std::vector<std::string> ReaderComplaints(const std::string& pdf, int page);

// The names the page's content uses (fonts, pictures and forms, graphics
// states, shadings, colour spaces, patterns, marked-content properties)
// that its resources lack, as "Kind/Name", also inside the forms it draws.
// MuPDF draws a missing font with a stand-in without a word, so this reads
// the content itself.
std::vector<std::string> MissingResources(const std::string& pdf, int page);

// The installed Korean font used by tests.
std::string TestFontFile();

// A page whose content draws a line of text ("Above the forms") and then
// the first of Depth nested forms, each drawing the next one twice; the
// innermost draws Leaf, by default a small filled square. Depth 30 makes
// 2^30 squares from a file of a few kilobytes: a pass over the whole page
// does not end in any useful time.
std::string NestedFormsPdf(int depth = 30, const std::string& leaf = "0 0 1 rg 20 20 10 10 re f");

// A page with the line "Before the glyphs" and then one text object that
// draws Glyphs letters in strings of PerString letters each (one string
// when PerString is 0), its content stream compressed: ten million glyphs
// make a file of some tens of kilobytes.
std::string ManyGlyphsPdf(long long glyphs, long long perString = 0);

// The content of a page compressed (a FlateDecode stream's data).
std::string Deflated(const std::string& data);

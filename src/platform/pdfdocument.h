// A PDF document: open, read, write and save.
//
// Page coordinates are points, y upwards, with the origin at the lower-left
// corner of the page's visible (crop) box after the page's /Rotate, so every
// caller sees the page the way it is shown.
#pragma once

#include <QByteArray>
#include <QImage>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/pdftypes.h"
#include "platform/textshaper.h"

class TPdfTextMeasurer;
class TPdfView;
struct TPdfDocHandle;
struct TPdfPageData;

class TPdf {
 public:
  TPdf();
  ~TPdf();
  TPdf(const TPdf&) = delete;
  TPdf& operator=(const TPdf&) = delete;

  // --- Opening and closing ---
  // File name and password used when the document is activated.
  const std::string& FileName() const { return fileName_; }
  void SetFileName(const std::string& fileName) { fileName_ = fileName; }
  const std::string& Password() const { return password_; }
  void SetPassword(const std::string& password) { password_ = password; }

  // Opens the document from bytes; the document keeps its own copy.
  // Throws EPdfError whose Fault() says why: TPdfFault::Password (a wrong or
  // missing password, PdfPasswordMessage), TPdfFault::Damaged (not a PDF
  // file, PdfFormatMessage) or TPdfFault::NoPages (no page of it can be
  // read, PdfNoPagesMessage). The document opens on its first readable
  // page.
  void LoadDocument(const QByteArray& data);
  void LoadDocument(const std::string& data);
  // True while a document is open. Setting true opens FileName with
  // Password (throws as LoadDocument, and TPdfFault::Unreadable when the
  // file cannot be read); setting false closes.
  bool Active() const;
  void SetActive(bool active);
  // A new empty document, active afterwards.
  void CreateDocument();

  // --- Pages ---
  // The page count found at opening, changed only by AddPage and
  // ImportPages (a damaged file keeps the count it opened with even when
  // its page tree breaks later). A page that cannot be loaded throws
  // EPdfError with TPdfFault::PageUnreadable and its number.
  int GetPageCount() const;
  // The document's current page, 1-based; 0 while no document is open.
  // Setting another page discards the running search. Throws for a number
  // outside 1..page count.
  int PageNumber() const { return pageNumber_; }
  void SetPageNumber(int page);
  // Size of the current page, or of a given 1-based page, in points after
  // its /Rotate.
  double GetPageWidth() const;
  double GetPageHeight() const;
  double GetPageWidth(int page) const;
  double GetPageHeight(int page) const;

  // The current page drawn into a new Width x Height bitmap over Color,
  // the page laid out at Width x Height and moved by Left, Top. Cut, when
  // given, learns why the drawing was stopped before its end
  // (platform/pdfpass.h; None when it was drawn whole): the page drawn as
  // far as it got.
  QImage RenderPage(int left, int top, int width, int height, TRotation rotation = ro0,
                    TRenderOptions options = reNone, TColor color = clWhite, TPdfPassCut* cut = nullptr);

  // --- Search over the current page's characters (indexes as TPdfView's) ---
  // First hit at or after StartIndex (DirectionUp true) or at or before it
  // (false); -1 when none. Starts the running search, which keeps its page's
  // characters while it stays on that page.
  int FindFirst(const std::u16string& text, TSearchOptions options, int startIndex,
                bool directionUp);
  // The next hit of the running search in its direction, -1 when none.
  int FindNext();
  // The index of the last character of the running search's hit (a hit
  // may hold more or fewer characters than the text searched for: marks,
  // glyphs that read as nothing); -1 when none.
  int FoundEnd() const { return searchLast_ < 0 ? -1 : searchEnd_; }

  // --- Information ---
  TPdfVersion GetPdfVersion() const;
  // Information entries as UTF-8, empty when absent.
  std::string GetAuthor() const;
  std::string GetTitle() const;
  std::string GetSubject() const;
  std::string GetKeywords() const;
  std::string GetCreator() const;
  std::string GetProducer() const;
  std::string GetCreationDate() const;
  std::string GetModifiedDate() const;

  // --- Outline (handles: see TBookmarkHandle) ---
  std::vector<TBookmark> GetBookmarks() const;                 // top level
  std::vector<TBookmark> GetBookmarkChildren(const TBookmark& bookmark) const;
  bool GetHasBookmarkChildren(const TBookmark& bookmark) const;
  // The first entry in document order whose title equals Title.
  bool GetBookmark(const std::u16string& title, TBookmark& bookmark) const;

  // --- Writing ---
  // Loads a TrueType font file for the text that follows (CreateText).
  void LoadFont(const std::string& fontFile);
  // A measurer of text in a font file, made on first use and kept with the
  // document, so that the pages built into it share it (the loaded font
  // itself when it is that file). Throws EPdfError when the file cannot be
  // read as a font.
  std::shared_ptr<TPdfTextMeasurer> TextMeasurer(const std::string& fontFile);
  // Inserts an empty page at a 1-based position (page count + 1 appends);
  // it becomes the current page.
  void AddPage(int pageNumber, double width, double height);
  // Removes the page at a 1-based position; the current page becomes the
  // last one when it was past it.
  void DeletePage(int pageNumber);
  // Keeps the content streams of a finished page deflated, as saving
  // writes them, so that a document of many pages does not hold all their
  // content at full size until it is saved. What is added to the page
  // later still goes in.
  void PackPageContent(int pageNumber);
  // Places JPEG bytes (kept as they are) with the lower-left corner at X, Y.
  TPdfResult AddJpegImage(const QByteArray& jpeg, double x, double y, double width, double height);
  // A path on the current page, started at X, Y.
  void CreatePath(double x, double y, TFillMode fillMode, TColor fillColor, int fillAlpha,
                  bool stroke, TColor strokeColor, int strokeAlpha, double strokeWidth,
                  TLineCap lineCap = lcDefault, TLineJoin lineJoin = ljDefault,
                  TBlendMode blendMode = bmNormal);
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void ClosePath();
  // Puts the path on the current page.
  bool AddPath();
  // One line of text with its baseline start (its left end) at X, Y in the
  // loaded font, shaped and ordered as TTextShaper lays it out in Direction
  // (platform/textshaper.h): characters the font lacks are written in a
  // fallback font, and the text reads back as it was given.
  bool CreateText(const std::u16string& text, double fontSize, double x, double y,
                  TColor color = clBlack, int alpha = 255, TTextDirection direction = TTextDirection::Auto);
  // Where CreateText left an inline box's room: box N's left end on the
  // baseline at X, Y, at the line's font size.
  struct TPlacedBox {
    size_t N = 0;
    double X = 0, Y = 0, FontSize = 0;
  };
  // The widths in ems of the inline boxes the next lines of CreateText
  // hold (box N is Widths[N], see InlineBoxBase in core/textmeasure.h);
  // CreateText leaves their room free and has Draw fill each one in the
  // order of the line, so that what reads the page finds the line's text
  // and what the box holds in their order.
  void SetInlineBoxes(std::vector<double> widths, std::function<void(const TPlacedBox&)> draw = {});
  // Draws glyphs of Source's page (1-based) elsewhere on the current page:
  // for each piece, the glyphs whose ink centre lies inside one of its
  // Glyphs rectangles (page coordinates of the source page) and the paths
  // whose bounds lie inside Ink (a fraction's bar, a radical's rule, an
  // overline), nothing else of the page, inside Clip, scaled by Scale
  // about From and moved to To. Returns how many glyphs each piece drew.
  // Throws EPdfError. A pass stopped before its end draws what it got and
  // marks the source page as cut short.
  struct TSourcePiece {
    std::vector<TPdfRectangle> Glyphs;
    TPdfRectangle Ink;  // none (all 0): no paths
    TPdfRectangle Clip;
    double FromX = 0, FromY = 0, ToX = 0, ToY = 0, Scale = 1;
  };
  std::vector<int> DrawSourcePieces(const TPdf& source, int page, const std::vector<TSourcePiece>& pieces);
  // Makes the pieces of Source's page (1-based) that DrawSourcePieces will
  // draw on the current page ready in one pass over the page, each given
  // by its Glyphs and Ink (the rest is not read); pieces drawn with other
  // rectangles are filtered out of the page on their own. Throws EPdfError.
  void PrepareSourcePieces(const TPdf& source, int page, const std::vector<TSourcePiece>& pieces);
  // The paragraph the next lines of CreateText belong to (empty: none), so
  // that its lines take their fonts alike (TTextShaper::SetParagraph).
  void SetTextParagraph(const std::u16string& text);
  // Lays the non-text content of Source's page (1-based) under the current
  // page's content: paths, images with their masks, shadings, forms,
  // clips and transparency exactly as they are, every glyph left out but
  // those whose ink centre lies inside one of KeepGlyphs (page coordinates
  // of the source page), also inside the forms the page draws, and on top
  // the page's annotations as a viewer shows them (form field values,
  // stamps, highlights, ink). The source page's visible box maps onto this
  // page's box, moved up by ShiftY points. Returns how many glyphs stayed
  // inside each rectangle of KeepGlyphs. The paths of the page's content
  // whose bounds lie inside one of MovedInk are left out: they are drawn
  // with the pieces they belong to (DrawSourcePieces). Throws EPdfError. A
  // copy stopped before its end (platform/pdfpass.h) keeps what it copied
  // and marks the source page as cut short (TPdfView::Cut); Cut, when
  // given, learns why (None: the copy ran whole).
  std::vector<int> CopyPageGraphics(const TPdf& source, int page, double shiftY = 0,
                                    const std::vector<TPdfRectangle>& keepGlyphs = {},
                                    const std::vector<TPdfRectangle>& movedInk = {}, TPdfPassCut* cut = nullptr);
  // Copies pages of Source ("1-3,5", "" or "*" for all) to a 1-based
  // position, with their annotations.
  TPdfResult ImportPages(const TPdf& source, const std::string& range, int insertAt);
  // Writes the document garbage-collected and compressed; an existing file
  // is replaced only once the new one is complete.
  TPdfResult SaveAs(const std::string& fileName, TSaveOption option = saNone,
                    TPdfVersion version = pvUnknown);

  // Internal: the open document and its pages, for TPdfView.
  const std::shared_ptr<TPdfDocHandle>& Handle() const { return doc_; }
  std::shared_ptr<TPdfPageData> PageData(int page) const;

 private:
  void Require() const;
  void RequirePage() const;
  // The document a copy from Source's page (1-based) goes into, after the
  // checks every such copy makes. Throws EPdfError.
  TPdfDocHandle& CopyingFrom(const TPdf& source, int page);
  void Close();
  void OpenBytes(const std::string& data);
  void DropSearch();

  std::string fileName_;
  std::string password_;
  std::shared_ptr<TPdfDocHandle> doc_;
  int pageNumber_ = 0;
  // Path under construction.
  struct PathState;
  std::unique_ptr<PathState> path_;
  // Inline boxes of the lines CreateText writes, and where they went.
  std::vector<double> boxWidths_;
  std::function<void(const TPlacedBox&)> drawBox_;
  // Running search on the current page; its page data stays loaded while
  // the search stays on that page.
  std::u16string searchText_;
  TSearchOptions searchOptions_ = soNone;
  bool searchForward_ = true;
  int searchLast_ = -1;
  int searchEnd_ = -1;
  std::shared_ptr<TPdfPageData> searchPage_;
};

// One source page becomes one translated page: the page's text blocks come
// from the layout detection service or from grouping its characters, are
// translated, and are written into a new page of the target document over
// a copy of the source page's non-text content.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/globaltypes.h"
#include "core/settings.h"
#include "core/pagetext.h"
#include "core/yolotypes.h"
#include "platform/pdfdocument.h"
#include "translation/httpclient.h"

class TPdf;
class TPdfView;
class TTextMeasurer;

// What a page build takes from the settings; the window fills it.
struct TPageCreatorSettings {
  // The engine's server, key, model, switches and the services' addresses
  // (its Engine is not read: the creator's TranslationEngine chooses).
  TEngineInfo EngineInfo;
  // The layout detection endpoint (see LayoutServiceURL).
  std::string LayoutURL = std::string(cfg::DefaultEngine.Default) + "pdf_layout";
  double Confidence = cfg::Confidence.Default;  // the detection threshold
  bool Table = cfg::Table.Default;              // translate tables instead of copying them
};

// One character of a block, for telling formulas: the character and
// whether the font that draws it is a maths font.
struct TBlockChar {
  char16_t C = 0;
  bool MathFont = false;
};

class TPageCreator {
 public:
  // PdfView shows the page to translate at the zoom whose pixels the blocks
  // are measured in (100 %); TargetPdf is open with the font of FontName
  // loaded. Neither is owned.
  TPageCreator(TPdfView& PdfView, TPdf& TargetPdf);
  virtual ~TPageCreator();
  TPageCreator(const TPageCreator&) = delete;
  TPageCreator& operator=(const TPageCreator&) = delete;

  TTranslationEngine TranslationEngine() const { return FEngine; }
  void SetTranslationEngine(TTranslationEngine Value) { FEngine = Value; }
  const TLanguagePair& LanguagePair() const { return FLanguagePair; }
  void SetLanguagePair(const TLanguagePair& Value) { FLanguagePair = Value; }
  // Path of the TrueType file the target document writes text in; also the
  // font the line breaking measures with.
  const std::string& FontName() const { return FFontName; }
  void SetFontName(const std::string& Value) { FFontName = Value; }
  double LanguageScale() const { return FLanguageScale; }
  void SetLanguageScale(double Value) { FLanguageScale = Value; }
  // Vertical offset in points added to written text and copied page objects.
  double ShiftY() const { return FShiftY; }
  void SetShiftY(double Value) { FShiftY = Value; }
  // True: group the page's characters instead of asking the layout service.
  // Execute sets it when the service finds nothing.
  bool NoServer() const { return FNoServer; }
  void SetNoServer(bool Value) { FNoServer = Value; }
  const TPageCreatorSettings& Settings() const { return FSettings; }
  void SetSettings(const TPageCreatorSettings& Value) { FSettings = Value; }

  // Lets the application's event queue run; called once per written block.
  std::function<void()> ProcessMessages = [] {};
  // Run while a request of the page waits; a cancelled page is not built
  // (Execute returns false, Cancelled() tells why).
  TWaitHook WaitHook;
  // Told which block of the page a translation request waits for (see
  // TTranslator::Waiting).
  std::function<void(size_t Block, size_t Blocks)> Waiting;
  // Told when the page waits for the layout service.
  std::function<void()> LayoutWaiting;
  bool Cancelled() const { return WaitHook.IsCancelled(); }

  // Builds the page. True: a page was appended and PdfRects holds the
  // translated blocks; Message is empty, or says that a translation too
  // long for its block was cut at the block's bottom edge, or that a
  // table's cells came back in another number and were asked again one by
  // one (each on a line of its own). False: nothing
  // was appended and Message says why (a page too large to build is
  // refused so). A page whose building raises (a file MuPDF cannot copy)
  // is taken out again before the exception leaves.
  bool Execute();

  const std::string& Message() const { return FMessage; }
  const TArrayPdfRect& PdfRects() const { return FRects; }
  // After a page built: its blocks whose request failed and that kept
  // their source text, and the first failure's message.
  int KeptSourceBlocks() const { return FKeptSource; }
  const std::string& KeptSourceReason() const { return FKeptSourceReason; }

  // The source page's size in pixels at the view's pixels per inch.
  int PageWidthPixels() const { return FPdfPageWidth; }
  int PageHeightPixels() const { return FPdfPageHeight; }

 protected:
  TYOLODetections AnalyzeLayout(int PageNumber);
  bool Translate();
  void CreatePage();
  void DrawObject();
  // The source page without its text, drawn as far as its drawing gets
  // (Cut learns why it was stopped, None when it was drawn whole), at
  // 100 % or scaled down to fit the image budget.
  QImage PagePicture(TPdfPassCut& cut);
  void WritePageText(TTextMeasurer& Canvas);
  // Decides how the blocks are drawn (FDrawn) from FRects and the source
  // page's characters.
  void PlanBlocks();
  // Reads the source page's characters into FSourceChars.
  void ReadSourceChars();
  // The boxes (device pixels, corners in order) of the annotations and form
  // fields the source page draws, or of its form fields' widgets only.
  std::vector<TRect> AnnotationBoxes(bool WidgetsOnly = false);
  // Whether a source character other than a blank stands inside Field, and
  // inside Within when given: an annotation over the text (a highlight, ink
  // over words, a button whose caption is the page's text).
  bool OverSourceText(const TRect& Field, const TRect* Within = nullptr) const;
  // Whether the source's characters in a box (device pixels), or the
  // characters Chars, are a formula that keeps its glyphs (see IsFormula).
  bool IsKeptAsDrawn(const TRect& Box) const;
  bool IsKeptAsDrawn(const std::vector<TCharSpan>& Chars) const;
  // The same for the records Parts of FRects together: by their own
  // characters where they are known (grouped blocks), else by their Box.
  bool IsKeptAsDrawn(const std::vector<size_t>& Parts, const TRect& Box) const;
  // The colour and opacity most of the characters of the records Parts of
  // FRects are painted in (by their own characters where they are known,
  // else by Box); black and opaque without any.
  std::pair<uint32_t, int> SourcePaint(const std::vector<size_t>& Parts, const TRect& Box) const;
  // Splits each grouped block (FArrayBlock, made of the lines Members of
  // Lines, whose characters are LineChars) that holds both formula lines
  // and prose lines into runs of one kind: the formulas keep their glyphs,
  // the prose is translated. Gives each block its record in FBlocks (its
  // characters, its pieces) and, as its Text, what its characters read.
  void SplitFormulaLines(const TArrayPdfRect& Lines, const std::vector<TCharSpan>& LineChars,
                         const std::vector<std::vector<size_t>>& Members);

  // Puts the formula pieces held out of each translated record back into
  // its translation (its record's Written, and as their characters into
  // TargetText); a record whose translation lost, doubled or brought a
  // token keeps its source glyphs and is counted as kept.
  void PutPiecesBack();
  // Draws the source's glyphs of a piece where a written line left its
  // box.
  void DrawPiece(const TPdf::TPlacedBox& Box);

  // A formula piece held out of a line of prose as a token.
  struct TPiece {
    std::vector<int> Chars;  // the page's characters it is drawn with
    std::string Text;        // what it reads
    TRect Box;               // its ink, device pixels
    double Baseline = 0;     // its line's baseline, device pixels
    double LineSize = 0;     // its line's text size, points
    size_t Token = 0;        // its token's number, counted through the page
  };
  // The rectangles (source page coordinates) that hold a piece's glyphs.
  std::vector<TPdfRectangle> PieceGlyphs(const TPiece& Piece) const;
  // Where the paths of a piece lie (its bars and rules), source page
  // coordinates.
  TPdfRectangle PieceInk(const TPiece& Piece) const;
  // A piece as the target document draws it, but for where it goes.
  TPdf::TSourcePiece SourcePiece(const TPiece& Piece) const;
  // What the page knows of a grouped block (FBlocks[b], of FArrayBlock[b])
  // and of a record of FRects made from one (FRectBlocks[i], of FRects[i];
  // none in service mode).
  struct TBlockFacts {
    std::vector<TCharSpan> Chars;  // its characters
    std::vector<TPiece> Pieces;    // the formula pieces held out of it
    bool Formula = false;          // a formula, kept as drawn
    // For a record whose pieces came back: its translation with each
    // piece as its inline box (see InlineBoxBase).
    std::string Written;
  };
  std::vector<TBlockFacts> FBlocks, FRectBlocks;
  // The pieces written on the page: box N is FPieces[N].
  std::vector<TPiece> FPieces;

  TPdfView& FPdfView;
  TPdf& FTargetPdf;
  std::string FFontName;
  TLanguagePair FLanguagePair;
  double FLanguageScale = 1.0;
  bool FNoServer = false;
  std::string FMessage;
  TTranslationEngine FEngine = teDefault;
  TPageCreatorSettings FSettings;
  double FShiftY = 0;
  TYOLODetections FYoloDetections;
  TArrayPdfRect FRects;
  int FKeptSource = 0;
  // Requests for a table's cells asked again cell by cell.
  int FCellsAskedAgain = 0;
  std::string FKeptSourceReason;
  int FPdfPageWidth = 0;
  int FPdfPageHeight = 0;
  TArrayPdfRect FArrayBlock;
  // The tables among the grouped blocks: for each, the indices into
  // FArrayBlock of its cells.
  std::vector<std::vector<size_t>> FTables;

  // How the translated blocks are drawn. Blocks whose boxes overlap are
  // drawn as one, their texts one after the other, so that no text is
  // written over another. A block the engine gave back unchanged (numbers,
  // names, code), or a formula, keeps the source's own glyphs and gets no
  // written text.
  struct TDrawnBlock {
    std::vector<size_t> Parts;  // indices into FRects, in reading order; none for glyphs no block took
    TRect Box;                  // the union of the parts' boxes, device pixels
    bool Keep = false;
  };
  std::vector<TDrawnBlock> FDrawn;
  // The source page's characters: boxes (device pixels), box centres, size
  // and what a formula counts of them.
  struct TSourceChar {
    TRect Box;
    double X, Y, Size;
    TBlockChar Char;
    uint32_t Color = 0;  // the paint of its glyph (TColor) and its opacity
    int Alpha = 255;
    bool Monospaced = false;  // drawn in a monospaced font (code)
  };
  std::vector<TSourceChar> FSourceChars;
  // The positions in FSourceChars ordered by their centres' height (page
  // order where that is the same), so that the characters of a box are
  // found without going through the whole page.
  std::vector<size_t> FCharsByHeight;
  // Calls Visit with the position in FSourceChars of each character whose
  // centre lies inside Box (edges included), in no particular order.
  template <typename F>
  void ForCharsIn(const TRect& Box, F&& Visit) const;
  // A translation was cut at its block's bottom edge.
  bool FCut = false;
};

// Whether a font draws mathematics: TeX's maths fonts (CMMI, CMSY, CMEX,
// MSAM, MSBM, the Euler, RSFS and Latin Modern maths families and their
// txfonts and pxfonts counterparts), OpenType maths fonts ("Cambria Math",
// "STIX Two Math", ...) and the Symbol fonts. A subset tag ("ABCDEF+")
// does not count.
bool IsMathFont(const std::string& FontName);

// Whether a font is monospaced, as code is set: TeX's typewriter fonts
// (CMTT, SFTT, LMMono, ...), Courier and the fonts whose names say "Mono"
// or name a code font ("Consolas", "Menlo", "Inconsolata", ...). A subset
// tag does not count.
bool IsMonospacedFont(const std::string& FontName);

// A character the page gives no Unicode value for.
constexpr char16_t NoUnicode = u'\uFFFD';

// Whether the characters of a block are a formula: more of them are drawn
// in a maths font or are mathematical signs, Greek letters or letter-like
// symbols (such as ℕ) than are letters in other fonts. The names of
// functions and operators a formula sets in the text font ("sin", "log",
// "lim") count with the formula. Spaces, digits and punctuation (in a
// maths font too) count for neither, so a word or two in a formula leave
// it a formula. Characters
// without a Unicode value (big operators, brace pieces) have no text to
// translate and count with the formula.
bool IsFormula(const std::vector<TBlockChar>& Chars);

// Whether a translation is its source text given back: the same but for
// spaces, line breaks and control characters, which engines lay out anew.
bool IsUnchanged(const std::string& Text, const std::string& Translation);

// The gap between the lines of a block: starts at FontSize + max(12 % of
// FontSize, 3) and shrinks by one point until the lines fit the height of
// Bounds (page coordinates); never below 0 once it has reached 0 or less.
float LineSpace(const std::vector<std::string>& Lines, double FontSize, const TPdfRectangle& Bounds);

// A whole font size for a block without one: the largest size from 24 down
// to 6 whose one-line extent of Text in the canvas's font stays below Area,
// times 0.8 rounded up; 10 for an empty text or a zero area. Leaves the
// canvas at the size it tried last.
int BestFontSize(TTextMeasurer& Canvas, const std::string& Text, float Area);

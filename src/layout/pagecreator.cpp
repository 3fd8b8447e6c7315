#include "layout/pagecreator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>

#include "layout/grouping.h"
#include "layout/pagelayout.h"
#include "layout/formulapieces.h"
#include "core/numeric.h"
#include "core/pageimage.h"
#include "core/readablelines.h"
#include "platform/jpegencoder.h"
#include "platform/pdfdocument.h"
#include "platform/pdftextmeasure.h"
#include "platform/textshaper.h"
#include "platform/pdfview.h"
#include "core/settings.h"
#include "core/textmeasure.h"
#include "core/grapheme.h"
#include "core/textsplit.h"
#include "core/utf.h"
#include "translation/translator.h"
#include "layout/yoloclient.h"

namespace {

// Messages for the user.
constexpr const char* SameLanguageMessage = "동일 언어라서 번역은 하지 않습니다.";
constexpr const char* DefaultEngineNeedsServer = "기본 번역엔진은 번역 서버가 있어야 가능합니다.";
constexpr const char* TranslationFailed = "번역에 실패했습니다.";
constexpr const char* LayoutFailed = "페이지 레이아웃 분석에 실패했습니다.";
constexpr const char* PageTooLargeMessage = "페이지가 너무 커서 번역할 수 없습니다.";
constexpr const char* AngledTextKept = "비스듬히 놓인 텍스트는 번역하지 않습니다.";
constexpr const char* FormulaLostMessage = "번역문에서 수식 자리가 빠지거나 겹쳐 원문을 그대로 두었습니다.";
// A table's cells that went to the engine together came back in another
// number: each was asked again on its own.
constexpr const char* TableCellsAskedAgain = "표의 번역문이 칸 수와 맞지 않아 칸마다 따로 번역했습니다.";
std::string TranslationCut(int Page) {
  return std::to_string(Page) + " 페이지의 번역문 일부가 블록에 다 들어가지 않아 잘렸습니다.";
}

// How far around a block kept as drawn its glyphs are kept, in points: the
// block's box is rounded to whole pixels, and a glyph without ink counts
// by the centre of its font's box.
constexpr double KeepMargin = 1.5;
// The least gap between a formula piece and the word beside it, in ems of
// their line, that the page shows as a space.
constexpr double TokenGap = 0.15;
// How far around a piece's glyph its ink centre is looked for, and how far
// around the piece's ink its drawing is kept, in points.
constexpr double PieceGlyphMargin = 0.5;
constexpr double PieceClipMargin = 0.75;
// How far above and below a piece's glyphs (in parts of its line's size)
// its bars and rules reach: an overline stands above its letters.
constexpr double PieceRuleReach = 0.35;
// The smallest size (points) a glyph of a piece is drawn at, unless the
// source's own glyph is smaller.
constexpr double SmallestGlyphSize = 4;
// How far beside them: a bar spans its letters' advance, wider than their
// ink.
constexpr double PieceRuleSide = 0.15;
constexpr int RegionJpegQuality = 100;

using num::CeilCoord;
using num::RoundCoord;

// The largest page side in pixels that is built: every position on such a
// page keeps within the coordinates' limit.
constexpr int MaxPagePixels = static_cast<int>(num::CoordLimit);

// The rectangle with its corners in order and cut to the page; false when
// nothing of it lies on the page.
bool ClipToPage(TRect& r, int width, int height) {
  TRect c;
  c.Left = std::clamp(std::min(r.Left, r.Right), 0, width);
  c.Right = std::clamp(std::max(r.Left, r.Right), 0, width);
  c.Top = std::clamp(std::min(r.Top, r.Bottom), 0, height);
  c.Bottom = std::clamp(std::max(r.Top, r.Bottom), 0, height);
  r = c;
  return c.Right > c.Left && c.Bottom > c.Top;
}

// Line breaks of a translation become spaces, except in a table of
// contents with dot leaders, where they separate the entries.
std::string FlattenTarget(const std::string& s) {
  if (s.find(". . . .") != std::string::npos) return s;
  std::string out = txt::ReplaceAll(s, "\r\n", " ");
  out = txt::ReplaceAll(out, "\n", " ");
  return txt::ReplaceAll(out, "\r", " ");
}

// A written block gives up the part it shares with a block kept as drawn
// (the ink of a tall formula reaching into the line above) as long as at
// least this part of it stays.
constexpr double TrimmedPart = 0.8;

// The block's box in device pixels, rounded up as it is written.
TRect CeilBox(const TTextRect& block) {
  return TRect{CeilCoord(block.Left), CeilCoord(block.Top), CeilCoord(block.Right), CeilCoord(block.Bottom)};
}

bool Inside(const TRect& r, double x, double y) {
  return x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom;
}

// The tables of Before (indices of their cells) as indices into After, the
// same blocks after some were split into runs of lines: each block of
// After lies inside the block of Before it came from, in the same order.
std::vector<std::vector<size_t>> TablesAfterSplit(const TArrayPdfRect& Before,
                                                  const std::vector<std::vector<size_t>>& Tables,
                                                  const TArrayPdfRect& After) {
  std::vector<size_t> from(After.size(), Before.size());
  size_t j = 0;
  for (size_t b = 0; b < Before.size(); ++b) {
    const TTextRect& o = Before[b];
    while (j < After.size() && After[j].Left >= o.Left - 1 && After[j].Right <= o.Right + 1 &&
           After[j].Top >= o.Top - 1 && After[j].Bottom <= o.Bottom + 1)
      from[j++] = b;
  }
  std::vector<std::vector<size_t>> out;
  for (const std::vector<size_t>& table : Tables) {
    std::vector<size_t> cells;
    for (size_t k = 0; k < After.size(); ++k)
      if (std::binary_search(table.begin(), table.end(), from[k])) cells.push_back(k);
    if (!cells.empty()) out.push_back(std::move(cells));
  }
  return out;
}

}  // namespace

TPageCreator::TPageCreator(TPdfView& PdfView, TPdf& TargetPdf) : FPdfView(PdfView), FTargetPdf(TargetPdf) {
  FPdfPageWidth = FPdfView.DeviceWidthAtZoom(1.0);
  FPdfPageHeight = FPdfView.DeviceHeightAtZoom(1.0);
}

TPageCreator::~TPageCreator() = default;

bool TPageCreator::Execute() {
  FMessage.clear();
  FRects.clear();
  FKeptSource = 0;
  FCellsAskedAgain = 0;
  FKeptSourceReason.clear();
  FYoloDetections.clear();
  FArrayBlock.clear();
  FTables.clear();
  FBlocks.clear();
  FRectBlocks.clear();
  FPieces.clear();

  // A page this large (a large /UserUnit) is refused before anything is
  // read of it.
  if (FPdfPageWidth > MaxPagePixels || FPdfPageHeight > MaxPagePixels) {
    FMessage = PageTooLargeMessage;
    return false;
  }

  // A page without characters: its non-text content only, nothing is sent.
  if (FPdfView.GetCharacterCount() == 0) {
    CreatePage();
    return true;
  }

  ReadSourceChars();
  // Lines set at an angle that grouping left out (they keep their glyphs).
  size_t angledLines = 0;
  auto group = [this, &angledLines] {
    // Form fields and annotations clear of the text part it as gaps do
    // (labels between radio buttons are pieces of their own, a label
    // beside its field joins no paragraph); a table's rules and column
    // gutters cut its rows into cells. Text set at an angle (a diagonal
    // stamp) is not translated: it keeps its glyphs in the page's drawing.
    TPageLayout layout = ShownPageLayout(FPdfView);
    angledLines = layout.Angled.size();
    FArrayBlock = std::move(layout.Blocks);
    const TArrayPdfRect cells = FArrayBlock;
    SplitFormulaLines(layout.Lines, layout.LineChars, layout.BlockLines);
    FTables = TablesAfterSplit(cells, layout.Tables, FArrayBlock);
  };
  if (FNoServer) {
    group();
  } else {
    FYoloDetections = AnalyzeLayout(FPdfView.PageNumber());
    if (Cancelled()) return false;
    if (FYoloDetections.empty()) {
      group();
      FNoServer = true;
    }
  }

  if (!FArrayBlock.empty() || !FYoloDetections.empty()) {
    if (FPdfView.GetCharacterCount() < 1 || Translate()) {
      CreatePage();
      if (FCut) FMessage = TranslationCut(FPdfView.PageNumber());
      if (FCellsAskedAgain > 0) FMessage += (FMessage.empty() ? "" : "\n") + std::string(TableCellsAskedAgain);
      return true;
    }
    if (FMessage.empty()) FMessage = TranslationFailed;
    return false;
  }
  // A page whose text is all set at an angle (a page turned on its side):
  // built with its glyphs as drawn, and said, since nothing was translated.
  if (FNoServer && angledLines > 0) {
    CreatePage();
    FKeptSource = static_cast<int>(angledLines);
    FKeptSourceReason = AngledTextKept;
    return true;
  }
  if (FMessage.empty()) FMessage = LayoutFailed;
  return false;
}

TYOLODetections TPageCreator::AnalyzeLayout(int PageNumber) {
  if (FPdfView.PageNumber() != PageNumber) FPdfView.SetPageNumber(PageNumber);
  // The page at 100 %, or scaled down when it is too large to be rendered
  // whole; the regions found come back in pixels of the page at 100 %.
  const TImageSize size = FitImageBudget(FPdfView.DeviceWidthAtZoom(1.0), FPdfView.DeviceHeightAtZoom(1.0));
  if (LayoutWaiting) LayoutWaiting();
  TYOLODetections detections = AnalyzePageLayout(FPdfView.RenderPage(0, 0, size.Width, size.Height), size,
                                                 FSettings.LayoutURL, FSettings.Confidence, WaitHook);
  for (TYOLODetection& d : detections)
    d.Text = Utf16ToUtf8(FPdfView.TextInRectangle(CeilCoord(d.X1), CeilCoord(d.Y1), CeilCoord(d.X2), CeilCoord(d.Y2)));
  return detections;
}

bool TPageCreator::Translate() {
  TTranslator translator;
  translator.PdfView = &FPdfView;
  translator.Hook = WaitHook;
  translator.Waiting = Waiting;

  translator.TranslationEngine = FEngine;

  if (FLanguagePair.Source == FLanguagePair.Target) {
    FMessage = SameLanguageMessage;
    return false;
  }
  if (FEngine == teDefault) {
    // The local server translates English into Korean only.
    if (!LocalEngineReads(FLanguagePair.Source) || !LocalEngineWrites(FLanguagePair.Target)) {
      FMessage = LocalEngineEnglishOnly;
      return false;
    }
    if (FNoServer) {
      FMessage = DefaultEngineNeedsServer;
      return false;
    }
  }

  translator.SourceLang = FLanguagePair.Source;
  translator.TargetLang = FLanguagePair.Target;
  translator.ApplyEngineSettings(FSettings.EngineInfo);
  translator.Table = FSettings.Table;
  try {
    if (FNoServer) {
      // A formula keeps its glyphs: it is not sent, and its record carries
      // its text as it stands. Each record knows its block's characters.
      TArrayPdfRect send;
      std::vector<size_t> sent, kept, order;
      for (size_t b = 0; b < FArrayBlock.size(); ++b) {
        const bool formula = b < FBlocks.size() && FBlocks[b].Formula;
        (formula ? kept : sent).push_back(b);
        if (!formula) send.push_back(FArrayBlock[b]);
      }
      // The cells of each table among the blocks sent.
      std::vector<std::vector<size_t>> tables;
      std::vector<size_t> at(FArrayBlock.size(), send.size());
      for (size_t k = 0; k < sent.size(); ++k) at[sent[k]] = k;
      for (const std::vector<size_t>& table : FTables) {
        std::vector<size_t> cells;
        for (size_t b : table)
          if (b < at.size() && at[b] < send.size()) cells.push_back(at[b]);
        if (!cells.empty()) tables.push_back(std::move(cells));
      }
      if (!send.empty()) FRects = translator.Translate(send, &order, tables);
      for (size_t k : order) {
        TBlockFacts facts = FBlocks[sent[k]];
        facts.Formula = false;
        FRectBlocks.push_back(std::move(facts));
      }
      for (size_t k : kept) {
        const TTextRect& b = FArrayBlock[k];
        TTextRect rec;
        const TRect box = CeilBox(b);
        rec.Left = box.Left;
        rec.Top = box.Top;
        rec.Right = box.Right;
        rec.Bottom = box.Bottom;
        rec.Area = (b.Right - b.Left) * (b.Bottom - b.Top);
        rec.Text = rec.TargetText = b.Text;
        rec.FontSize = translator.GetFontSize(rec, rec.Text);
        FRects.push_back(std::move(rec));
        FRectBlocks.push_back({FBlocks[k].Chars, {}, true, {}});
      }
    } else {
      FRects = translator.Translate(FYoloDetections);
    }
    FKeptSource = translator.KeptSourceBlocks();
    FCellsAskedAgain = translator.CellRequestsAskedAgain();
    FKeptSourceReason = translator.KeptSourceReason();
    PutPiecesBack();
  } catch (const std::exception& e) {
    FRects.clear();
    FRectBlocks.clear();
    FMessage = e.what();
    return false;
  }
  return true;
}

void TPageCreator::PutPiecesBack() {
  for (TBlockFacts& f : FRectBlocks) f.Written.clear();
  FPieces.clear();
  for (size_t i = 0; i < FRects.size() && i < FRectBlocks.size(); ++i) {
    std::vector<TPiece>& pieces = FRectBlocks[i].Pieces;
    if (pieces.empty()) continue;
    TTextRect& r = FRects[i];
    auto readable = [&](size_t n) { return pieces[n - 1].Text; };
    const size_t first = pieces.front().Token;
    const std::string source = SplicePieces(r.Text, pieces.size(), readable, first).Text;
    const TSplicedText shown = SplicePieces(r.TargetText, pieces.size(), readable, first);
    // Given back unchanged, or without a translation: the source's glyphs
    // stay as drawn.
    if (r.TargetText.empty() || IsUnchanged(r.Text, r.TargetText)) {
      r.Text = r.TargetText = source;
      pieces.clear();
      continue;
    }
    if (!shown.Ok) {
      // A formula lost or doubled on the way: the block stays as drawn,
      // and the page says so.
      r.Text = r.TargetText = source;
      pieces.clear();
      ++FKeptSource;
      if (FKeptSourceReason.empty()) FKeptSourceReason = FormulaLostMessage;
      continue;
    }
    const size_t base = FPieces.size();
    std::string written = SplicePieces(
                              r.TargetText, pieces.size(),
                              [&](size_t n) {
                                std::string mark;
                                AppendUtf8(mark, InlineBoxBase + static_cast<char32_t>(base + n - 1));
                                return mark;
                              },
                              first)
                              .Text;
    FPieces.insert(FPieces.end(), pieces.begin(), pieces.end());
    r.Text = source;
    r.TargetText = shown.Text;
    FRectBlocks[i].Written = std::move(written);
  }
}

void TPageCreator::CreatePage() {
  // The measuring font first: a font that cannot be read stops the build
  // before a page is appended. The target document keeps it for the next
  // pages.
  const std::shared_ptr<TPdfTextMeasurer> canvas = FTargetPdf.TextMeasurer(FFontName);
  canvas->SetPixelsPerInch(FPdfView.PixelsPerInch());
  FTargetPdf.AddPage(FTargetPdf.GetPageCount() + 1, FPdfView.GetPageWidth(), FPdfView.GetPageHeight());
  const int added = FTargetPdf.PageNumber();
  try {
    DrawObject();
    WritePageText(*canvas);
    FTargetPdf.PackPageContent(added);
  } catch (...) {
    // A page that cannot be built leaves nothing behind.
    try {
      FTargetPdf.DeletePage(added);
    } catch (const std::exception&) {
    }
    throw;
  }
}

void TPageCreator::DrawObject() {
  // The first layer: the source page as it stands without its text, so
  // that paths, pictures with their transparency, shadings and forms are
  // what the source shows, at their places; with the glyphs of the blocks
  // kept as the source drew them.
  PlanBlocks();
  TPdf* source = FPdfView.Document();
  // A page whose drawing runs past the bound (or is stopped) would carry
  // that to every reader of the translated page, who would never come to
  // the translation written over it: such a page is drawn as far as it
  // gets, as a picture. Its reading tells when it ran past the bound; a
  // reading that stopped at the most characters of a page tells nothing of
  // the drawing, which is tried.
  const TPdfPassCut read = FPdfView.Cut();
  bool picture = read == TPdfPassCut::Time || read == TPdfPassCut::Stop;
  QImage drawn;
  if (source && read == TPdfPassCut::Characters) {
    TPdfPassCut cut = TPdfPassCut::None;
    drawn = PagePicture(cut);
    picture = cut != TPdfPassCut::None;
  }
  if (source && !picture) {
    std::vector<TPdfRectangle> keep;
    std::vector<size_t> which;
    for (size_t i = 0; i < FDrawn.size(); ++i) {
      if (!FDrawn[i].Keep) continue;
      TPdfRectangle r = FPdfView.DeviceToPage(FDrawn[i].Box);
      keep.push_back({r.Left - KeepMargin, r.Top + KeepMargin, r.Right + KeepMargin, r.Bottom - KeepMargin});
      which.push_back(i);
    }
    // The paths of the pieces that are written go with their pieces.
    std::vector<TPdfRectangle> moved;
    for (const TDrawnBlock& d : FDrawn)
      if (!d.Keep)
        for (size_t i : d.Parts)
          if (i < FRectBlocks.size())
            for (const TPiece& p : FRectBlocks[i].Pieces) moved.push_back(PieceInk(p));
    TPdfPassCut copied = TPdfPassCut::None;
    const std::vector<int> kept =
        FTargetPdf.CopyPageGraphics(*source, FPdfView.PageNumber(), FShiftY, keep, moved, &copied);
    // A block none of whose glyphs stayed (text the copy cannot keep) is
    // written after all.
    for (size_t k = 0; k < which.size(); ++k)
      if (k >= kept.size() || kept[k] == 0) FDrawn[which[k]].Keep = false;
    // The copy was cut short: the drawing it copied does not end. The page
    // anew, without what the copy put on it.
    if (copied != TPdfPassCut::None) {
      const int page = FTargetPdf.PageNumber();
      FTargetPdf.DeletePage(page);
      FTargetPdf.AddPage(page, FPdfView.GetPageWidth(), FPdfView.GetPageHeight());
      picture = true;
    }
  }
  if (source && picture) {
    // Every block is written: no glyph of the source is kept.
    for (TDrawnBlock& d : FDrawn) d.Keep = false;
    TPdfPassCut cut = TPdfPassCut::None;
    if (drawn.isNull()) drawn = PagePicture(cut);
    const QByteArray jpeg = drawn.isNull() ? QByteArray() : EncodeJpeg(drawn, RegionJpegQuality);
    if (!jpeg.isEmpty()) FTargetPdf.AddJpegImage(jpeg, 0, FShiftY, FPdfView.GetPageWidth(), FPdfView.GetPageHeight());
  }
  if (!source) {
    for (TDrawnBlock& d : FDrawn) d.Keep = false;
  }
  if (FNoServer) return;

  // On top, the regions the layout service found, copied as they look on
  // the page (a formula keeps its glyphs); a table only when its text is
  // not translated.
  const bool table = FSettings.Table;
  const int pageW = FPdfPageWidth, pageH = FPdfPageHeight;
  for (const TYOLODetection& d : FYoloDetections) {
    const bool copy = d.ClassName == "figure" || d.ClassName == "isolate_formula" ||
                      (d.ClassName == "table" && !table);
    if (!copy) continue;
    TRect r{RoundCoord(d.X1), RoundCoord(d.Y1), RoundCoord(d.X2), RoundCoord(d.Y2)};
    if (!ClipToPage(r, pageW, pageH)) continue;
    // A region too large to be rendered whole is copied at a lower
    // resolution: the page laid out smaller by the region's own factor.
    const TImageSize tileSize = FitImageBudget(r.Right - r.Left, r.Bottom - r.Top);
    QImage tile = FPdfView.RenderTile(RoundCoord(tileSize.ImageX(r.Left)), RoundCoord(tileSize.ImageY(r.Top)),
                                      tileSize.Width, tileSize.Height, RoundCoord(tileSize.ImageX(pageW)),
                                      RoundCoord(tileSize.ImageY(pageH)));
    if (tile.isNull()) continue;
    QByteArray jpeg = EncodeJpeg(tile, RegionJpegQuality);
    if (jpeg.isEmpty()) continue;
    TPdfRectangle pr = FPdfView.DeviceToPage(r);
    FTargetPdf.AddJpegImage(jpeg, pr.Left, pr.Bottom, std::abs(pr.Right - pr.Left), std::abs(pr.Top - pr.Bottom));
  }
}

QImage TPageCreator::PagePicture(TPdfPassCut& cut) {
  const TImageSize size = FitImageBudget(FPdfView.DeviceWidthAtZoom(1.0), FPdfView.DeviceHeightAtZoom(1.0));
  return FPdfView.RenderPage(0, 0, size.Width, size.Height, ro0, reNoText, &cut);
}

namespace {

// Lines that run wider than the measure by more than this fraction are
// broken again by their measured width.
constexpr double WidthTolerance = 0.02;
// Each try at fitting a block's lines makes the font this much smaller.
constexpr double ShrinkStep = 0.96;
// Below this size a translation is not made smaller to fit its block (a
// block whose own size is smaller keeps its size).
constexpr double SmallestFittedSize = 4.0;
// Nor below this part of the block's own size.
constexpr double SmallestFittedPart = 0.5;
// How far the letters of the translation font reach above their baseline,
// in font sizes; with what they reach below, a line takes one font size of
// the block's height.
constexpr double LineAscent = 0.8;
// A block's box holds its letters' ink only: a line without descenders
// leaves out the room below it. A translation may use that much of the
// block's font size below the box, where no other block stands.
constexpr double DescentRoom = 0.3;

// The inline boxes (formula pieces) of one page's text, on the measurer
// and on the target while the text is written: however the writing ends,
// by an exception too, they come off again with the paragraph, so that the
// target never calls back into a page creator that is gone.
class TInlineBoxesScope {
 public:
  TInlineBoxesScope(TTextMeasurer& canvas, TPdf& target, const std::vector<double>& widths,
                    std::function<void(const TPdf::TPlacedBox&)> draw)
      : FCanvas(canvas), FTarget(target) {
    FCanvas.SetInlineBoxes(widths);
    FTarget.SetInlineBoxes(widths, std::move(draw));
  }
  ~TInlineBoxesScope() {
    FCanvas.SetInlineBoxes({});
    FTarget.SetInlineBoxes({});
    try {
      FCanvas.SetParagraph(std::string());
      FTarget.SetTextParagraph(std::u16string());
    } catch (...) {
    }
  }
  TInlineBoxesScope(const TInlineBoxesScope&) = delete;
  TInlineBoxesScope& operator=(const TInlineBoxesScope&) = delete;

 private:
  TTextMeasurer& FCanvas;
  TPdf& FTarget;
};

// The room a written line takes above and below one font size, in ems.
struct TLineRoom {
  double Above = 0, Below = 0;
};

// What is written for a block: its translation, or its source text when it
// has none.
std::string DrawnText(const TTextRect& block) {
  std::string s = FlattenTarget(block.TargetText);
  return s.empty() ? block.Text : s;
}

// Boxes that share more than a pixel of height and some width: texts
// written into them could meet.
bool Overlap(const TRect& a, const TRect& b) {
  return std::min(a.Right, b.Right) > std::max(a.Left, b.Left) &&
         int64_t{std::min(a.Bottom, b.Bottom)} - std::max(a.Top, b.Top) > 1;
}

TRect Union(const TRect& a, const TRect& b) {
  return TRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
               std::max(a.Bottom, b.Bottom)};
}

// The part of box Written that leaves box Kept free, cut off on the side
// that keeps the most of it; false when more than the edge of it would go
// (a formula inside a paragraph). With AtEndOnly, only the part before Kept
// may stay: a glyph that ends the block's text.
bool TrimAway(TRect& written, const TRect& kept, bool atEndOnly) {
  const TRect w = written;
  const TRect none{w.Left, w.Top, w.Left, w.Top};
  const TRect tries[] = {
      atEndOnly ? none : TRect{w.Left, w.Top, w.Right, static_cast<int>(std::min<int64_t>(w.Bottom, int64_t{kept.Top} + 1))},  // above the kept box
      atEndOnly ? none : TRect{w.Left, static_cast<int>(std::max<int64_t>(w.Top, int64_t{kept.Bottom} - 1)), w.Right, w.Bottom},  // below it
      {w.Left, w.Top, std::min(w.Right, kept.Left), w.Bottom},                                // left of it
      atEndOnly ? none : TRect{std::max(w.Left, kept.Right), w.Top, w.Right, w.Bottom},       // right of it
  };
  auto area = [](const TRect& r) {
    return std::max(0.0, static_cast<double>(r.Right) - r.Left) * std::max(0.0, static_cast<double>(r.Bottom) - r.Top);
  };
  const TRect* best = &tries[0];
  for (const TRect& t : tries)
    if (area(t) > area(*best)) best = &t;
  if (area(*best) < TrimmedPart * area(w)) return false;
  written = *best;
  return true;
}

// The room a block's text takes in its box Box beside the rectangles Taken:
// the box cut back from each one that reaches into it, above it or on the
// side the text starts from (the left, or the right for right-to-left
// text), whichever leaves more of the box, and only when neither leaves
// any, below it or on the other side.
TRect FreeRoom(TRect box, const std::vector<TRect>& taken, bool rightToLeft) {
  auto area = [](const TRect& r) {
    return r.Right > r.Left && r.Bottom > r.Top
               ? (static_cast<double>(r.Right) - r.Left) * (static_cast<double>(r.Bottom) - r.Top)
               : 0.0;
  };
  for (const TRect& t : taken) {
    if (!Overlap(box, t)) continue;
    TRect above = box, below = box, left = box, right = box;
    above.Bottom = std::max(box.Top, t.Top);
    below.Top = std::min(box.Bottom, t.Bottom);
    left.Right = std::max(box.Left, t.Left);
    right.Left = std::min(box.Right, t.Right);
    const TRect& start = rightToLeft ? right : left;
    const TRect& end = rightToLeft ? left : right;
    const TRect& kept = area(above) >= area(start) ? above : start;
    const TRect& other = area(below) >= area(end) ? below : end;
    if (area(kept) > 0)
      box = kept;
    else if (area(other) > 0)
      box = other;
  }
  return box;
}

}  // namespace

void TPageCreator::ReadSourceChars() {
  FSourceChars.clear();
  const int count = FPdfView.GetCharacterCount();
  FSourceChars.reserve(static_cast<size_t>(std::max(count, 0)));
  // Whether each font is a maths font, and a monospaced one.
  std::map<std::string, std::pair<bool, bool>> fonts;
  for (int k = 0; k < count; ++k) {
    const TRect r = FPdfView.GetCharacterRectangle(k);
    const std::string font = FPdfView.GetFontName(k);
    auto known = fonts.find(font);
    if (known == fonts.end()) known = fonts.emplace(font, std::make_pair(IsMathFont(font), IsMonospacedFont(font))).first;
    FSourceChars.push_back({r, (static_cast<double>(r.Left) + r.Right) / 2.0,
                            (static_cast<double>(r.Top) + r.Bottom) / 2.0, FPdfView.GetFontSize(k),
                            TBlockChar{FPdfView.GetCharacter(k), known->second.first}, FPdfView.GetCharacterColor(k),
                            FPdfView.GetCharacterAlpha(k), known->second.second});
  }
  FCharsByHeight.resize(FSourceChars.size());
  for (size_t k = 0; k < FCharsByHeight.size(); ++k) FCharsByHeight[k] = k;
  std::stable_sort(FCharsByHeight.begin(), FCharsByHeight.end(),
                   [this](size_t a, size_t b) { return FSourceChars[a].Y < FSourceChars[b].Y; });
}

template <typename F>
void TPageCreator::ForCharsIn(const TRect& Box, F&& Visit) const {
  auto k = std::lower_bound(FCharsByHeight.begin(), FCharsByHeight.end(), static_cast<double>(Box.Top),
                            [this](size_t c, double top) { return FSourceChars[c].Y < top; });
  for (; k != FCharsByHeight.end() && FSourceChars[*k].Y <= Box.Bottom; ++k)
    if (Inside(Box, FSourceChars[*k].X, FSourceChars[*k].Y)) Visit(*k);
}

std::vector<TRect> TPageCreator::AnnotationBoxes(bool WidgetsOnly) {
  std::vector<TRect> boxes;
  for (const TPdfRectangle& a : WidgetsOnly ? FPdfView.GetWidgetBounds() : FPdfView.GetAnnotationBounds()) {
    const TRect r = FPdfView.PageToDevice(a);
    boxes.push_back({std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
                     std::max(r.Top, r.Bottom)});
  }
  return boxes;
}

bool TPageCreator::OverSourceText(const TRect& Field, const TRect* Within) const {
  bool over = false;
  ForCharsIn(Field, [&](size_t k) {
    const TSourceChar& c = FSourceChars[k];
    over = over || (c.Char.C > u' ' && (!Within || Inside(*Within, c.X, c.Y)));
  });
  return over;
}

bool TPageCreator::IsKeptAsDrawn(const TRect& Box) const {
  // In page order.
  std::vector<size_t> inside;
  ForCharsIn(Box, [&](size_t k) { inside.push_back(k); });
  std::sort(inside.begin(), inside.end());
  std::vector<TBlockChar> chars;
  chars.reserve(inside.size());
  for (size_t k : inside) chars.push_back(FSourceChars[k].Char);
  return IsFormula(chars);
}

bool TPageCreator::IsKeptAsDrawn(const std::vector<TCharSpan>& Chars) const {
  std::vector<TBlockChar> chars;
  const int count = static_cast<int>(FSourceChars.size());
  for (const TCharSpan& r : Chars)
    for (int i = std::clamp(r.First, 0, count); i < std::clamp(r.End, 0, count); ++i)
      chars.push_back(FSourceChars[static_cast<size_t>(i)].Char);
  return IsFormula(chars);
}

bool TPageCreator::IsKeptAsDrawn(const std::vector<size_t>& Parts, const TRect& Box) const {
  std::vector<TCharSpan> chars;
  for (size_t i : Parts) {
    if (i >= FRectBlocks.size() || FRectBlocks[i].Chars.empty()) return IsKeptAsDrawn(Box);
    chars.insert(chars.end(), FRectBlocks[i].Chars.begin(), FRectBlocks[i].Chars.end());
  }
  return IsKeptAsDrawn(chars);
}

std::pair<uint32_t, int> TPageCreator::SourcePaint(const std::vector<size_t>& Parts, const TRect& Box) const {
  std::map<std::pair<uint32_t, int>, size_t> counts;
  auto count = [&](const TSourceChar& c) {
    if (c.Char.C > u' ' && c.Char.C != NoUnicode) ++counts[{c.Color, c.Alpha}];
  };
  bool byChars = !Parts.empty();
  for (size_t i : Parts) byChars = byChars && i < FRectBlocks.size() && !FRectBlocks[i].Chars.empty();
  if (byChars) {
    const int n = static_cast<int>(FSourceChars.size());
    for (size_t i : Parts)
      for (const TCharSpan& r : FRectBlocks[i].Chars)
        for (int k = std::clamp(r.First, 0, n); k < std::clamp(r.End, 0, n); ++k) count(FSourceChars[static_cast<size_t>(k)]);
  } else {
    ForCharsIn(Box, [&](size_t k) { count(FSourceChars[k]); });
  }
  std::pair<uint32_t, int> most{clBlack, 255};
  size_t best = 0;
  for (const auto& [paint, n] : counts)
    if (n > best) {
      best = n;
      most = paint;
    }
  return most;
}

void TPageCreator::SplitFormulaLines(const TArrayPdfRect& Lines, const std::vector<TCharSpan>& LineChars,
                                     const std::vector<std::vector<size_t>>& Members) {
  TArrayPdfRect blocks;
  FBlocks.clear();
  const int count = static_cast<int>(FSourceChars.size());
  const std::u16string readable = FPdfView.ReadableCharacters();
  auto charsOf = [&](const std::vector<size_t>& which) {
    std::vector<TCharSpan> chars;
    for (size_t i : which) chars.push_back(LineChars[i]);
    return chars;
  };
  // Each line's characters and the formula pieces among them. A line of
  // code (most of its glyphs in a monospaced font) has none: the rules of
  // formulas do not hold in it.
  std::vector<std::vector<TPieceChar>> lineChars(Lines.size());
  std::vector<std::vector<int>> linePieces(Lines.size());
  std::vector<bool> formulaLine(Lines.size(), false), codeLine(Lines.size(), false);
  for (size_t i = 0; i < Lines.size() && i < LineChars.size(); ++i) {
    int mono = 0, glyphs = 0;
    for (int k = std::clamp(LineChars[i].First, 0, count); k < std::clamp(LineChars[i].End, 0, count); ++k) {
      const TSourceChar& c = FSourceChars[static_cast<size_t>(k)];
      lineChars[i].push_back({c.Char.C, c.Char.MathFont, FPdfView.IsPictureGlyph(k), c.Box, c.Size});
      if (c.Char.C <= u' ') continue;
      ++glyphs;
      mono += c.Monospaced;
    }
    codeLine[i] = glyphs > 0 && 2 * mono > glyphs;
    if (codeLine[i]) {
      linePieces[i].assign(lineChars[i].size(), -1);
      continue;
    }
    linePieces[i] = FindPieces(lineChars[i]);
    // A piece of glyphs without a Unicode value only has nothing a reader
    // or an engine could take for it: such glyphs keep their place as they
    // did before (see PlanBlocks).
    std::vector<bool> hasText;
    for (size_t k = 0; k < lineChars[i].size(); ++k) {
      const int p = linePieces[i][k];
      if (p < 0) continue;
      if (static_cast<size_t>(p) >= hasText.size()) hasText.resize(static_cast<size_t>(p) + 1, false);
      if (lineChars[i][k].C != NoUnicode && lineChars[i][k].C > u' ') hasText[static_cast<size_t>(p)] = true;
    }
    for (int& p : linePieces[i])
      if (p >= 0 && !hasText[static_cast<size_t>(p)]) p = -1;
    // A line of formulas only keeps its glyphs; one with words of prose is
    // translated with its pieces held out.
    formulaLine[i] = IsKeptAsDrawn(std::vector<TCharSpan>{LineChars[i]}) && !HasProse(lineChars[i], linePieces[i]);
  }
  for (size_t b = 0; b < FArrayBlock.size(); ++b) {
    const std::vector<size_t>& own = Members[b];
    std::vector<bool> formula;
    bool code = false;
    for (size_t i : own) {
      formula.push_back(formulaLine[i]);
      code = code || codeLine[i];
    }
    const bool mixed = std::find(formula.begin(), formula.end(), true) != formula.end() &&
                       std::find(formula.begin(), formula.end(), false) != formula.end();
    if (!mixed && (!code || own.size() < 2)) {
      blocks.push_back(std::move(FArrayBlock[b]));
      FBlocks.push_back({charsOf(own), {}, !formula.empty() && formula.front(), {}});
      continue;
    }
    // Lines of one kind that follow one another stay one block; a line
    // of code keeps its line, a block of its own.
    std::vector<size_t> run;
    const size_t firstOfBlock = blocks.size();
    for (size_t k = 0; k < own.size(); ++k) {
      run.push_back(own[k]);
      if (k + 1 == own.size() || formula[k + 1] != formula[k] || codeLine[own[k]] || codeLine[own[k + 1]]) {
        blocks.push_back(BlockOfLines(Lines, run));
        // A line of code starts where its ink does: its indent is the
        // page's, not blanks for the translation to fill.
        if (run.size() == 1 && codeLine[run.front()]) {
          for (const TPieceChar& c : lineChars[run.front()])
            if (c.C > u' ' && c.Box.Right > c.Box.Left) {
              blocks.back().Left = std::max(blocks.back().Left, static_cast<double>(c.Box.Left));
              break;
            }
        }
        FBlocks.push_back({charsOf(run), {}, formula[k], {}});
        run.clear();
      }
    }
    // Lines of a listing are set closer than their glyphs' boxes are tall:
    // a line of code and the one beside it share the height where their
    // boxes meet, halfway, so that neither takes the other in.
    for (size_t k = firstOfBlock + 1; k < blocks.size(); ++k) {
      TTextRect &above = blocks[k - 1], &below = blocks[k];
      if (!code || above.Bottom <= below.Top || below.Top <= above.Top || below.Bottom <= above.Bottom) continue;
      const double middle = (above.Bottom + below.Top) / 2;
      above.Bottom = middle;
      below.Top = middle;
    }
  }
  // A block's text is its own characters as they read, never what its box
  // takes in of the page: boxes of blocks may overlap. In a block of prose
  // each formula piece reads as its token.
  size_t tokens = 0;  // the page's tokens so far
  // The line each span of characters is, found once: a page can hold tens
  // of thousands of lines.
  std::map<std::pair<int, int>, size_t> lineOfSpan;
  for (size_t i = 0; i < LineChars.size() && i < Lines.size(); ++i)
    lineOfSpan.emplace(std::make_pair(LineChars[i].First, LineChars[i].End), i);
  for (size_t b = 0; b < blocks.size(); ++b) {
    const std::string plain = Utf16ToUtf8(FPdfView.ReadableText(FBlocks[b].Chars));
    blocks[b].Text = plain;
    if (FBlocks[b].Formula || HoldsToken(plain)) continue;
    TReadableLines text;
    std::vector<TPiece> pieces;
    std::vector<std::u16string> pieceTexts;
    for (const TCharSpan& span : FBlocks[b].Chars) {
      // The line of the span.
      const auto found = lineOfSpan.find({span.First, span.End});
      const size_t line = found == lineOfSpan.end() ? Lines.size() : found->second;
      text.NewLine();
      const int first = std::clamp(span.First, 0, count), end = std::clamp(span.End, 0, count);
      int current = -1;  // the piece being read
      // A token stands apart from its words as the page shows it: a space
      // where the page has a gap (a dot leader after its entry), none where
      // the formula touches its word, also where the page's text has no
      // space character there.
      int inked = -1;  // the last glyph with ink before k on the line
      const double gap =
          line < Lines.size() ? TokenGap * LineTextSize(lineChars[line]) * FPdfView.PixelsPerInch() / 72.0 : 0;
      auto spaceAfterGap = [&](int k) {
        const std::u16string& sofar = text.Text();
        if (inked < 0 || sofar.empty() || sofar.back() == u' ' || sofar.back() == u'\n') return;
        const TRect &before = FSourceChars[static_cast<size_t>(inked)].Box, &at = FSourceChars[static_cast<size_t>(k)].Box;
        if (at.Right > at.Left && at.Left - before.Right >= gap) text.Add(u' ');
      };
      for (int k = first; k < end; ++k) {
        const char16_t c = static_cast<size_t>(k) < readable.size() ? readable[static_cast<size_t>(k)] : u'\0';
        const int piece = line < Lines.size() ? linePieces[line][static_cast<size_t>(k - first)] : -1;
        const bool ink = c > u' ' && FSourceChars[static_cast<size_t>(k)].Box.Right > FSourceChars[static_cast<size_t>(k)].Box.Left;
        if (piece >= 0) {
          if (piece != current) {
            current = piece;
            const std::vector<TPieceChar>& lc = lineChars[line];
            pieces.push_back({{}, {}, {}, LineBaseline(lc), LineTextSize(lc), tokens + pieces.size() + 1});
            pieceTexts.emplace_back();
            if (ink) spaceAfterGap(k);
            text.Append(Utf8ToUtf16(PieceToken(pieces.back().Token)));
          }
          if (ink) inked = k;
          TPiece& p = pieces.back();
          const TRect& box = FSourceChars[static_cast<size_t>(k)].Box;
          if (box.Right > box.Left || box.Bottom > box.Top) {
            p.Box = p.Chars.empty() ? box : TRect{std::min(p.Box.Left, box.Left), std::min(p.Box.Top, box.Top),
                                                   std::max(p.Box.Right, box.Right),
                                                   std::max(p.Box.Bottom, box.Bottom)};
            p.Chars.push_back(k);
          }
          if (c && c != u'\r' && c != u'\n') pieceTexts.back() += c;
          continue;
        }
        if (current >= 0 && ink) spaceAfterGap(k);
        current = -1;
        text.Add(c);
        if (ink) inked = k;
        else if (c == u' ') inked = -1;
      }
    }
    // Pieces whose glyphs have no ink to place are left as they read.
    bool placeable = true;
    for (const TPiece& p : pieces) placeable = placeable && !p.Chars.empty();
    if (pieces.empty() || !placeable) continue;
    for (size_t k = 0; k < pieces.size(); ++k) pieces[k].Text = Utf16ToUtf8(pieceTexts[k]);
    tokens += pieces.size();
    blocks[b].Text = Utf16ToUtf8(text.Text());
    FBlocks[b].Pieces = std::move(pieces);
  }
  FArrayBlock = std::move(blocks);
}

void TPageCreator::PlanBlocks() {
  FDrawn.clear();
  if (FSourceChars.empty()) ReadSourceChars();

  // Each block kept as drawn (given back unchanged, or a formula) or
  // written; a formula whose characters have no text is kept all the same.
  for (size_t i = 0; i < FRects.size(); ++i) {
    const TTextRect& r = FRects[i];
    const TRect box = CeilBox(r);
    const bool formula = i < FRectBlocks.size() ? FRectBlocks[i].Formula : IsKeptAsDrawn({i}, box);
    if (DrawnText(r).empty() && !formula) continue;
    const bool unchanged = !r.TargetText.empty() && IsUnchanged(r.Text, r.TargetText);
    FDrawn.push_back({{i}, box, unchanged || formula});
  }
  // A glyph without a Unicode value inside a written block has no text a
  // translation could carry: it keeps its place as a formula of its own
  // where it ends the block, which gives up the room it takes (below);
  // elsewhere it goes with the block's glyphs.
  const size_t blocks = FDrawn.size();
  // Those of a formula piece go with their piece.
  std::vector<bool> inPiece(FSourceChars.size(), false);
  for (const TPiece& p : FPieces)
    for (int k : p.Chars)
      if (k >= 0 && static_cast<size_t>(k) < inPiece.size()) inPiece[static_cast<size_t>(k)] = true;
  for (size_t k = 0; k < FSourceChars.size(); ++k) {
    const TSourceChar& c = FSourceChars[k];
    if (c.Char.C != NoUnicode || inPiece[k]) continue;
    for (size_t i = 0; i < blocks; ++i)
      if (!FDrawn[i].Keep && Inside(FDrawn[i].Box, c.X, c.Y)) {
        FDrawn.push_back({{}, c.Box, true});
        break;
      }
  }
  // Blocks whose boxes overlap become one, until none overlap; a written
  // block that meets one kept as drawn gives up the part it shares with it,
  // and where too little of it would be left they become one, kept as
  // drawn when its characters are a formula.
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t a = 0; a < FDrawn.size() && !merged; ++a)
      for (size_t b = a + 1; b < FDrawn.size(); ++b) {
        if (!Overlap(FDrawn[a].Box, FDrawn[b].Box)) continue;
        merged = true;
        const bool mixed = FDrawn[a].Keep != FDrawn[b].Keep;
        if (mixed) {
          TDrawnBlock& written = FDrawn[a].Keep ? FDrawn[b] : FDrawn[a];
          const TDrawnBlock& kept = FDrawn[a].Keep ? FDrawn[a] : FDrawn[b];
          // A glyph without a Unicode value standing in a written block
          // keeps its place only where it ends the block's text (a closing
          // brace piece); elsewhere the translation keeps its room.
          if (TrimAway(written.Box, kept.Box, kept.Parts.empty())) break;
        }
        FDrawn[a].Box = Union(FDrawn[a].Box, FDrawn[b].Box);
        // One kept and one written become what their characters are
        // together.
        FDrawn[a].Parts.insert(FDrawn[a].Parts.end(), FDrawn[b].Parts.begin(), FDrawn[b].Parts.end());
        if (mixed) FDrawn[a].Keep = IsKeptAsDrawn(FDrawn[a].Parts, FDrawn[a].Box);
        FDrawn.erase(FDrawn.begin() + static_cast<std::ptrdiff_t>(b));
        break;
      }
  }

  for (TDrawnBlock& d : FDrawn) {
    // Top to bottom, and left to right on one height.
    std::sort(d.Parts.begin(), d.Parts.end(), [this](size_t x, size_t y) {
      const TTextRect &a = FRects[x], &b = FRects[y];
      return a.Top != b.Top ? a.Top < b.Top : a.Left < b.Left;
    });
  }

  std::vector<TDrawnBlock> alone;

  // Characters that no line took (an opening parenthesis or an equals sign
  // that starts a line of the page's text) go with the block they stand
  // beside: kept as drawn with a block kept as drawn (as long as no other
  // block comes in), left out beside a written one. Grouping leaves out
  // only such characters: one beside no block (a brace on a line of its
  // own) keeps its glyph.
  // Taken by a block, also where a written block gave up room to a
  // formula (blocks only grow below, so what a box once held stays taken).
  std::vector<bool> inBlock(FSourceChars.size(), false);
  auto markTaken = [&](const TRect& box) { ForCharsIn(box, [&](size_t k) { inBlock[k] = true; }); };
  for (const TDrawnBlock& d : FDrawn) markTaken(d.Box);
  for (const TTextRect& r : FRects) markTaken(CeilBox(r));
  for (size_t k = 0; k < FSourceChars.size(); ++k) {
    const TSourceChar& c = FSourceChars[k];
    if (c.Char.C <= u' ' || c.Box.Right <= c.Box.Left) continue;
    bool taken = inBlock[k];
    if (taken) continue;
    // The block it stands beside: it goes with that block.
    // (In 64 bits: a damaged page's boxes span the whole range of int.)
    const int64_t reach = std::max(int64_t{c.Box.Bottom} - c.Box.Top, int64_t{c.Box.Right} - c.Box.Left);
    bool beside = false;
    for (size_t i = 0; i < FDrawn.size() && !taken; ++i) {
      TDrawnBlock& d = FDrawn[i];
      if (c.Y < d.Box.Top || c.Y > d.Box.Bottom) continue;
      if (c.Box.Left > d.Box.Right + reach || c.Box.Right < d.Box.Left - reach) continue;
      beside = true;
      if (!d.Keep) continue;
      const TRect grown = Union(d.Box, c.Box);
      bool free = true;
      for (size_t j = 0; j < FDrawn.size(); ++j) free = free && (j == i || !Overlap(grown, FDrawn[j].Box));
      if (!free) continue;
      d.Box = grown;
      markTaken(grown);
      taken = true;
    }
    // A glyph without a Unicode value has no text that a translation
    // could carry: it keeps its place, beside a written block too.
    const bool noText = c.Char.C == NoUnicode;
    if ((beside && !noText) || !FNoServer) continue;
    bool free = true;
    for (const TDrawnBlock& d : FDrawn) free = free && (!Overlap(c.Box, d.Box) || (noText && d.Keep));
    if (free) alone.push_back({{}, c.Box, true});
  }
  FDrawn.insert(FDrawn.end(), alone.begin(), alone.end());
}

void TPageCreator::WritePageText(TTextMeasurer& Canvas) {
  FCut = false;
  // Each drawn block's box in page coordinates, and the free space below
  // it.
  std::vector<TPdfRectangle> boxes;
  boxes.reserve(FDrawn.size());
  for (const TDrawnBlock& d : FDrawn) boxes.push_back(FPdfView.DeviceToPage(d.Box));
  // The free space below Me down to the nearest of Others under it (but
  // the one at Self).
  auto freeUnder = [](const TPdfRectangle& me, const std::vector<TPdfRectangle>& others, size_t self) {
    double free = std::numeric_limits<double>::infinity();
    for (size_t j = 0; j < others.size(); ++j) {
      const TPdfRectangle& o = others[j];
      if (j == self || o.Top >= me.Top) continue;
      if (std::min(me.Right, o.Right) - std::max(me.Left, o.Left) <= 0) continue;
      free = std::min(free, std::max(0.0, me.Bottom - o.Top));
    }
    return free;
  };
  // For the blocks themselves, through the blocks ordered by their tops,
  // highest first: the nearest one under a box that shares some of its
  // width leaves the least room.
  std::vector<size_t> byTop(boxes.size());
  for (size_t j = 0; j < byTop.size(); ++j) byTop[j] = j;
  std::stable_sort(byTop.begin(), byTop.end(), [&](size_t a, size_t b) { return boxes[a].Top > boxes[b].Top; });
  auto freeBelow = [&](size_t i) {
    const TPdfRectangle& me = boxes[i];
    auto j = std::upper_bound(byTop.begin(), byTop.end(), me.Top,
                              [&](double top, size_t o) { return top > boxes[o].Top; });
    for (; j != byTop.end(); ++j) {
      const TPdfRectangle& o = boxes[*j];
      if (*j == i || std::min(me.Right, o.Right) - std::max(me.Left, o.Left) <= 0) continue;
      return std::max(0.0, me.Bottom - o.Top);
    }
    return std::numeric_limits<double>::infinity();
  };
  // The annotations and form fields stay where they stand: their room is
  // taken, as a block's is, but where they lie over the block's own text
  // (a highlight, a button whose caption is the page's text).
  const std::vector<TRect> taken = AnnotationBoxes();
  auto takenAround = [&](const TRect& box) {
    std::vector<TRect> around;
    for (const TRect& t : taken)
      if (!OverSourceText(t, &box)) around.push_back(t);
    return around;
  };
  // The size of the source's largest characters in a box.
  auto largestSourceSize = [&](const TRect& box) {
    double largest = 0;
    ForCharsIn(box, [&](size_t k) { largest = std::max(largest, FSourceChars[k].Size); });
    return largest;
  };

  // Each formula piece is a box as wide as its glyphs, in ems of its
  // line's size: written smaller, the line takes it smaller.
  std::vector<double> pieceWidths;
  for (const TPiece& p : FPieces)
    pieceWidths.push_back(p.LineSize > 0 ? (p.Box.Right - p.Box.Left) * 72.0 / FPdfView.PixelsPerInch() / p.LineSize : 0);
  // A piece taller than the letters (a sum with its limits, a large
  // bracket with an exponent) needs that much more room above and below
  // the line that holds it, in ems.
  std::vector<TLineRoom> pieceRooms;
  for (const TPiece& p : FPieces) {
    const double ems = p.LineSize > 0 ? 72.0 / FPdfView.PixelsPerInch() / p.LineSize : 0;
    pieceRooms.push_back({std::max(0.0, (p.Baseline - p.Box.Top) * ems - LineAscent),
                          std::max(0.0, (p.Box.Bottom - p.Baseline) * ems - (1 - LineAscent))});
  }
  // The room a written line takes beyond one font size.
  auto roomOf = [&](const std::string& line) {
    TLineRoom room;
    for (char32_t c : txt::Utf8ToUtf32(line))
      if (IsInlineBox(c) && c - InlineBoxBase < pieceRooms.size()) {
        room.Above = std::max(room.Above, pieceRooms[c - InlineBoxBase].Above);
        room.Below = std::max(room.Below, pieceRooms[c - InlineBoxBase].Below);
      }
    return room;
  };
  // The height of lines at a size, a font size each and the room their
  // pieces take beyond it.
  auto linesHeight = [&](const std::vector<std::string>& lines, double size) {
    double h = 0;
    for (const std::string& line : lines) {
      const TLineRoom room = roomOf(line);
      h += (1 + room.Above + room.Below) * size;
    }
    return h;
  };
  const TInlineBoxesScope inlineBoxes(Canvas, FTargetPdf, pieceWidths,
                                      [this](const TPdf::TPlacedBox& b) { DrawPiece(b); });
  // The glyphs and paths of all pieces come out of the source page in one
  // pass.
  if (TPdf* source = FPdfView.Document(); source && !FPieces.empty()) {
    std::vector<TPdf::TSourcePiece> pieces;
    for (const TPiece& p : FPieces) pieces.push_back(SourcePiece(p));
    FTargetPdf.PrepareSourcePieces(*source, FPdfView.PageNumber(), pieces);
  }

  for (size_t n = 0; n < FDrawn.size(); ++n) {
    const TDrawnBlock& d = FDrawn[n];
    for (size_t i : d.Parts) {
      if (ProcessMessages) ProcessMessages();
      FRects[i].PdfRect = FPdfView.DeviceToPage(CeilBox(FRects[i]));
    }
    if (d.Keep || d.Parts.empty()) continue;

    // The texts of the parts one after the other, in the size of the
    // largest part.
    std::string s, target;
    size_t main = d.Parts.front();
    double mainArea = -1;
    for (size_t i : d.Parts) {
      const TTextRect& part = FRects[i];
      const std::string text =
          i < FRectBlocks.size() && !FRectBlocks[i].Written.empty() ? FRectBlocks[i].Written : DrawnText(part);
      s += s.empty() ? text : " " + text;
      target += part.TargetText;
      const double area = (part.Right - part.Left) * (part.Bottom - part.Top);
      if (area > mainArea) {
        mainArea = area;
        main = i;
      }
    }
    const TTextRect& block = FRects[main];

    // Written in the paint of most of its source's characters, so that it
    // reads wherever its source read (light text on a dark box).
    const auto [color, alpha] = SourcePaint(d.Parts, d.Box);
    const TTextDirection direction = ParagraphDirection(txt::Utf8ToUtf32(s));
    const bool rightToLeft = direction == TTextDirection::RightToLeft;
    const std::vector<TRect> around = takenAround(d.Box);
    const TRect box = FreeRoom(d.Box, around, rightToLeft);
    const int width = box.Right - box.Left;
    double blockSize = block.FontSize > 1 ? static_cast<double>(block.FontSize)
                                          : BestFontSize(Canvas, block.Text, static_cast<float>(block.Area));
    // A size estimated from the boxes of small marks (a row of dots) is not
    // the size of the text: no smaller than the smallest fitted size unless
    // the source's own characters there are that small.
    if (blockSize < SmallestFittedSize)
      blockSize = std::max(blockSize, std::min(SmallestFittedSize, largestSourceSize(d.Box)));
    // The block's lines take their fonts alike, measured as drawn.
    // The paragraph's fonts are chosen by its text, without its formula
    // boxes.
    std::string paragraph;
    for (char32_t c : txt::Utf8ToUtf32(s))
      if (!IsInlineBox(c)) AppendUtf8(paragraph, c);
    Canvas.SetParagraph(paragraph);
    FTargetPdf.SetTextParagraph(Utf8ToUtf16(paragraph));
    const double factor = IsSingleByteText(target) ? 1.2 : 0.95;
    TPdfRectangle pr = FPdfView.DeviceToPage(box);
    std::vector<TPdfRectangle> aroundPage;
    for (const TRect& t : around) aroundPage.push_back(FPdfView.DeviceToPage(t));
    pr.Bottom -= std::min({DescentRoom * blockSize, freeBelow(n), freeUnder(pr, aroundPage, aroundPage.size())});

    // A line of code is written on its line, never broken: what is too
    // wide for it even at the smallest size is cut (below).
    int mono = 0, glyphs = 0;
    ForCharsIn(d.Box, [&](size_t k) {
      const TSourceChar& ch = FSourceChars[k];
      if (ch.Char.C <= u' ') return;
      ++glyphs;
      mono += ch.Monospaced;
    });
    const bool code = glyphs > 0 && 2 * mono > glyphs;
    // The lines of the text at a size, broken by the measured width of the
    // text in the font that draws it; blank lines are left out.
    auto split = [&](double size) {
      const int canvasSize = CeilCoord(size);
      Canvas.SetFontSize(canvasSize);
      if (code) {
        std::string t = s;
        for (char& c : t)
          if (c == '\r' || c == '\n') c = ' ';
        t = TrimText(t);
        return t.empty() ? std::vector<std::string>{} : std::vector<std::string>{std::move(t)};
      }
      const int maxChars = CeilCoord(width * factor / size);
      const float scale = static_cast<float>(canvasSize * FLanguageScale / size);
      std::vector<std::string> lines = SplitTextByCanvas(Canvas, s, maxChars, width, scale);
      // A text short enough in characters is not measured by the rule; a
      // line of it that still runs past the block is broken by width.
      const double limit = static_cast<double>(width) * scale * (1 + WidthTolerance);
      for (const std::string& line : lines)
        if (Canvas.TextWidth(TrimText(line)) > limit) {
          lines = SplitTextByCanvas(Canvas, s, 0, width, scale);
          break;
        }
      std::vector<std::string> out;
      for (const std::string& line : lines)
        if (std::string t = TrimText(line); !t.empty()) out.push_back(std::move(t));
      return out;
    };
    // Whether a line's width stays inside the block at the size (a
    // character wider than the block has a line of its own).
    auto narrowEnough = [&](const std::string& line, double size) {
      return Canvas.TextWidth(line) * size / CeilCoord(size) <= width * (1 + WidthTolerance);
    };
    // Whether the lines fit the block's height at a line gap of 0 or more.
    const double height = pr.Top - pr.Bottom;
    auto fits = [&](const std::vector<std::string>& lines, double size) {
      if (linesHeight(lines, size) > height + 1e-9) return false;
      for (const std::string& line : lines)
        if (!narrowEnough(line, size)) return false;
      return true;
    };

    // A translation longer than its block is set smaller until it fits, so
    // that it does not run into what stands around it. One far too long is
    // set at the smallest size at once.
    double smallest =
        blockSize < SmallestFittedSize ? blockSize : std::max(SmallestFittedSize, blockSize * SmallestFittedPart);
    // A formula piece is drawn at the size of its line: no glyph of it
    // comes out smaller than the smallest legible size where the source's
    // own glyph is not; what does not fit then is cut, and said.
    double piecesNeed = 0;
    for (char32_t c : txt::Utf8ToUtf32(s)) {
      if (!IsInlineBox(c) || c - InlineBoxBase >= FPieces.size()) continue;
      const TPiece& p = FPieces[c - InlineBoxBase];
      for (int k : p.Chars) {
        const double glyph = FSourceChars[static_cast<size_t>(k)].Size;
        if (glyph >= SmallestGlyphSize && p.LineSize > 0)
          piecesNeed = std::max(piecesNeed, p.LineSize * SmallestGlyphSize / glyph);
      }
    }
    smallest = std::max(smallest, piecesNeed);
    double size = std::max(blockSize, piecesNeed);
    std::vector<std::string> lines = split(size);
    if (size > smallest && static_cast<double>(lines.size()) * smallest * smallest / size > 2 * height)
      lines = split(size = smallest);
    while (!fits(lines, size) && size > smallest) {
      size = std::max(smallest, size * ShrinkStep);
      lines = split(size);
    }
    // What still does not fit is cut at the block's bottom edge, and the
    // page says so.
    if (!fits(lines, size)) {
      FCut = true;
      std::vector<std::string> shown;
      double used = 0;
      for (const std::string& line : lines) {
        const TLineRoom room = roomOf(line);
        if (used + (1 + room.Above + room.Below) * size > height + 1e-9) break;
        if (!narrowEnough(line, size)) {
          // A line of code keeps as much of its line as the width holds.
          if (code) {
            const float scale = static_cast<float>(Canvas.FontSize() * FLanguageScale / size);
            const std::vector<std::string> head = SplitTextByCanvas(Canvas, line, 0, width, scale);
            if (!head.empty() && !TrimText(head.front()).empty() && narrowEnough(TrimText(head.front()), size)) {
              shown.push_back(TrimText(head.front()));
              used += (1 + room.Above + room.Below) * size;
            }
          }
          continue;
        }
        shown.push_back(line);
        used += (1 + room.Above + room.Below) * size;
      }
      lines = std::move(shown);
    }

    // CreateText places a baseline: the first one sits so that the letters
    // reach up to the block's top, and the lines come no closer than a
    // font size apart, so the last one's letters stay above its bottom.
    // A right-to-left text is laid out in its direction line by line and
    // stands against the block's right edge. A line holding a tall piece
    // stands that much further from the lines above and below it.
    TPdfRectangle spread = pr;
    spread.Bottom += linesHeight(lines, size) - static_cast<double>(lines.size()) * size;
    const double gap = std::max(0.0f, LineSpace(lines, size, spread));
    double y = pr.Top + FShiftY - LineAscent * size;
    for (size_t k = 0; k < lines.size(); ++k) {
      const std::string& line = lines[k];
      const TLineRoom room = roomOf(line);
      y -= room.Above * size;
      double x = pr.Left;
      if (rightToLeft)
        x = pr.Right - Canvas.TextWidth(line) * size / Canvas.FontSize() * 72.0 / Canvas.PixelsPerInch();
      FTargetPdf.CreateText(Utf8ToUtf16(line), static_cast<float>(size), x, y, color, alpha, direction);
      y -= gap + size + room.Below * size;
    }
    Canvas.SetParagraph(std::string());
    FTargetPdf.SetTextParagraph(std::u16string());
  }
}

std::vector<TPdfRectangle> TPageCreator::PieceGlyphs(const TPiece& p) const {
  std::vector<TPdfRectangle> glyphs;
  // Each glyph's own box as the page gives it, not rounded to pixels: the
  // copy takes a glyph by its box.
  for (int k : p.Chars) {
    const TPdfRectangle r = FPdfView.GetCharacterPageRectangle(k);
    glyphs.push_back({std::min(r.Left, r.Right) - PieceGlyphMargin, std::max(r.Top, r.Bottom) + PieceGlyphMargin,
                      std::max(r.Left, r.Right) + PieceGlyphMargin, std::min(r.Top, r.Bottom) - PieceGlyphMargin});
  }
  return glyphs;
}

TPdfRectangle TPageCreator::PieceInk(const TPiece& p) const {
  const TPdfRectangle box = FPdfView.DeviceToPage(p.Box);
  const double size = p.LineSize > 0 ? p.LineSize : 10;
  const double above = PieceRuleReach * size, aside = std::max(PieceClipMargin, PieceRuleSide * size);
  return {std::min(box.Left, box.Right) - aside, std::max(box.Top, box.Bottom) + above,
          std::max(box.Left, box.Right) + aside, std::min(box.Top, box.Bottom) - above};
}

TPdf::TSourcePiece TPageCreator::SourcePiece(const TPiece& p) const {
  TPdf::TSourcePiece out;
  out.Glyphs = PieceGlyphs(p);
  out.Ink = PieceInk(p);
  // The piece holds its own ink only: the clip keeps a margin for
  // anti-aliasing.
  out.Clip = {out.Ink.Left - PieceClipMargin, out.Ink.Top + PieceClipMargin, out.Ink.Right + PieceClipMargin,
              out.Ink.Bottom - PieceClipMargin};
  return out;
}

void TPageCreator::DrawPiece(const TPdf::TPlacedBox& b) {
  TPdf* source = FPdfView.Document();
  if (!source || b.N >= FPieces.size()) return;
  const TPiece& p = FPieces[b.N];
  TPdf::TSourcePiece out = SourcePiece(p);
  double fromX = 0, fromY = 0;
  FPdfView.DeviceToPage(p.Box.Left, p.Baseline, fromX, fromY);
  out.FromX = fromX;
  out.FromY = fromY;
  out.ToX = b.X;
  out.ToY = b.Y;
  out.Scale = p.LineSize > 0 ? b.FontSize / p.LineSize : 1;
  FTargetPdf.DrawSourcePieces(*source, FPdfView.PageNumber(), {out});
}

float LineSpace(const std::vector<std::string>& Lines, double FontSize, const TPdfRectangle& Bounds) {
  const float size = static_cast<float>(FontSize);
  const float g = std::max(size * 0.12f, 3.0f);
  float d = size + g;
  const double height = Bounds.Top - Bounds.Bottom;
  const double n = static_cast<double>(Lines.size());
  // A gap far too large for the block is brought close to the first one
  // that fits at once, so that an absurd font size cannot stall the loop.
  if (n > 0) {
    const double excess = static_cast<double>(d) + FontSize - height / n;
    if (excess > 1000 && std::isfinite(excess) && excess < static_cast<double>(d))
      d -= static_cast<float>(std::floor(excess) - 1);
  }
  for (;;) {
    if (height > n * (static_cast<double>(d) + FontSize)) return d;
    if (d > 0 && d - 1 < d)
      d -= 1;
    else
      return 0;
  }
}

int BestFontSize(TTextMeasurer& Canvas, const std::string& Text, float Area) {
  if (Text.empty() || Area == 0) return 10;
  int s = 5;
  for (int size = 24; size >= 6; --size) {
    Canvas.SetFontSize(size);
    const double cx = Canvas.TextWidth(Text), cy = Canvas.TextHeight();
    if (Area > cx * cy) {
      s = size;
      break;
    }
  }
  return static_cast<int>(std::ceil(s * 0.8));
}

bool IsMathFont(const std::string& FontName) {
  // Without a subset tag, in capitals and without spaces.
  const size_t plus = FontName.find('+');
  std::string name;
  for (char c : FontName.substr(plus == std::string::npos ? 0 : plus + 1))
    if (c != ' ') name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  static const char* const Prefixes[] = {
      "CMMI", "CMSY", "CMEX", "CMBSY", "MSAM", "MSBM", "EUFM", "EUFB", "EUSM", "EUSB", "EUEX", "EURM", "EURB",
      "RSFS", "LASY", "WASY", "STMARY", "LMMATH", "TXMI", "TXSY", "TXEX", "RTXMI", "PXMI", "PXSY", "PXEX",
      "RPXMI", "MTMI", "MTSY", "MTEX", "SYMBOL", "STANDARDSYMBOL", "STANDARDSYML", "MT-EXTRA", "MTEXTRA",
  };
  for (const char* p : Prefixes)
    if (name.rfind(p, 0) == 0) return true;
  // OpenType maths fonts: "Cambria Math", "LatinModernMath-Regular", ...
  return name.find("MATH") != std::string::npos;
}

bool IsMonospacedFont(const std::string& FontName) {
  const size_t plus = FontName.find('+');
  std::string name;
  for (char c : FontName.substr(plus == std::string::npos ? 0 : plus + 1))
    if (c != ' ' && c != '-' && c != '_') name += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  // TeX's typewriter fonts, and the code fonts that say what they are.
  static const char* const Prefixes[] = {"cmtt", "sftt", "ectt", "tctt", "lmtt", "txtt", "pcr", "cmitt", "cmsltt"};
  for (const char* p : Prefixes)
    if (name.rfind(p, 0) == 0) return true;
  static const char* const Parts[] = {"mono",  "courier", "consol",      "menlo",    "monaco",
                                      "typewriter", "inconsolata", "sourcecode", "firacode", "cascadiacode"};
  for (const char* p : Parts)
    if (name.find(p) != std::string::npos) return true;
  return false;
}

bool IsFormula(const std::vector<TBlockChar>& Chars) {
  int formula = 0, words = 0;
  // The letters of the text font read so far that follow one another.
  std::u16string word;
  auto endWord = [&] {
    (IsOperatorName(word) ? formula : words) += static_cast<int>(word.size());
    word.clear();
  };
  for (const TBlockChar& ch : Chars) {
    const QChar c(ch.C);
    const bool sign = IsMathSign(ch.C);
    if (!ch.MathFont && !sign && c.isLetter()) {
      word += ch.C;
      continue;
    }
    endWord();
    // Punctuation counts for neither, in a maths font too (the brackets of
    // f(x)).
    if (c.isSpace() || c.isDigit() || c.isPunct() || ch.C < 0x20) continue;
    if (ch.MathFont || sign) ++formula;
  }
  endWord();
  return formula > words;
}

bool IsUnchanged(const std::string& Text, const std::string& Translation) {
  // Engines and their clients lay a text out anew (one sentence a line,
  // ". . ." for "..."): spaces, line breaks and control characters do not
  // count.
  auto visible = [](const std::string& t) {
    std::string out;
    for (char c : t)
      if (static_cast<unsigned char>(c) > 0x20) out += c;
    return out;
  };
  return visible(Text) == visible(Translation);
}

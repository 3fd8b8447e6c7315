#include "layout/pagecreator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "layout/grouping.h"
#include "core/inifile.h"
#include "core/numeric.h"
#include "platform/jpegencoder.h"
#include "platform/pdfdocument.h"
#include "platform/pdftextmeasure.h"
#include "platform/pdfview.h"
#include "core/settings.h"
#include "core/textmeasure.h"
#include "core/textsplit.h"
#include "translation/translator.h"
#include "layout/yoloclient.h"

namespace {

// Messages for the user.
constexpr const char* SameLanguageMessage = "동일 언어라서 번역은 하지 않습니다.";
constexpr const char* DefaultEngineNeedsServer = "기본 번역엔진은 번역 서버가 있어야 가능합니다.";
constexpr const char* TranslationFailed = "번역에 실패했습니다.";
constexpr const char* LayoutFailed = "페이지 레이아웃 분석에 실패했습니다.";

constexpr int LayoutImageSize = 1024;
constexpr int PageJpegQuality = 100;
constexpr int RegionJpegQuality = 100;

// Coordinates coming from a service or a page are clamped to this range
// before they become integers.
constexpr double CoordLimit = 1e7;

int CeilInt(double v) { return num::CeilInt(v, CoordLimit); }
int RoundInt(double v) { return num::RoundHalfEven(v, CoordLimit); }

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

std::u16string ToUtf16(const std::string& s) {
  QString q = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
  return std::u16string(reinterpret_cast<const char16_t*>(q.utf16()), static_cast<size_t>(q.size()));
}

// Line breaks of a translation become spaces, except in a table of
// contents with dot leaders, where they separate the entries.
std::string FlattenTarget(const std::string& s) {
  if (s.find(". . . .") != std::string::npos) return s;
  std::string out = txt::ReplaceAll(s, "\r\n", " ");
  out = txt::ReplaceAll(out, "\n", " ");
  return txt::ReplaceAll(out, "\r", " ");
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
  FYoloDetections.clear();
  FArrayBlock.clear();

  // A page without characters: its non-text content only, nothing is sent.
  if (FPdfView.GetCharacterCount() == 0) {
    CreatePage();
    return true;
  }

  auto group = [this] {
    TArrayPdfRect lines;
    GroupingToLine(FPdfView, lines);
    FArrayBlock.clear();
    GroupingTextRect(lines, FArrayBlock);
  };
  if (FNoServer) {
    group();
  } else {
    FYoloDetections = AnalyzeLayout(FPdfView.PageNumber());
    if (FYoloDetections.empty()) {
      group();
      FNoServer = true;
    }
  }

  if (!FArrayBlock.empty() || !FYoloDetections.empty()) {
    if (FPdfView.GetCharacterCount() < 1 || Translate()) {
      CreatePage();
      return true;
    }
    if (FMessage.empty()) FMessage = TranslationFailed;
    return false;
  }
  if (FMessage.empty()) FMessage = LayoutFailed;
  return false;
}

TYOLODetections TPageCreator::AnalyzeLayout(int PageNumber) {
  TYOLORestClient client(LayoutServiceURL());
  if (FPdfView.PageNumber() != PageNumber) FPdfView.SetPageNumber(PageNumber);
  const int w = FPdfView.DeviceWidthAtZoom(1.0);
  const int h = FPdfView.DeviceHeightAtZoom(1.0);
  std::vector<uint8_t> stream;
  {
    QImage page = FPdfView.RenderPage(0, 0, w, h);
    QByteArray jpeg = EncodeJpeg(page, PageJpegQuality);
    stream.assign(jpeg.begin(), jpeg.end());
  }
  const double confidence = Read(ConfigIni, cfg::Confidence);
  TYOLOResponse response = client.AnalyzeImageStream(&stream, LayoutImageSize, confidence);
  if (!response.Success) return {};
  for (TYOLODetection& d : response.Detections)
    d.Text = Utf16ToUtf8(FPdfView.TextInRectangle(CeilInt(d.X1), CeilInt(d.Y1), CeilInt(d.X2), CeilInt(d.Y2)));
  return std::move(response.Detections);
}

bool TPageCreator::Translate() {
  TTranslator translator;
  translator.PdfView = &FPdfView;

  const TEngineInfo engine = ReadEngineSettings(ConfigIni, FEngine);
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
  translator.ApplyEngineSettings(engine);
  translator.Table = Read(ConfigIni, cfg::Table);
  try {
    FRects = FNoServer ? translator.Translate(FArrayBlock) : translator.Translate(FYoloDetections);
  } catch (const std::exception& e) {
    FRects.clear();
    FMessage = e.what();
    return false;
  }
  return true;
}

void TPageCreator::CreatePage() {
  // The measuring font first: a font that cannot be read stops the build
  // before a page is appended.
  TPdfTextMeasurer canvas(FFontName);
  canvas.SetPixelsPerInch(FPdfView.PixelsPerInch());
  FTargetPdf.AddPage(FTargetPdf.GetPageCount() + 1, FPdfView.GetPageWidth(), FPdfView.GetPageHeight());
  DrawObject();
  WritePageText(canvas);
}

void TPageCreator::DrawObject() {
  // The first layer: the source page as it stands without its text, so
  // that paths, pictures with their transparency, shadings and forms are
  // what the source shows, at their places.
  TPdf* source = FPdfView.Document();
  if (source) FTargetPdf.CopyPageGraphics(*source, FPdfView.PageNumber(), FShiftY);
  if (FNoServer) return;

  // On top, the regions the layout service found, copied as they look on
  // the page (a formula keeps its glyphs); a table only when its text is
  // not translated.
  const bool table = Read(ConfigIni, cfg::Table);
  const int pageW = FPdfPageWidth, pageH = FPdfPageHeight;
  for (const TYOLODetection& d : FYoloDetections) {
    const bool copy = d.ClassName == "figure" || d.ClassName == "isolate_formula" ||
                      (d.ClassName == "table" && !table);
    if (!copy) continue;
    TRect r{RoundInt(d.X1), RoundInt(d.Y1), RoundInt(d.X2), RoundInt(d.Y2)};
    if (!ClipToPage(r, pageW, pageH)) continue;
    QImage tile = FPdfView.RenderTile(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top, pageW, pageH);
    if (tile.isNull()) continue;
    QByteArray jpeg = EncodeJpeg(tile, RegionJpegQuality);
    if (jpeg.isEmpty()) continue;
    TPdfRectangle pr = FPdfView.DeviceToPage(r);
    FTargetPdf.AddJpegImage(jpeg, pr.Left, pr.Bottom, std::abs(pr.Right - pr.Left), std::abs(pr.Top - pr.Bottom));
  }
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
// How far the last line may reach below its block, in font sizes, when
// the space below is free.
constexpr double OverhangPart = 0.35;

// The block's box in device pixels, rounded up as it is written.
TRect CeilBox(const TTextRect& block) {
  return TRect{CeilInt(block.Left), CeilInt(block.Top), CeilInt(block.Right), CeilInt(block.Bottom)};
}

}  // namespace

void TPageCreator::WritePageText(TTextMeasurer& Canvas) {
  // Each block's box in page coordinates, for the free space below it.
  std::vector<TPdfRectangle> boxes;
  boxes.reserve(FRects.size());
  for (const TTextRect& block : FRects) boxes.push_back(FPdfView.DeviceToPage(CeilBox(block)));
  auto freeBelow = [&](size_t i) {
    double free = std::numeric_limits<double>::infinity();
    const TPdfRectangle& me = boxes[i];
    for (size_t j = 0; j < boxes.size(); ++j) {
      const TPdfRectangle& o = boxes[j];
      if (j == i || o.Top >= me.Top) continue;
      if (std::min(me.Right, o.Right) - std::max(me.Left, o.Left) <= 0) continue;
      free = std::min(free, std::max(0.0, me.Bottom - o.Top));
    }
    return free;
  };

  // The source's characters by their box centres, for the size of what a
  // block held (read when first needed).
  struct TSourceChar {
    double x, y, size;
  };
  std::vector<TSourceChar> chars;
  bool charsRead = false;
  auto largestSourceSize = [&](const TRect& box) {
    if (!charsRead) {
      charsRead = true;
      const int count = FPdfView.GetCharacterCount();
      for (int k = 0; k < count; ++k) {
        const TRect r = FPdfView.GetCharacterRectangle(k);
        chars.push_back({(r.Left + r.Right) / 2.0, (r.Top + r.Bottom) / 2.0, FPdfView.GetFontSize(k)});
      }
    }
    double largest = 0;
    for (const TSourceChar& ch : chars)
      if (ch.x >= box.Left && ch.x <= box.Right && ch.y >= box.Top && ch.y <= box.Bottom)
        largest = std::max(largest, ch.size);
    return largest;
  };

  for (size_t i = 0; i < FRects.size(); ++i) {
    TTextRect& block = FRects[i];
    if (ProcessMessages) ProcessMessages();
    std::string s = FlattenTarget(block.TargetText);
    if (s.empty()) s = block.Text;
    if (s.empty()) continue;

    const TRect box = CeilBox(block);
    const int width = box.Right - box.Left;
    const TPdfRectangle& pr = boxes[i];
    double blockSize = block.FontSize > 1 ? static_cast<double>(block.FontSize)
                                          : BestFontSize(Canvas, block.Text, static_cast<float>(block.Area));
    // A size estimated from the boxes of small marks (a row of dots) is not
    // the size of the text: no smaller than the smallest fitted size unless
    // the source's own characters there are that small.
    if (blockSize < SmallestFittedSize)
      blockSize = std::max(blockSize, std::min(SmallestFittedSize, largestSourceSize(box)));
    block.PdfRect = pr;
    const double factor = IsSingleByteText(block.TargetText) ? 1.2 : 0.95;

    // The lines of the text at a size, broken by the measured width of the
    // text in the font that draws it.
    auto split = [&](double size) {
      const int canvasSize = CeilInt(size);
      Canvas.SetFontSize(canvasSize);
      const int maxChars = CeilInt(width * factor / size);
      const float scale = static_cast<float>(canvasSize * FLanguageScale / size);
      std::vector<std::string> lines = SplitTextByCanvas(Canvas, s, maxChars, width, scale);
      // A text short enough in characters is not measured by the rule; a
      // line of it that still runs past the block is broken by width.
      const double limit = static_cast<double>(width) * scale * (1 + WidthTolerance);
      for (const std::string& line : lines)
        if (Canvas.TextWidth(TrimText(line)) > limit) return SplitTextByCanvas(Canvas, s, 0, width, scale);
      return lines;
    };
    // Whether the lines fit the block's height at a line gap of 0 or more,
    // the last one reaching at most a third of a line into free space below.
    const double height = pr.Top - pr.Bottom;
    const double overhang = freeBelow(i);
    auto fits = [&](const std::vector<std::string>& lines, double size) {
      const double need = static_cast<double>(lines.size()) * size;
      return need < height || need <= height + std::min(OverhangPart * size, overhang);
    };

    // A translation longer than its block is set smaller until it fits, so
    // that it does not run into what stands below.
    const double smallest =
        blockSize < SmallestFittedSize ? blockSize : std::max(SmallestFittedSize, blockSize * SmallestFittedPart);
    double size = blockSize;
    std::vector<std::string> lines = split(size);
    while (!fits(lines, size) && size > smallest) {
      size = std::max(smallest, size * ShrinkStep);
      lines = split(size);
    }

    // CreateText places a baseline: the first one sits a font size below
    // the block's top so that the line stays inside the block. Lines never
    // come closer than a font size apart (the gap a block too short for its
    // lines would get may be below 0): the last one may reach below.
    double y = pr.Top + FShiftY - size;
    const double gap = std::max(0.0f, LineSpace(lines, size, pr));
    for (const std::string& line : lines) {
      const std::string text = TrimText(line);
      if (text.empty()) continue;
      FTargetPdf.CreateText(ToUtf16(text), static_cast<float>(size), pr.Left, y, clBlack, 255);
      y -= gap + size;
    }
  }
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

#include "layout/pagecreator.h"

#include <QBuffer>

#include <algorithm>
#include <cmath>
#include <memory>

#include "layout/grouping.h"
#include "core/inifile.h"
#include "core/numeric.h"
#include "platform/pdfdocument.h"
#include "platform/pdfview.h"
#include "core/sentence.h"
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
constexpr int ObjectJpegQuality = 75;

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

QByteArray EncodeJpeg(const QImage& Image, int Quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!Image.save(&buffer, "JPG", Quality)) return QByteArray();
  return bytes;
}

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
  FCopyObjects = false;

  // A page without characters: its pictures only, nothing is sent.
  if (FPdfView.GetCharacterCount() == 0) {
    FCopyObjects = true;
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
  FCopyObjects = FNoServer;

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
  TTrueTypeMeasurer canvas(FFontName);
  canvas.SetPixelsPerInch(FPdfView.PixelsPerInch());
  FTargetPdf.AddPage(FTargetPdf.GetPageCount() + 1, FPdfView.GetPageWidth(), FPdfView.GetPageHeight());
  DrawObject();
  WritePageText(canvas);
}

void TPageCreator::DrawObject() {
  const bool table = Read(ConfigIni, cfg::Table);
  const int pageW = FPdfPageWidth, pageH = FPdfPageHeight;

  // Regions the layout service found, copied as they look on the page.
  if (!FNoServer) {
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

  // Page objects: the table rules when asked for; images, shadings and
  // forms when the page's own objects stand for its layout.
  const int count = FPdfView.GetObjectCount();
  for (int i = 0; i < count; ++i) {
    switch (FPdfView.GetObjectType(i)) {
      case otPath: {
        if (!table) break;
        const TPdfRectangle b = FPdfView.GetObjectBounds(i);
        if (!IsValidObject(b)) break;
        // Rules are stroked: the segments have no area to fill.
        FTargetPdf.CreatePath(static_cast<float>(b.Left), static_cast<float>(b.Top), fmNone, clBlack, 255, true,
                              clBlack, 255, 0.5);
        const double w = std::abs(b.Left - b.Right), h = std::abs(b.Top - b.Bottom);
        if (w < 5 && h > 10) {
          for (int x = CeilInt(b.Left); x <= CeilInt(b.Right); ++x) {
            FTargetPdf.MoveTo(static_cast<float>(x), static_cast<float>(b.Top + 7));
            FTargetPdf.LineTo(static_cast<float>(x), static_cast<float>(b.Bottom + 7));
          }
        } else if (w > 10 && h < 5) {
          for (int y = CeilInt(b.Bottom); y <= CeilInt(b.Top); ++y) {
            FTargetPdf.MoveTo(static_cast<float>(b.Left), static_cast<float>(y + 7));
            FTargetPdf.LineTo(static_cast<float>(b.Right), static_cast<float>(y + 7));
          }
        }
        FTargetPdf.ClosePath();
        FTargetPdf.AddPath();
        break;
      }
      case otImage: {
        if (!FCopyObjects) break;
        const TPdfRectangle b = FPdfView.GetObjectBounds(i);
        QImage bitmap = FPdfView.GetObjectBitmap(i);
        if (bitmap.isNull()) break;
        QByteArray jpeg = EncodeJpeg(bitmap, ObjectJpegQuality);
        if (jpeg.isEmpty()) break;
        FTargetPdf.AddJpegImage(jpeg, b.Left, b.Bottom + FShiftY, std::abs(b.Right - b.Left),
                                std::abs(b.Top - b.Bottom));
        break;
      }
      case otShading:
      case otForm: {
        if (!FCopyObjects) break;
        TPdfRectangle b = FPdfView.GetObjectBounds(i);
        if (!IsValidObject(b)) break;
        const TRect d = FPdfView.PageToDevice(b);
        TRect r = d;
        if (!ClipToPage(r, pageW, pageH)) break;
        // A part outside the page is left out, and the tile placed where
        // the part that remains sits.
        const bool clipped = r.Left != std::min(d.Left, d.Right) || r.Right != std::max(d.Left, d.Right) ||
                             r.Top != std::min(d.Top, d.Bottom) || r.Bottom != std::max(d.Top, d.Bottom);
        if (clipped) b = FPdfView.DeviceToPage(r);
        // Without the page's text: the translation takes its place.
        QImage tile =
            FPdfView.RenderTile(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top, pageW, pageH, ro0, reNoText);
        if (tile.isNull()) break;
        QByteArray jpeg = EncodeJpeg(tile, ObjectJpegQuality);
        if (jpeg.isEmpty()) break;
        FTargetPdf.AddJpegImage(jpeg, b.Left, b.Bottom + FShiftY, std::abs(b.Right - b.Left),
                                std::abs(b.Top - b.Bottom));
        break;
      }
      default:
        break;
    }
  }
}

void TPageCreator::WritePageText(TTextMeasurer& Canvas) {
  for (TTextRect& block : FRects) {
    if (ProcessMessages) ProcessMessages();
    std::string s = FlattenTarget(block.TargetText);
    if (s.empty()) s = block.Text;
    if (s.empty()) continue;

    const int l = CeilInt(block.Left), t = CeilInt(block.Top), r = CeilInt(block.Right), b = CeilInt(block.Bottom);
    const TPdfRectangle pr = FPdfView.DeviceToPage(TRect{l, t, r, b});
    const double size =
        block.FontSize > 1 ? static_cast<double>(block.FontSize)
                           : BestFontSize(Canvas, block.Text, static_cast<float>(block.Area));
    const int canvasSize = CeilInt(size);
    Canvas.SetFontSize(canvasSize);
    block.PdfRect = pr;

    const double factor = IsSingleByteText(block.TargetText) ? 1.2 : 0.95;
    const int maxChars = CeilInt((r - l) * factor / size);
    const float scale = static_cast<float>(canvasSize * FLanguageScale / size);
    const std::vector<std::string> lines = SplitTextByCanvas(Canvas, s, maxChars, r - l, scale);

    // CreateText places a baseline: the first one sits a font size below
    // the block's top so that the line stays inside the block.
    double y = pr.Top + FShiftY - size;
    const double gap = LineSpace(lines, size, pr);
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

#include "ocr/ocrpage.h"

#include <QBuffer>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/numeric.h"
#include "core/textsplit.h"
#include "core/utf.h"
#include "layout/yoloclient.h"
#include "platform/jpegencoder.h"
#include "platform/pdfdocument.h"
#include "platform/pdftextmeasure.h"

namespace {

// Size factor of a paragraph of several lines (line height in pixels to
// points), the baseline's distance below a box's top, and the largest size
// of a one-line paragraph.
constexpr double ParagraphSizeFactor = 0.54;
constexpr double BaselineOffset = 5.0;
constexpr int MaxLineFontSize = 20;
constexpr int FigureJpegQuality = 100;
constexpr double TableRuleWidth = 0.5;
using num::RoundCoord;

// Writes Text with its baseline start at the box's left edge, a little below
// its top; a text of blanks only is not written.
void WriteText(TPdf& Target, const std::string& Text, float Size, const TPdfRectangle& Box) {
  if (txt::Trim(Text).empty()) return;
  Target.CreateText(Utf8ToUtf16(Text), Size, Box.Left, Box.Top - BaselineOffset, clBlack, 255);
}

TRect ScaledRect(const TRect& r, double f) {
  return TRect{RoundCoord(r.Left * f), RoundCoord(r.Top * f), RoundCoord(r.Right * f), RoundCoord(r.Bottom * f)};
}

// The paragraph with every box multiplied by F.
TTesseractParagraph ScaledParagraph(const TTesseractParagraph& Paragraph, double F) {
  TTesseractParagraph p = Paragraph;
  p.BoundingRect = ScaledRect(p.BoundingRect, F);
  for (TTesseractTextLine& line : p.TextLines) {
    line.BoundingRect = ScaledRect(line.BoundingRect, F);
    for (TTesseractWord& w : line.Words) w.BoundingRect = ScaledRect(w.BoundingRect, F);
  }
  return p;
}

bool StartRecognition(TTesseractOCR5& Engine, TOcrPageJob Record, TOcrPageJob& Job) {
  if (Engine.Busy() || Record.Image.isNull()) return false;
  if (!Engine.SetImage(EncodeBmp(Record.Image, Record.PixelsPerInch * Record.ImageScale))) return false;
  Engine.SetRectangle(TRect{0, 0, Record.ImageWidth, Record.ImageHeight});
  Engine.SetPageSegMode(PSM_AUTO);
  Job = std::move(Record);
  Engine.Recognize(true, false);
  return true;
}

}  // namespace

TOcrImageSize OcrImageSize(double PageWidth, double PageHeight, double PixelsPerInch) {
  const TImageSize image = PageImageSize(PageWidth, PageHeight, PixelsPerInch);
  TOcrImageSize size;
  size.Width = image.Width;
  size.Height = image.Height;
  size.Scale = image.Scale;
  size.TooLarge = image.Scaled() && PixelsPerInch * image.Scale < OcrMinPixelsPerInch;
  return size;
}

QByteArray EncodeBmp(const QImage& Image, double PixelsPerInch) {
  QImage image = Image;
  const int dotsPerMeter = RoundCoord(PixelsPerInch / 0.0254);
  image.setDotsPerMeterX(dotsPerMeter);
  image.setDotsPerMeterY(dotsPerMeter);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "BMP")) return QByteArray();
  return bytes;
}

bool StartPageRecognition(TTesseractOCR5& Engine, TPdf& Source, int Page, double PixelsPerInch,
                          TOcrPageJob& Job) {
  if (Engine.Busy()) return false;
  Source.SetPageNumber(Page);
  TOcrPageJob record;
  record.PageNumber = Page;
  record.PageWidth = Source.GetPageWidth();
  record.PageHeight = Source.GetPageHeight();
  record.PixelsPerInch = PixelsPerInch;
  const TOcrImageSize size = OcrImageSize(record.PageWidth, record.PageHeight, PixelsPerInch);
  if (size.TooLarge) throw std::runtime_error(OcrPageTooLargeMessage);
  record.ImageWidth = size.Width;
  record.ImageHeight = size.Height;
  record.ImageScale = size.Scale;
  record.Image = Source.RenderPage(0, 0, record.ImageWidth, record.ImageHeight, ro0, reNone, clWhite);
  return StartRecognition(Engine, std::move(record), Job);
}

bool StartRegionRecognition(TTesseractOCR5& Engine, const QImage& Image, double PixelsPerInch,
                            TOcrPageJob& Job) {
  TOcrPageJob record;
  record.PixelsPerInch = PixelsPerInch;
  record.ImageWidth = Image.width();
  record.ImageHeight = Image.height();
  record.Image = Image;
  record.Region = true;
  return StartRecognition(Engine, std::move(record), Job);
}

TPdfRectangle ImageBoxToPage(const TRect& Box, const TOcrPageJob& Job) {
  TPdfRectangle r;
  if (Job.ImageWidth <= 0 || Job.ImageHeight <= 0) return r;
  const double sx = Job.PageWidth / Job.ImageWidth, sy = Job.PageHeight / Job.ImageHeight;
  r.Left = Box.Left * sx;
  r.Right = Box.Right * sx;
  r.Top = Job.PageHeight - Box.Top * sy;
  r.Bottom = Job.PageHeight - Box.Bottom * sy;
  return r;
}

bool IsSentence(const TTesseractTextLine& Line) {
  const size_t n = Line.Words.size();
  if (n < 2) return false;
  size_t bytes = 0;
  long long gaps = 0;
  for (size_t i = 0; i < n; ++i) {
    bytes += Line.Words[i].Text.size();
    if (i > 0) gaps += Line.Words[i].BoundingRect.Left - Line.Words[i - 1].BoundingRect.Right;
  }
  // Words without text or a line without width do not come out of the
  // engine; they are taken as one string rather than divided by zero.
  if (bytes == 0) return true;
  const float charWidth =
      static_cast<float>(Line.BoundingRect.Right - Line.BoundingRect.Left) / static_cast<float>(bytes);
  const float denominator = static_cast<float>(n) * charWidth;
  if (denominator == 0) return gaps <= 0;
  const float ratio = static_cast<float>(gaps) / denominator;
  return !(ratio > 1);
}

std::string GetLineText(const TTesseractTextLine& Line) {
  std::string s;
  for (const TTesseractWord& w : Line.Words) s += " " + w.Text;
  return s;
}

int BestFontSize(TTextMeasurer& Canvas, const TTesseractTextLine& Line) {
  int size = RoundCoord(static_cast<float>(Line.BoundingRect.Bottom - Line.BoundingRect.Top));
  Canvas.SetFontSize(size);
  while (size > 1) {
    bool fits = true;
    for (const TTesseractWord& w : Line.Words) {
      if (w.BoundingRect.Right - w.BoundingRect.Left < Canvas.TextWidth(w.Text)) {
        fits = false;
        break;
      }
    }
    if (fits) break;
    --size;
    Canvas.SetFontSize(size);
  }
  return std::min(size, MaxLineFontSize);
}

float ParagraphFontSize(TTextMeasurer& Canvas, const TTesseractParagraph& Paragraph) {
  const size_t n = Paragraph.TextLines.size();
  if (n > 1) {
    const long double height = Paragraph.BoundingRect.Bottom - Paragraph.BoundingRect.Top;
    return static_cast<float>(height * ParagraphSizeFactor / static_cast<long double>(n));
  }
  if (n == 1) return static_cast<float>(BestFontSize(Canvas, Paragraph.TextLines.front()));
  return 0;
}

void DrawObject(TPdf& Target, const TOcrPageJob& Job, const TYOLODetections& Detections) {
  for (const TYOLODetection& d : Detections) {
    const int x1 = RoundCoord(d.X1), y1 = RoundCoord(d.Y1), x2 = RoundCoord(d.X2), y2 = RoundCoord(d.Y2);
    const TRect box{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    if (d.ClassName == "figure" || d.ClassName == "isolate_formula") {
      // The region cut from the page image, kept within the image.
      const TRect cut{std::max(box.Left, 0), std::max(box.Top, 0), std::min(box.Right, Job.Image.width()),
                      std::min(box.Bottom, Job.Image.height())};
      if (cut.Right <= cut.Left || cut.Bottom <= cut.Top) continue;
      const QImage tile = Job.Image.copy(cut.Left, cut.Top, cut.Right - cut.Left, cut.Bottom - cut.Top);
      if (tile.isNull()) continue;
      const QByteArray jpeg = EncodeJpeg(tile, FigureJpegQuality);
      if (jpeg.isEmpty()) continue;
      const TPdfRectangle pr = ImageBoxToPage(cut, Job);
      Target.AddJpegImage(jpeg, pr.Left, pr.Bottom, std::abs(pr.Right - pr.Left), std::abs(pr.Top - pr.Bottom));
    } else if (d.ClassName == "table") {
      // The table's outline as a stroked rule, like the page creator's
      // table rules.
      const TPdfRectangle pr = ImageBoxToPage(box, Job);
      Target.CreatePath(pr.Left, pr.Top, fmNone, clBlack, 255, true, clBlack, 255, TableRuleWidth);
      Target.LineTo(pr.Right, pr.Top);
      Target.LineTo(pr.Right, pr.Bottom);
      Target.LineTo(pr.Left, pr.Bottom);
      Target.ClosePath();
      Target.AddPath();
    }
  }
}

int BuildOcrPage(TPdf& Target, const TOcrPageJob& Job, const TTesseractPageLayout& Layout,
                 const TOcrPageOptions& Options, const TWaitHook& Hook) {
  // The measuring font first: a font that cannot be read stops the build
  // before a page is appended. Lines are measured as they are written.
  const std::shared_ptr<TPdfTextMeasurer> measurer = Target.TextMeasurer(Options.FontFile);
  TPdfTextMeasurer& canvas = *measurer;
  canvas.SetPixelsPerInch(Job.PixelsPerInch);
  // The layout service is asked before the page is begun: a request
  // cancelled while it waits leaves no page. Its regions are in pixels of
  // the recognised image.
  TYOLODetections detections;
  if (!Options.NoServer && !Job.Image.isNull()) {
    const TImageSize imageSize{Job.Image.width(), Job.Image.height(), Job.Image.width(), Job.Image.height(), 1};
    detections = AnalyzePageLayout(Job.Image, imageSize, Options.LayoutURL, OcrLayoutConfidence, Hook);
    if (Hook.IsCancelled()) return 0;
  }
  const int page = Target.GetPageCount() + 1;
  Target.AddPage(page, Job.PageWidth, Job.PageHeight);

  // Sizes are measured as on an image of the page at full resolution.
  const double upscale = Job.ImageScale > 0 && Job.ImageScale < 1 ? 1 / Job.ImageScale : 1;
  for (const TTesseractParagraph& para : Layout.Paragraphs) {
    const float size = upscale == 1 ? ParagraphFontSize(canvas, para)
                                    : ParagraphFontSize(canvas, ScaledParagraph(para, upscale));
    if (!(size > 0)) continue;
    for (const TTesseractTextLine& line : para.TextLines) {
      if (line.Words.size() > 1 && IsSentence(line)) {
        WriteText(Target, GetLineText(line), size, ImageBoxToPage(line.BoundingRect, Job));
        continue;
      }
      for (const TTesseractWord& w : line.Words) {
        const TRect box{w.BoundingRect.Left, line.BoundingRect.Top, w.BoundingRect.Right, line.BoundingRect.Bottom};
        WriteText(Target, w.Text, size, ImageBoxToPage(box, Job));
      }
    }
  }

  // Figures and tables go over the text, as the layout service found them.
  if (!detections.empty()) DrawObject(Target, Job, detections);
  return page;
}

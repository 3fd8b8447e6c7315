// Page OCR: a source page rendered at screen resolution goes to the OCR
// engine, and the recognised layout becomes a new PDF page of the same
// size, with the recognised lines as text at their places and, when the
// layout service answers, the page's figures and formulas as images and its
// tables as outlines.
#pragma once

#include <QByteArray>
#include <QImage>
#include <string>

#include "core/globaltypes.h"
#include "core/pageimage.h"
#include "core/yolotypes.h"
#include "platform/pdftypes.h"
#include "ocr/tesseractocr.h"
#include "translation/httpclient.h"

class TPdf;
class TTextMeasurer;

// What a page recognition records when it starts. Its end event builds the
// page from this record, whatever page the views show by then.
struct TOcrPageJob {
  int PageNumber = 0;        // 1-based source page; 0 for a captured region
  double PageWidth = 0;      // the source page in points
  double PageHeight = 0;
  double PixelsPerInch = 96;
  int ImageWidth = 0;        // the recognised image in pixels
  int ImageHeight = 0;
  // Image pixels per pixel of the page at PixelsPerInch: 1, or less for a
  // page too large to be rendered whole (see OcrImageSize).
  double ImageScale = 1;
  QImage Image;              // the recognised image
  // Why the page's image was drawn only as far as its drawing got (None:
  // drawn whole).
  TPdfPassCut Cut = TPdfPassCut::None;
  bool Region = false;       // started by the region command: no page is built
};

// Confidence threshold of the layout request made for an OCR page.
inline constexpr double OcrLayoutConfidence = 0.25;

// A page is recognised from its image at screen resolution, or, when that
// would be too large to render whole, from one scaled down to fit (see
// PageImageSize). Scaled down below this many image pixels per inch of the
// page, even large print is too small to be read: such a page is refused.
inline constexpr double OcrMinPixelsPerInch = 12;
inline constexpr const char* OcrPageTooLargeMessage = "페이지가 너무 커서 OCR할 수 없습니다.";

struct TOcrImageSize {
  int Width = 0;
  int Height = 0;
  double Scale = 1;        // as TOcrPageJob::ImageScale
  bool TooLarge = false;   // refused: it would have to be scaled below OcrMinPixelsPerInch
};
// The image a page of PageWidth x PageHeight points is recognised from:
// its PageImageSize, refused when scaled below OcrMinPixelsPerInch.
TOcrImageSize OcrImageSize(double PageWidth, double PageHeight, double PixelsPerInch);

// The image as a BMP file image that carries its resolution.
QByteArray EncodeBmp(const QImage& Image, double PixelsPerInch);

// Renders Page of Source (W x H pixels at PixelsPerInch, on white, scaled
// down as OcrImageSize says for a very large page), hands
// it to the engine with the whole image as the rectangle and automatic page
// segmentation, and starts the threaded recognition. Job receives the
// record before the recognition starts. False, with nothing started and no
// event to follow, when the engine refuses the image (busy, unreadable).
// Throws EPdfError for a page outside the document, and std::runtime_error
// with OcrPageTooLargeMessage for a page too large to be recognised.
bool StartPageRecognition(TTesseractOCR5& Engine, TPdf& Source, int Page, double PixelsPerInch,
                          TOcrPageJob& Job);
// The same for a captured region of the screen; the record is marked as a
// region.
bool StartRegionRecognition(TTesseractOCR5& Engine, const QImage& Image, double PixelsPerInch,
                            TOcrPageJob& Job);

struct TOcrPageOptions {
  // The TrueType file loaded in the target document; also the font that
  // one-line paragraphs are measured with.
  std::string FontFile;
  // True: no layout request, the page carries its text only.
  bool NoServer = false;
  // The layout service's endpoint (see LayoutServiceURL).
  std::string LayoutURL;
};

// Appends a page of the job's page size to Target (open, with the font of
// Options.FontFile loaded): every recognised line, or word by word, as
// black text at its place, then the layout service's figures, formulas and
// tables. Hook runs while the layout request waits (AnalyzePageLayout).
// Returns the new page's number; 0, with nothing appended, when the hook
// cancelled the layout request. Throws std::runtime_error when the font
// cannot be read, before anything is appended.
int BuildOcrPage(TPdf& Target, const TOcrPageJob& Job, const TTesseractPageLayout& Layout,
                 const TOcrPageOptions& Options, const TWaitHook& Hook);

// --- The steps of the page build ---

// A box in image pixels to page points (y upwards), for the page and image
// sizes of the job.
TPdfRectangle ImageBoxToPage(const TRect& Box, const TOcrPageJob& Job);
// Whether a line of two or more words is set as one string: the gaps
// between its words add up to at most the number of words times the mean
// width of one text byte.
bool IsSentence(const TTesseractTextLine& Line);
// The line's words, each after one blank.
std::string GetLineText(const TTesseractTextLine& Line);
// The point size of a one-line paragraph: from the line height in pixels
// down by one until every word's measured width fits its box, at most 20.
int BestFontSize(TTextMeasurer& Canvas, const TTesseractTextLine& Line);
// The point size of a paragraph's text; 0 when it is not to be written.
float ParagraphFontSize(TTextMeasurer& Canvas, const TTesseractParagraph& Paragraph);
// Figures and formulas cut from the job's image as JPEG images, tables as
// stroked outlines (0.5 point, black), on Target's current page.
void DrawObject(TPdf& Target, const TOcrPageJob& Job, const TYOLODetections& Detections);

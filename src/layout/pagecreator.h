// One source page becomes one translated page: the page's text blocks come
// from the layout detection service or from grouping its characters, are
// translated, and are written into a new page of the target document over
// a copy of the source page's non-text content.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/globaltypes.h"
#include "core/yolotypes.h"

class TPdf;
class TPdfView;
class TTextMeasurer;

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

  // Lets the application's event queue run; called once per written block.
  std::function<void()> ProcessMessages = [] {};

  // Builds the page. True: a page was appended and PdfRects holds the
  // translated blocks. False: nothing was appended and Message says why.
  bool Execute();

  const std::string& Message() const { return FMessage; }
  const TArrayPdfRect& PdfRects() const { return FRects; }

  // The source page's size in pixels at the view's pixels per inch.
  int PageWidthPixels() const { return FPdfPageWidth; }
  int PageHeightPixels() const { return FPdfPageHeight; }

 protected:
  TYOLODetections AnalyzeLayout(int PageNumber);
  bool Translate();
  void CreatePage();
  void DrawObject();
  void WritePageText(TTextMeasurer& Canvas);

  TPdfView& FPdfView;
  TPdf& FTargetPdf;
  std::string FFontName;
  TLanguagePair FLanguagePair;
  double FLanguageScale = 1.0;
  bool FNoServer = false;
  std::string FMessage;
  TTranslationEngine FEngine = teDefault;
  double FShiftY = 0;
  TYOLODetections FYoloDetections;
  TArrayPdfRect FRects;
  int FPdfPageWidth = 0;
  int FPdfPageHeight = 0;
  TArrayPdfRect FArrayBlock;
};

// The gap between the lines of a block: starts at FontSize + max(12 % of
// FontSize, 3) and shrinks by one point until the lines fit the height of
// Bounds (page coordinates); never below 0 once it has reached 0 or less.
float LineSpace(const std::vector<std::string>& Lines, double FontSize, const TPdfRectangle& Bounds);

// A whole font size for a block without one: the largest size from 24 down
// to 6 whose one-line extent of Text in the canvas's font stays below Area,
// times 0.8 rounded up; 10 for an empty text or a zero area. Leaves the
// canvas at the size it tried last.
int BestFontSize(TTextMeasurer& Canvas, const std::string& Text, float Area);

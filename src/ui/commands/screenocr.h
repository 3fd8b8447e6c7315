// Screen-region OCR: the global hot key Ctrl+Shift+C (and the hidden item
// "화면 OCR") takes a screenshot of the primary screen, the capture window
// lets the user select a rectangle of it, and the text recognised there
// goes to the clipboard and to the OCR text window.
#pragma once

#include <QImage>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>

#include "core/pagetext.h"  // TRect
#include "ui/commands/commandcontext.h"

class TfrmCaptureWindow;
class TfrmOCRText;
class TTesseractOCR5;

class TScreenOCRCommands : public TCommandGroup {
 public:
  // Recognises the text of an image synchronously; no value when the
  // engine is busy with another recognition (nothing is published then).
  using TRecogniser = std::function<std::optional<std::string>(const QImage& Part)>;

  explicit TScreenOCRCommands(TCommandContext& context);
  ~TScreenOCRCommands() override;
  void Bind() override;

  // The process-wide OCR engine (not owned); without one (the engine did
  // not load) the screen OCR does nothing.
  void SetEngine(TTesseractOCR5* Engine);
  // Recognition by another means than the engine (tests).
  void SetRecogniser(TRecogniser Recogniser) { FRecogniser = std::move(Recogniser); }
  // The Tesseract language string of the ticked "OCR 언어" item.
  std::string GetTestData() const;

  // The global hot key: the menu item's command, unless a modal dialog is
  // open or a capture is under way.
  void WMHotKey();
  // Hides the main window, takes the screenshot, shows the window again and
  // opens the capture window over the screen.
  void mnuOCRScreenClick();
  // Opens the capture window over the given screenshot.
  void StartCapture(const QImage& Screen);
  // The capture window's selection is finished.
  void FinishSelectionROI();
  // Recognises the region of the image and publishes the text.
  void OCRScreen(const QImage& Bmp, const TRect& Region);

  TfrmCaptureWindow& CaptureWindow() const;
  TfrmOCRText& OCRText() const;

 private:
  // The text to the clipboard and into the OCR text window, which is shown.
  void Publish(const std::string& Text);

  QImage FScreen;  // the last screenshot
  QPointer<TfrmCaptureWindow> FCapture;
  QPointer<TfrmOCRText> FOCRText;
  TRecogniser FRecogniser;
};

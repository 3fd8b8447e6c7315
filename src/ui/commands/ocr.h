// The OCR commands: the engine's load at the window's first showing and its
// language items, the current page, a page range (a chain of the engine's
// end events, one page at a time), a region of the source view and an image
// file; the engine's events build the OCR pages in the per-page translated
// document.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ocr/ocrlanguage.h"
#include "ocr/ocrpage.h"
#include "ui/commands/commandcontext.h"
#include "ui/dialogs/dialogs.h"
#include "ui/models/translatemodel.h"  // TPageRange

class TTesseractOCR5;

class TOcrCommands : public TCommandGroup {
 public:
  explicit TOcrCommands(TCommandContext& context);
  ~TOcrCommands() override;
  void Bind() override;

  // The process-wide engine; none before the load or after a failed one.
  TTesseractOCR5* Engine() const { return FTesseract.get(); }
  // How the engine is made; a test may replace it before the window is
  // shown.
  std::function<std::unique_ptr<TTesseractOCR5>(TJobSeam&)> EngineFactory;

  // Creates the engine and loads the ticked language; once per process.
  void LoadOCREngine();
  // The language item that is ticked, and its Tesseract language string.
  TOcrLanguage CheckedLanguage() const;
  std::string GetTestData() const;
  // The shared handler of the three language items.
  void mnuOCREngClick();

  void mnuOCRPageClick();
  void mnuOCRDocumentClick();
  void mnuOCRSelectClick();
  void mnuOCRImageClick();

  // The engine's events.
  void OnRecognizeBegin();
  void OnRecognizeEnd(bool Canceled);

  // A document OCR is under way.
  bool DocumentOCR() const { return FDocumentOCR; }

  // For shutdown: ends a running recognition (letting events run) and the
  // run it belongs to, and lets the engine go. Nothing is shown.
  void Shutdown();

 private:
  // Starts the recognition of the page the source view shows; false when
  // nothing was started (the user has been told why).
  bool OCRCurrentPage();
  // After the page of a document run was built: the next page, the end with
  // the save, or the end after Cancel.
  void NextPageOCR();
  void RecognizeEnd();
  // Ends the run (or the single recognition) that holds the seam: the
  // progress window hidden, the cursor restored.
  void EndRun();
  // A run that cannot go on: ended, then Message in an error box.
  void StopRun(TMsgKind Kind, const std::string& Message);
  void ShowBuiltPage();
  void SaveDocumentOCR();
  bool ReloadLanguage();

  std::unique_ptr<TTesseractOCR5> FTesseract;
  bool FLoadTried = false;
  // The seam is held by a recognition of ours (a page, a region or a whole
  // document run).
  bool FHoldsSeam = false;
  bool FDocumentOCR = false;
  TPageRange FRange;
  // The recognition under way, as recorded when it started.
  TOcrPageJob FJob;
  // Pages of the document run recognised from an image drawn only in part.
  std::vector<TCutPage> FShortPages;
};

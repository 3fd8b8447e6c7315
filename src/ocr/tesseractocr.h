// The OCR engine: Tesseract 5 with Leptonica behind one QObject that lives
// on the GUI thread.
//
// A threaded recognition runs on the job seam's worker path; its begin,
// progress and end events reach the GUI thread through blocking hand-overs
// from the worker, so every handler runs on the GUI thread while the worker
// waits. The GUI thread never waits for the worker: an end handler may start
// the next recognition at once, because Busy is already false when it runs.
#pragma once

#include <QByteArray>
#include <QObject>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/pagetext.h"  // TRect

class TJobSeam;
struct Pix;
namespace tesseract {
class TessBaseAPI;
class ETEXT_DESC;
}  // namespace tesseract

// The page layout of a recognition; boxes are pixels of the recognised
// image, y downwards.
struct TTesseractWord {
  TRect BoundingRect;
  std::string Text;  // UTF-8
};
struct TTesseractTextLine {
  TRect BoundingRect;
  std::vector<TTesseractWord> Words;
};
struct TTesseractParagraph {
  TRect BoundingRect;
  std::vector<TTesseractTextLine> TextLines;
};
struct TTesseractPageLayout {
  std::vector<TTesseractParagraph> Paragraphs;
};

// Page segmentation modes the program uses (Tesseract's numbering).
inline constexpr int PSM_AUTO = 3;  // automatic, without orientation and script detection

// The folder of trained data for a Tesseract language string ("eng",
// "kor+eng"): the "tessdata/" folder beside the program when it holds a
// ".traineddata" file for every language of the string, else the empty
// text, which stands for Tesseract's own default data folder. Never looks at
// the current directory.
std::string TessDataPath(const std::string& Language);

class TTesseractOCR5 : public QObject {
  Q_OBJECT
 public:
  // Seam gives the worker path and the event pump; it must outlive the
  // engine.
  explicit TTesseractOCR5(TJobSeam& Seam, QObject* parent = nullptr);
  // Cancels a running recognition and waits for it, letting events run;
  // the handlers of the engine's events are disconnected first.
  ~TTesseractOCR5() override;
  TTesseractOCR5(const TTesseractOCR5&) = delete;
  TTesseractOCR5& operator=(const TTesseractOCR5&) = delete;

  // (Re)initialises the engine with the trained data of Language found in
  // DataPath (empty: Tesseract's default folder). False when that fails;
  // the engine then has no usable language and its recognitions end
  // without text until a later Initialize succeeds. While a recognition
  // runs the change is kept and applied as soon as that recognition has
  // ended, before its end event; Initialize then returns true,
  // InitializePending() is true, and OnDeferredInitialize reports the
  // outcome.
  bool Initialize(const std::string& DataPath, const std::string& Language);
  bool InitializePending() const;
  // The language of the last successful initialisation; empty when the
  // engine has no usable language.
  const std::string& Language() const { return FLanguage; }
  bool Ready() const { return FReady; }

  // The image to recognise, from image bytes in any format Leptonica reads
  // (BMP, PNG, JPEG, TIFF...) or from a file. False, changing nothing,
  // while Busy or when the image cannot be read.
  bool SetImage(const QByteArray& Stream);
  bool SetImage(const std::string& FileName);
  // Restricts the recognition to a rectangle of the image (Left, Top,
  // Right, Bottom); an empty rectangle means the whole image. Ignored while
  // Busy.
  void SetRectangle(const TRect& Rect);
  // Ignored while Busy.
  void SetPageSegMode(int Mode);

  // Recognises the image with page layout analysis. Ignored while Busy.
  // With UseThread the recognition runs on the worker path and this returns
  // at once; the events always follow. Without it the recognition runs on
  // the calling thread, with the events there unless Silent.
  void Recognize(bool UseThread, bool Silent);
  // Synchronous recognition of the text alone (PageLayout stays as it
  // was); the empty text while Busy. No events when Silent.
  std::string RecognizeAsText(bool Silent);

  // True from the start of a recognition until just before its end event.
  bool Busy() const { return FBusy.load(); }
  // The text of the last recognition, lines separated by CR LF.
  const std::string& UTF8Text() const { return FText; }
  // The layout of the last threaded (or layout) recognition; empty after a
  // failed one.
  const TTesseractPageLayout& PageLayout() const { return FLayout; }

  // Asks a running recognition to stop; it ends with its end event,
  // cancelled and without text.
  void Cancel();
  // For shutdown: cancels a running recognition and lets events run until
  // Busy is false. The end event still arrives.
  void CancelAndWait();

 signals:
  void OnRecognizeBegin();
  // Percentages only when they change. Setting Cancel stops the recognition.
  void OnRecognizeProgress(int Progress, bool& Cancel);
  void OnRecognizeEnd(bool Canceled);
  // The outcome of an Initialize that had to wait for a recognition.
  void OnDeferredInitialize(bool Ok);

 private:
  struct TResult {
    bool Ok = false;
    bool Canceled = false;
    std::string Text;
    TTesseractPageLayout Layout;
  };
  struct TPendingInit {
    std::string DataPath;
    std::string Language;
  };
  struct TPixDeleter {
    void operator()(Pix* p) const;
  };
  struct TApiDeleter {
    void operator()(tesseract::TessBaseAPI* a) const;
  };
  using TPixPtr = std::unique_ptr<Pix, TPixDeleter>;

  bool InitEngine(const std::string& DataPath, const std::string& Language);
  // Runs one recognition on the calling thread; events only when Events.
  TResult Run(bool WithLayout, bool Events);
  // Applies an Initialize that waited for the recognition (GUI thread).
  void ApplyPending();
  void ReportProgress(int Progress);
  bool SetPix(TPixPtr Image);
  static bool ProgressCallback(tesseract::ETEXT_DESC* Monitor, int, int, int, int);
  static bool CancelCallback(void* Self, int Words);

  TJobSeam& FSeam;
  std::unique_ptr<tesseract::TessBaseAPI, TApiDeleter> FApi;
  bool FReady = false;
  std::string FLanguage;
  TPixPtr FImage;
  TRect FRect;
  int FPageSegMode = PSM_AUTO;
  std::string FText;
  TTesseractPageLayout FLayout;
  std::atomic<bool> FBusy{false};
  std::atomic<bool> FCancel{false};
  // Set for the recognition under way: whether it reports events, and the
  // last percentage it reported.
  bool FEvents = false;
  int FLastProgress = -1;
  // An Initialize that waits for the running recognition (GUI thread only).
  std::optional<TPendingInit> FPending;
};

// Tesseract recognises a page about as fast with one OpenMP thread as with
// one per processor, which mostly keep the other processors spinning.
// OpenMP reads OMP_THREAD_LIMIT once, while the libraries are loaded, before
// main runs: so when it is not set, this sets it to 1 and starts the program
// again from its own file, by that file's real name, so that the program
// keeps its name (ps, top, pgrep, desktop monitors). Returns only when
// nothing was started again: the limit was set already, or the start failed
// (then the program runs on with OpenMP's own default). Call it first thing
// in main, with main's own Argv.
void LimitOcrThreads(char** argv);

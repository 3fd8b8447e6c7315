/*
 * Drives one Tesseract engine: an image read by Leptonica, an optional rectangle and a
 * segmentation mode are set while idle, then Recognize runs the engine on the calling thread or on
 * a worker of the job seam and stores the text with CR LF breaks and the paragraph, line and word
 * layout. FBusy guards every setter. A language change asked for while busy waits and is applied
 * when the recognition ends, before Busy clears and the end event goes out. Cancel and progress
 * reach the engine through its monitor callbacks, and progress events are sent on the GUI thread.
 */
#include "ocr/tesseractocr.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <QThread>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "core/programdir.h"
#include "core/textsplit.h"
#include "jobs/jobseam.h"

namespace {

// Tesseract ends lines with LF; the program's texts use CR LF.
std::string WithCrLf(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    // Each LF gets a CR before it: "a\nb" becomes "a\r\nb".
    if (*p == '\n') out += '\r';
    out += *p;
  }
  return out;
}

struct TTextDeleter {
  // Text from GetUTF8Text is released with delete[].
  void operator()(char* s) const { delete[] s; }
};
using TTessText = std::unique_ptr<char, TTextDeleter>;

TRect Box(const tesseract::ResultIterator& it, tesseract::PageIteratorLevel level) {
  TRect r;
  // A level without a box gives an empty rectangle, not partly written coordinates.
  if (!it.BoundingBox(level, &r.Left, &r.Top, &r.Right, &r.Bottom)) r = TRect{};
  return r;
}

// Paragraphs, lines and words of the last recognition, in reading order.
TTesseractPageLayout ReadLayout(tesseract::TessBaseAPI& api) {
  TTesseractPageLayout layout;
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it) return layout;
  do {
    // Words of non-text blocks and empty words are skipped, so they start neither a paragraph nor
    // a line.
    if (!tesseract::PTIsTextType(it->BlockType()) || it->Empty(tesseract::RIL_WORD)) continue;
    // The first kept word opens a paragraph even in the middle of one, so every word has a
    // paragraph and a line to land in.
    if (layout.Paragraphs.empty() || it->IsAtBeginningOf(tesseract::RIL_PARA))
      layout.Paragraphs.push_back({Box(*it, tesseract::RIL_PARA), {}});
    TTesseractParagraph& para = layout.Paragraphs.back();
    if (para.TextLines.empty() || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE))
      para.TextLines.push_back({Box(*it, tesseract::RIL_TEXTLINE), {}});
    std::vector<TTesseractWord>& words = para.TextLines.back().Words;
    TTessText text(it->GetUTF8Text(tesseract::RIL_WORD));
    const TRect box = Box(*it, tesseract::RIL_WORD);
    // A word with no blank before it joins the line's previous word: its text is appended and the
    // box grows to the union of both.
    if (!words.empty() && it->BlanksBeforeWord() == 0) {
      // Korean comes out in pieces with no blank between them; the pieces
      // make one word, as in the recognised text.
      TTesseractWord& word = words.back();
      if (text) word.Text += text.get();
      word.BoundingRect = TRect{std::min(word.BoundingRect.Left, box.Left), std::min(word.BoundingRect.Top, box.Top),
                                std::max(word.BoundingRect.Right, box.Right),
                                std::max(word.BoundingRect.Bottom, box.Bottom)};
    } else {
      // A null text still gives a word that keeps its box.
      words.push_back({box, text ? text.get() : ""});
    }
  } while (it->Next(tesseract::RIL_WORD));
  return layout;
}

}  // namespace

std::string TessDataPath(const std::string& Language) {
  // Only the program's own tessdata directory is used; each part of a language such as "kor+eng"
  // must have its .traineddata file there.
  const std::string own = ProgramPath("tessdata/");
  std::vector<std::string> languages;
  SplitTextByDelimiter(Language, "+", languages);
  // When the split gives no part, the path is empty.
  if (languages.empty()) return {};
  std::error_code ec;
  for (const std::string& lang : languages)
    if (!std::filesystem::is_regular_file(own + lang + ".traineddata", ec)) return {};
  return own;
}

void TTesseractOCR5::TPixDeleter::operator()(Pix* p) const { pixDestroy(&p); }

void TTesseractOCR5::TApiDeleter::operator()(tesseract::TessBaseAPI* a) const {
  // End releases the engine's data before the object is deleted.
  a->End();
  delete a;
}

TTesseractOCR5::TTesseractOCR5(TJobSeam& Seam, QObject* parent)
    : QObject(parent), FSeam(Seam), FApi(new tesseract::TessBaseAPI) {}

TTesseractOCR5::~TTesseractOCR5() {
  // Signals are cut first, so no slot runs on an object being destroyed while the recognition is
  // cancelled and waited for.
  disconnect(this, nullptr, nullptr, nullptr);
  CancelAndWait();
}

bool TTesseractOCR5::Initialize(const std::string& DataPath, const std::string& Language) {
  if (FBusy) {
    // Never under a running recognition: applied when it has ended.
    FPending = TPendingInit{DataPath, Language};
    return true;
  }
  // A direct init drops any change still waiting, so that older change cannot replace this one
  // later.
  FPending.reset();
  return InitEngine(DataPath, Language);
}

bool TTesseractOCR5::InitializePending() const { return FPending.has_value(); }

bool TTesseractOCR5::InitEngine(const std::string& DataPath, const std::string& Language) {
  // Ready and the language are cleared first: a failed Init leaves the engine unusable until a
  // later init succeeds.
  FReady = false;
  FLanguage.clear();
  FApi->End();
  if (FApi->Init(DataPath.empty() ? nullptr : DataPath.c_str(), Language.c_str()) != 0) {
    // A half-initialised engine would answer every later recognition with
    // an empty text, even after a good language change.
    FApi->End();
    return false;
  }
  FReady = true;
  FLanguage = Language;
  return true;
}

void TTesseractOCR5::ApplyPending() {
  if (!FPending) return;
  TPendingInit init = std::move(*FPending);
  FPending.reset();
  const bool ok = InitEngine(init.DataPath, init.Language);
  // The deferred outcome reaches the caller only through this signal, since Initialize already
  // returned true.
  emit OnDeferredInitialize(ok);
}

bool TTesseractOCR5::SetPix(TPixPtr Image) {
  if (!Image) return false;
  FImage = std::move(Image);
  // A new image drops the old rectangle: the rectangle must be set after the image.
  FRect = TRect{};
  return true;
}

bool TTesseractOCR5::SetImage(const QByteArray& Stream) {
  // Refused while busy, because the running recognition reads FImage.
  if (FBusy || Stream.isEmpty()) return false;
  return SetPix(TPixPtr(pixReadMem(reinterpret_cast<const l_uint8*>(Stream.constData()),
                                   static_cast<size_t>(Stream.size()))));
}

bool TTesseractOCR5::SetImage(const std::string& FileName) {
  if (FBusy || FileName.empty()) return false;
  return SetPix(TPixPtr(pixRead(FileName.c_str())));
}

void TTesseractOCR5::SetRectangle(const TRect& Rect) {
  if (!FBusy) FRect = Rect;
}

void TTesseractOCR5::SetPageSegMode(int Mode) {
  if (!FBusy) FPageSegMode = Mode;
}

bool TTesseractOCR5::CancelCallback(void* Self, int) {
  // Polled by Tesseract on whatever thread runs it, which is why FCancel is read atomically.
  return static_cast<TTesseractOCR5*>(Self)->FCancel.load();
}

bool TTesseractOCR5::ProgressCallback(tesseract::ETEXT_DESC* Monitor, int, int, int, int) {
  // cancel_this carries the engine object, so one pointer serves both callbacks.
  static_cast<TTesseractOCR5*>(Monitor->cancel_this)->ReportProgress(Monitor->progress);
  return true;
}

void TTesseractOCR5::ReportProgress(int Progress) {
  // Only a changed value with events on is reported, each on the GUI thread, where a slot may ask
  // to cancel through its reference argument.
  if (!FEvents || Progress == FLastProgress) return;
  FLastProgress = Progress;
  TJobSeam::CallOnGui([this, Progress] {
    bool cancel = false;
    emit OnRecognizeProgress(Progress, cancel);
    if (cancel) FCancel = true;
  });
}

TTesseractOCR5::TResult TTesseractOCR5::Run(bool WithLayout, bool Events) {
  TResult r;
  FEvents = Events;
  // Reset for each run, so a value repeated from the previous run is reported again.
  FLastProgress = -1;
  if (!FReady || !FImage) return r;
  tesseract::TessBaseAPI& api = *FApi;
  api.SetPageSegMode(static_cast<tesseract::PageSegMode>(FPageSegMode));
  api.SetImage(FImage.get());
  // Only a rectangle of positive width and height limits the recognition; the empty default means
  // the whole image.
  if (FRect.Right > FRect.Left && FRect.Bottom > FRect.Top)
    api.SetRectangle(FRect.Left, FRect.Top, FRect.Right - FRect.Left, FRect.Bottom - FRect.Top);
  tesseract::ETEXT_DESC monitor;
  monitor.cancel = &CancelCallback;
  monitor.cancel_this = this;
  monitor.progress_callback2 = &ProgressCallback;
  const int rc = api.Recognize(&monitor);
  // A cancelled run gives no text and no layout, even when Recognize returned 0.
  r.Canceled = FCancel.load();
  if (rc == 0 && !r.Canceled) {
    TTessText text(api.GetUTF8Text());
    if (text) r.Text = WithCrLf(text.get());
    if (WithLayout) r.Layout = ReadLayout(api);
    r.Ok = true;
  }
  // FImage stays set, so the same image can be recognised again.
  api.Clear();
  return r;
}

void TTesseractOCR5::Recognize(bool UseThread, bool Silent) {
  if (FBusy) return;
  FBusy = true;
  FCancel = false;
  // Every way out of a recognition stores its results, applies a waiting
  // language change and clears Busy before the end event.
  auto finish = [this](TResult& r, bool events) {
    FText = r.Ok ? std::move(r.Text) : std::string();
    FLayout = r.Ok ? std::move(r.Layout) : TTesseractPageLayout{};
    ApplyPending();
    FBusy = false;
    if (events) emit OnRecognizeEnd(r.Canceled);
  };
  if (!UseThread) {
    const bool events = !Silent;
    if (events) emit OnRecognizeBegin();
    TResult r;
    try {
      // An exception still resets the state through finish, without an end event, and then goes on
      // to the caller.
      r = Run(true, events);
    } catch (...) {
      TResult failed;
      finish(failed, false);
      throw;
    }
    finish(r, events);
    return;
  }
  try {
    // Begin and finish are handed to the GUI side through CallOnGui, so results and Busy are set
    // there.
    FSeam.RunOnWorker([this, finish] {
      TJobSeam::CallOnGui([this] { emit OnRecognizeBegin(); });
      TResult r;
      try {
        r = Run(true, true);
      } catch (...) {
        // A failure on the worker becomes a failed result rather than an exception leaving the
        // worker, so Busy is still cleared.
        r = TResult{};
      }
      TJobSeam::CallOnGui([&r, &finish] { finish(r, true); });
    });
  } catch (...) {
    // When the worker cannot be started, Busy is released so a later call can try again.
    FBusy = false;
    throw;
  }
}

std::string TTesseractOCR5::RecognizeAsText(bool Silent) {
  // A busy engine gives an empty string and leaves the running recognition alone.
  if (FBusy) return {};
  FBusy = true;
  FCancel = false;
  const bool events = !Silent;
  TResult r;
  try {
    if (events) emit OnRecognizeBegin();
    // No layout is read here; FLayout keeps its previous value.
    r = Run(false, events);
  } catch (...) {
    FText.clear();
    FBusy = false;
    throw;
  }
  FText = r.Ok ? std::move(r.Text) : std::string();
  ApplyPending();
  FBusy = false;
  if (events) emit OnRecognizeEnd(r.Canceled);
  return FText;
}

void TTesseractOCR5::Cancel() {
  // Only a running recognition is flagged; the next start clears the flag.
  if (FBusy) FCancel = true;
}

void TTesseractOCR5::CancelAndWait() {
  Cancel();
  // Busy is cleared by finish, which the worker hands to the GUI side, so the wait pumps the seam
  // between short sleeps.
  while (FBusy) {
    FSeam.Pump();
    if (FBusy) QThread::msleep(2);
  }
}

void LimitOcrThreads(char** argv) {
  // A limit already set, by the user or by the restart below, ends here, so the restart happens at
  // most once.
  if (std::getenv("OMP_THREAD_LIMIT")) return;
  // Not /proc/self/exe itself: the system names a process after the file it
  // was started from, and that name would be "exe".
  const std::string self = ProgramFile();
  if (self.empty()) return;
  // execv starts the same program again with the same arguments under a one-thread limit and
  // returns only on failure; the variable is then removed and this process runs on unchanged.
  setenv("OMP_THREAD_LIMIT", "1", 1);
  execv(self.c_str(), argv);
  unsetenv("OMP_THREAD_LIMIT");
}

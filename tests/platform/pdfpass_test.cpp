// Passes over a page under the pass bound and StopPdfPasses: a page whose
// forms draw 2^30 squares ends each pass cut short with what it got, a stop
// ends a pass that has no bound, a pass that takes long runs beside the
// wait, and ordinary pages are drawn and read as before.
#include <gtest/gtest.h>

#include <QImage>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/pdfdocument.h"
#include "platform/pdfpass.h"
#include "platform/pdfview.h"
#include "support/pdffixtures.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Far more than any bound a test sets: a pass that is not stopped runs
// for hours on the nested forms.
constexpr auto Ends = 30s;

// Puts the bound and the wait back after a test.
struct TPassSettings {
  double Bound = PdfPassBound();
  ~TPassSettings() {
    SetPdfPassBound(Bound);
    SetPdfPassWait({});
  }
};

struct Opened {
  TPdf pdf;
  TPdfView view{72};
  explicit Opened(const std::string& bytes) {
    pdf.LoadDocument(bytes);
    view.SetDocument(&pdf);
    view.SetActive(true);
  }
};

int DarkPixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 128) ++n;
  return n;
}

bool ReadsAboveTheForms(TPdfView& view) {
  return view.Text(0, view.GetCharacterCount()).find(u"Above the forms") != std::u16string::npos;
}

}  // namespace

TEST(PdfPass, EachPassOverNestedFormsEndsCutShortWithWhatItGot) {
  TPassSettings settings;
  SetPdfPassBound(1.0);
  struct Case {
    const char* name;
    std::function<void(Opened&)> pass;
    // What the pass got before it was stopped.
    std::function<void(Opened&)> check;
    bool sourceCut = true;  // the source page says so (a copy alone is not long)
  };
  QImage image;
  bool renderCut = false;
  TPdf target;
  const Case cases[] = {
      {"view drawing", [&](Opened& o) { image = o.view.RenderPage(0, 0, 200, 200); },
       [&](Opened&) { EXPECT_GT(DarkPixels(image), 20) << "the text above the forms is drawn"; }},
      {"document drawing", [&](Opened& o) { image = o.pdf.RenderPage(0, 0, 200, 200, ro0, reNone, clWhite, &renderCut); },
       [&](Opened&) {
         EXPECT_TRUE(renderCut);
         EXPECT_GT(DarkPixels(image), 20);
       }},
      {"characters", [&](Opened& o) { o.view.GetCharacterCount(); },
       [&](Opened& o) { EXPECT_TRUE(ReadsAboveTheForms(o.view)); }},
      {"copy and its drawing",
       [&](Opened& o) {
         target.CreateDocument();
         target.AddPage(1, 200, 200);
         target.CopyPageGraphics(o.pdf, 1);
         image = target.RenderPage(0, 0, 200, 200, ro0, reNone, clWhite, &renderCut);
       },
       [&](Opened&) {
         EXPECT_TRUE(renderCut) << "the copied forms draw as long as the source's";
         EXPECT_GT(DarkPixels(image), 0) << "squares drawn before the stop";
       },
       false},
  };
  const std::string file = NestedFormsPdf();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Opened o(file);
    const Clock::time_point start = Clock::now();
    c.pass(o);
    EXPECT_LT(Clock::now() - start, Ends);
    c.check(o);
    EXPECT_EQ(o.view.CutShort(), c.sourceCut);
  }
}

TEST(PdfPass, StopEndsAPassThatHasNoBound) {
  TPassSettings settings;
  SetPdfPassBound(0);
  Opened o(NestedFormsPdf());
  std::atomic<bool> done{false};
  std::thread stopper([&] {
    while (!done) {
      std::this_thread::sleep_for(50ms);
      StopPdfPasses();
    }
  });
  const Clock::time_point start = Clock::now();
  o.view.GetCharacterCount();
  done = true;
  stopper.join();
  EXPECT_LT(Clock::now() - start, Ends);
  EXPECT_TRUE(o.view.CutShort());
  EXPECT_TRUE(ReadsAboveTheForms(o.view));
}

TEST(PdfPass, ALongPassRunsBesideTheWaitThatCanStopIt) {
  TPassSettings settings;
  SetPdfPassBound(0);
  int waits = 0;
  bool finishedEarly = true;
  SetPdfPassWait([&](const std::function<bool()>& finished) {
    ++waits;
    // The pass goes on on its own thread while this thread is here, as the
    // window lets its events run; Esc stops it.
    std::this_thread::sleep_for(200ms);
    finishedEarly = finished();
    StopPdfPasses();
    while (!finished()) std::this_thread::sleep_for(1ms);
  });
  Opened nested(NestedFormsPdf());
  const QImage cut = nested.view.RenderPage(0, 0, 200, 200);
  EXPECT_EQ(waits, 1);
  EXPECT_FALSE(finishedEarly);
  EXPECT_TRUE(nested.view.CutShort());
  EXPECT_GT(DarkPixels(cut), 20);

  // Inside TPdfPassHere (a paint) the pass stays on this thread, under the
  // bound, without the wait.
  SetPdfPassBound(1.0);
  {
    TPdfPassHere here;
    Opened again(NestedFormsPdf());
    const Clock::time_point start = Clock::now();
    again.view.RenderPage(0, 0, 200, 200);
    EXPECT_LT(Clock::now() - start, Ends);
    EXPECT_TRUE(again.view.CutShort());
    EXPECT_EQ(waits, 1);
  }
  // A try under a shorter bound keeps its cut to itself: the page is not
  // said to be cut short until a pass under the pass bound is.
  {
    Opened tried(NestedFormsPdf());
    bool tryCut = false;
    {
      TPdfPassTrial trial(0.2);
      tried.view.RenderPage(0, 0, 200, 200);
      tryCut = trial.Cut();
    }
    EXPECT_TRUE(tryCut);
    EXPECT_FALSE(tried.view.CutShort());
    EXPECT_EQ(waits, 1);
    TPdfPassTrial ordinary(0.2);
    Opened plain(PaperPageWithDiagram());
    plain.view.RenderPage(0, 0, 300, 400);
    EXPECT_FALSE(ordinary.Cut());
  }

  // An ordinary page ends before the wait is called, and is drawn and read
  // on the pass thread just as here.
  SetPdfPassBound(DefaultPdfPassBound);
  const std::string paper = PaperPageWithDiagram();
  Opened beside(paper);
  const QImage besideImage = beside.view.RenderPage(0, 0, 300, 400);
  const std::u16string besideText = beside.view.Text(0, beside.view.GetCharacterCount());
  SetPdfPassWait({});
  Opened here(paper);
  EXPECT_EQ(besideImage, here.view.RenderPage(0, 0, 300, 400));
  EXPECT_EQ(besideText, here.view.Text(0, here.view.GetCharacterCount()));
  EXPECT_FALSE(beside.view.CutShort());
  EXPECT_FALSE(here.view.CutShort());
  EXPECT_GT(besideText.size(), 100u);
  EXPECT_EQ(waits, 1);
}

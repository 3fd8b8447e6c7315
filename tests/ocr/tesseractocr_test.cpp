// The OCR engine on pictures of known text: threaded recognition with its
// events on the GUI thread, the text and the page layout, language changes
// and failures, cancelling, and the synchronous text recognition.
#include "ocr/tesseractocr.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>

#include "core/programdir.h"
#include "jobs/jobseam.h"
#include "ocr/ocrpage.h"  // EncodeBmp
#include "support/ocrfixture.h"
#include "support/tempdir.h"

namespace {

// Two paragraphs of two lines each; the layout checks below index drawn by paragraph and line in
// this same shape.
const std::vector<std::vector<std::string>> English = {
    {"The quick brown fox jumps over", "the lazy dog near the river"},
    {"Second paragraph starts here", "and ends with this line"},
};

// Flattens every word in order, separated by single spaces; it is used only in failure messages to
// show what was read.
std::string Joined(const TTesseractPageLayout& layout) {
  std::string s;
  for (const auto& p : layout.Paragraphs)
    for (const auto& l : p.TextLines)
      for (const auto& w : l.Words) s += (s.empty() ? "" : " ") + w.Text;
  return s;
}

// Produces PNG bytes in memory, for the SetImage overload that takes encoded data instead of a
// file name.
QByteArray Png(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// True when called on the thread that owns the application object, which is the GUI thread in
// these tests.
bool OnGuiThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

// Records what the engine's events delivered.
struct TEvents {
  // Holds a reference to the engine, so a TEvents must not outlive it.
  explicit TEvents(TTesseractOCR5& engine) : Engine(engine) {
    QObject::connect(&engine, &TTesseractOCR5::OnRecognizeBegin, [this] {
      ++Begins;
      // AllOnGui is only ever cleared, so a single event on another thread makes it false for
      // good.
      AllOnGui = AllOnGui && OnGuiThread();
    });
    QObject::connect(&engine, &TTesseractOCR5::OnRecognizeProgress, [this](int p, bool& cancel) {
      Progress.push_back(p);
      AllOnGui = AllOnGui && OnGuiThread();
      // CancelAt −1 never cancels; CancelAt 0 cancels at the first progress report, since every
      // percentage is ≥ 0.
      if (CancelAt >= 0 && p >= CancelAt) cancel = true;
    });
    QObject::connect(&engine, &TTesseractOCR5::OnRecognizeEnd, [this](bool canceled) {
      ++Ends;
      Canceled = canceled;
      // Busy, text and layout are read inside the event, so they show the engine's state at its
      // end, before anything started afterwards replaces them.
      BusyInEnd = Engine.Busy();
      AllOnGui = AllOnGui && OnGuiThread();
      Text = Engine.UTF8Text();
      Layout = Engine.PageLayout();
      if (AfterEnd) AfterEnd();
    });
  }
  TTesseractOCR5& Engine;
  int Begins = 0, Ends = 0;
  std::vector<int> Progress;
  int CancelAt = -1;
  // BusyInEnd starts true, so a test that expects false also fails when no end event came.
  bool Canceled = false, BusyInEnd = true, AllOnGui = true;
  std::string Text;
  TTesseractPageLayout Layout;
  std::function<void()> AfterEnd;
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(engine_.Initialize("", "eng")); }
  // Starts a threaded recognition of Image and waits for its end event.
  void RecognizeAndWait(const QImage& image, TEvents& events) {
    // Counting before the start means only this recognition's end event can satisfy the wait.
    const int ends = events.Ends;
    ASSERT_TRUE(engine_.SetImage(EncodeBmp(image, 96)));
    // PSM_AUTO is Tesseract's fully automatic page segmentation, so paragraphs and lines are found
    // from the picture itself.
    engine_.SetPageSegMode(PSM_AUTO);
    // The first argument runs the recognition on a worker thread; the second is the silence flag,
    // false here so events are sent.
    engine_.Recognize(true, false);
    ASSERT_TRUE(PumpUntil(seam_, [&] { return events.Ends > ends; }));
  }
  TJobSeam seam_;
  TTesseractOCR5 engine_{seam_};
};

}  // namespace

TEST_F(EngineTest, ThreadedRecognitionGivesTextLayoutAndEventsOnTheGuiThread) {
  std::vector<TDrawnParagraph> drawn;
  const QImage image = DrawText(English, 30, QSize(900, 500), &drawn);
  TEvents events(engine_);
  ASSERT_TRUE(engine_.SetImage(EncodeBmp(image, 96)));
  engine_.SetRectangle(TRect{0, 0, image.width(), image.height()});
  engine_.Recognize(true, false);
  EXPECT_TRUE(engine_.Busy()) << "Busy is set before the worker starts";
  // While busy, a new image is refused, and the synchronous text recognition returns an empty
  // string.
  EXPECT_FALSE(engine_.SetImage(EncodeBmp(image, 96))) << "a second image is refused while busy";
  EXPECT_EQ(engine_.RecognizeAsText(true), "");
  ASSERT_TRUE(PumpUntil(seam_, [&] { return events.Ends == 1; }));

  EXPECT_EQ(events.Begins, 1);
  EXPECT_TRUE(events.AllOnGui);
  EXPECT_FALSE(events.BusyInEnd);
  EXPECT_FALSE(events.Canceled);
  // Progress comes as changing percentages only.
  EXPECT_FALSE(events.Progress.empty());
  // Consecutive reports must differ, so the same percentage is never sent twice in a row.
  for (size_t i = 1; i < events.Progress.size(); ++i) EXPECT_NE(events.Progress[i], events.Progress[i - 1]);

  // The text: each line ends with CR LF, no bare LF.
  const std::string& text = events.Text;
  EXPECT_NE(text.find("The quick brown fox jumps over\r\nthe lazy dog near the river\r\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("Second paragraph starts here\r\nand ends with this line"), std::string::npos) << text;
  // Every LF must follow a CR.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
    }
  }

  // The layout: two paragraphs of two lines, words where they were drawn.
  const TTesseractPageLayout& layout = events.Layout;
  ASSERT_EQ(layout.Paragraphs.size(), 2u) << Joined(layout);
  for (size_t p = 0; p < 2; ++p) {
    ASSERT_EQ(layout.Paragraphs[p].TextLines.size(), 2u);
    for (size_t l = 0; l < 2; ++l) {
      const auto& words = layout.Paragraphs[p].TextLines[l].Words;
      const TDrawnLine& expected = drawn[p][l];
      ASSERT_EQ(words.size(), expected.size()) << English[p][l];
      for (size_t w = 0; w < words.size(); ++w) {
        EXPECT_EQ(words[w].Text, expected[w].Text);
        const TRect& b = words[w].BoundingRect;
        const QRect& e = expected[w].Box;
        EXPECT_NEAR(b.Left, e.left(), 3) << expected[w].Text;
        // QRect's right() and bottom() are the last pixel inside, so 1 is added to compare with
        // the engine's right and bottom, which lie one past the word; 3 pixels of slack.
        EXPECT_NEAR(b.Right, e.right() + 1, 3) << expected[w].Text;
        EXPECT_NEAR(b.Top, e.top(), 3) << expected[w].Text;
        EXPECT_NEAR(b.Bottom, e.bottom() + 1, 3) << expected[w].Text;
      }
      // The line's box holds its words.
      const TRect& lb = layout.Paragraphs[p].TextLines[l].BoundingRect;
      // The line box must start no later than its first word and end no earlier than its last.
      EXPECT_LE(lb.Left, words.front().BoundingRect.Left);
      EXPECT_GE(lb.Right, words.back().BoundingRect.Right);
    }
  }
  // The text stays available after the event has ended.
  EXPECT_EQ(engine_.UTF8Text(), text);
}

TEST_F(EngineTest, AKoreanLineWithTheKoreanData) {
  // The program's default language string, Korean first.
  ASSERT_TRUE(engine_.Initialize(TessDataPath("kor+eng"), "kor+eng"));
  EXPECT_EQ(engine_.Language(), "kor+eng");
  std::vector<std::vector<std::string>> page = English;
  page.push_back({"오늘은 날씨가 맑고 따뜻합니다"});
  std::vector<TDrawnParagraph> drawn;
  const QImage image = DrawText(page, 20, QSize(900, 500), &drawn);
  TEvents events(engine_);
  RecognizeAndWait(image, events);
  // The Korean line must come out as its own line, between CR LF pairs.
  EXPECT_NE(events.Text.find("\r\n오늘은 날씨가 맑고 따뜻합니다\r\n"), std::string::npos) << events.Text;
  ASSERT_EQ(events.Layout.Paragraphs.size(), 3u) << Joined(events.Layout);
  ASSERT_EQ(events.Layout.Paragraphs[2].TextLines.size(), 1u);
  const auto& words = events.Layout.Paragraphs[2].TextLines[0].Words;
  ASSERT_EQ(words.size(), 4u);
  for (size_t w = 0; w < words.size(); ++w) {
    EXPECT_EQ(words[w].Text, drawn[2][0][w].Text);
    // Korean glyph boxes get 5 pixels of slack instead of 3.
    EXPECT_NEAR(words[w].BoundingRect.Left, drawn[2][0][w].Box.left(), 5);
    EXPECT_NEAR(words[w].BoundingRect.Right, drawn[2][0][w].Box.right() + 1, 5);
  }
}

TEST_F(EngineTest, TheNextRecognitionStartsFromInsideTheEndEvent) {
  const QImage first = DrawText({{"First picture of words"}}, 30, QSize(700, 140));
  const QImage second = DrawText({{"Second picture follows"}}, 30, QSize(700, 140));
  TEvents events(engine_);
  std::vector<std::string> texts;
  bool startedFromEnd = false;
  events.AfterEnd = [&] {
    texts.push_back(Squeeze(events.Text));
    if (texts.size() == 1) {
      // Busy is already false: the next image is taken and the next worker
      // starts while the first one still waits for this handler.
      startedFromEnd = engine_.SetImage(EncodeBmp(second, 96));
      if (startedFromEnd) engine_.Recognize(true, false);
    }
  };
  ASSERT_TRUE(engine_.SetImage(EncodeBmp(first, 96)));
  engine_.Recognize(true, false);
  ASSERT_TRUE(PumpUntil(seam_, [&] { return events.Ends == 2; }));
  EXPECT_TRUE(startedFromEnd);
  EXPECT_EQ(events.Begins, 2);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Firstpictureofwords");
  EXPECT_EQ(texts[1], "Secondpicturefollows");
  // The first worker ends after the handler returns; waiting for it keeps the next test from
  // starting while it still runs.
  EXPECT_TRUE(PumpUntil(seam_, [&] { return !seam_.WorkerRunning(); }));
}

TEST_F(EngineTest, AFailedLanguageEndsWithoutTextOrLayoutAndAGoodOneRecovers) {
  const QImage image = DrawText({{"Recovery works again"}}, 30, QSize(700, 140));
  TEvents events(engine_);
  RecognizeAndWait(image, events);
  ASSERT_FALSE(events.Layout.Paragraphs.empty());

  // A failed Initialize leaves no usable language: the engine is not Ready and its language name
  // is empty.
  EXPECT_FALSE(engine_.Initialize("", "nosuchlanguage"));
  EXPECT_FALSE(engine_.Ready());
  EXPECT_EQ(engine_.Language(), "");
  // The recognition still ends with its events, empty, and the previous
  // page's layout is gone.
  RecognizeAndWait(image, events);
  EXPECT_EQ(events.Begins, 2);
  EXPECT_EQ(events.Text, "");
  // The end event still comes, with empty text, and the previous successful run's layout is
  // cleared from both the event and the engine.
  EXPECT_TRUE(events.Layout.Paragraphs.empty());
  EXPECT_TRUE(engine_.PageLayout().Paragraphs.empty());

  ASSERT_TRUE(engine_.Initialize("", "eng"));
  RecognizeAndWait(image, events);
  EXPECT_EQ(Squeeze(events.Text), "Recoveryworksagain");
}

TEST_F(EngineTest, ALanguageChangeDuringARecognitionWaitsForItsEnd) {
  const QImage image = DrawText({{"Language waits its turn"}}, 30, QSize(700, 140));
  TEvents events(engine_);
  std::vector<bool> deferred;
  std::string languageInEnd;
  QObject::connect(&engine_, &TTesseractOCR5::OnDeferredInitialize, [&](bool ok) { deferred.push_back(ok); });
  events.AfterEnd = [&] { languageInEnd = engine_.Language(); };
  ASSERT_TRUE(engine_.SetImage(EncodeBmp(image, 96)));
  engine_.Recognize(true, false);
  // During a recognition, Initialize accepts the change and defers it, returning true before the
  // data is loaded.
  EXPECT_TRUE(engine_.Initialize(TessDataPath("kor"), "kor"));
  EXPECT_TRUE(engine_.InitializePending());
  EXPECT_EQ(engine_.Language(), "eng") << "not under the running recognition";
  ASSERT_TRUE(PumpUntil(seam_, [&] { return events.Ends == 1; }));
  // The running recognition read English; the change applies before its
  // end event.
  EXPECT_EQ(Squeeze(events.Text), "Languagewaitsitsturn");
  EXPECT_EQ(deferred, std::vector<bool>{true});
  // The deferred change is applied before the end handler runs, so the handler already sees "kor",
  // while the text was read in English.
  EXPECT_EQ(languageInEnd, "kor");
  EXPECT_FALSE(engine_.InitializePending());

  // A failing change waits the same way and reports its failure.
  ASSERT_TRUE(engine_.SetImage(EncodeBmp(image, 96)));
  engine_.Recognize(true, false);
  // A bad language is also accepted while busy; its failure shows only as false in
  // OnDeferredInitialize and the engine no longer being Ready.
  EXPECT_TRUE(engine_.Initialize("", "nosuchlanguage"));
  ASSERT_TRUE(PumpUntil(seam_, [&] { return events.Ends == 2; }));
  EXPECT_EQ(deferred, (std::vector<bool>{true, false}));
  EXPECT_FALSE(engine_.Ready());
}

TEST_F(EngineTest, CancelFromTheProgressEventAndAtShutdown) {
  const QImage image = DrawText(English, 30, QSize(900, 500));
  TEvents events(engine_);
  events.CancelAt = 0;
  RecognizeAndWait(image, events);
  EXPECT_TRUE(events.Canceled);
  EXPECT_EQ(events.Text, "");
  EXPECT_TRUE(events.Layout.Paragraphs.empty());

  // Shutdown: cancel and let events run until the engine is idle.
  events.CancelAt = -1;
  ASSERT_TRUE(engine_.SetImage(EncodeBmp(image, 96)));
  engine_.Recognize(true, false);
  // CancelAndWait returns only after the end event has been delivered, so Ends is 2 and Busy is
  // false without pumping.
  engine_.CancelAndWait();
  EXPECT_FALSE(engine_.Busy());
  EXPECT_EQ(events.Ends, 2);
  EXPECT_TRUE(events.Canceled);
  EXPECT_TRUE(PumpUntil(seam_, [&] { return !seam_.WorkerRunning(); }));

  // An engine destroyed while it recognises waits for its worker, and its
  // handlers no longer run.
  bool ended = false;
  {
    // Shares seam_ with the fixture's engine; leaving the scope destroys it while its worker is
    // still running.
    TTesseractOCR5 other(seam_);
    ASSERT_TRUE(other.Initialize("", "eng"));
    QObject::connect(&other, &TTesseractOCR5::OnRecognizeEnd, [&](bool) { ended = true; });
    ASSERT_TRUE(other.SetImage(EncodeBmp(image, 96)));
    other.Recognize(true, false);
    EXPECT_TRUE(other.Busy());
  }
  // The destructor waits for the worker, but the end handler is not called.
  EXPECT_FALSE(ended);
  EXPECT_TRUE(PumpUntil(seam_, [&] { return !seam_.WorkerRunning(); }));
}

TEST_F(EngineTest, SynchronousRecognitionOfAFileOrARegion) {
  std::vector<TDrawnParagraph> drawn;
  const QImage image = DrawText(English, 30, QSize(900, 500), &drawn);
  TempDir dir;
  const std::string file = dir.File("page.png");
  ASSERT_TRUE(image.save(QString::fromStdString(file)));

  TEvents events(engine_);
  // A file name this time, not encoded bytes.
  ASSERT_TRUE(engine_.SetImage(file));
  const std::string text = engine_.RecognizeAsText(true);
  // Silent mode: neither begin nor end fires.
  EXPECT_EQ(events.Begins + events.Ends, 0) << "silent: no events";
  EXPECT_NE(text.find("The quick brown fox jumps over\r\n"), std::string::npos) << text;
  EXPECT_EQ(engine_.UTF8Text(), text);
  EXPECT_TRUE(engine_.PageLayout().Paragraphs.empty()) << "no layout from the text recognition";

  // A rectangle limits the recognition to the second paragraph.
  QRect second;
  for (const TDrawnLine& line : drawn[1])
    for (const TDrawnWord& w : line) second = second.united(w.Box);
  // The union of the second paragraph's word boxes, widened by 8 pixels on each side so the glyph
  // edges are not cut.
  second.adjust(-8, -8, 8, 8);
  ASSERT_TRUE(engine_.SetImage(Png(image)));
  // Adding 1 turns QRect's last pixel into the exclusive right and bottom.
  engine_.SetRectangle(TRect{second.left(), second.top(), second.right() + 1, second.bottom() + 1});
  // Not silent now, so one begin and one end fire, synchronously.
  EXPECT_EQ(Squeeze(engine_.RecognizeAsText(false)), "Secondparagraphstartshereandendswiththisline");
  EXPECT_EQ(events.Begins, 1);
  EXPECT_EQ(events.Ends, 1);

  // Without a thread and not silent, the events come on this thread.
  ASSERT_TRUE(engine_.SetImage(Png(image)));
  // Without a thread, the call returns only after the end event has run, so Ends is already 2
  // without pumping; unlike RecognizeAsText, this path also fills the layout.
  engine_.Recognize(false, false);
  EXPECT_EQ(events.Ends, 2);
  EXPECT_FALSE(events.BusyInEnd);
  EXPECT_EQ(events.Layout.Paragraphs.size(), 2u);
}

TEST_F(EngineTest, UnreadableImagesAreRefused) {
  // Unreadable bytes, no bytes and a missing file are all refused.
  EXPECT_FALSE(engine_.SetImage(QByteArray("not an image at all")));
  EXPECT_FALSE(engine_.SetImage(QByteArray()));
  EXPECT_FALSE(engine_.SetImage(std::string("/nonexistent/picture.png")));
}

TEST(TessData, TheProgramFolderWhenItHoldsEveryLanguage) {
  TempDir dir;
  // A tessdata folder beside the program that holds only English data, linked from the system's
  // Tesseract data.
  std::filesystem::create_directories(dir.Path() / "tessdata");
  std::filesystem::create_symlink("/usr/share/tesseract-ocr/5/tessdata/eng.traineddata",
                                  dir.Path() / "tessdata" / "eng.traineddata");
  SetProgramDir(dir.Path().string());
  const std::string own = dir.Path().string() + "/tessdata/";
  // The folder is returned, with a trailing slash, only when every language in the + list has data
  // there; otherwise the result is an empty string.
  EXPECT_EQ(TessDataPath("eng"), own);
  EXPECT_EQ(TessDataPath("kor+eng"), "") << "kor is missing there: Tesseract's own folder";
  EXPECT_EQ(TessDataPath("kor"), "");
  EXPECT_EQ(TessDataPath(""), "");
  {
    TJobSeam seam;
    TTesseractOCR5 engine(seam);
    // The returned folder works for the engine.
    EXPECT_TRUE(engine.Initialize(TessDataPath("eng"), "eng"));
  }
  // Resets the program folder, because the temporary folder is removed when dir leaves scope.
  SetProgramDir("");
  EXPECT_EQ(TessDataPath("eng"), "") << "no tessdata beside the test program";
}

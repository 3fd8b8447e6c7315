// OCR pages: the steps of the page build on layouts made by hand, a page OCR
// of a scanned-like page with the layout service's figures and tables, and
// a document OCR chained from the engine's end events.
#include "ocr/ocrpage.h"

#include <QColor>
#include <QPainter>
#include <QString>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/textmeasure.h"
#include "jobs/jobseam.h"
#include "support/ocrfixture.h"
#include "platform/pdfdocument.h"
#include "platform/pdfview.h"
#include "support/fakeservice.h"
#include "support/pdffixtures.h"
#include "support/tempdir.h"
#include "ui/models/ocrmodel.h"

namespace {

// Every byte of a text is one font size wide.
class TByteMeasurer : public TTextMeasurer {
 public:
  // Width is the font size times the byte count, so at size 10 "abc" measures 30 and the six-byte
  // Korean pair measures 60; FFontSize comes from TTextMeasurer and is whatever size the code
  // under test has set before it asks.
  double TextWidth(const std::string& utf8) override { return FFontSize * static_cast<double>(utf8.size()); }
};

// Most cases vary only the horizontal extent, so top and bottom default to a 10-pixel band; TRect
// takes left, top, right, bottom in that order.
TTesseractWord Word(const std::string& text, int left, int right, int top = 0, int bottom = 10) {
  return TTesseractWord{TRect{left, top, right, bottom}, text};
}

TTesseractTextLine Line(int left, int top, int right, int bottom, std::vector<TTesseractWord> words) {
  return TTesseractTextLine{TRect{left, top, right, bottom}, std::move(words)};
}

// An A4 page recognised at 96 pixels per inch.
TOcrPageJob A4Job() {
  TOcrPageJob job;
  job.PageNumber = 1;
  job.PageWidth = 595;
  job.PageHeight = 842;
  // PagePixels converts points at the given pixels per inch and rounds: 595 × 96 / 72 = 793.33
  // gives 793, and 842 × 96 / 72 = 1122.67 gives 1123.
  job.ImageWidth = PagePixels(595, 96);
  job.ImageHeight = PagePixels(842, 96);
  return job;
}

// A document written to a file and opened again for reading.
struct TOpened {
  // Saving and reopening checks what a reader really gets back from the file, not the document
  // held in memory.
  explicit TOpened(TPdf& doc) {
    const std::string file = dir.File("out.pdf");
    EXPECT_TRUE(doc.SaveAs(file));
    pdf.SetFileName(file);
    pdf.SetActive(true);
    view.SetDocument(&pdf);
    view.SetActive(true);
  }
  // Reads the bytes directly, so dir stays unused in this case.
  explicit TOpened(const std::string& bytes) {
    pdf.LoadDocument(bytes);
    view.SetDocument(&pdf);
    view.SetActive(true);
  }
  std::u16string Text() { return view.Text(0, view.GetCharacterCount()); }
  std::string Utf8() { return QString::fromStdU16String(Text()).toStdString(); }
  // The box of the first character of the first occurrence of Word.
  TPdfRectangle WordBox(const std::u16string& word) {
    // Searches the whole page text, so only the first occurrence counts. A missing word fails the
    // test but returns an empty rectangle so the remaining checks still run. Only the first
    // character's box is returned, so its Left is the word's left and its Top and Bottom are that
    // glyph's.
    const size_t at = Text().find(word);
    EXPECT_NE(at, std::u16string::npos) << QString::fromStdU16String(word).toStdString();
    return at == std::u16string::npos ? TPdfRectangle{} : view.GetCharacterPageRectangle(static_cast<int>(at));
  }
  int Count(TObjectType type) {
    int n = 0;
    // Counts objects on the view's current page; each comparison adds 1 or 0.
    for (int i = 0; i < view.GetObjectCount(); ++i) n += view.GetObjectType(i) == type;
    return n;
  }
  // Member order matters: dir exists before the constructor body writes into it, and it is
  // destroyed after view and pdf, which still read the file.
  TempDir dir;
  TPdf pdf;
  TPdfView view{96};
};

class OcrPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine_.Initialize("", "eng"));
    target_.CreateDocument();
    target_.LoadFont(TestFontFile());
    options_.FontFile = TestFontFile();
    // NoServer keeps BuildOcrPage from asking the layout service unless a test clears it; the
    // connected counter feeds RecognizePage's wait.
    options_.NoServer = true;
    QObject::connect(&engine_, &TTesseractOCR5::OnRecognizeEnd, [this](bool) { ++ends_; });
  }
  // Recognises a page of Source and waits for the end event.
  void RecognizePage(TPdf& source, int page) {
    // The count is taken before the start, so only this recognition's end event can satisfy the
    // wait, not one counted earlier.
    const int ends = ends_;
    ASSERT_TRUE(StartPageRecognition(engine_, source, page, 96, job_));
    ASSERT_TRUE(PumpUntil(seam_, [&] { return ends_ > ends; }));
  }
  // seam_ is declared before engine_, which takes it by reference, so it is built first and
  // destroyed last.
  TJobSeam seam_;
  TTesseractOCR5 engine_{seam_};
  TPdf target_;
  TOcrPageOptions options_;
  TOcrPageJob job_;
  int ends_ = 0;
};

}  // namespace

TEST(OcrPageSteps, BoxesToPagePoints) {
  const TOcrPageJob job = A4Job();
  EXPECT_EQ(job.ImageWidth, 793);   // 793.33
  EXPECT_EQ(job.ImageHeight, 1123);  // 1122.67
  struct Case {
    TRect Box;
    double Left, Top, Right, Bottom;
  } cases[] = {
      {{0, 0, 793, 1123}, 0, 842, 595, 0},
      {{100, 100, 200, 130}, 100 * 595.0 / 793, 842 - 100 * 842.0 / 1123, 200 * 595.0 / 793,
       842 - 130 * 842.0 / 1123},
  };
  for (const Case& c : cases) {
    // For the box (100, 100, 200, 130): Left = 100 × 595 / 793 = 75.03, Top = 842 − 100 × 842 /
    // 1123 = 767.02, Right = 150.06, Bottom = 842 − 97.47 = 744.53. y is flipped because image
    // rows grow downward and page points grow upward, so the full image box gives Top 842 and
    // Bottom 0.
    const TPdfRectangle r = ImageBoxToPage(c.Box, job);
    EXPECT_DOUBLE_EQ(r.Left, c.Left);
    EXPECT_DOUBLE_EQ(r.Top, c.Top);
    EXPECT_DOUBLE_EQ(r.Right, c.Right);
    EXPECT_DOUBLE_EQ(r.Bottom, c.Bottom);
  }
  // A line whose box top is at pixel 100 has its baseline 5 points lower.
  EXPECT_NEAR(ImageBoxToPage({0, 100, 10, 120}, job).Top - 5.0, 762.02, 0.005);
}

TEST(OcrPageSteps, SentenceTestAndLineText) {
  const std::string ko = "한국";  // 6 bytes
  struct Case {
    const char* Name;
    TTesseractTextLine Line;
    bool Sentence;
  } cases[] = {
      {"gap 10 in 100", Line(0, 0, 100, 10, {Word("A", 0, 45), Word("B", 55, 100)}), true},
      {"gap 120 in 200", Line(0, 0, 200, 10, {Word("A", 0, 40), Word("B", 160, 200)}), true},
      {"multi-byte words", Line(0, 0, 200, 10, {Word(ko, 0, 40), Word(ko, 160, 200)}), false},
      {"ratio exactly 1", Line(0, 0, 100, 10, {Word("A", 0, 0), Word("B", 100, 100)}), true},
      {"overlapping words", Line(0, 0, 100, 10, {Word("AB", 0, 60), Word("CD", 40, 100)}), true},
      {"no text", Line(0, 0, 100, 10, {Word("", 0, 10), Word("", 90, 100)}), true},
      {"no width, gap", Line(5, 0, 5, 10, {Word("A", 0, 1), Word("B", 4, 5)}), false},
      {"no width, no gap", Line(5, 0, 5, 10, {Word("A", 5, 5), Word("B", 5, 5)}), true},
      {"one word", Line(0, 0, 100, 10, {Word("A", 0, 100)}), false},
  };
  // The second and third cases differ only in the word text, one ASCII byte against six bytes of
  // Korean, and the result flips. A single word is never a sentence, and a gap ratio of exactly 1
  // still is.
  for (const Case& c : cases) EXPECT_EQ(IsSentence(c.Line), c.Sentence) << c.Name;
  // Each word is appended after a blank, so the line text starts with a space, as in " A B"; a
  // line without words gives an empty string.
  EXPECT_EQ(GetLineText(Line(0, 0, 1, 1, {Word("A", 0, 1), Word("B", 0, 1)})), " A B");
  EXPECT_EQ(GetLineText(Line(0, 0, 1, 1, {})), "");
}

TEST(OcrPageSteps, FontSizes) {
  TByteMeasurer canvas;
  struct Case {
    const char* Name;
    TTesseractParagraph Para;
    float Size;
  } cases[] = {
      // Several lines: the box height in pixels x 0.54 / lines, no cap.
      {"three lines", {{0, 0, 500, 120}, {Line(0, 0, 1, 1, {}), Line(0, 0, 1, 1, {}), Line(0, 0, 1, 1, {})}}, 21.6f},
      {"two lines", {{0, 10, 500, 50}, {Line(0, 0, 1, 1, {}), Line(0, 0, 1, 1, {})}}, 10.8f},
      // One line: from its height down until every word fits, at most 20.
      {"fits at once", {{}, {Line(0, 0, 500, 30, {Word("abc", 0, 90)})}}, 20},
      {"fits from 14", {{}, {Line(0, 0, 500, 30, {Word("ab", 0, 28), Word("abc", 40, 82)})}}, 14},
      {"narrowest word decides", {{}, {Line(0, 0, 500, 12, {Word("abcd", 0, 80), Word("x", 90, 97)})}}, 7},
      {"never below 1", {{}, {Line(0, 0, 500, 12, {Word("abc", 0, 0)})}}, 1},
      {"height halves to even", {{}, {Line(0, 0, 500, 2, {Word("a", 0, 90)})}}, 2},
      {"height 1", {{}, {Line(0, 5, 500, 6, {Word("abc", 0, 0)})}}, 1},
      {"height 0", {{}, {Line(0, 5, 500, 5, {Word("abc", 0, 90)})}}, 0},
      {"no lines", {{0, 0, 500, 100}, {}}, 0},
  };
  // With TByteMeasurer the one-line cases can be checked by hand. In "fits from 14", "ab" (28
  // pixels) and "abc" (42) need 2s ≤ 28 and 3s ≤ 42, so s = 14. In "narrowest word decides", "x"
  // in 7 pixels limits the size to 7, although "abcd" in 80 fits at the starting 12. In "fits at
  // once", 30 is capped to 20, and "abc" needs 60 ≤ 90.
  for (const Case& c : cases) EXPECT_FLOAT_EQ(ParagraphFontSize(canvas, c.Para), c.Size) << c.Name;
}

TEST(OcrPageSteps, TextIsWrittenWhereTheFormulaPutsIt) {
  const TOcrPageJob job = A4Job();
  TTesseractPageLayout layout;
  // A paragraph of two lines, 60 pixels high: size 60 x 0.54 / 2 = 16.2.
  // The first line is a sentence, the second has its words far apart.
  layout.Paragraphs.push_back(
      {{100, 100, 700, 160},
       {Line(100, 100, 400, 125, {Word("Alpha", 100, 160), Word("beta", 170, 220)}),
        Line(100, 135, 700, 160, {Word("gamma", 100, 140), Word("   ", 300, 320), Word("delta", 600, 700)})}});
  // A paragraph without lines and one whose size comes out 0: nothing.
  layout.Paragraphs.push_back({{0, 300, 100, 400}, {}});
  layout.Paragraphs.push_back({{0, 500, 100, 500}, {Line(0, 500, 100, 500, {Word("hidden", 0, 100)})}});
  TPdf target;
  target.CreateDocument();
  target.LoadFont(TestFontFile());
  TOcrPageOptions options;
  options.FontFile = TestFontFile();
  options.NoServer = true;
  EXPECT_EQ(BuildOcrPage(target, job, layout, options, NoWaitHook), 1);

  // The same texts written by hand at the expected places.
  target.AddPage(2, 595, 842);
  const double size = 60 * 0.54 / 2;
  // baseline(100) = 842 − 74.98 − 5 = 762.02 and baseline(135) = 842 − 101.22 − 5 = 735.78; x(100)
  // = 75.03 and x(600) = 450.19.
  const auto baseline = [&](int top) { return 842 - top * 842.0 / 1123 - 5.0; };
  const auto x = [&](int left) { return left * 595.0 / 793; };
  // The sentence line is one text at the line's left, starting with the blank that GetLineText
  // gives. The other line is written word by word at each word's own left, and its blank-only word
  // has no counterpart here.
  target.CreateText(u" Alpha beta", size, x(100), baseline(100));
  target.CreateText(u"gamma", size, x(100), baseline(135));
  target.CreateText(u"delta", size, x(600), baseline(135));

  TOpened out(target);
  ASSERT_EQ(out.pdf.GetPageCount(), 2);
  EXPECT_DOUBLE_EQ(out.pdf.GetPageWidth(1), 595);
  EXPECT_DOUBLE_EQ(out.pdf.GetPageHeight(1), 842);
  const std::string text = out.Utf8();
  EXPECT_EQ(text.find("hidden"), std::string::npos);
  std::vector<TPdfRectangle> built;
  // These boxes are read from page 1, where the view starts; the expected ones are read after
  // switching to page 2.
  for (const char16_t* w : {u"Alpha", u"beta", u"gamma", u"delta"}) built.push_back(out.WordBox(w));
  out.view.SetPageNumber(2);
  for (size_t i = 0; i < built.size(); ++i) {
    const TPdfRectangle e = out.WordBox(std::vector<std::u16string>{u"Alpha", u"beta", u"gamma", u"delta"}[i]);
    EXPECT_NEAR(built[i].Left, e.Left, 0.01) << i;
    EXPECT_NEAR(built[i].Bottom, e.Bottom, 0.01) << i;
    EXPECT_NEAR(built[i].Top, e.Top, 0.01) << i;
  }
}

TEST(OcrPageSteps, AnUnreadableFontStopsTheBuildBeforeAPageIsAdded) {
  TPdf target;
  target.CreateDocument();
  TOcrPageOptions options;
  options.FontFile = "/nonexistent/font.ttf";
  options.NoServer = true;
  // The layout is empty, so only the font can fail, and the throw must come before AddPage,
  // leaving the document without pages.
  EXPECT_THROW(BuildOcrPage(target, A4Job(), {}, options, NoWaitHook), std::runtime_error);
  EXPECT_EQ(target.GetPageCount(), 0);
}

TEST_F(OcrPageTest, AScannedPageBecomesAPageOfTheSameSizeWithItsWordsInPlace) {
  const std::vector<std::string> lines = {"Optical recognition turns pictures", "of printed pages into text again"};
  std::string textPdf;
  TPdf source;
  // ScannedPdf also fills textPdf with a text version of the same page; opening it gives the
  // positions the recognised words are measured against.
  source.LoadDocument(ScannedPdf({lines}, &textPdf));
  TOpened original(textPdf);
  // Without characters in the text version, every WordBox comparison below would have nothing to
  // measure against.
  ASSERT_EQ(original.view.GetCharacterCount() > 0, true);

  RecognizePage(source, 1);
  EXPECT_EQ(job_.PageNumber, 1);
  EXPECT_EQ(job_.ImageWidth, 793);
  EXPECT_EQ(job_.ImageHeight, 1123);
  EXPECT_EQ(job_.Image.size(), QSize(793, 1123));
  EXPECT_EQ(BuildOcrPage(target_, job_, engine_.PageLayout(), options_, NoWaitHook), 1);

  TOpened out(target_);
  EXPECT_DOUBLE_EQ(out.pdf.GetPageWidth(1), 595);
  EXPECT_DOUBLE_EQ(out.pdf.GetPageHeight(1), 842);
  // Squeeze is applied to both sides, so only the letters in order are compared, whatever spaces
  // and line breaks the build writes.
  EXPECT_NE(Squeeze(out.Utf8()).find(Squeeze(lines[0] + lines[1])), std::string::npos) << out.Utf8();
  // Each line starts where the scanned line starts (its text begins with a
  // blank); every word lies on its line.
  for (const char16_t* w : {u"Optical", u"of printed"}) {
    // The built line text begins with a blank, so the box of " Optical" is that blank's box, which
    // sits at the line's left; 2.5 points is the drift allowed against the scanned line.
    const TPdfRectangle o = original.WordBox(w), line = out.WordBox(u" " + std::u16string(w));
    EXPECT_NEAR(line.Left, o.Left, 2.5) << QString::fromStdU16String(w).toStdString();
  }
  for (const char16_t* w : {u"Optical", u"pictures", u"printed", u"again"}) {
    const TPdfRectangle o = original.WordBox(w), b = out.WordBox(w);
    // The middle of each built glyph box must fall inside the original glyph's vertical band, with
    // 2 points of slack below and 6 above.
    const double middle = (b.Top + b.Bottom) / 2;
    EXPECT_GT(middle, o.Bottom - 2) << QString::fromStdU16String(w).toStdString();
    EXPECT_LT(middle, o.Top + 6) << QString::fromStdU16String(w).toStdString();
  }
}

TEST_F(OcrPageTest, TheLayoutServicesFiguresAreCopiedAndTablesOutlined) {
  // A page picture at 96 pixels per inch: text, a red figure and a table.
  QImage picture = DrawText({{"Figures and tables stay in place", "when the layout service answers"}}, 20,
                            QSize(793, 1123), nullptr, 60, 80);
  {
    QPainter p(&picture);
    // The red block covers pixels (100, 600) to (300, 750), the same area the fake service reports
    // as a figure.
    p.fillRect(QRect(100, 600, 200, 150), QColor(220, 20, 20));
  }
  TPdf source;
  source.LoadDocument(ImagePdf({picture}));

  TFakeService layout;
  nlohmann::json reply = {
      {"success", true},
      {"detections",
       {{{"class_name", "figure"}, {"x1", 100.5}, {"y1", 600.5}, {"x2", 300.5}, {"y2", 750.5}},
        {{"class_name", "table"}, {"x1", 400}, {"y1", 600}, {"x2", 700}, {"y2", 750}},
        {{"class_name", "Figure"}, {"x1", 10}, {"y1", 10}, {"x2", 50}, {"y2", 50}},
        {{"class_name", "plain text"}, {"x1", 60}, {"y1", 80}, {"x2", 400}, {"y2", 140}}}}};
  // Four detections are sent, but the counts below expect one image and one path, so the "Figure"
  // box at (10, 10)-(50, 50) and the "plain text" box must add no objects.
  layout.Reply(TFakeReply::Json(reply.dump()));
  // The fixture's NoServer is cleared so this build sends its request to the fake service.
  options_.NoServer = false;
  options_.LayoutURL = layout.Url() + "pdf_layout";

  RecognizePage(source, 1);
  BuildOcrPage(target_, job_, engine_.PageLayout(), options_, NoWaitHook);

  ASSERT_EQ(layout.RequestCount(), 1u);
  const TRecordedRequest request = layout.Last();
  EXPECT_EQ(request.Path, "/pdf_layout");
  const nlohmann::json body = nlohmann::json::parse(request.Body);
  EXPECT_EQ(body["imgsz"], 1024);
  EXPECT_DOUBLE_EQ(body["confidence"].get<double>(), 0.25);

  TOpened out(target_);
  EXPECT_NE(Squeeze(out.Utf8()).find("Figuresandtablesstayinplace"), std::string::npos) << out.Utf8();
  EXPECT_EQ(out.Count(otImage), 1) << "the figure only";
  EXPECT_EQ(out.Count(otPath), 1) << "the table only";
  for (int i = 0; i < out.view.GetObjectCount(); ++i) {
    if (out.view.GetObjectType(i) != otImage) continue;
    // Cut at (100, 600)-(300, 750): halves go to the even neighbour.
    const TPdfRectangle b = out.view.GetObjectBounds(i);
    // Left = 100 × 595 / 793 = 75.03, Right = 225.10, Top = 842 − 449.87 = 392.13, Bottom = 842 −
    // 562.33 = 279.67.
    EXPECT_NEAR(b.Left, 100 * 595.0 / 793, 0.01);
    EXPECT_NEAR(b.Right, 300 * 595.0 / 793, 0.01);
    EXPECT_NEAR(b.Top, 842 - 600 * 842.0 / 1123, 0.01);
    EXPECT_NEAR(b.Bottom, 842 - 750 * 842.0 / 1123, 0.01);
  }
  // The figure shows the source's red; the table is an outline, drawn on
  // its edges and empty inside.
  const QImage page = out.view.RenderPage(0, 0, 793, 1123);
  // (200, 675) is the centre of the red block.
  const QColor figure = page.pixelColor(200, 675);
  EXPECT_GT(figure.red(), 180);
  EXPECT_LT(figure.green(), 80);
  // Takes the darkest lightness in a 5 × 5 window, which tolerates a stroke that lands a pixel or
  // two off or is anti-aliased; 255 means every pixel there is white.
  const auto darkest = [&](int x, int y) {
    int d = 255;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) d = std::min(d, QColor(page.pixel(x + dx, y + dy)).lightness());
    return d;
  };
  EXPECT_LT(darkest(550, 600), 220) << "top edge";
  EXPECT_LT(darkest(400, 675), 220) << "left edge";
  EXPECT_LT(darkest(700, 675), 220) << "right edge";
  EXPECT_LT(darkest(550, 750), 220) << "bottom edge";
  EXPECT_EQ(darkest(550, 675), 255) << "inside";
}

TEST_F(OcrPageTest, NoLayoutRequestWithoutTheServerOrWhenItFails) {
  const QImage picture = DrawText({{"Only text on this page"}}, 20, QSize(793, 1123), nullptr, 60, 80);
  TPdf source;
  source.LoadDocument(ImagePdf({picture}));
  TFakeService layout;
  layout.Reply(TFakeReply::Json(R"({"success":true,"detections":[{"class_name":"figure","x1":1,"y1":1,"x2":90,"y2":90}]})"));
  options_.LayoutURL = layout.Url() + "pdf_layout";
  // NoServer is still true from SetUp, so no request is made, even with a URL set and a reply
  // waiting.
  RecognizePage(source, 1);
  BuildOcrPage(target_, job_, engine_.PageLayout(), options_, NoWaitHook);
  EXPECT_EQ(layout.RequestCount(), 0u) << "NoServer: nothing is asked";

  options_.NoServer = false;
  // ClosedPortUrl gives an address that nothing answers on; the build must still add the page with
  // its text.
  options_.LayoutURL = TFakeService::ClosedPortUrl() + "pdf_layout";
  BuildOcrPage(target_, job_, engine_.PageLayout(), options_, NoWaitHook);
  TOpened out(target_);
  // target_ already holds the page from the first build, so this build adds page 2.
  ASSERT_EQ(out.pdf.GetPageCount(), 2);
  out.view.SetPageNumber(2);
  EXPECT_NE(Squeeze(out.Utf8()).find("Onlytextonthispage"), std::string::npos);
  // No figure is copied because no detection arrived.
  EXPECT_EQ(out.Count(otImage), 0);
}

// The image a page is recognised from: the page at screen resolution, or
// scaled down to the budget of pixels and the engine's side limit, or
// refused once even large print would be unreadable.
TEST(OcrPageSteps, ImageSizeOfLargePages) {
  struct Case {
    const char* Name;
    double Width, Height;  // points
    int ImageWidth, ImageHeight;
    bool Scaled, TooLarge;
  } cases[] = {
      {"A4", 595, 842, 793, 1123, false, false},
      {"A0 poster", 2384, 3370, 3179, 4493, false, false},
      {"exactly the budget", 3072, 3072, 4096, 4096, false, false},
      {"just over the budget", 3073, 3073, 4096, 4096, true, false},
      {"large plan", 6000, 8000, 3547, 4729, true, false},
      {"long strip: the side limit", 595, 30000, 576, 29090, true, false},
      {"12 pixels per inch", 24576, 24576, 4096, 4096, true, false},
      {"below 12 pixels per inch", 24600, 24600, 4096, 4096, true, true},
      {"200000 points square", 200000, 200000, 4096, 4096, true, true},
      {"strip too long to be read", 595, 200000, 95, 32000, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // In "exactly the budget", 3072 points is 4096 pixels a side and stays unscaled, while 3073
    // points (4097.3 pixels) is scaled back to 4096. The 6000 × 8000 plan is 8000 × 10667 pixels,
    // about 85 million, scaled by 0.443 to 3547 × 4729. 24576 points is 32768 pixels, and 4096 /
    // 32768 = 0.125 turns 96 pixels per inch into 12, the last size accepted. The 200000-point
    // strip is 266,667 pixels tall, and 32000 / 266,667 = 0.12 leaves 95 pixels of width.
    const TOcrImageSize size = OcrImageSize(c.Width, c.Height, 96);
    EXPECT_NEAR(size.Width, c.ImageWidth, 1);
    EXPECT_NEAR(size.Height, c.ImageHeight, 1);
    EXPECT_EQ(size.Scale < 1, c.Scaled);
    EXPECT_EQ(size.TooLarge, c.TooLarge);
    // Refused sizes are checked too: they must also stay within the pixel budget and the side
    // limit.
    EXPECT_LE(static_cast<long long>(size.Width) * size.Height, MaxImagePixels);
    EXPECT_LE(std::max(size.Width, size.Height), MaxImageSide);
    // Both sides by one factor.
    EXPECT_NEAR(size.Width / size.Scale, PagePixels(c.Width, 96), 1 / size.Scale + 0.5);
    EXPECT_NEAR(size.Height / size.Scale, PagePixels(c.Height, 96), 1 / size.Scale + 0.5);
  }
}

// A page of 6000 x 8000 points (85 million pixels at screen resolution) is
// recognised from a smaller image; its words land where they stand on the
// page, at the size a full-resolution image would give them.
TEST_F(OcrPageTest, ALargePageIsRecognisedFromAScaledImageAndMappedBack) {
  TRawPdf raw;
  raw.AddPage(Helvetica(600, 6000, 200, "(Optical recognition turns)") +
                  Helvetica(600, 5760, 200, "(pictures into text again)"),
              "/MediaBox [0 0 6000 8000]");
  TPdf source;
  source.LoadDocument(raw.Bytes());
  TOpened original(raw.Bytes());
  RecognizePage(source, 1);
  // The large-plan case of ImageSizeOfLargePages gives this page a scale of about 0.443.
  EXPECT_LT(job_.ImageScale, 0.5);
  EXPECT_EQ(job_.Image.size(), QSize(job_.ImageWidth, job_.ImageHeight));
  EXPECT_LE(static_cast<long long>(job_.ImageWidth) * job_.ImageHeight, MaxImagePixels);
  BuildOcrPage(target_, job_, engine_.PageLayout(), options_, NoWaitHook);

  TOpened out(target_);
  // The built page keeps the source's size in points even though it was recognised from a smaller
  // image.
  EXPECT_DOUBLE_EQ(out.pdf.GetPageWidth(1), 6000);
  EXPECT_DOUBLE_EQ(out.pdf.GetPageHeight(1), 8000);
  EXPECT_NE(Squeeze(out.Utf8()).find("Opticalrecognitionturns"), std::string::npos) << out.Utf8();
  for (const char16_t* w : {u"Optical", u"pictures"}) {
    SCOPED_TRACE(QString::fromStdU16String(w).toStdString());
    const TPdfRectangle o = original.WordBox(w), b = out.WordBox(w);
    // 60 points of slack, far more than on A4, because at a scale of about 0.443 each image pixel
    // covers about 1.7 points.
    EXPECT_NEAR(b.Left, o.Left, 60);
    const double middle = (b.Top + b.Bottom) / 2;
    EXPECT_GT(middle, o.Bottom - 60);
    EXPECT_LT(middle, o.Top + 60);
    // Two lines 240 points apart: about 0.54 x 320 pixels at 96 pixels per
    // inch, whatever the image's resolution.
    EXPECT_GT(b.Top - b.Bottom, 100);
  }
}

TEST_F(OcrPageTest, APageTooLargeToBeReadIsRefusedBeforeItIsRendered) {
  TRawPdf raw;
  raw.AddPage(Helvetica(600, 6000, 200, "(Far too large)"), "/MediaBox [0 0 200000 200000]");
  TPdf source;
  source.LoadDocument(raw.Bytes());
  // StartPageRecognition must throw before rendering; ADD_FAILURE is reached only if it returns
  // normally.
  try {
    StartPageRecognition(engine_, source, 1, 96, job_);
    ADD_FAILURE() << "not refused";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), OcrPageTooLargeMessage);
  }
  // The engine is not busy and no image was made, so the refusal came before the engine or the
  // renderer was used.
  EXPECT_FALSE(engine_.Busy());
  EXPECT_TRUE(job_.Image.isNull());
}

// A document OCR as the window runs it: each page is built inside the end
// event of its recognition, which then starts the next page's recognition.
class DocumentOcrTest : public OcrPageTest {
 protected:
  void SetUp() override {
    // The base SetUp runs first, so the engine is ready and its end counter is connected before
    // OnEnd; both handlers run on every end event.
    OcrPageTest::SetUp();
    source_.LoadDocument(ScannedPdf({{"Page one speaks of rivers"}, {"Page two speaks of mountains"},
                                     {"Page three speaks of oceans"}}));
    QObject::connect(&engine_, &TTesseractOCR5::OnRecognizeEnd, [this](bool) { OnEnd(); });
  }
  void Start(const std::string& answer) {
    // The answer string and the page count give the range to run; its First is the page recognised
    // first.
    range_ = ParseOcrPageRange(answer, source_.GetPageCount(), 1);
    ASSERT_TRUE(seam_.BeginLoop(TJobKind::OCR));
    ASSERT_TRUE(StartPageRecognition(engine_, source_, range_.First, 96, job_));
    // BeginLoop keeps the seam busy across all pages until OnEnd calls EndLoop, so this one wait
    // covers the whole run.
    ASSERT_TRUE(PumpUntil(seam_, [&] { return !seam_.Busy(); }));
  }
  void OnEnd() {
    const TOcrEndAction action = OcrEndAction(engine_.UTF8Text().empty(), true, job_.Region);
    EXPECT_EQ(action, TOcrEndAction::BuildPage);
    built_.push_back(job_.PageNumber);
    // The page is built inside the end event, before the next recognition starts and replaces job_
    // and the engine's layout.
    BuildOcrPage(target_, job_, engine_.PageLayout(), options_, NoWaitHook);
    if (AfterBuild) AfterBuild();
    // Cancellation is checked only after the current page is built, so a cancel during a page
    // still keeps that page.
    const TOcrNextStep step = OcrNextStep(seam_.Cancelled(), job_.PageNumber, range_);
    if (step.Kind == TOcrNextKind::NextPage) {
      positions_.push_back(step.Position);
      // Returning leaves the loop open, and the next end event calls OnEnd again. If the start
      // fails, control falls through and ends the loop with finished_ false.
      if (StartPageRecognition(engine_, source_, step.Page, 96, job_)) return;
    }
    finished_ = step.Kind == TOcrNextKind::Finished;
    seam_.EndLoop();
  }
  std::string PageText(int page) {
    TOpened out(target_);
    out.view.SetPageNumber(page);
    return Squeeze(out.Utf8());
  }
  TPdf source_;
  TPageRange range_;
  std::vector<int> built_, positions_;
  bool finished_ = false;
  // Runs after each build; tests use it to change the engine between pages.
  std::function<void()> AfterBuild;
};

TEST_F(DocumentOcrTest, ThreePagesBuildThreePages) {
  Start("1-3");
  EXPECT_TRUE(finished_);
  EXPECT_EQ(built_, (std::vector<int>{1, 2, 3}));
  // Positions are recorded only for pages started by a next step, 2 and 3; page 1 was started by
  // Start.
  EXPECT_EQ(positions_, (std::vector<int>{2, 3}));
  ASSERT_EQ(target_.GetPageCount(), 3);
  EXPECT_NE(PageText(1).find("Pageonespeaksofrivers"), std::string::npos);
  EXPECT_NE(PageText(2).find("Pagetwospeaksofmountains"), std::string::npos);
  EXPECT_NE(PageText(3).find("Pagethreespeaksofoceans"), std::string::npos);
}

TEST_F(DocumentOcrTest, CancelKeepsThePagesBuilt) {
  // Cancel while page 2 is recognised: page 2 is still built, then the run
  // ends.
  QObject::connect(&engine_, &TTesseractOCR5::OnRecognizeProgress, [this](int, bool&) {
    // Cancels only while page 2 runs, so page 1 has already been finished and built.
    if (job_.PageNumber == 2) seam_.Cancel();
  });
  Start("1-3");
  EXPECT_FALSE(finished_);
  EXPECT_EQ(built_, (std::vector<int>{1, 2}));
  // Page 3 is never started.
  EXPECT_EQ(target_.GetPageCount(), 2);
}

TEST_F(DocumentOcrTest, AFailedRecognitionLeavesItsPageWithoutTheEarlierWords) {
  // The language is lost after page 1: page 2 is recognised without a
  // language and gets a page without text, not page 1's words.
  AfterBuild = [this] {
    // Runs after page 1's build, so page 2's recognition runs without a language.
    if (built_.size() == 1) engine_.Initialize("", "nosuchlanguage");
  };
  Start("1-2");
  EXPECT_TRUE(finished_);
  ASSERT_EQ(target_.GetPageCount(), 2);
  EXPECT_NE(PageText(1).find("Pageone"), std::string::npos);
  // The page exists but holds no text, because its build used the emptied layout and not the one
  // left from page 1.
  EXPECT_EQ(PageText(2), "");
}

TEST_F(DocumentOcrTest, AFirstPageAfterTheLastMeansThatOnePage) {
  // A range whose first page comes after its last runs only the first page, 3.
  Start("3-2");
  EXPECT_TRUE(finished_);
  EXPECT_EQ(built_, std::vector<int>{3});
}

TEST_F(DocumentOcrTest, APageOutsideTheDocumentIsRefusedBeforeAnythingStarts) {
  // Page 4 of three and page 0 both throw before the engine is started.
  EXPECT_THROW(StartPageRecognition(engine_, source_, 4, 96, job_), EPdfError);
  EXPECT_FALSE(engine_.Busy());
  EXPECT_THROW(StartPageRecognition(engine_, source_, 0, 96, job_), EPdfError);
  EXPECT_FALSE(engine_.Busy());
}

// Screen-region OCR on the offscreen platform: the capture window over a
// synthetic screenshot, the OCR text window, and the command group in the
// main window with a stand-in recogniser.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QBuffer>
#include <QFontDatabase>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "core/inifile.h"
#include "core/programdir.h"
#include "jobs/jobseam.h"
#include "ocr/tesseractocr.h"
#include "scripteddialogs.h"
#include "support/ocrfixture.h"
#include "support/pdffixtures.h"
#include "support/tempdir.h"
#include "ui/commands/screenocr.h"
#include "ui/dialogs/capturewindow.h"
#include "ui/dialogs/ocrtext.h"
#include "ui/mainfrm.h"
#include "windowfixture.h"

namespace {

const char* const TooSmall = "영역 범위를 잘못 선택했습니다. ";

// A screenshot of distinct pixels: every pixel's colour comes from its
// position, so a crop shows where it was taken.
QImage Screenshot(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 16 + (y / 256)));
  return img;
}

// White, with the lines in the test font at the given points (left, baseline).
QImage TextShot(QSize size, const std::vector<std::pair<QPoint, QString>>& lines) {
  static const QString family = [] {
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(TestFontFile()));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.front();
  }();
  QImage img(size, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  QFont font(family);
  font.setPixelSize(36);
  p.setFont(font);
  p.setPen(Qt::black);
  for (const auto& [at, text] : lines) p.drawText(at, text);
  return img;
}

void Drag(QWidget* w, QPoint from, QPoint to) {
  QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(w, (from + to) / 2);
  QTest::mouseMove(w, to);
  // The paint of the drag, as the window system would ask for it.
  w->repaint();
  QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, to);
}

QImage Crop(const QImage& img, const TRect& r) {
  return img.copy(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top).convertToFormat(QImage::Format_RGB32);
}

class CaptureWindow : public ::testing::Test {
 protected:
  void Open(const QImage& shot, QSize size) {
    window.resize(size);
    window.StartCapure(shot, [this] { ++finished; });
    window.show();
    QApplication::processEvents();
  }
  TScriptedDialogs dialogs;
  TfrmCaptureWindow window;
  int finished = 0;
};

}  // namespace

TEST_F(CaptureWindow, DragHandsOverTheCleanScreenshotPart) {
  const QImage shot = Screenshot(800, 600);
  Open(shot, {800, 600});
  Drag(&window, {100, 50}, {300, 90});
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(dialogs.Messages.empty());
  const TRect r = window.SelectedRegion();
  EXPECT_EQ(std::make_tuple(r.Left, r.Top, r.Right, r.Bottom), std::make_tuple(100, 50, 300, 90));
  EXPECT_EQ(Crop(window.Screenshot(), r), Crop(shot, r));
  // What the window showed was veiled and tinted: not the screenshot.
  EXPECT_NE(Crop(window.Bitmap(), r), Crop(shot, r));
  EXPECT_NE(window.Bitmap().pixel(10, 10), shot.pixel(10, 10));
}

TEST_F(CaptureWindow, ReversedAndOffScreenDragsAndAScaledScreenshot) {
  // A screenshot twice the window's size is shown fitted; the selection
  // is taken from the full-size screenshot.
  const QImage shot = Screenshot(1600, 1200);
  Open(shot, {800, 600});
  Drag(&window, {300, 90}, {100, 50});
  ASSERT_EQ(finished, 1);
  TRect r = window.SelectedRegion();
  EXPECT_EQ(std::make_tuple(r.Left, r.Top, r.Right, r.Bottom), std::make_tuple(200, 100, 600, 180));
  EXPECT_EQ(Crop(window.Screenshot(), r), Crop(shot, r));

  // A drag past the bottom right corner ends at the window's edge.
  window.StartCapure(shot, [this] { ++finished; });
  window.show();
  Drag(&window, {700, 500}, {1000, 900});
  ASSERT_EQ(finished, 2);
  r = window.SelectedRegion();
  EXPECT_EQ(std::make_tuple(r.Left, r.Top, r.Right, r.Bottom), std::make_tuple(1400, 1000, 1600, 1200));
}

TEST_F(CaptureWindow, TooSmallDragsSayWhyAndTheWindowStays) {
  Open(Screenshot(800, 600), {800, 600});
  Drag(&window, {100, 100}, {149, 300});  // 49 wide
  Drag(&window, {100, 100}, {300, 109});  // 9 high
  EXPECT_EQ(dialogs.MessageTexts(), (std::vector<std::string>{TooSmall, TooSmall}));
  EXPECT_EQ(dialogs.Messages[0].Kind, TMsgKind::Information);
  EXPECT_EQ(finished, 0);
  EXPECT_TRUE(window.isVisible());
  // 50 x 10 is taken.
  Drag(&window, {100, 100}, {150, 110});
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(dialogs.Messages.size(), 2u);
}

TEST_F(CaptureWindow, EscClosesAndTheCtrlKeysTakeWholeOrPreviousSelections) {
  const QImage shot = Screenshot(800, 600);
  Open(shot, {800, 600});
  // Ctrl+R before any selection does nothing.
  QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
  EXPECT_TRUE(window.isVisible());
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(finished, 0);

  // Ctrl+A: the whole screenshot, unscaled, whatever the window's size.
  const QImage big = Screenshot(1600, 1200);
  Open(big, {800, 600});
  QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
  ASSERT_EQ(finished, 1);
  TRect r = window.SelectedRegion();
  EXPECT_EQ(std::make_tuple(r.Left, r.Top, r.Right, r.Bottom), std::make_tuple(0, 0, 1600, 1200));

  // After a drag, Ctrl+R in the next capture takes the same rectangle of
  // the new screenshot.
  Open(shot, {800, 600});
  Drag(&window, {10, 20}, {110, 70});
  ASSERT_EQ(finished, 2);
  const QImage next = Screenshot(800, 600).mirrored();
  Open(next, {800, 600});
  QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
  ASSERT_EQ(finished, 3);
  r = window.SelectedRegion();
  EXPECT_EQ(std::make_tuple(r.Left, r.Top, r.Right, r.Bottom), std::make_tuple(10, 20, 110, 70));
  EXPECT_EQ(Crop(window.Screenshot(), r), Crop(next, r));
}

TEST(OCRTextWindow, ShowsLinesAndSavesThemAsUtf8) {
  TempDir dir;
  TScriptedDialogs dialogs;
  TfrmOCRText w;
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("텍스트 추출 결과"));
  w.AddText("첫 번째 줄\r\nsecond line\r\n");
  EXPECT_EQ(w.Memo1->blockCount(), 2);
  EXPECT_EQ(w.Memo1->toPlainText(), QString::fromUtf8("첫 번째 줄\nsecond line"));
  // The next text replaces it.
  w.AddText("한국어 텍스트\r\nKorean text\r\n셋째");
  EXPECT_EQ(w.Memo1->blockCount(), 3);

  const std::string file = dir.File("결과.txt");
  dialogs.FileAnswers = {file};
  w.btnSaveClick();
  ASSERT_EQ(dialogs.FileDialogs.size(), 1u);
  EXPECT_EQ(dialogs.FileDialogs[0].DefaultExt, ".txt");
  EXPECT_EQ(ReadFileText(file), "한국어 텍스트\nKorean text\n셋째\n");

  // Cancel writes nothing; a file that cannot be written says so.
  dialogs.FileAnswers = {std::nullopt};
  w.btnSaveClick();
  const std::string bad = dir.File("missing/out.txt");
  dialogs.FileAnswers = {bad};
  w.btnSaveClick();
  // The file first, then the system's reason.
  ASSERT_EQ(dialogs.Messages.size(), 1u);
  EXPECT_EQ(dialogs.Messages[0].Text.rfind("파일을 저장할 수 없습니다: " + bad + " (", 0), 0u) << dialogs.Messages[0].Text;

  w.show();
  w.btnClose->click();
  EXPECT_FALSE(w.isVisible());
}

namespace {

class ScreenOCR : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramDir(dir.Path().string());
    window = std::make_unique<TfrmMain>();
    ServerAlreadyAnswering(*window, dir.Path().string());
    window->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    window.reset();
    SetProgramDir("");
  }
  TScreenOCRCommands& Group() { return window->ScreenOCR(); }
  // A recogniser that keeps what it was given and answers Reply.
  void Recognise(std::optional<std::string> reply) {
    Group().SetRecogniser([this, reply](const QImage& part) -> std::optional<std::string> {
      Seen.push_back(part);
      return reply;
    });
  }

  TempDir dir;
  TScriptedDialogs dialogs;
  std::unique_ptr<TfrmMain> window;
  std::vector<QImage> Seen;
};

}  // namespace

TEST_F(ScreenOCR, SelectedRegionIsRecognisedAndPublished) {
  Recognise("첫 줄\r\nsecond\r\n");
  QApplication::clipboard()->clear();
  TfrmCaptureWindow& capture = Group().CaptureWindow();
  const QImage shot = Screenshot(800, 600);
  capture.resize(800, 600);
  Group().StartCapture(shot);
  capture.show();
  Drag(&capture, {40, 30}, {240, 80});
  ASSERT_EQ(Seen.size(), 1u);
  // The engine got the clean part of the screenshot.
  EXPECT_EQ(Seen[0].convertToFormat(QImage::Format_RGB32), Crop(shot, {40, 30, 240, 80}));
  EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("첫 줄\r\nsecond\r\n"));
  TfrmOCRText& text = Group().OCRText();
  EXPECT_TRUE(text.isVisible());
  EXPECT_EQ(text.Memo1->toPlainText(), QString::fromUtf8("첫 줄\nsecond"));
  EXPECT_TRUE(dialogs.Messages.empty());
  // The main window stays.
  EXPECT_TRUE(window->isVisible());
}

TEST_F(ScreenOCR, BusyEngineFailuresAndRegionsOutsideTheImage) {
  const QImage shot = Screenshot(400, 300);
  // A region beyond the image: the message, and no recognition.
  Recognise("text");
  Group().OCRScreen(shot, {300, 200, 401, 250});
  EXPECT_EQ(dialogs.MessageTexts(), std::vector<std::string>{"선택 영역 오류"});
  Group().OCRScreen(shot, {0, 0, 0, 0});
  EXPECT_EQ(dialogs.Messages.size(), 2u);
  EXPECT_TRUE(Seen.empty());

  // A busy engine: nothing published.
  Recognise(std::nullopt);
  Group().OCRScreen(shot, {0, 0, 100, 100});
  EXPECT_EQ(Seen.size(), 1u);
  EXPECT_FALSE(Group().OCRText().isVisible());

  // A recognition that raises: its message, then the empty text published.
  QApplication::clipboard()->setText("old");
  Group().SetRecogniser([](const QImage&) -> std::optional<std::string> {
    throw std::runtime_error("인식 실패");
  });
  Group().OCRScreen(shot, {0, 0, 100, 100});
  EXPECT_EQ(dialogs.MessageTexts().back(), "인식 실패");
  EXPECT_EQ(dialogs.Messages.back().Kind, TMsgKind::Error);
  EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
  EXPECT_TRUE(Group().OCRText().isVisible());
  EXPECT_TRUE(Group().OCRText().Memo1->toPlainText().isEmpty());
}

TEST_F(ScreenOCR, HotKeyWaitsForModalDialogsAndNeedsAnEngine) {
  int triggered = 0;
  QObject::connect(window->Action("mnuOCRScreen"), &QAction::triggered, [&] { ++triggered; });
  QDialog modal(window.get());
  modal.setModal(true);
  modal.show();
  Group().WMHotKey();
  EXPECT_EQ(triggered, 0);
  modal.hide();
  // Without an engine the command does nothing: the main window stays.
  Group().SetEngine(nullptr);
  Group().WMHotKey();
  EXPECT_EQ(triggered, 1);
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(Group().CaptureWindow().isVisible());
  // While a capture is open the key is not taken again.
  Group().SetEngine(window->Tesseract());
  Group().CaptureWindow().show();
  Group().WMHotKey();
  EXPECT_EQ(triggered, 1);
  Group().CaptureWindow().hide();
}

TEST_F(ScreenOCR, TheCommandShowsTheMainWindowAgain) {
  Recognise("text");
  Group().mnuOCRScreenClick();
  EXPECT_TRUE(window->isVisible());
  // Where the platform gives a screenshot, the capture window covers the
  // screen.
  TfrmCaptureWindow& capture = Group().CaptureWindow();
  if (capture.isVisible()) {
    EXPECT_EQ(capture.geometry(), QGuiApplication::primaryScreen()->geometry());
    QTest::keyClick(&capture, Qt::Key_Escape);
    EXPECT_FALSE(capture.isVisible());
  }
  EXPECT_TRUE(Seen.empty());
}

TEST_F(ScreenOCR, LanguageOfTheTickedItem) {
  EXPECT_EQ(Group().GetTestData(), "kor+eng");
  window->Action("mnuOCREng")->setChecked(true);
  EXPECT_EQ(Group().GetTestData(), "eng");
  window->Action("mnuOCRKor")->setChecked(true);
  EXPECT_EQ(Group().GetTestData(), "kor");
  // The user's own data sets.
  ConfigIni->WriteString("OCR", "TessDataKo", "kor_vert");
  EXPECT_EQ(Group().GetTestData(), "kor_vert");
}

TEST_F(ScreenOCR, TheEngineReadsOnlyTheSelectedRegion) {
  window->Action("mnuOCREng")->setChecked(true);
  const QImage shot = TextShot({800, 600}, {{{60, 120}, "Elsewhere on the screen"},
                                            {{60, 320}, "Screen capture works"}});
  TfrmCaptureWindow& capture = Group().CaptureWindow();
  capture.resize(800, 600);
  Group().StartCapture(shot);
  capture.show();
  Drag(&capture, {40, 270}, {760, 345});
  ASSERT_TRUE(dialogs.Messages.empty()) << dialogs.MessageTexts()[0];
  const QString clip = QApplication::clipboard()->text();
  EXPECT_TRUE(clip.contains("Screen capture works")) << clip.toStdString();
  EXPECT_FALSE(clip.contains("Elsewhere")) << clip.toStdString();
  EXPECT_TRUE(Group().OCRText().Memo1->toPlainText().contains("Screen capture works"));
  EXPECT_EQ(window->Tesseract()->Language(), "eng");
}

TEST_F(ScreenOCR, AnEngineBusyWithAPageGivesWaySilently) {
  TTesseractOCR5& engine = *window->Tesseract();
  ASSERT_TRUE(engine.Initialize("", "eng"));
  const QImage page = TextShot({1200, 1600}, {{{60, 200}, "A page that takes a while"}});
  QByteArray bmp;
  QBuffer stream(&bmp);
  stream.open(QIODevice::WriteOnly);
  page.save(&stream, "BMP");
  ASSERT_TRUE(engine.SetImage(bmp));
  engine.Recognize(true, false);
  ASSERT_TRUE(engine.Busy());
  QApplication::clipboard()->setText("kept");
  Group().OCRScreen(TextShot({400, 100}, {{{10, 60}, "Screen"}}), {0, 0, 400, 100});
  EXPECT_FALSE(Group().OCRText().isVisible());
  EXPECT_EQ(QApplication::clipboard()->text(), "kept");
  EXPECT_TRUE(dialogs.Messages.empty());
  EXPECT_TRUE(PumpUntil(window->Jobs(), [&] { return !engine.Busy() && !window->Jobs().WorkerRunning(); }));
}

// The floating result window.
#include "ui/dialogs/transresult.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWheelEvent>
#include <filesystem>

#include "core/globaltypes.h"
#include "core/inifile.h"
#include "core/programdir.h"
#include "scripteddialogs.h"
#include "support/tempdir.h"

namespace {

// Each test gets its own temporary program folder holding a Config.ini, and the window reads and
// writes its stored settings through the global ConfigIni. The tests check dialog messages and
// opened files through the lists that dialogs keeps.
class ResultWindow : public ::testing::Test {
 protected:
  // The program folder is set and ConfigIni created before any window is built, because a window
  // takes its stored transparency and geometry from ConfigIni when it is constructed.
  void SetUp() override {
    SetProgramDir(dir.Path().string());
    ConfigIni = new TIniFile(dir.File("Config.ini"));
  }
  // The global is nulled after it is deleted, so the next test cannot reach a freed ini object.
  void TearDown() override {
    delete ConfigIni;
    ConfigIni = nullptr;
    SetProgramDir("");
  }
  // Sends a key release rather than a press, because the window scrolls when a key is let go. With
  // repeat true, the release is marked as auto-repeat, which the window ignores.
  static void Key(QWidget& w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, bool repeat = false) {
    QKeyEvent e(QEvent::KeyRelease, key, mods, QString(), repeat);
    QApplication::sendEvent(&w, &e);
  }
  // The global point is taken from mapToGlobal of the local one, so both coordinates agree on the
  // shown window.
  static void Mouse(QWidget& w, QEvent::Type type, QPoint local, Qt::MouseButton button,
                    Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(local), QPointF(w.mapToGlobal(local)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
  }
  // dy is the angle delta: 120 is one notch, and a negative value turns towards the user and
  // scrolls down.
  static void Wheel(QWidget& w, int dy) {
    QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &e);
  }
  TempDir dir;
  TScriptedDialogs dialogs;
};

TEST_F(ResultWindow, CaptionlessOnTopAndTranslucentWithStoredGeometry) {
  {
    TfrmResult r;
    EXPECT_TRUE(r.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(r.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(r.AlphaBlendValue(), 170);
    EXPECT_NEAR(r.windowOpacity(), 170 / 255.0, 0.01);
    EXPECT_EQ(r.pos(), QPoint(20, 400));
    EXPECT_EQ(r.size(), QSize(478, 151));
    EXPECT_FALSE(r.isVisible());
    // Each MenuItem1 trigger lowers the value by one (170 to 160 over ten triggers), and each
    // MenuItem2 trigger raises it by one.
    for (int i = 0; i < 10; ++i) r.MenuItem1->trigger();
    EXPECT_EQ(r.AlphaBlendValue(), 160);
    r.MenuItem2->trigger();
    EXPECT_EQ(r.AlphaBlendValue(), 161);
    // Nothing is saved by this call itself. The values read back below are written when the window
    // is destroyed at the end of this scope.
    r.setGeometry(30, 40, 300, 120);
  }
  EXPECT_EQ(ConfigIni->ReadInteger("TransResult", "Transparent", 0), 161);
  EXPECT_EQ(ConfigIni->ReadInteger("TransResult", "Width", 0), 300);
  {
    TfrmResult r;
    EXPECT_EQ(r.AlphaBlendValue(), 161);
    EXPECT_EQ(r.geometry(), QRect(30, 40, 300, 120));
    // At the ends of the range, 0 and 255, a further step leaves the value where it is.
    r.SetAlphaBlendValue(0);
    r.MenuItem1Click();
    EXPECT_EQ(r.AlphaBlendValue(), 0);
    r.SetAlphaBlendValue(255);
    r.MenuItem2Click();
    EXPECT_EQ(r.AlphaBlendValue(), 255);
  }
  // A position on no screen comes back onto one.
  ConfigIni->WriteInteger("TransResult", "Left", -20000);
  ConfigIni->WriteInteger("TransResult", "Top", 50000);
  TfrmResult r;
  // A stored position far off every screen is moved so that the whole window lies in the primary
  // screen's available area.
  QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(area.contains(r.geometry())) << r.x() << "," << r.y();
}

TEST_F(ResultWindow, SourceToggleCopyAndSave) {
  TfrmResult r;
  r.ShowTranslationResult("The source.\r\nSecond line", "번역문");
  EXPECT_TRUE(r.mnuShowSourceText->isVisible());
  // Each shown part is followed by CR LF.
  EXPECT_EQ(r.DisplayText(), "번역문\r\n");
  r.mnuCopyClipboard->trigger();
  // The copy drops the trailing line break. Below, with the source shown, an LF joins translation
  // and source while the source keeps its own CR LF.
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "번역문");
  r.mnuShowSourceText->trigger();
  EXPECT_EQ(r.DisplayText(), "번역문\r\nThe source.\r\nSecond line\r\n");
  r.mnuCopyClipboard->trigger();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "번역문\nThe source.\r\nSecond line");
  r.mnuSaveToFile->trigger();
  // Saving writes the displayed text, line breaks included, to Results.txt in the program folder
  // and then opens that file.
  EXPECT_EQ(ReadFileText(dir.File("Results.txt")), "번역문\r\nThe source.\r\nSecond line\r\n");
  EXPECT_EQ(dialogs.Opened, std::vector<std::string>({dir.File("Results.txt")}));
  // Where the desktop has no program for a text file, that is said.
  dialogs.OpenFails = true;
  r.mnuSaveToFile->trigger();
  EXPECT_EQ(dialogs.MessageTexts(), std::vector<std::string>{"파일을 열 수 없습니다: " + dir.File("Results.txt")});
  dialogs.OpenFails = false;
  dialogs.Messages.clear();

  // An OCR result hides the toggle; the next translation shows it again,
  // still ticked.
  r.ShowOCRResult("OCR 글");
  EXPECT_FALSE(r.mnuShowSourceText->isVisible());
  EXPECT_EQ(r.DisplayText(), "OCR 글\r\n");
  r.ShowTranslationResult("src", "tgt");
  EXPECT_TRUE(r.mnuShowSourceText->isChecked());
  EXPECT_EQ(r.DisplayText(), "tgt\r\nsrc\r\n");

  // A failed save is reported and nothing is opened.
  std::filesystem::remove(dir.File("Results.txt"));
  // A folder with the file's name makes the write fail: one error message, and nothing is opened.
  std::filesystem::create_directories(dir.File("Results.txt"));
  dialogs.Opened.clear();
  r.mnuSaveToFile->trigger();
  ASSERT_EQ(dialogs.Messages.size(), 1u);
  EXPECT_EQ(dialogs.Messages[0].Kind, TMsgKind::Error);
  EXPECT_TRUE(dialogs.Opened.empty());

  r.show();
  r.mnuHide->trigger();
  EXPECT_FALSE(r.isVisible());
  // Hiding keeps the last translation.
  EXPECT_EQ(r.Target(), "tgt");
}

TEST_F(ResultWindow, ScrollingStaysWithinTheScreenHeight) {
  TfrmResult r;
  r.ShowTranslationResult("s", std::string(2000, 'w'));
  r.show();
  // The test's key and wheel steps give these numbers: Up, Down and a wheel notch move 20, PageUp
  // and PageDown move 100. The position never goes below 0, so PageUp at the top stays at 0.
  Key(r, Qt::Key_PageUp);
  EXPECT_EQ(r.ScrollPos(), 0);
  Key(r, Qt::Key_Down);
  Key(r, Qt::Key_PageDown);
  EXPECT_EQ(r.ScrollPos(), 120);
  Key(r, Qt::Key_Up);
  EXPECT_EQ(r.ScrollPos(), 100);
  Key(r, Qt::Key_Up, Qt::ShiftModifier);  // the shortcut's key: no scrolling
  EXPECT_EQ(r.ScrollPos(), 100);
  Wheel(r, -120);
  EXPECT_EQ(r.ScrollPos(), 120);
  Wheel(r, 120);
  EXPECT_EQ(r.ScrollPos(), 100);
  const int screen = r.screen()->geometry().height();
  for (int i = 0; i < screen / 100 + 5; ++i) Key(r, Qt::Key_PageDown);
  // Paging past the end stops exactly at the screen height, however long the text.
  EXPECT_EQ(r.ScrollPos(), screen);
  // A new result starts at the top.
  r.ShowTranslationResult("a", "b");
  EXPECT_EQ(r.ScrollPos(), 0);

  // A held key scrolls once, when it is let go: its repeats do nothing.
  for (int i = 0; i < 5; ++i) Key(r, Qt::Key_Down, Qt::NoModifier, true);
  EXPECT_EQ(r.ScrollPos(), 0);
  Key(r, Qt::Key_Down);
  EXPECT_EQ(r.ScrollPos(), 20);
  // One step per notch: finer wheel events add up to a notch; a fast turn
  // of two notches in one event gives two steps.
  for (int i = 0; i < 3; ++i) Wheel(r, -40);
  EXPECT_EQ(r.ScrollPos(), 40);
  Wheel(r, -60);
  EXPECT_EQ(r.ScrollPos(), 40);
  // A turn the other way drops the -60 left over, so the count restarts at +60 and no step is
  // taken. The next +60 completes a notch and steps back to 20.
  Wheel(r, 60);  // the other way: the half notch before does not count
  EXPECT_EQ(r.ScrollPos(), 40);
  Wheel(r, 60);
  EXPECT_EQ(r.ScrollPos(), 20);
  // -240 is two notches in one event: 20 to 60.
  Wheel(r, -240);
  EXPECT_EQ(r.ScrollPos(), 60);
}

TEST_F(ResultWindow, DraggingMovesTheWindowKeepingItsSize) {
  TfrmResult r;
  r.show();
  r.move(100, 100);
  const QSize size = r.size();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(110, 110), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&r, &press);
  QMouseEvent move(QEvent::MouseMove, QPointF(40, 25), QPointF(140, 125), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&r, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(40, 25), QPointF(140, 125), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&r, &release);
  // The pointer moved (30, 15) on the screen, from (110, 110) to (140, 125), so the window moves
  // the same amount, from (100, 100) to (130, 115).
  EXPECT_EQ(r.pos(), QPoint(130, 115));
  EXPECT_EQ(r.size(), size);
}

TEST_F(ResultWindow, EdgesResizeTheWindow) {
  // Which edges a point is near, on a window of 100 x 50.
  const QSize s(100, 50);
  struct Case {
    QPoint Pos;
    Qt::Edges Edges;
  } cases[] = {
      {{50, 25}, {}},
      {{5, 5}, {}},
      {{94, 44}, {}},
      {{0, 25}, Qt::LeftEdge},
      {{4, 25}, Qt::LeftEdge},
      {{99, 25}, Qt::RightEdge},
      {{95, 25}, Qt::RightEdge},
      {{50, 0}, Qt::TopEdge},
      {{50, 49}, Qt::BottomEdge},
      {{2, 2}, Qt::LeftEdge | Qt::TopEdge},
      {{98, 48}, Qt::RightEdge | Qt::BottomEdge},
      {{1, 47}, Qt::LeftEdge | Qt::BottomEdge},
      {{-1, 25}, {}},
      {{100, 25}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ResultResizeEdgesAt(s, c.Pos), c.Edges) << c.Pos.x() << "," << c.Pos.y();

  // The opposite edges stay; the minimum size holds.
  const QRect start(100, 100, 200, 80);
  const QSize minimum(40, 20);
  EXPECT_EQ(ResultResizedGeometry(start, Qt::RightEdge | Qt::BottomEdge, {30, -10}, minimum),
            QRect(100, 100, 230, 70));
  // The left edge moving by -20 makes left 80 and width 220. The top moving by 15 makes top 115
  // and height 65.
  EXPECT_EQ(ResultResizedGeometry(start, Qt::LeftEdge | Qt::TopEdge, {-20, 15}, minimum),
            QRect(80, 115, 220, 65));
  // A left move of 500 would leave a negative width. The width is held at the minimum 40, with the
  // right edge kept at 300, so left becomes 260.
  EXPECT_EQ(ResultResizedGeometry(start, Qt::LeftEdge, {500, 7}, minimum), QRect(260, 100, 40, 80));
  EXPECT_EQ(ResultResizedGeometry(start, Qt::BottomEdge, {9, -500}, minimum), QRect(100, 100, 200, 20));

  // With the mouse: a press at the bottom right corner and a move resize
  // the window (here the window does it itself; a window manager would
  // take the resize over where it can). The new size is stored.
  {
    TfrmResult r;
    r.show();
    r.setGeometry(100, 100, 200, 80);
    QApplication::processEvents();
    // On the 200 by 80 window, (198, 78) lies within five pixels of both the right and the bottom
    // edge.
    const QPoint corner(198, 78);
    Mouse(r, QEvent::MouseMove, corner, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(r.cursor().shape(), Qt::SizeFDiagCursor);
    Mouse(r, QEvent::MouseButtonPress, corner, Qt::LeftButton, Qt::LeftButton);
    QMouseEvent move(QEvent::MouseMove, QPointF(corner + QPoint(30, 20)),
                     QPointF(r.mapToGlobal(corner) + QPoint(30, 20)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&r, &move);
    Mouse(r, QEvent::MouseButtonRelease, corner + QPoint(30, 20), Qt::LeftButton, Qt::NoButton);
    // Dragging the corner by (30, 20) grows 200 by 80 to 230 by 100, and the top-left corner stays
    // put.
    EXPECT_EQ(r.geometry(), QRect(100, 100, 230, 100));
    // A press in the body still drags.
    Mouse(r, QEvent::MouseMove, QPoint(50, 40), Qt::NoButton, Qt::NoButton);
    EXPECT_NE(r.cursor().shape(), Qt::SizeFDiagCursor);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 40), QPointF(150, 140), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&r, &press);
    QMouseEvent drag(QEvent::MouseMove, QPointF(60, 45), QPointF(160, 145), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&r, &drag);
    Mouse(r, QEvent::MouseButtonRelease, QPoint(60, 45), Qt::LeftButton, Qt::NoButton);
    // The body drag of (10, 5) moves the resized window from (100, 100) to (110, 105) without
    // changing its size.
    EXPECT_EQ(r.geometry(), QRect(110, 105, 230, 100));
  }
  // The size is written to Config.ini when the window is destroyed at the end of the scope above.
  EXPECT_EQ(ConfigIni->ReadInteger("TransResult", "Width", 0), 230);
  EXPECT_EQ(ConfigIni->ReadInteger("TransResult", "Height", 0), 100);
}

}  // namespace

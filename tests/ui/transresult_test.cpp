// The floating result window.
#include "transresult.h"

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

#include "globaltypes.h"
#include "inifile.h"
#include "programdir.h"
#include "scripteddialogs.h"
#include "tempdir.h"

namespace {

class ResultWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramDir(dir.Path().string());
    ConfigIni = new TIniFile(dir.File("Config.ini"));
  }
  void TearDown() override {
    delete ConfigIni;
    ConfigIni = nullptr;
    SetProgramDir("");
  }
  static void Key(QWidget& w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(&w, &e);
  }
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
    for (int i = 0; i < 10; ++i) r.MenuItem1->trigger();
    EXPECT_EQ(r.AlphaBlendValue(), 160);
    r.MenuItem2->trigger();
    EXPECT_EQ(r.AlphaBlendValue(), 161);
    r.setGeometry(30, 40, 300, 120);
  }
  EXPECT_EQ(ConfigIni->ReadInteger("TransResult", "Transparent", 0), 161);
  EXPECT_EQ(ConfigIni->ReadInteger("TransResult", "Width", 0), 300);
  {
    TfrmResult r;
    EXPECT_EQ(r.AlphaBlendValue(), 161);
    EXPECT_EQ(r.geometry(), QRect(30, 40, 300, 120));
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
  QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(area.contains(r.geometry())) << r.x() << "," << r.y();
}

TEST_F(ResultWindow, SourceToggleCopyAndSave) {
  TfrmResult r;
  r.ShowTranslationResult("The source.\r\nSecond line", "번역문");
  EXPECT_TRUE(r.mnuShowSourceText->isVisible());
  EXPECT_EQ(r.DisplayText(), "번역문\r\n");
  r.mnuCopyClipboard->trigger();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "번역문");
  r.mnuShowSourceText->trigger();
  EXPECT_EQ(r.DisplayText(), "번역문\r\nThe source.\r\nSecond line\r\n");
  r.mnuCopyClipboard->trigger();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "번역문\nThe source.\r\nSecond line");
  r.mnuSaveToFile->trigger();
  EXPECT_EQ(ReadFileText(dir.File("Results.txt")), "번역문\r\nThe source.\r\nSecond line\r\n");
  EXPECT_EQ(dialogs.Opened, std::vector<std::string>({dir.File("Results.txt")}));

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
  std::filesystem::create_directories(dir.File("Results.txt"));
  dialogs.Opened.clear();
  r.mnuSaveToFile->trigger();
  ASSERT_EQ(dialogs.Messages.size(), 1u);
  EXPECT_EQ(dialogs.Messages[0].Kind, TMsgKind::Error);
  EXPECT_TRUE(dialogs.Opened.empty());

  r.show();
  r.mnuHide->trigger();
  EXPECT_FALSE(r.isVisible());
  EXPECT_EQ(r.Target(), "tgt");
}

TEST_F(ResultWindow, ScrollingStaysWithinTheScreenHeight) {
  TfrmResult r;
  r.ShowTranslationResult("s", std::string(2000, 'w'));
  r.show();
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
  EXPECT_EQ(r.ScrollPos(), screen);
  // A new result starts at the top.
  r.ShowTranslationResult("a", "b");
  EXPECT_EQ(r.ScrollPos(), 0);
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
  EXPECT_EQ(r.pos(), QPoint(130, 115));
  EXPECT_EQ(r.size(), size);
}

}  // namespace

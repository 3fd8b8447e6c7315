// Commands report what they throw in an error box; the about box frees itself.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <stdexcept>

#include "ui/dialogs/about.h"
#include "ui/dialogs/dialogs.h"
#include "scripteddialogs.h"

TEST(Commands, WhatACommandThrowsEndsItInAnErrorBox) {
  TScriptedDialogs dialogs;
  bool after = false;
  RunCommand([&] {
    throw std::runtime_error("디스크가 가득 찼습니다");
    after = true;
  });
  RunCommand([] { throw 42; });
  EXPECT_FALSE(after);
  ASSERT_EQ(dialogs.Messages.size(), 2u);
  EXPECT_EQ(dialogs.Messages[0].Kind, TMsgKind::Error);
  EXPECT_EQ(dialogs.Messages[0].Text, "디스크가 가득 찼습니다");
  EXPECT_FALSE(dialogs.Messages[1].Text.empty());
  RunCommand([] {});
  EXPECT_EQ(dialogs.Messages.size(), 2u);
}

TEST(About, ClosingFreesTheBoxAndLinksGoToTheDesktop) {
  TScriptedDialogs dialogs;
  QPointer<TfrmAbout> about = new TfrmAbout;
  EXPECT_EQ(about->windowTitle(), "RAZ ar 프로그램에 대하여...");
  EXPECT_EQ(about->btnOK->text(), "확인");
  about->lbOCRClick();
  about->lbHomepageClick();
  ASSERT_EQ(dialogs.Opened.size(), 2u);
  EXPECT_EQ(dialogs.Opened[0], TfrmAbout::OCRUrl);
  QTimer::singleShot(0, about.data(), [&] { about->btnOK->click(); });
  about->exec();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(about.isNull());
}

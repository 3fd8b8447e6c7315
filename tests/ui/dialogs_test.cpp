// Commands report what they throw in an error box; the about box frees itself.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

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

// Everything written while the program quits shares one report: raised
// failures and those handed over by the stores' non-raising writes.
TEST(Commands, ShutdownWriteFailuresShowTheFirstOnly) {
  TScriptedDialogs dialogs;
  const auto raise = [] { throw std::runtime_error("raised"); };
  const auto handOver = [] { ReportShutdownWriteFailure("handed over"); };
  struct Case {
    const char* Name;
    std::vector<std::function<void()>> Steps;
    std::vector<std::string> Shown;
  } cases[] = {
      {"raised first", {raise, handOver, raise}, {"raised"}},
      {"handed over first", {handOver, raise, handOver}, {"handed over"}},
      {"nothing failed", {[] {}, [] { RunShutdownWrite([] {}); }}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetShutdownWriteReport();
    dialogs.Messages.clear();
    for (const auto& step : c.Steps) RunShutdownWrite(step);
    EXPECT_EQ(dialogs.MessageTexts(), c.Shown);
    for (const auto& m : dialogs.Messages) EXPECT_EQ(m.Kind, TMsgKind::Error);
  }
  ResetShutdownWriteReport();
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

// Commands report what they throw in an error box; the about box frees itself.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/dialogs/about.h"
#include "ui/dialogs/dialogs.h"
#include "scripteddialogs.h"
#include "support/tempdir.h"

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
  // Memory running out is said in the program's words, the library's after.
  RunCommand([] { throw std::bad_alloc(); });
  ASSERT_EQ(dialogs.Messages.size(), 3u);
  EXPECT_EQ(dialogs.Messages[2].Text, "메모리가 부족합니다. (std::bad_alloc)");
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

namespace {

// Runs Act on the modal file dialog of Qt's own widgets once it shows, with
// its name field. Any other dialog is closed unanswered.
void OnFileDialog(const std::function<void(QFileDialog&, QLineEdit&)>& act, bool& seen) {
  QTimer::singleShot(0, [act, &seen] {
    auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    auto* edit = dlg ? dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!edit) {
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
      return;
    }
    seen = true;
    act(*dlg, *edit);
  });
}

}  // namespace

// The Qt save dialog keeps the proposed name whole, quotes and all, and
// takes a typed one whole as well.
TEST(SaveDialog, TheProposedNameIsKeptWhole) {
  ASSERT_EQ(&Dialogs(), &Dialogs());  // the Qt dialogs: no script installed
  TempDir dir;
  WriteFileText(dir.File("old \"one\".pdf"), "old");
  struct Case {
    const char* name;
    std::string proposed;
    std::string typed;  // empty: the proposal is accepted as it stands
    std::string expected;
    bool confirm;  // replacing an existing file is asked first
  } cases[] = {
      {"quotes", "my doc 'x' \"y\"_ko.pdf", "", "my doc 'x' \"y\"_ko.pdf", false},
      {"quoted whole", "\"quoted\".pdf", "", "\"quoted\".pdf", false},
      {"other characters", "a#b %20 & c?.pdf", "", "a#b %20 & c?.pdf", false},
      {"plain", "plain name.pdf", "", "plain name.pdf", false},
      {"typed without suffix", "x.pdf", "no \"ext\"", "no \"ext\".pdf", false},
      {"existing file", "old \"one\".pdf", "", "old \"one\".pdf", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFileDialogOptions o;
    o.InitialDir = dir.Path().string();
    o.FileName = c.proposed;
    o.DefaultExt = ".pdf";
    o.Filter = "PDF file (*.pdf)|*.pdf";
    bool seen = false, asked = false;
    OnFileDialog(
        [&](QFileDialog& dlg, QLineEdit& edit) {
          EXPECT_EQ(edit.text().toStdString(), c.proposed);
          if (!c.typed.empty()) edit.setText(QString::fromStdString(c.typed));
          // The question about replacing a file, answered Yes.
          QTimer::singleShot(0, &dlg, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
              asked = true;
              box->button(QMessageBox::Yes)->click();
            }
          });
          QMetaObject::invokeMethod(&dlg, "accept", Qt::DirectConnection);  // the dialog's own accept
          QTimer::singleShot(0, &dlg, [&dlg] { dlg.reject(); });  // never left open
        },
        seen);
    std::string file;
    const bool ok = Dialogs().SaveFileName(o, file);
    if (!seen) GTEST_SKIP() << "no Qt file dialog to drive";
    EXPECT_TRUE(ok);
    EXPECT_EQ(file, dir.File(c.expected));
    EXPECT_EQ(asked, c.confirm);
  }
}

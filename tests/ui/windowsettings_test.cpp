// The window's print command, its settings command and its local-server
// check, each taken the way the user takes it.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <signal.h>
#include <thread>

#include "core/inifile.h"
#include "core/settings.h"
#include "jobs/jobseam.h"
#include "pdffixture.h"
#include "scriptedprintdialog.h"
#include "support/pdffixtures.h"
#include "ui/commands/engines.h"
#include "ui/commands/translation.h"
#include "ui/dialogs/setup.h"
#include "ui/dialogs/transresult.h"
#include "ui/menus.h"
#include "windowfixture.h"

namespace {

// Polls up to 500 times at 10 ms intervals, so it gives up after about five seconds; used for
// files written by a started shell script, which appear asynchronously.
bool WaitForFile(const std::string& file) {
  for (int i = 0; i < 500; ++i) {
    if (std::filesystem::exists(file)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Runs Script on the settings dialog once it is up; Script closes it.
void OnSettingsDialog(std::function<void(TfrmSetup&)> script) {
  // A zero-delay timer fires from the event loop that the modal dialog runs, so this must be armed
  // before the action that opens the dialog is triggered; if no settings dialog is active by then,
  // the failure is recorded and nothing closes a dialog.
  QTimer::singleShot(0, [script] {
    auto* dlg = qobject_cast<TfrmSetup*>(QApplication::activeModalWidget());
    if (!dlg) {
      ADD_FAILURE() << "no settings dialog";
      return;
    }
    script(*dlg);
  });
}

class WindowCommands : public WindowTest {
 protected:
  // Reads the whole file as text so that a before/after comparison catches any write at all, not
  // just changed keys.
  std::string Config() const { return ReadFileText(dir.File("Config.ini")); }
  void Fonts() {
    std::filesystem::create_directories(dir.File("fonts"));
    const std::filesystem::path nanum = std::filesystem::path(TestFontFile()).parent_path();
    // copy_file uses default options, so it fails if a font already exists in fonts/; Fonts() is
    // meant to be called once per test.
    for (const char* f : {"NanumGothic.ttf", "NanumMyeongjo.ttf"})
      std::filesystem::copy_file(nanum / f, dir.File(std::string("fonts/") + f));
  }
};

}  // namespace

// --- Printing ---

TEST_F(WindowCommands, CtrlPPrintsThroughThePrintDialogToAPdfFile) {
  const std::string f = dir.File("doc.pdf");
  WriteFixturePdf(f, {{612, 792, 0, "One"}, {612, 792, 0, "Two"}, {612, 792, 0, "Three"}});
  TfrmMain& w = Start();
  w.Documents().OpenPdf(f);
  // Moving to page 2 before printing is what makes the dialog's preset range 2..2 while its
  // allowed range stays 1..3.
  w.Ui().SpeedButtonNextPage->click();
  TScriptedPrintDialogs print;
  print.OutputFile = dir.File("printed.pdf");
  // Pages 1 to 3 with 2 uncollated copies give 3 × 2 = 6 output pages, checked below.
  print.Answer = TPrintChoice{.AllPages = false, .FromPage = 1, .ToPage = 3, .Copies = 2, .Collate = false};
  TJobKind during = TJobKind::None;
  // Runs while the dialog is open, capturing which job the window has registered at that moment;
  // afterwards the job must be finished.
  print.OnExecute = [&] { during = w.Jobs().Kind(); };
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);

  ASSERT_EQ(print.Setups.size(), 1u);
  EXPECT_EQ(print.Setups[0].MinPage, 1);
  EXPECT_EQ(print.Setups[0].MaxPage, 3);
  EXPECT_EQ(print.Setups[0].FromPage, 2);
  EXPECT_EQ(print.Setups[0].ToPage, 2);
  EXPECT_EQ(print.Orientations[0], QPageLayout::Portrait);
  EXPECT_EQ(during, TJobKind::Print);
  EXPECT_FALSE(w.Jobs().Busy());
  EXPECT_EQ(w.Docs().PdfView->PageNumber(), 2);  // the view keeps its page
  TPdf out;
  out.SetFileName(print.OutputFile);
  out.SetActive(true);
  EXPECT_EQ(out.GetPageCount(), 6);
  EXPECT_EQ(out.GetTitle(), "RAZ ar v1.6 - doc.pdf");
  out.SetActive(false);

  // The tool-bar button opens the same dialog; Cancel prints nothing.
  std::filesystem::remove(print.OutputFile);
  // With no answer set, the scripted dialog acts as Cancel.
  print.Answer.reset();
  w.Ui().SpeedButtonPrint->click();
  EXPECT_EQ(print.Setups.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(print.OutputFile));
  EXPECT_TRUE(dialogs.Messages.empty());
}

// --- Settings ---

TEST_F(WindowCommands, SettingsFromTheMenuApplyOnlyWhatTheDialogChanged) {
  Fonts();
  const std::string f = dir.File("doc.pdf");
  WriteFixturePdf(f, {{612, 792, 0, "Some text"}});
  TfrmMain& w = Start();
  std::vector<std::string> fontsUsed;
  // Replaces the real page builder: it records the font file handed to each build and adds one
  // page with fixed text, so the saved PDF has one page per translation and shows which fonts were
  // embedded.
  w.Translation().PageBuilder = [&](TPdfView& source, TPdf& target, const TPageBuildOptions& o,
                                    const std::function<void()>&) {
    fontsUsed.push_back(std::filesystem::path(o.FontName).filename().string());
    target.AddPage(target.GetPageCount() + 1, source.GetPageWidth(), source.GetPageHeight());
    target.CreateText(u"translated", 12, 40, 100);
    return TPageBuildResult{true, "", {}, 0, {}};
  };
  w.Documents().OpenPdf(f);
  w.Translation().mnuTranslatePageClick();
  // Choices made during the run, stored only at shutdown.
  w.Engines().EngineItem(teClaude)->trigger();
  w.Ui().cbxTargetLang->setCurrentIndex(2);  // 일본어
  w.Action("mnuToolbar")->trigger();
  w.resize(1200, 700);
  const QFont fontBefore = w.font();
  // Snapshot taken after the run's changes to engine, language, tool bar and size, which proves
  // those are not written to disk before shutdown.
  const std::string stored = Config();

  // Cancel writes nothing and changes nothing.
  OnSettingsDialog([](TfrmSetup& d) {
    d.edMainFontName->setText("Noto Sans");
    d.seTransparent->setValue(20);
    d.btnCancel->click();
  });
  w.Action("mnuConfigration")->trigger();
  EXPECT_EQ(Config(), stored);
  EXPECT_EQ(w.font(), fontBefore);
  // 170 is the result window's transparency before any dialog change; Cancel must leave it there,
  // not apply the 20 that was typed.
  EXPECT_EQ(w.Ui().ResultWindow->AlphaBlendValue(), 170);

  // OK: the font, the hover switch, the result window's look and the page
  // font are taken over; the run's engine, languages and layout stay.
  OnSettingsDialog([](TfrmSetup& d) {
    EXPECT_EQ(d.cbxTargetLang->currentText(), "한국어");  // the stored value
    d.edMainFontName->setText("DejaVu Sans");
    d.seMainFontSize->setValue(14);
    d.chkShowSourceText->setChecked(true);
    d.seTransparent->setValue(100);
    d.cbxPdfFont->setCurrentText("NanumMyeongjo");
    d.btnOK->click();
  });
  w.Action("mnuConfigration")->trigger();
  EXPECT_EQ(w.font().family(), "DejaVu Sans");
  EXPECT_EQ(w.font().pointSize(), 14);
  EXPECT_TRUE(w.Action("mnuViewSourceText")->isChecked());
  EXPECT_EQ(w.Ui().ResultWindow->AlphaBlendValue(), 100);
  EXPECT_TRUE(w.Engines().EngineItem(teClaude)->isChecked());
  EXPECT_EQ(w.Ui().cbxEngine->currentIndex(), teClaude);
  EXPECT_EQ(w.Ui().cbxTargetLang->currentText(), "일본어");
  EXPECT_EQ(w.Ui().cbxSourceLang->currentText(), "영어");
  EXPECT_FALSE(w.Action("mnuToolbar")->isChecked());
  EXPECT_EQ(w.size(), QSize(1200, 700));
  {
    TIniFile c(dir.File("Config.ini"));
    EXPECT_EQ(Read(c, cfg::FontName), "DejaVu Sans");
    EXPECT_EQ(Read(c, cfg::PdfFont), "NanumMyeongjo");
    // The section name is spelled as the file stores it; the engine key must be absent because OK
    // writes only the dialog's keys.
    EXPECT_FALSE(c.ValueExists("Tranlation", "Engine"));
  }

  // The next translated page is measured and written in the new font.
  w.Translation().mnuTranslatePageClick();
  // The first translation used the initial page font and the second the one chosen in the dialog,
  // so both pages of PdfKR embed a different font.
  EXPECT_EQ(fontsUsed, (std::vector<std::string>{"NanumGothic.ttf", "NanumMyeongjo.ttf"}));
  const std::string pages = dir.File("pages.pdf");
  ASSERT_TRUE(w.Docs().PdfKR.SaveAs(pages));
  const std::string bytes = ReadFileText(pages);
  EXPECT_NE(bytes.find("NanumGothic"), std::string::npos);
  EXPECT_NE(bytes.find("NanumMyeongjo"), std::string::npos);

  // Languages changed in the dialog are taken over.
  OnSettingsDialog([](TfrmSetup& d) {
    d.cbxSourceLang->setCurrentText("일본어");
    d.cbxTargetLang->setCurrentText("태국어");
    d.btnOK->click();
  });
  w.Action("mnuConfigration")->trigger();
  EXPECT_EQ(w.Ui().cbxSourceLang->currentText(), "일본어");
  EXPECT_EQ(w.Ui().cbxTargetLang->currentText(), "태국어");
  EXPECT_TRUE(w.Engines().EngineItem(teClaude)->isChecked());
  EXPECT_TRUE(dialogs.Messages.empty());

  // Shutdown stores the run's state and keeps the dialog's keys.
  window.reset();
  TIniFile c(dir.File("Config.ini"));
  EXPECT_EQ(Read(c, cfg::Engine), "Claude");
  EXPECT_EQ(Read(c, cfg::TargetLang), "태국어");
  EXPECT_EQ(Read(c, cfg::ResultTransparent), 100);
  EXPECT_EQ(Read(c, cfg::FontName), "DejaVu Sans");
}

// --- The local translation server ---

TEST_F(WindowCommands, TheInstalledServerStartsAtShowingAndStopsWithTheWindow) {
  std::filesystem::create_directories(dir.File("Server"));
  // exec replaces the shell with sleep, so the process id read below is the long-running process
  // whose end is checked after the window is destroyed.
  WriteFileText(dir.File("Server/run.sh"), "echo run >> started.txt\nexec sleep 30\n");
  WriteFileText(dir.File("Config.ini"), "[General]\nRunServer=1\n");
  int probed = 0;
  // Prepare runs before the window is shown, so the stub is in place when the server check probes
  // the port; returning false makes the server look absent and forces a start.
  Prepare = [&](TfrmMain& w) {
    w.Server().LocalServer().PortAnswering = [&](int port) {
      probed = port;
      return false;
    };
  };
  TfrmMain& w = Start();
  EXPECT_EQ(probed, 5000);
  ASSERT_TRUE(WaitForFile(dir.File("Server/started.txt")));
  ASSERT_TRUE(w.Server().LocalServer().ServerRunning());
  // The pid is recorded so that the later checks can prove the process is neither restarted nor
  // left running.
  const int pid = w.Server().LocalServer().ServerProcess()->Pid();
  EXPECT_TRUE(dialogs.Messages.empty());
  // The window shown again does not start it twice.
  w.hide();
  w.show();
  QApplication::processEvents();
  EXPECT_EQ(w.Server().LocalServer().ServerProcess()->Pid(), pid);
  window.reset();
  // Signal 0 only tests whether the process exists; -1 means the window's destruction ended it.
  EXPECT_EQ(::kill(pid, 0), -1);
}

TEST_F(WindowCommands, AMissingServerIsOfferedForInstallation) {
  std::filesystem::create_directories(dir.File("Server"));
  // The install script records the chosen device and writes the run.sh that the window then
  // starts, so one start covers both installing and launching.
  WriteFileText(dir.File("Server/setup_gpu.sh"),
                "echo gpu > installed.txt\nprintf 'echo run >> started.txt\\nexec sleep 30\\n' > run.sh\n");
  // Exactly one Yes is queued for the install confirmation.
  dialogs.ConfirmAnswers = {TModalResult::Yes};
  std::string chosen;
  Prepare = [&](TfrmMain& w) {
    w.Server().LocalServer().PortAnswering = [](int) { return false; };
    // Records the device chooser's answer, showing that it was asked before the install script
    // ran.
    w.Server().LocalServer().ChooseDevice = [&] { return chosen = "gpu"; };
  };
  TfrmMain& w = Start();
  ASSERT_EQ(dialogs.Messages.size(), 1u);
  EXPECT_EQ(dialogs.Messages[0].Caption, "서버 설치");
  EXPECT_EQ(dialogs.Messages[0].Text, "번역 서버가 설치되어 있지 않습니다.\r\n서버를 설치하시겠습니까?");
  EXPECT_EQ(chosen, "gpu");
  EXPECT_EQ(ReadFileText(dir.File("Server/installed.txt")), "gpu\n");
  EXPECT_TRUE(WaitForFile(dir.File("Server/started.txt")));
  EXPECT_TRUE(w.Server().LocalServer().ServerRunning());
  window.reset();

  // Declined, or the switch "NoServer" on: nothing is installed or started.
  std::filesystem::remove_all(dir.File("Server"));
  dialogs.Messages.clear();
  Start();
  EXPECT_EQ(dialogs.Messages.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir.File("Server/started.txt")));
  window.reset();
  {
    TIniFile c(dir.File("Config.ini"));
    Write(c, cfg::NoServer, true);
  }
  dialogs.Messages.clear();
  Start();
  // With NoServer set, the start asks nothing at all, not even the install question.
  EXPECT_TRUE(dialogs.Messages.empty());
}

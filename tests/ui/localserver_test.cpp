// The start-up check of the local server against fake scripts in a
// temporary program folder.
#include "ui/models/localserver.h"

#include <QPushButton>
#include <QRadioButton>

#include <filesystem>
#include <gtest/gtest.h>
#include <signal.h>
#include <thread>

#include "core/inifile.h"
#include "core/settings.h"
#include "scripteddialogs.h"
#include "support/tempdir.h"
#include "ui/dialogs/serversetup.h"

namespace {

// run.sh notes its start in its working folder and keeps running.
const char* RunScript = "echo run >> started.txt\nexec sleep 30\n";
// An installer that writes run.sh, and one that does not.
const std::string GoodInstaller =
    std::string("echo $0 >> installed.txt\ncat > run.sh <<'END'\n") + RunScript + "END\n";
// Both installers append their own path ($0) to installed.txt, so the test can tell which of the
// three setup scripts ran; this one then exits with status 1 without writing run.sh.
const std::string FailingInstaller = "echo $0 >> installed.txt\necho 'download failed'\nexit 1\n";

// A program folder with an installed server (when Run is set) and its settings.
struct TProgramFolder {
  // Members are built in declaration order, so dir exists before config names a file in it; the
  // constructor body then adds the Server folder and, when asked, run.sh.
  explicit TProgramFolder(bool run) {
    std::filesystem::create_directory(dir.File("Server"));
    if (run) WriteFileText(dir.File("Server/run.sh"), RunScript);
  }
  TempDir dir;
  TIniFile config{dir.File("Config.ini")};
  TScriptedDialogs dialogs;
};

// Polls every 10 ms, 500 times, so it gives up after about five seconds; the server writes its
// file from another process, so a single check could come too early.
bool WaitForFile(const std::string& file) {
  for (int i = 0; i < 500; ++i) {
    if (std::filesystem::exists(file)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

TEST(LocalServer, StartUpDecisions) {
  struct Case {
    const char* Name;
    bool NoServer = false;
    bool RunServer = false;
    std::string Url{};                 // "DefaultEngine"; empty = not set
    bool ServerFolder = true;
    bool RunExists = false;
    bool Answering = false;
    std::deque<TModalResult> Confirms{};
    std::string Device{};              // what the installation dialog returns
    bool GoodInstall = true;
    // Expected:
    std::vector<std::string> Captions{};  // message boxes, in order
    int ProbedPort = 0;                 // 0: no probe
    bool Started = false;
    std::string Installed{};              // installer that ran
  };
  // A case left at its defaults has a Server folder, no run.sh, no answering port and no queued
  // confirmations. With no URL set, the probe goes to port 5000. The URL with port 70000 leads to
  // no probe, no question and no start.
  std::vector<Case> cases = {
      {.Name = "NoServer on, no Server folder", .NoServer = true, .ServerFolder = false},
      {.Name = "invalid port", .Url = "http://127.0.0.1:70000/", .RunExists = true},
      {.Name = "installed, port answering", .RunExists = true, .Answering = true, .ProbedPort = 5000},
      {.Name = "installed, explicit port answering", .Url = "http://127.0.0.1:8080/", .RunExists = true,
       .Answering = true, .ProbedPort = 8080},
      {.Name = "installed, RunServer on", .RunServer = true, .RunExists = true, .ProbedPort = 5000,
       .Started = true},
      {.Name = "installed, asked, No", .RunExists = true, .Confirms = {TModalResult::No},
       .Captions = {"서버 실행"}, .ProbedPort = 5000},
      {.Name = "installed, asked, Yes", .RunExists = true, .Confirms = {TModalResult::Yes},
       .Captions = {"서버 실행"}, .ProbedPort = 5000, .Started = true},
      {.Name = "not installed, declined", .Confirms = {TModalResult::No}, .Captions = {"서버 설치"}},
      {.Name = "not installed, dialog cancelled", .Confirms = {TModalResult::Yes}, .Device = "",
       .Captions = {"서버 설치"}},
      {.Name = "not installed, GPU", .Confirms = {TModalResult::Yes}, .Device = "gpu",
       .Captions = {"서버 설치"}, .Started = true, .Installed = "setup_gpu.sh"},
      {.Name = "not installed, CPU", .Confirms = {TModalResult::Yes}, .Device = "cpu",
       .Captions = {"서버 설치"}, .Started = true, .Installed = "setup.sh"},
      {.Name = "not installed, API", .Confirms = {TModalResult::Yes}, .Device = "api",
       .Captions = {"서버 설치"}, .Started = true, .Installed = "setup_api.sh"},
      {.Name = "installer produces no run.sh", .Confirms = {TModalResult::Yes}, .Device = "cpu",
       .GoodInstall = false, .Captions = {"서버 설치", "서버 설치"}, .Installed = "setup.sh"},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    const std::string server = dir.File("Server");
    // All three setup scripts are written in every case that has a Server folder, so which one ran
    // shows only in installed.txt.
    if (c.ServerFolder) {
      std::filesystem::create_directory(server);
      for (const char* setup : {"setup.sh", "setup_gpu.sh", "setup_api.sh"})
        WriteFileText(server + "/" + setup, c.GoodInstall ? GoodInstaller : FailingInstaller);
      if (c.RunExists) WriteFileText(server + "/run.sh", RunScript);
    }
    TIniFile config(dir.File("Config.ini"));
    if (c.NoServer) Write(config, cfg::NoServer, true);
    if (c.RunServer) Write(config, cfg::RunServer, true);
    if (!c.Url.empty()) Write(config, cfg::DefaultEngine, c.Url);

    TScriptedDialogs dialogs;
    dialogs.ConfirmAnswers = c.Confirms;
    TLocalServer local(dir.Path().string());
    int probed = 0;
    // The probe only records the port it was asked about; the case decides whether it answers.
    local.PortAnswering = [&](int port) {
      probed = port;
      return c.Answering;
    };
    local.ChooseDevice = [&] { return c.Device; };

    local.CheckServer(&config);

    std::vector<std::string> captions;
    for (const auto& m : dialogs.Messages) captions.push_back(m.Caption);
    EXPECT_EQ(captions, c.Captions);
    EXPECT_EQ(probed, c.ProbedPort);
    const std::string installed = ReadFileText(server + "/installed.txt");
    // Only the first line of installed.txt counts: the script path is cut to its file name, so
    // ".../Server/setup_gpu.sh" becomes "setup_gpu.sh".
    EXPECT_EQ(installed.empty() ? "" : std::filesystem::path(installed.substr(0, installed.find('\n'))).filename().string(),
              c.Installed);
    if (c.Started) {
      EXPECT_TRUE(WaitForFile(server + "/started.txt"));
      EXPECT_TRUE(local.ServerRunning());
    } else {
      EXPECT_FALSE(std::filesystem::exists(server + "/started.txt"));
      EXPECT_FALSE(local.ServerRunning());
    }
    // With the failing installer, the second message is the warning about the unfinished
    // installation, and the installer's own output must be found in server.log.
    if (!c.GoodInstall && !c.Installed.empty()) {
      ASSERT_EQ(dialogs.Messages.size(), 2u);
      EXPECT_EQ(dialogs.Messages[1].Kind, TMsgKind::Warning);
      EXPECT_NE(dialogs.Messages[1].Text.find("완료되지 않았습니다"), std::string::npos);
      EXPECT_NE(ReadFileText(server + "/server.log").find("download failed"), std::string::npos);
    }
    // Every case ends with Shutdown and expects no server running before the next case builds its
    // folder.
    local.Shutdown();
    EXPECT_FALSE(local.ServerRunning());
  }
}

// Two Yes answers are queued, but only one question may be asked. The second check finds the
// server from the first one still running, though its port does not answer yet, and keeps the same
// process.
TEST(LocalServer, AServerOfOursThatStillStartsIsNeitherAskedForNorStartedTwice) {
  TProgramFolder f(true);
  f.dialogs.ConfirmAnswers = {TModalResult::Yes, TModalResult::Yes};
  TLocalServer local(f.dir.Path().string());
  local.PortAnswering = [](int) { return false; };

  local.CheckServer(&f.config);
  ASSERT_TRUE(local.ServerRunning());
  const int pid = local.ServerProcess()->Pid();
  local.CheckServer(&f.config);  // the window shown again while the server loads
  EXPECT_EQ(f.dialogs.Messages.size(), 1u);
  EXPECT_EQ(local.ServerProcess()->Pid(), pid);
}

TEST(LocalServer, AMissingInstallerIsAnError) {
  // No setup script exists in this folder, so choosing "gpu" after Yes makes the check throw
  // instead of reporting, and nothing runs.
  TProgramFolder f(false);
  f.dialogs.ConfirmAnswers = {TModalResult::Yes};
  TLocalServer local(f.dir.Path().string());
  local.ChooseDevice = [] { return std::string("gpu"); };
  EXPECT_THROW(local.CheckServer(&f.config), std::runtime_error);
  EXPECT_FALSE(local.ServerRunning());
}

// RunServer starts the server without a question; the inner scope ends the TLocalServer that owns
// it.
TEST(LocalServer, TheServerGoesWithTheOwner) {
  TProgramFolder f(true);
  Write(f.config, cfg::RunServer, true);
  int pid = 0;
  {
    TLocalServer local(f.dir.Path().string());
    local.PortAnswering = [](int) { return false; };
    local.CheckServer(&f.config);
    ASSERT_TRUE(local.ServerRunning());
    // kill with signal 0 still succeeds on an unreaped zombie, so the -1 expected after the scope
    // shows that the child was both stopped and collected.
    pid = local.ServerProcess()->Pid();
  }
  // Stopped and collected by the owner: no such child of ours any more.
  EXPECT_EQ(::kill(pid, 0), -1);
}

TEST(LocalServer, TheInstallationDialogNamesTheDevice) {
  // The dialog starts with the CPU choice, and each radio button maps to its own device string.
  TfrmServerSetup dlg;
  EXPECT_EQ(dlg.windowTitle().toStdString(), "번역 서버 설치");
  EXPECT_EQ(dlg.GetDevice(), "cpu");  // checked at start
  dlg.rbGPU->setChecked(true);
  EXPECT_EQ(dlg.GetDevice(), "gpu");
  dlg.rbAPI->setChecked(true);
  EXPECT_EQ(dlg.GetDevice(), "api");
  EXPECT_TRUE(dlg.Button2->isDefault());
}

#include "ui/models/localserver.h"

#include <filesystem>

#include "core/programdir.h"
#include "core/settings.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/serversetup.h"

TLocalServer::TLocalServer(std::string programDir) : FProgramDir(std::move(programDir)) {
  if (!FProgramDir.empty() && FProgramDir.back() != '/') FProgramDir += '/';
  ChooseDevice = [] { return TfrmServerSetup::Choose(nullptr); };
  PortAnswering = [](int port) { return IsPortInUse(port, "127.0.0.1"); };
}

TLocalServer::~TLocalServer() { Shutdown(); }

std::string TLocalServer::ServerDir() const {
  return (FProgramDir.empty() ? ProgramDir() : FProgramDir) + ServerFolder;
}

std::string TLocalServer::ScriptPath(const std::string& name) const { return ServerDir() + name; }

bool TLocalServer::ServerRunning() const { return FServerProcess && FServerProcess->Running(); }

void TLocalServer::Shutdown(std::chrono::milliseconds grace) noexcept {
  // Also when the script itself has ended: what it left in its process
  // group is the server. Called from destructors: nothing may escape.
  try {
    if (FServerProcess) FServerProcess->StopTree(grace);
  } catch (...) {
    // No memory left for the process walk: nothing more can be done.
  }
}

void TLocalServer::RunBatch(const std::string& script) {
  if (Quitting()) return;
  Shutdown();
  FServerProcess.reset();
  FServerProcess = TScriptProcess::Start(script, ServerDir(), ServerDir() + ServerLogFile);
}

bool TLocalServer::Run(const std::string& script) {
  RunBatch(script);
  if (!FServerProcess || Quitting()) return false;
  FServerProcess->Wait(Pump, [this] { return Quitting(); });
  if (!Quitting()) return true;
  // The program is to end within a moment: the installation goes now, with
  // all it started, and is not waited for beyond a short grace.
  Shutdown(std::chrono::milliseconds(500));
  return false;
}

void TLocalServer::CheckServer(const TIniFile* config) {
  const std::string runScript = ScriptPath(ServerRunScript);
  std::error_code ec;
  TServerFacts facts;
  facts.NoServer = Read(config, cfg::NoServer);
  facts.Port = ServerPort(Read(config, cfg::DefaultEngine));
  facts.RunScriptExists = std::filesystem::is_regular_file(runScript, ec);
  facts.RunServer = Read(config, cfg::RunServer);
  facts.OwnServerRunning = ServerRunning();

  switch (DecideServerStep(facts, PortAnswering)) {
    case TServerStep::Nothing:
      return;
    case TServerStep::Start:
      RunBatch(runScript);
      return;
    case TServerStep::AskStart:
      if (Dialogs().MessageBox(TMsgKind::Confirmation, "번역 서버가 실행중인 상태가 아닙니다.\r\n서버를 실행할까요?",
                               "서버 실행") == TModalResult::Yes)
        RunBatch(runScript);
      return;
    case TServerStep::AskInstall:
      break;
  }

  if (Dialogs().MessageBox(TMsgKind::Confirmation, "번역 서버가 설치되어 있지 않습니다.\r\n서버를 설치하시겠습니까?",
                           "서버 설치") != TModalResult::Yes)
    return;
  const std::string device = ChooseDevice ? ChooseDevice() : std::string();
  if (device.empty()) return;
  if (!Run(ScriptPath(SetupScriptFor(device)))) return;
  // Start the server only when the installation really produced its script.
  if (std::filesystem::is_regular_file(runScript, ec)) {
    RunBatch(runScript);
  } else {
    Dialogs().MessageBox(TMsgKind::Warning,
                         std::string("번역 서버 설치가 완료되지 않았습니다.\r\n설치 기록은 ") + ServerFolder +
                             ServerLogFile + " 파일에서 볼 수 있습니다.",
                         "서버 설치");
  }
}

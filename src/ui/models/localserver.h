// The local translation server as the main window manages it: the check at
// every showing of the window (start it, ask to start it, or offer the
// installation), and stopping the process tree it started when the program
// ends. Questions go through TDialogs; the installation dialog, the port
// probe and the pump that keeps the window alive during an installation
// can be replaced (tests script them).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "server/scriptprocess.h"
#include "server/serverstartup.h"

class TIniFile;

class TLocalServer {
 public:
  // ProgramDir: the folder that holds "Server/"; empty = the program's folder.
  explicit TLocalServer(std::string programDir = {});
  // Stops the server's tree when the server this run started still runs.
  ~TLocalServer();
  TLocalServer(const TLocalServer&) = delete;
  TLocalServer& operator=(const TLocalServer&) = delete;

  // The installation the user chooses: "cpu", "gpu", "api", or empty when
  // cancelled. By default the installation dialog.
  std::function<std::string()> ChooseDevice;
  // Whether something answers on the port of the loopback address. By
  // default a TCP connect bounded to a few seconds.
  std::function<bool(int)> PortAnswering;
  // Called while an installation script runs (optional).
  std::function<void()> Pump;
  // True once the program has been asked to quit (a quit signal came):
  // an installation then stops at once, with its whole tree, and nothing
  // more is started. Optional.
  std::function<bool()> QuitRequested;

  // The start-up check. Does nothing with the "NoServer" switch on or an
  // invalid port. Errors starting a script are thrown (the caller shows them).
  void CheckServer(const TIniFile* config);

  // The server (or installation) process this run started last, if any.
  TScriptProcess* ServerProcess() const { return FServerProcess.get(); }
  bool ServerRunning() const;
  // Stops the tree and the process group of the server this run started
  // (what is left of them); SIGKILL for what still runs after Grace.
  void Shutdown(std::chrono::milliseconds grace = std::chrono::milliseconds(2000)) noexcept;

  std::string ServerDir() const;
  std::string ScriptPath(const std::string& name) const;

 private:
  // Starts a script (after stopping the previous one when it still runs).
  void RunBatch(const std::string& script);
  // Starts a script and waits for its end; false when a quit came first
  // (the script's tree is stopped then).
  bool Run(const std::string& script);
  bool Quitting() const { return QuitRequested && QuitRequested(); }

  std::string FProgramDir;
  std::unique_ptr<TScriptProcess> FServerProcess;
};

// What the start-up check of the local translation server does, as a plain
// decision over the facts it gathers, and the names of the server's files.
#pragma once

#include <functional>
#include <string>

#include "server/serverport.h"

// The server's folder beside the program, its scripts and its log.
inline constexpr const char* ServerFolder = "Server/";
inline constexpr const char* ServerRunScript = "run.sh";
inline constexpr const char* ServerLogFile = "server.log";
// The installation script of a device: "setup.sh" for "cpu",
// "setup_gpu.sh" for "gpu", "setup_api.sh" for "api" and anything else.
std::string SetupScriptFor(const std::string& device);

enum class TServerStep {
  Nothing,     // switched off, invalid port, already answering, or ours still starting
  Start,       // start the server without asking
  AskStart,    // ask whether to start it
  AskInstall,  // not installed: offer the installation
};

struct TServerFacts {
  bool NoServer = false;          // "NoServer" switch
  int Port = DefaultServerPort;   // from the server address; -1 when invalid
  bool RunScriptExists = false;   // the start script is installed
  bool RunServer = false;         // "RunServer": start without asking
  bool OwnServerRunning = false;  // the server this run started still runs
};

// The step to take. PortAnswering is called only when the answer matters
// (installed, port valid, no server of ours running).
TServerStep DecideServerStep(const TServerFacts& facts, const std::function<bool(int)>& portAnswering);

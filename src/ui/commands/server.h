// The local translation server as the window manages it: the check at the
// window's showing (start it, ask to start it, or offer the installation)
// and stopping the tree of the server this run started when the window
// goes.
#pragma once

#include <memory>

#include "ui/commands/commandcontext.h"

class TLocalServer;

class TServerCommands : public TCommandGroup {
 public:
  explicit TServerCommands(TCommandContext& context);
  ~TServerCommands() override;
  void Bind() override;

  // Does nothing with the "NoServer" switch on.
  void CheckServer();
  // Stops the tree of the server this run started, when it still runs.
  void Shutdown();

  TLocalServer& LocalServer() { return *FServer; }

 private:
  std::unique_ptr<TLocalServer> FServer;
};

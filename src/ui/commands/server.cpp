#include "ui/commands/server.h"

#include <QMainWindow>

#include "ui/dialogs/serversetup.h"
#include "ui/models/localserver.h"
#include "ui/quitsignals.h"

TServerCommands::TServerCommands(TCommandContext& context)
    : TCommandGroup(context), FServer(std::make_unique<TLocalServer>()) {}

TServerCommands::~TServerCommands() = default;

void TServerCommands::Bind() {
  FServer->ChooseDevice = [this] { return TfrmServerSetup::Choose(Ctx.Ui.Window); };
  // The installation's wait keeps the event loop from running: it looks
  // for a quit signal itself.
  FServer->QuitRequested = [] { return TQuitSignals::Arrived(); };
}

void TServerCommands::CheckServer() { FServer->CheckServer(Ctx.Config()); }

void TServerCommands::Shutdown() { FServer->Shutdown(); }

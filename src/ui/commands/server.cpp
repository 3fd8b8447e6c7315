#include "ui/commands/server.h"

#include <QMainWindow>

#include "ui/dialogs/serversetup.h"
#include "ui/models/localserver.h"

TServerCommands::TServerCommands(TCommandContext& context)
    : TCommandGroup(context), FServer(std::make_unique<TLocalServer>()) {}

TServerCommands::~TServerCommands() = default;

void TServerCommands::Bind() {
  FServer->ChooseDevice = [this] { return TfrmServerSetup::Choose(Ctx.Ui.Window); };
}

void TServerCommands::CheckServer() { FServer->CheckServer(Ctx.Config()); }

void TServerCommands::Shutdown() { FServer->Shutdown(); }

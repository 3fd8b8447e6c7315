// What window tests share: a program folder of their own, scripted dialogs,
// and a show-time server check that asks nothing.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/programdir.h"
#include "scripteddialogs.h"
#include "support/tempdir.h"
#include "ui/commands/documents.h"
#include "ui/commands/server.h"
#include "ui/mainfrm.h"
#include "ui/models/localserver.h"
#include "ui/widgets/pdfviewer.h"

// The show-time check of the local server finds one installed and
// answering, so it asks nothing and starts nothing. Call it between creating
// the window and showing it.
inline void ServerAlreadyAnswering(TfrmMain& window, const std::string& programDir) {
  const std::string run = programDir + "/Server/run.sh";
  std::filesystem::create_directories(programDir + "/Server");
  if (!std::filesystem::exists(run)) WriteFileText(run, "exit 0\n");
  window.Server().LocalServer().PortAnswering = [](int) { return true; };
}

// The window in a temporary program folder at 96 pixels per inch.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramDir(dir.Path().string());
    SetScreenPixelsPerInch(96);
  }
  void TearDown() override {
    window.reset();
    SetScreenPixelsPerInch(0);
    SetProgramDir("");
  }
  // Created, then Prepare (the server stand-in by default), then shown.
  TfrmMain& Start() {
    window = std::make_unique<TfrmMain>();
    if (Prepare) Prepare(*window);
    else ServerAlreadyAnswering(*window, dir.Path().string());
    window->show();
    QApplication::processEvents();
    return *window;
  }
  std::function<void(TfrmMain&)> Prepare;

  TempDir dir;
  TScriptedDialogs dialogs;
  std::unique_ptr<TfrmMain> window;
};

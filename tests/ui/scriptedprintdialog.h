// A print dialog for tests: records how it was set up and answers with a
// scripted choice (none: Cancel).
#pragma once

#include <optional>
#include <vector>

#include "ui/dialogs/printdialog.h"

class TScriptedPrintDialogs : public TPrintDialogs {
 public:
  std::optional<TPrintChoice> Answer;
  std::vector<TPrintDialogSetup> Setups;

  TScriptedPrintDialogs() { SetPrintDialogs(this); }
  ~TScriptedPrintDialogs() override { SetPrintDialogs(nullptr); }

  bool Execute(QPrinter&, const TPrintDialogSetup& setup, TPrintChoice& choice) override {
    Setups.push_back(setup);
    if (!Answer) return false;
    choice = *Answer;
    return true;
  }
};

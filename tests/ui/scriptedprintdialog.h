// A print dialog for tests: records how it was set up and answers with a
// scripted choice (none: Cancel). With OutputFile set, the printer writes
// a PDF file there, as when the user picks printing to a file.
#pragma once

#include <QPrinter>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/dialogs/printdialog.h"

class TScriptedPrintDialogs : public TPrintDialogs {
 public:
  std::optional<TPrintChoice> Answer;
  std::string OutputFile;
  std::vector<TPrintDialogSetup> Setups;
  std::vector<QPageLayout::Orientation> Orientations;  // the sheet as the dialog saw it
  std::function<void()> OnExecute;                     // runs while the dialog is up

  TScriptedPrintDialogs() { SetPrintDialogs(this); }
  ~TScriptedPrintDialogs() override { SetPrintDialogs(nullptr); }

  bool Execute(QPrinter& printer, const TPrintDialogSetup& setup, TPrintChoice& choice) override {
    Setups.push_back(setup);
    Orientations.push_back(printer.pageLayout().orientation());
    if (OnExecute) OnExecute();
    if (!Answer) return false;
    if (!OutputFile.empty()) {
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(QString::fromStdString(OutputFile));
    }
    choice = *Answer;
    return true;
  }
};

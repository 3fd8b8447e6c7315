// Opening and closing documents: the open dialog, dropped files, the recent
// files and their menu, the password prompt, the page a document was left
// at, and the window's state without a document.
#pragma once

#include <string>
#include <vector>

#include "ui/commands/commandcontext.h"

class TDocumentCommands : public TCommandGroup {
 public:
  using TCommandGroup::TCommandGroup;
  void Bind() override;

  // Opens the file in the source view; while a run holds the document it
  // opens once the run has stopped.
  void OpenPdf(const std::string& fileName);
  void mnuOpenClick();
  void FormDropFiles(const std::vector<std::string>& fileNames);
  void HistoryFilesClickHistoryItem(int index, const std::string& fileName);
  void mnuCloseFileClick();
  void RebuildRecentFilesMenu();

 private:
  // A file chosen in the open dialog or dropped.
  void OpenChosenFile(const std::string& file);
  // Leaves the window in the state of no open document.
  void ShowClosedState();
};

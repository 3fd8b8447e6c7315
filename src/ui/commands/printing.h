// Printing the source document ("인쇄", Ctrl+P, and the tool-bar button):
// the print dialog with the shown page preselected, then the page loop as a
// job, which closing the document or the window stops.
#pragma once

#include "ui/commands/commandcontext.h"

class TPrintCommands : public TCommandGroup {
 public:
  using TCommandGroup::TCommandGroup;
  void Bind() override;

  void mnuPrintClick();
  void SpeedButtonPrintClick() { mnuPrintClick(); }
};

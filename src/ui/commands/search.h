// The text search: the search box and its button, "찾기" and F3. Each search
// finds the next hit after the one shown, or the first one on the shown
// page, then walks forward page by page (never back to page 1); the hit is
// painted on the source view. The walk runs as a job: closing the document
// or the window stops it.
#pragma once

#include "ui/commands/commandcontext.h"

class TSearchCommands : public TCommandGroup {
 public:
  using TCommandGroup::TCommandGroup;
  void Bind() override;

  // The search text changed: the shown hit goes, and the button is enabled
  // exactly when there is a text.
  void EditSearchChange();
  // Enter in the search box.
  void EditSearchReturn();
  // Asks for the text, puts it in the search box and searches.
  void mnuSearchClick();
  void SpeedButtonSearchClick();
};

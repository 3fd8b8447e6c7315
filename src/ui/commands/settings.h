// The settings command ("환경설정") and what the window takes over from the
// settings store: after OK only what the dialog changed is applied again
// (the window font, the languages, the hover switch, the result window's
// look, the font of the next translated page), so the engine, languages
// and layout chosen during the run stay as they are.
#pragma once

#include "ui/commands/commandcontext.h"

struct TSettingsChanges;

class TSettingsCommands : public TCommandGroup {
 public:
  using TCommandGroup::TCommandGroup;
  void Bind() override;

  void mnuConfigrationClick();
  // Applies what OK changed.
  void ApplySettingsChanges(const TSettingsChanges& changes);

  // From the settings store: the window's font ([General] FontName and
  // FontSize) and the two language lists (a name not in the list keeps the
  // list's current row).
  void ApplyMainFont();
  void ApplyLanguages();
};

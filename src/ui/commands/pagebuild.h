// One page build: what it is told, what it gives back, and the builder
// that the translation commands call for each page. The page creator over
// the source view and the target document is the default; tests put
// another builder in.
#pragma once

#include <functional>
#include <string>

#include "core/globaltypes.h"
#include "layout/pagecreator.h"
#include "translation/httpclient.h"

class TPdf;
class TPdfView;

struct TPageBuildOptions {
  TTranslationEngine Engine = teDefault;
  TLanguagePair LanguagePair;
  std::string FontName;
  double LanguageScale = 1.0;
  double ShiftY = 0;
  bool NoServer = false;
  TPageCreatorSettings Settings;  // what the page creator takes from the settings
  // Run while a request of the page waits: the window's pump and Cancel.
  TWaitHook Wait;
  // Told which block a translation request waits for.
  std::function<void(size_t Block, size_t Blocks)> Waiting;
  // Told when the page waits for the layout service.
  std::function<void()> LayoutWaiting;
};

struct TPageBuildResult {
  bool Ok = false;
  std::string Message;  // the reason of a failure, or a note on a page built
  TArrayPdfRect Rects;  // the page's blocks with their translations
  // Blocks whose request failed and that kept their source text, and the
  // first failure's message.
  int KeptSource = 0;
  std::string KeptSourceReason;
  // Why the source page was read or copied only as far as a pass over it
  // got (None: the build's passes ran whole).
  TPdfPassCut Cut = TPdfPassCut::None;
};

// Builds the translated page of Source's current page and appends it to
// Target; Pump lets the window's events run between the page's steps.
using TPageBuilder = std::function<TPageBuildResult(TPdfView& Source, TPdf& Target,
                                                    const TPageBuildOptions& Options,
                                                    const std::function<void()>& Pump)>;

TPageBuilder DefaultPageBuilder();

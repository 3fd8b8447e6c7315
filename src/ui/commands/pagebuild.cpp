/*
 * Supplies the default page builder, a callable that runs a TPageCreator from the source view into
 * the target document with the given options, then gathers its outcome into a TPageBuildResult.
 */
#include "ui/commands/pagebuild.h"

#include "layout/pagecreator.h"
#include "platform/pdfview.h"

TPageBuilder DefaultPageBuilder() {
  return [](TPdfView& Source, TPdf& Target, const TPageBuildOptions& Options,
            const std::function<void()>& Pump) {
    TPageCreator creator(Source, Target);
    creator.SetTranslationEngine(Options.Engine);
    creator.SetLanguagePair(Options.LanguagePair);
    creator.SetFontName(Options.FontName);
    creator.SetLanguageScale(Options.LanguageScale);
    creator.SetShiftY(Options.ShiftY);
    creator.SetNoServer(Options.NoServer);
    creator.SetSettings(Options.Settings);
    // The pump and the wait hooks come from the caller.
    creator.ProcessMessages = Pump;
    creator.WaitHook = Options.Wait;
    creator.Waiting = Options.Waiting;
    creator.LayoutWaiting = Options.LayoutWaiting;
    TPageBuildResult result;
    // Execute runs first, and the message, rectangles, kept-source values and cut are read from
    // the creator and the source view after it returns.
    result.Ok = creator.Execute();
    result.Message = creator.Message();
    result.Rects = creator.PdfRects();
    result.KeptSource = creator.KeptSourceBlocks();
    result.KeptSourceReason = creator.KeptSourceReason();
    result.Cut = Source.Cut();
    return result;
  };
}

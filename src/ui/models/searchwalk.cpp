/*
 * Finds the next hit by searching the given page past the shown hit, then each later page from its
 * first character, running the pump and checking for cancel before each page move.
 */
#include "ui/models/searchwalk.h"

#include "platform/pdfdocument.h"

TSearchWalk::TSearchWalk(TPdf& pdf, std::function<void()> pump, std::function<bool()> cancelled)
    : FPdf(pdf), FPump(std::move(pump)), FCancelled(std::move(cancelled)) {}

TSearchResult TSearchWalk::Next(const std::u16string& text, int page, int shownHit) {
  TSearchResult r;
  if (text.empty() || !FPdf.Active()) return r;
  const int count = FPdf.GetPageCount();
  if (page < 1 || page > count) return r;

  FPdf.SetPageNumber(page);
  // Starting at shownHit + 1 skips the hit already shown; -1 starts at index 0.
  int idx = FPdf.FindFirst(text, soNone, shownHit < 0 ? 0 : shownHit + 1, true);
  while (idx < 0 && FPdf.PageNumber() < FPdf.GetPageCount()) {
    if (FPump) FPump();
    if ((FCancelled && FCancelled()) || !FPdf.Active()) {
      r.Result = TSearchResult::Cancelled;
      return r;
    }
    FPdf.SetPageNumber(FPdf.PageNumber() + 1);
    idx = FPdf.FindFirst(text, soNone, 0, true);
  }
  if (idx < 0) return r;
  r.Result = TSearchResult::Found;
  r.Page = FPdf.PageNumber();
  r.Start = idx;
  r.End = FPdf.FoundEnd();
  return r;
}

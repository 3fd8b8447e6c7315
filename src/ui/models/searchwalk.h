// The text search over a document: the next hit after the one shown, or the
// first one on the shown page, then forward page by page up to the last
// page. The walk never wraps to page 1. Between pages it lets the event
// queue run through the pump it is given, and it stops when it is cancelled
// or the document has been closed meanwhile.
#pragma once

#include <functional>
#include <string>

class TPdf;

struct TSearchResult {
  enum Outcome { Found, NotFound, Cancelled } Result = NotFound;
  int Page = 0;    // the hit's page (1-based)
  int Start = -1;  // first and last character index of the hit on that page
  int End = -1;
};

class TSearchWalk {
 public:
  // Pump runs between pages; Cancelled is asked after each pump. Both may
  // be empty.
  TSearchWalk(TPdf& pdf, std::function<void()> pump = {}, std::function<bool()> cancelled = {});

  // The next hit of Text (no options: letter case ignored, hits inside
  // words allowed). Page is the shown page; ShownHit the start of the hit
  // shown on it, -1 when none is shown (the search then starts at the
  // page's first character). The document's own page moves with the walk.
  TSearchResult Next(const std::u16string& text, int page, int shownHit);

 private:
  TPdf& FPdf;
  std::function<void()> FPump;
  std::function<bool()> FCancelled;
};

// Shows the page that was current when the scope began again when it ends,
// on every way out: for a document (TPdf) or a view (TPdfView).
#pragma once

template <class TPages>
class TPageRestore {
 public:
  explicit TPageRestore(TPages& pages) : pages_(pages), page_(pages.PageNumber()) {}
  ~TPageRestore() {
    try {
      if (page_ > 0 && pages_.Active() && pages_.PageNumber() != page_) pages_.SetPageNumber(page_);
    } catch (...) {
      // The document was closed or the page no longer exists: nothing to show.
    }
  }
  TPageRestore(const TPageRestore&) = delete;
  TPageRestore& operator=(const TPageRestore&) = delete;

 private:
  TPages& pages_;
  int page_;
};

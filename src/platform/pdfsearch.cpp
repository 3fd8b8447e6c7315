// TPdf: the running search over the current page's characters.
#include "platform/pdfdocument.h"
#include "platform/pdfpage.h"

int TPdf::FindFirst(const std::u16string& text, TSearchOptions options, int startIndex,
                    bool directionUp) {
  RequirePage();
  searchText_ = text;
  searchOptions_ = options;
  searchForward_ = directionUp;
  searchPage_ = pageNumber_;
  auto page = PageData(pageNumber_);
  searchLast_ = page->Find(text, options, startIndex, directionUp);
  return searchLast_;
}

int TPdf::FindNext() {
  if (!doc_ || searchLast_ < 0 || searchPage_ != pageNumber_ || searchText_.empty()) return -1;
  auto page = PageData(pageNumber_);
  int start = searchForward_ ? searchLast_ + 1 : searchLast_ - 1;
  searchLast_ = start < 0 ? -1 : page->Find(searchText_, searchOptions_, start, searchForward_);
  return searchLast_;
}

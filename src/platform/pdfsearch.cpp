// TPdf: the running search over the current page's characters.
#include "platform/pdfdocument.h"
#include "platform/pdfpage.h"

void TPdf::DropSearch() {
  searchLast_ = -1;
  searchText_.clear();
  searchPage_.reset();
}

int TPdf::FindFirst(const std::u16string& text, TSearchOptions options, int startIndex,
                    bool directionUp) {
  RequirePage();
  DropSearch();
  searchPage_ = PageData(pageNumber_);
  searchText_ = text;
  searchOptions_ = options;
  searchForward_ = directionUp;
  searchLast_ = searchPage_->Find(text, options, startIndex, directionUp, &searchEnd_);
  return searchLast_;
}

int TPdf::FindNext() {
  if (!doc_ || !searchPage_ || searchLast_ < 0 || searchText_.empty()) return -1;
  // The page's text is built once per search; only a change to the
  // document's pages makes it read again.
  if (searchPage_->Doc != doc_ || searchPage_->Number != pageNumber_) return -1;
  if (searchPage_->Revision != doc_->revision) searchPage_ = PageData(pageNumber_);
  int start = searchForward_ ? searchLast_ + 1 : searchLast_ - 1;
  searchLast_ = start < 0 ? -1 : searchPage_->Find(searchText_, searchOptions_, start, searchForward_, &searchEnd_);
  return searchLast_;
}

// TPdf: the document outline (bookmarks).
#include <vector>

#include "core/utf.h"
#include "platform/pdfdocument.h"
#include "platform/pdfpage.h"

namespace {

// Loads the outline once and numbers its entries in document order: each
// entry before its children, children before the entry's next sibling.
fz_outline* Outline(TPdfDocHandle& doc) {
  if (!doc.outlineLoaded) {
    fz_context* ctx = doc.ctx;
    fz_document* d = doc.Doc();
    fz_outline* outline = nullptr;
    char message[256];
    auto body = [&] { outline = fz_load_outline(ctx, d); };
    if (!FzRun(ctx, body, message, sizeof message)) outline = nullptr;  // a broken outline: none
    doc.outline = outline;
    doc.outlineLoaded = true;
    std::vector<fz_outline*> stack;
    if (outline) stack.push_back(outline);
    while (!stack.empty()) {
      fz_outline* n = stack.back();
      stack.pop_back();
      doc.outlineIndex[n] = static_cast<uint32_t>(doc.outlineEntries.size());
      doc.outlineEntries.push_back(n);
      if (n->next) stack.push_back(n->next);
      if (n->down) stack.push_back(n->down);
    }
  }
  return doc.outline;
}

// A handle: the opening's generation above the entry's place (from 1).
TBookmarkHandle HandleOf(const TPdfDocHandle& doc, const fz_outline* node) {
  return (static_cast<TBookmarkHandle>(doc.generation) << 32) | (doc.outlineIndex.at(node) + 1);
}

// The entry a handle names in this opening; nullptr for the root (0) and
// for a handle of a closed or another document. Found says which.
fz_outline* EntryOf(TPdfDocHandle& doc, TBookmarkHandle handle, bool& found) {
  Outline(doc);
  found = handle == 0;
  if (handle == 0 || (handle >> 32) != doc.generation) return nullptr;
  TBookmarkHandle place = handle & 0xFFFFFFFFu;
  if (place == 0 || place > doc.outlineEntries.size()) return nullptr;
  found = true;
  return doc.outlineEntries[place - 1];
}

TBookmark MakeBookmark(TPdfDocHandle& doc, fz_outline* node) {
  TBookmark b;
  b.Handle = HandleOf(doc, node);
  b.Title = Utf8ToUtf16(node->title ? node->title : "");
  fz_context* ctx = doc.ctx;
  fz_document* d = doc.Doc();
  int page = -1;
  fz_location loc = node->page;
  const char* uri = node->uri;
  char message[256];
  auto body = [&] {
    if (loc.page >= 0) {
      page = fz_page_number_from_location(ctx, d, loc);
    } else if (uri && !fz_is_external_link(ctx, uri)) {
      float x, y;
      fz_location l = fz_resolve_link(ctx, d, uri, &x, &y);
      if (l.page >= 0) page = fz_page_number_from_location(ctx, d, l);
    }
  };
  if (!FzRun(ctx, body, message, sizeof message)) page = -1;
  b.PageNumber = page >= 0 ? page + 1 : 0;
  return b;
}

}  // namespace

std::vector<TBookmark> TPdf::GetBookmarks() const { return GetBookmarkChildren(TBookmark{}); }

std::vector<TBookmark> TPdf::GetBookmarkChildren(const TBookmark& bookmark) const {
  Require();
  bool found = false;
  fz_outline* entry = EntryOf(*doc_, bookmark.Handle, found);
  if (!found) return {};
  std::vector<TBookmark> out;
  for (fz_outline* n = entry ? entry->down : doc_->outline; n; n = n->next)
    out.push_back(MakeBookmark(*doc_, n));
  return out;
}

bool TPdf::GetHasBookmarkChildren(const TBookmark& bookmark) const {
  Require();
  bool found = false;
  fz_outline* entry = EntryOf(*doc_, bookmark.Handle, found);
  if (!found) return false;
  return entry ? entry->down != nullptr : doc_->outline != nullptr;
}

bool TPdf::GetBookmark(const std::u16string& title, TBookmark& bookmark) const {
  Require();
  const std::string wanted = Utf16ToUtf8(title);
  Outline(*doc_);
  for (fz_outline* n : doc_->outlineEntries) {
    if (wanted == (n->title ? n->title : "")) {
      bookmark = MakeBookmark(*doc_, n);
      return true;
    }
  }
  return false;
}

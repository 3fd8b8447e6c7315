// TPdf: the document outline (bookmarks).
#include <QString>
#include <vector>

#include "platform/pdfdocument.h"
#include "platform/pdfpage.h"

namespace {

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
  }
  return doc.outline;
}

bool Contains(fz_outline* node, const void* handle) {
  for (; node; node = node->next) {
    if (node == handle || Contains(node->down, handle)) return true;
  }
  return false;
}

TBookmark MakeBookmark(TPdfDocHandle& doc, fz_outline* node) {
  TBookmark b;
  b.Handle = node;
  b.Title = QString::fromUtf8(node->title ? node->title : "").toStdU16String();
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
  fz_outline* root = Outline(*doc_);
  fz_outline* first = root;
  if (bookmark.Handle) {
    if (!Contains(root, bookmark.Handle)) return {};
    first = static_cast<const fz_outline*>(bookmark.Handle)->down;
  }
  std::vector<TBookmark> out;
  for (fz_outline* n = first; n; n = n->next) out.push_back(MakeBookmark(*doc_, n));
  return out;
}

bool TPdf::GetHasBookmarkChildren(const TBookmark& bookmark) const {
  Require();
  fz_outline* root = Outline(*doc_);
  if (!bookmark.Handle) return root != nullptr;
  return Contains(root, bookmark.Handle) && static_cast<const fz_outline*>(bookmark.Handle)->down;
}

bool TPdf::GetBookmark(const std::u16string& title, TBookmark& bookmark) const {
  Require();
  std::string wanted = QString::fromStdU16String(title).toStdString();
  // Document order: each entry before its children, children before the
  // entry's next sibling.
  std::vector<fz_outline*> stack;
  if (fz_outline* root = Outline(*doc_)) stack.push_back(root);
  while (!stack.empty()) {
    fz_outline* n = stack.back();
    stack.pop_back();
    if (wanted == (n->title ? n->title : "")) {
      bookmark = MakeBookmark(*doc_, n);
      return true;
    }
    if (n->next) stack.push_back(n->next);
    if (n->down) stack.push_back(n->down);
  }
  return false;
}

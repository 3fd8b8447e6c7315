/*
 * Fills a QTreeWidget with outline entries one level at a time. Each node stores its TBookmark
 * under EntryRole, and the page is read back from that stored entry. Expanding fetches a node's
 * children through the children callback only on the first expansion, and marks the node with
 * LoadedRole.
 */
#include "ui/models/bookmarktree.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVariant>

namespace {
// The entry itself travels in the node, whatever its handle is made of.
constexpr int EntryRole = Qt::UserRole;
// Marks a node whose children were already requested, so an entry that returned no children is not
// asked again.
constexpr int LoadedRole = Qt::UserRole + 1;
}  // namespace

TBookmarkTree::TBookmarkTree(QTreeWidget* tree, TChildren children, THasChildren hasChildren, QIcon icon)
    : FTree(tree), FChildren(std::move(children)), FHasChildren(std::move(hasChildren)), FIcon(std::move(icon)) {}

void TBookmarkTree::AddBookmarks(QTreeWidgetItem* node, const std::vector<TBookmark>& bookmarks) {
  // Repaints are suspended while nodes are added and restored afterwards.
  FTree->setUpdatesEnabled(false);
  for (const TBookmark& b : bookmarks) {
    auto* item = node ? new QTreeWidgetItem(node) : new QTreeWidgetItem(FTree);
    item->setText(0, QString::fromStdU16String(b.Title));
    item->setToolTip(0, item->text(0));
    item->setData(0, EntryRole, QVariant::fromValue(b));
    if (!FIcon.isNull()) item->setIcon(0, FIcon);
    // Without a callback, or when it answers false, a node shows an expand button only once it has
    // children.
    item->setChildIndicatorPolicy(FHasChildren && FHasChildren(b) ? QTreeWidgetItem::ShowIndicator
                                                                   : QTreeWidgetItem::DontShowIndicatorWhenChildless);
  }
  FTree->setUpdatesEnabled(true);
}

void TBookmarkTree::Expanding(QTreeWidgetItem* node) {
  // A node that already has children or is marked loaded is left alone, so repeated expansions add
  // no duplicate nodes.
  if (!node || node->childCount() > 0 || node->data(0, LoadedRole).toBool()) return;
  node->setData(0, LoadedRole, true);
  if (FChildren) AddBookmarks(node, FChildren(Entry(node)));
}

TBookmark TBookmarkTree::Entry(const QTreeWidgetItem* node) {
  // A null node gives a default-constructed TBookmark.
  return node ? node->data(0, EntryRole).value<TBookmark>() : TBookmark{};
}

std::optional<int> TBookmarkTree::TargetPage(const QTreeWidgetItem* node, int pageCount) {
  if (!node) return std::nullopt;
  int page = Entry(node).PageNumber;
  // With pageCount 10, pages 1 to 10 are returned, while 0 or 11 give nullopt.
  if (page < 1 || page > pageCount) return std::nullopt;
  return page;
}

// The bookmark tree over a QTreeWidget: one node per outline entry, a
// node's children loaded when it first expands, and a click that goes to the
// clicked node's own target page (two entries with the same title keep
// their own pages).
#pragma once

#include <QIcon>
#include <functional>
#include <optional>
#include <vector>

#include "platform/pdftypes.h"

class QTreeWidget;
class QTreeWidgetItem;

class TBookmarkTree {
 public:
  using TChildren = std::function<std::vector<TBookmark>(const TBookmark&)>;
  using THasChildren = std::function<bool(const TBookmark&)>;

  // Children and HasChildren ask the document about an entry.
  TBookmarkTree(QTreeWidget* tree, TChildren children, THasChildren hasChildren, QIcon icon = {});

  // One level of nodes under Node (at the top when Node is null), with tree
  // updates suspended; a node that has children shows its expand button
  // before they are loaded.
  void AddBookmarks(QTreeWidgetItem* node, const std::vector<TBookmark>& bookmarks);
  // Loads the node's children the first time it expands; later expansions
  // add nothing. Connect it to QTreeWidget::itemExpanded.
  void Expanding(QTreeWidgetItem* node);

  // The outline entry a node stands for.
  static TBookmark Entry(const QTreeWidgetItem* node);
  // The node's own target page when it lies in 1..PageCount.
  static std::optional<int> TargetPage(const QTreeWidgetItem* node, int pageCount);

 private:
  QTreeWidget* FTree;
  TChildren FChildren;
  THasChildren FHasChildren;
  QIcon FIcon;
};

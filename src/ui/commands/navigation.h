// Moving through the pages: the page buttons and their menu items, the
// translated view's pop-up moves, the bookmark tree, and the window's keys.
// A running page loop owns the shown page: the moves of the source view do
// nothing until it has ended.
#pragma once

#include <vector>

#include "ui/commands/commandcontext.h"

class QTreeWidgetItem;

class TNavigationCommands : public TCommandGroup {
 public:
  using TCommandGroup::TCommandGroup;
  void Bind() override;

  void SpeedButtonFirstPageClick();
  void SpeedButtonPreviousPageClick();
  void SpeedButtonNextPageClick();
  void SpeedButtonLastPageClick();
  void mnuPopupFirstClick();
  void mnuPopupPrevClick();
  void mnuPopupNextClick();
  void mnuPopupLastClick();

  // Adds one level of bookmark nodes under Node (at the top when none).
  void AddBookmarks(QTreeWidgetItem* node, const std::vector<TBookmark>& bookmarks);
  // Loads a node's children when it first expands.
  void TreeViewBookmarksExpanding(QTreeWidgetItem* node);

  // A key let go anywhere in the window; true when it was used.
  bool FormKeyUp(int key);
};

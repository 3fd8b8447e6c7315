// Moving through the pages: the page buttons and their menu items, the two
// page-number prompts, the translated view's pop-up moves, the bookmark tree,
// and the keys and wheel turns the window sees before (or after) its
// controls. A running page loop owns the shown page: the moves of the source
// view do nothing until it has ended.
#pragma once

#include <memory>
#include <vector>

#include "ui/commands/commandcontext.h"
#include "ui/models/navigation.h"

class QEvent;
class QObject;
class QTreeWidgetItem;
class TBookmarkTree;

class TNavigationCommands : public TCommandGroup {
 public:
  explicit TNavigationCommands(TCommandContext& context);
  ~TNavigationCommands() override;
  void Bind() override;

  void SpeedButtonFirstPageClick();
  void SpeedButtonPreviousPageClick();
  void SpeedButtonNextPageClick();
  void SpeedButtonLastPageClick();
  void SpeedButtonPageNumberClick();
  void mnuGotoPageClick();
  void mnuPopupFirstClick();
  void mnuPopupPrevClick();
  void mnuPopupNextClick();
  void mnuPopupLastClick();
  // A click on the empty area around the source view.
  void ScrollBoxClick();

  // Adds one level of bookmark nodes under Node (at the top when none).
  void AddBookmarks(QTreeWidgetItem* node, const std::vector<TBookmark>& bookmarks);
  // Loads a node's children when it first expands.
  void TreeViewBookmarksExpanding(QTreeWidgetItem* node);
  // Goes to the clicked node's own target page, then focuses the source view.
  void TreeViewBookmarksClick(QTreeWidgetItem* node);

  // The state the window keys depend on, as it is now.
  TKeyContext KeyContext() const;
  // A key pressed or let go anywhere in the window; true when the focused
  // control must not see it.
  bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
  bool FormKeyUp(int key, Qt::KeyboardModifiers modifiers);
  // A wheel turn that reached the window itself scrolls the source view.
  void FormMouseWheel(int angleDeltaY);

  // The window's application-wide event filter hands every event here;
  // true when the event is used up.
  bool FilterWindowEvent(QObject* watched, QEvent* event);

 private:
  void Move(TPdfViewer* view, TPageMove move);
  void RunKeyCommand(TKeyCommand command);

  std::unique_ptr<TBookmarkTree> FBookmarks;
  // F5 reached the window's controls, so no menu shortcut took it.
  bool FF5Pressed = false;
  // A key-up command waits to run once the key has been delivered.
  bool FKeyUpPending = false;
};

// The main window's menus, built from one table: the main menu and the
// translated view's pop-up menu, every item reachable by its name
// ("mnuOpen", "mnuEngineGoogle", ...), and the binding of items to commands.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;

class TMenus {
 public:
  // Builds the main menu on the window's menu bar and the pop-up menu.
  explicit TMenus(QMainWindow* window);

  QAction* Action(const std::string& name) const;
  QMenu* Menu(const std::string& name) const;
  QMenu* Popup() const { return FPopup; }
  // Every item's name, in table order.
  const std::vector<std::string>& Names() const { return FNames; }
  // The items enabled only while a document is open.
  const std::vector<std::string>& DocumentItems() const { return FDocumentItems; }
  // The items of a submenu with their tags, in table order.
  std::vector<std::pair<std::string, int>> ItemsOf(const std::string& submenu) const;

  // Runs the handler as a guarded command whenever the item is triggered.
  void Bind(const std::string& name, std::function<void()> handler);

 private:
  void AnswerHiddenShortcuts();

  QMainWindow* FWindow;
  QMenu* FPopup = nullptr;
  std::map<std::string, QAction*> FActions;
  std::map<std::string, QMenu*> FMenus;
  std::vector<std::string> FNames;
  std::vector<std::string> FDocumentItems;
};

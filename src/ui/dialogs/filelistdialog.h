// The frame the merge and image dialogs share: a bar of four buttons (add,
// down, up, remove), a list of files the user puts in order, the action
// button and "닫기", and a progress bar at the bottom.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QAbstractItemView;
class QIcon;
class QProgressBar;
class QPushButton;
class QStandardItemModel;
class QToolButton;
class TDialogs;

class TFileListDialog : public QDialog {
  Q_OBJECT
 public:
  // The files in list order, each with its folder.
  std::vector<std::string> Files() const;
  int Count() const;
  // The selected row, -1 for none; selecting -1 clears the selection.
  int SelectedIndex() const;
  void SetSelectedIndex(int index);

  QToolButton* SpeedButtonAdd = nullptr;
  QToolButton* SpeedButtonDown = nullptr;
  QToolButton* SpeedButtonUp = nullptr;
  QToolButton* SpeedButtonRemove = nullptr;
  QPushButton* btnAction = nullptr;
  QPushButton* btnCancel = nullptr;
  QProgressBar* ProgressBar = nullptr;

 public slots:
  void SpeedButtonUpClick();
  void SpeedButtonDownClick();
  // Removes the selected row; the buttons keep their state.
  void SpeedButtonRemoveClick();
  void btnCancelClick();

 protected:
  // View shows Model (columns "파일명" and "경로"); it is laid out by this
  // frame. AddHint is the add button's hint, Action the action's caption.
  TFileListDialog(TDialogs& dialogs, QWidget* parent, QAbstractItemView* view, const QString& addHint,
                  const QString& action);
  // Appends a row: caption = the file name, then its folder with its
  // trailing "/"; the icon (a thumbnail) when given.
  void AddRow(const std::string& file, const QIcon* icon = nullptr);
  // Enables the order buttons and the action once the list holds at least
  // MinCount rows; never disables them.
  void EnableFrom(int minCount);
  // Runs Work under the hour-glass cursor with the progress bar enabled,
  // handing it the bar's setter (position, maximum); the bar is back at 0
  // and disabled afterwards, whatever happens. Work's result.
  using TProgress = std::function<void(int, int)>;
  bool RunWithProgress(const std::function<bool(const TProgress&)>& work);

  TDialogs& FDialogs;
  QStandardItemModel* FModel;
  QAbstractItemView* FView;

 private:
  void MoveSelected(int delta);
};

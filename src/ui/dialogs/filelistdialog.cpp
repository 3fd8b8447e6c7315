/*
 * Builds the frame the file-list dialogs share and handles the parts of it that do not depend on
 * the kind of file. The model has two columns, and the full path rides on the name item under
 * FileRole. Subclasses connect the add and action buttons themselves, fill the list with AddRow,
 * turn the buttons on with EnableFrom and run their work through RunWithProgress. Selection,
 * moving and removal all work on model rows through the view's selection model.
 */
#include "ui/dialogs/filelistdialog.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/filenames.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/waitcursor.h"
#include "ui/qtext.h"

namespace {

// Files reads the path back from here, since column 0 shows only the name.
constexpr int FileRole = Qt::UserRole + 1;


// Parent must not be null: its style supplies the icon.
QToolButton* BarButton(QWidget* parent, QStyle::StandardPixmap icon, const QString& hint) {
  auto* b = new QToolButton(parent);
  b->setFixedSize(38, 38);
  b->setAutoRaise(true);
  b->setIcon(parent->style()->standardIcon(icon));
  b->setIconSize(QSize(24, 24));
  b->setToolTip(hint);
  return b;
}

}  // namespace

TFileListDialog::TFileListDialog(TDialogs& dialogs, QWidget* parent, QAbstractItemView* view,
                                 const QString& addHint, const QString& action)
    : QDialog(parent), FDialogs(dialogs), FModel(new QStandardItemModel(0, 2, this)), FView(view) {
  // Closing, including through "닫기", deletes the dialog, so nothing may use it after close.
  setAttribute(Qt::WA_DeleteOnClose);
  FModel->setHorizontalHeaderLabels({QStringLiteral("파일명"), QStringLiteral("경로")});
  // Reparenting makes the dialog own the view; the model is its child too.
  FView->setParent(this);
  FView->setModel(FModel);
  FView->setSelectionBehavior(QAbstractItemView::SelectRows);
  // With one row at a time, SelectedIndex can take the first selected row.
  FView->setSelectionMode(QAbstractItemView::SingleSelection);
  FView->setEditTriggers(QAbstractItemView::NoEditTriggers);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* panel = new QWidget(this);
  panel->setFixedHeight(45);
  auto* bar = new QHBoxLayout(panel);
  bar->setContentsMargins(4, 3, 4, 3);
  SpeedButtonAdd = BarButton(panel, QStyle::SP_FileDialogNewFolder, addHint);
  SpeedButtonDown = BarButton(panel, QStyle::SP_ArrowDown, QStringLiteral("아래로 이동"));
  SpeedButtonUp = BarButton(panel, QStyle::SP_ArrowUp, QStringLiteral("위로 이동"));
  SpeedButtonRemove = BarButton(panel, QStyle::SP_TrashIcon, QStringLiteral("목록에서 제거"));
  for (QToolButton* b : {SpeedButtonAdd, SpeedButtonDown, SpeedButtonUp, SpeedButtonRemove}) bar->addWidget(b);
  bar->addStretch(1);
  layout->addWidget(panel);

  auto* middle = new QHBoxLayout();
  middle->setContentsMargins(6, 0, 6, 6);
  middle->addWidget(FView, 1);
  auto* buttons = new QVBoxLayout();
  btnAction = new QPushButton(action, this);
  btnCancel = new QPushButton(QStringLiteral("닫기"), this);
  buttons->addWidget(btnAction);
  buttons->addWidget(btnCancel);
  buttons->addStretch(1);
  middle->addLayout(buttons);
  layout->addLayout(middle, 1);

  ProgressBar = new QProgressBar(this);
  ProgressBar->setFixedHeight(20);
  ProgressBar->setTextVisible(false);
  ProgressBar->setValue(0);
  ProgressBar->setEnabled(false);
  layout->addWidget(ProgressBar);

  // Only the add button and "닫기" work until EnableFrom turns the rest on.
  for (QWidget* w : {static_cast<QWidget*>(SpeedButtonDown), static_cast<QWidget*>(SpeedButtonUp),
                     static_cast<QWidget*>(SpeedButtonRemove), static_cast<QWidget*>(btnAction)})
    w->setEnabled(false);

  // Exceptions from these handlers end in an error box; "닫기" only closes and needs no wrapper.
  connect(SpeedButtonUp, &QToolButton::clicked, this, [this] { RunCommand([this] { SpeedButtonUpClick(); }); });
  connect(SpeedButtonDown, &QToolButton::clicked, this,
          [this] { RunCommand([this] { SpeedButtonDownClick(); }); });
  connect(SpeedButtonRemove, &QToolButton::clicked, this,
          [this] { RunCommand([this] { SpeedButtonRemoveClick(); }); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

std::vector<std::string> TFileListDialog::Files() const {
  std::vector<std::string> files;
  // Each row has a column-0 item, as AddRow always appends both items.
  for (int r = 0; r < FModel->rowCount(); ++r)
    files.push_back(FModel->item(r, 0)->data(FileRole).toString().toStdString());
  return files;
}

int TFileListDialog::Count() const { return FModel->rowCount(); }

int TFileListDialog::SelectedIndex() const {
  const QModelIndexList rows = FView->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void TFileListDialog::SetSelectedIndex(int index) {
  // Any out-of-range index, -1 included, just clears the selection.
  if (index < 0 || index >= Count()) {
    FView->selectionModel()->clearSelection();
    return;
  }
  // Rows selects both columns, which selectedRows needs in order to count the row as selected.
  FView->selectionModel()->select(FModel->index(index, 0),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // Moving the current index as well keeps keyboard navigation on the selected row.
  FView->setCurrentIndex(FModel->index(index, 0));
}

void TFileListDialog::AddRow(const std::string& file, const QIcon* icon) {
  auto* name = new QStandardItem(Q(ExtractFileName(file)));
  name->setData(Q(file), FileRole);
  name->setToolTip(Q(file));
  if (icon) name->setIcon(*icon);
  auto* folder = new QStandardItem(Q(ExtractFilePath(file)));
  FModel->appendRow({name, folder});
}

void TFileListDialog::EnableFrom(int minCount) {
  // Below the count nothing changes, so buttons once enabled stay enabled.
  if (Count() < minCount) return;
  for (QWidget* w : {static_cast<QWidget*>(SpeedButtonDown), static_cast<QWidget*>(SpeedButtonUp),
                     static_cast<QWidget*>(SpeedButtonRemove), static_cast<QWidget*>(btnAction)})
    w->setEnabled(true);
}

// Takes the row out and inserts it at the target. Row 1 of 3 with delta +1 gives to = 2; after
// takeRow only two rows remain, so inserting at 2 puts it last.
void TFileListDialog::MoveSelected(int delta) {
  const int row = SelectedIndex();
  const int to = row + delta;
  // No selection, or a move past either end, does nothing; the bound uses the count before the row
  // is taken.
  if (row < 0 || to < 0 || to >= Count()) return;
  QList<QStandardItem*> items = FModel->takeRow(row);
  FModel->insertRow(to, items);
  // Reselecting at the new place lets repeated clicks keep moving the same file.
  SetSelectedIndex(to);
}

void TFileListDialog::SpeedButtonUpClick() { MoveSelected(-1); }

void TFileListDialog::SpeedButtonDownClick() { MoveSelected(1); }

void TFileListDialog::SpeedButtonRemoveClick() {
  const int row = SelectedIndex();
  if (row >= 0) FModel->removeRow(row);
}

// The dialog is deleted with the close, through WA_DeleteOnClose.
void TFileListDialog::btnCancelClick() { close(); }

bool TFileListDialog::RunWithProgress(const std::function<bool(const TProgress&)>& work) {
  // The destructor resets the bar on every exit from this method, whether work returns or throws.
  struct TReset {
    QProgressBar* bar;
    ~TReset() {
      bar->setValue(0);
      bar->setEnabled(false);
    }
  } reset{ProgressBar};
  ProgressBar->setValue(0);
  ProgressBar->setEnabled(true);
  TWaitCursor wait;
  // The maximum is set before the value because QProgressBar ignores a value outside its range.
  // With the default maximum of 100, a call (150, 300) would leave the value unchanged if the
  // value came first.
  return work([this](int position, int maximum) {
    ProgressBar->setMaximum(maximum);
    ProgressBar->setValue(position);
  });
}

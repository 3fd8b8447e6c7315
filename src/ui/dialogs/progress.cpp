/*
 * Runs the progress window, laid out by fixed geometry on a 445 by 98 area, with a bar over the
 * page range and a label naming the page in work. Each setter returns early when the value equals
 * the stored one. Cancel, the close box and reject (Escape) all call FJobs.Cancel, and Cancel and
 * reject also hide the window. The window is placed once: by CentreOver, or otherwise on screen at
 * its first showing.
 */
#include "ui/dialogs/progress.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "jobs/jobseam.h"
#include "ui/dialogs/screencentre.h"

// The shared instance declared extern in the header; it starts null.
TfrmProgress* frmProgress = nullptr;

TfrmProgress::TfrmProgress(TJobSeam& jobs, QWidget* parent) : QDialog(parent), FJobs(jobs) {
  setWindowTitle(QStringLiteral("문서 번역 진행 상황"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(445, 98);
  setModal(false);
  lbDocument = new QLabel(QStringLiteral("문서 전체"), this);
  lbDocument->setGeometry(24, 8, 396, 17);
  pbDocument = new QProgressBar(this);
  pbDocument->setGeometry(24, 27, 396, 20);
  pbDocument->setRange(0, 100);
  pbDocument->setValue(0);
  pbDocument->setTextVisible(false);
  btnCancel = new QPushButton(QStringLiteral("취소"), this);
  // Centred horizontally: (445 - 75) / 2 = 185.
  btnCancel->setGeometry((445 - 75) / 2, 58, 75, 28);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmProgress::btnCancelClick);
}

void TfrmProgress::SetPageCount(int value) {
  if (value == FPageCount) return;
  FPageCount = value;
  // The whole range: a count below 1 (no page) must not leave the bar's
  // minimum below 0 for the next run.
  pbDocument->setRange(0, std::max(value, 0));
}

void TfrmProgress::SetPageNumber(int value) {
  if (value == FPageNumber) return;
  FPageNumber = value;
  pbDocument->setValue(value);
  lbDocument->setText(QString::asprintf("문서전체 - %d번째 페이지를 번역하고 있습니다.", value));
}

void TfrmProgress::SetTitle(const std::string& value) {
  if (value == FTitle) return;
  FTitle = value;
  setWindowTitle(QString::fromStdString(value));
}

void TfrmProgress::UpdateCaption(const std::string& capText) {
  lbDocument->setText(QString::fromStdString(capText));
  // repaint() draws now rather than at the next event loop pass, which the caller may be holding
  // up.
  lbDocument->repaint();
}

void TfrmProgress::CentreOver(const QWidget* Window) {
  // Marks the window as placed, so setVisible will not move it to the middle of the screen
  // afterwards.
  FPlaced = true;
  // Example: an owner 1000 wide at x 100 and this 445-wide window give ceil(555 * 0.5) = 278, so x
  // = 378.
  move(Window->x() + static_cast<int>(std::ceil((Window->width() - width()) * 0.5)),
       Window->y() + static_cast<int>(std::ceil((Window->height() - height()) * 0.5)));
}

void TfrmProgress::btnCancelClick() {
  FJobs.Cancel();
  hide();
}

void TfrmProgress::closeEvent(QCloseEvent* event) {
  // The window's close box cancels the run like the Cancel button.
  FJobs.Cancel();
  event->accept();
  QDialog::closeEvent(event);
}

// Escape and any other reject take the Cancel path, cancelling the run and hiding the window
// instead of closing it.
void TfrmProgress::reject() { btnCancelClick(); }

void TfrmProgress::setVisible(bool visible) {
  if (visible && !FPlaced) {
    FPlaced = true;
    // Uses the parent's screen when there is a parent, so the window opens on its owner's monitor.
    CentreOnScreen(this, parentWidget() ? parentWidget()->screen() : screen());
  }
  QDialog::setVisible(visible);
}

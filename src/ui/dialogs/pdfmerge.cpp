/*
 * Builds the merge dialog on the shared file list dialog with a two-column tree view, and runs
 * both buttons through RunCommand. Adding asks for file names and appends one row per file.
 * Merging joins the listed files under a progress run, asks where to save the result, and reports
 * failure, an empty result or success in a message box.
 */
#include "ui/dialogs/pdfmerge.h"

#include <QHeaderView>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>

#include "core/errortext.h"
#include "platform/pdfdocument.h"
#include "tools/messages.h"
#include "tools/pdfmerge.h"
#include "ui/dialogs/dialogs.h"

namespace {

// A flat list: no root decoration, no expanding, and uniform row heights.
QTreeView* ReportView() {
  auto* view = new QTreeView();
  view->setRootIsDecorated(false);
  view->setItemsExpandable(false);
  view->setUniformRowHeights(true);
  return view;
}

}  // namespace

TfrmPDFMerge::TfrmPDFMerge(TDialogs& dialogs, QWidget* parent)
    : TFileListDialog(dialogs, parent, ReportView(), QStringLiteral("PDF 파일 추가"), QStringLiteral("합치기")) {
  setWindowTitle(QStringLiteral("PDF 합치기"));
  resize(648, 310);
  // FView is the view handed to the base, which is the QTreeView made by ReportView, so this cast
  // holds.
  auto* tree = static_cast<QTreeView*>(FView);
  tree->header()->resizeSection(0, 240);
  tree->header()->resizeSection(1, 400);
  connect(SpeedButtonAddPDF, &QToolButton::clicked, this,
          [this] { RunCommand([this] { SpeedButtonAddPDFClick(); }); });
  connect(btnMerge, &QPushButton::clicked, this, [this] { RunCommand([this] { btnMergeClick(); }); });
}

void TfrmPDFMerge::SpeedButtonAddPDFClick() {
  std::vector<std::string> files;
  if (FDialogs.OpenFileNames(TFileDialogOptions{}, files))
    for (const std::string& f : files) AddRow(f);
  EnableFrom(2);
}

void TfrmPDFMerge::btnMergeClick() {
  const std::vector<std::string> files = Files();
  if (files.empty()) {
    FDialogs.MessageBox(TMsgKind::Information, MergeNoFilesMessage);
    return;
  }
  TPdf merged;
  std::string failed, reason;
  // On failure, MergePdfFiles leaves the failing file's name in failed and the cause in reason.
  // Both go into the error message below.
  const bool ok = RunWithProgress([&](const TProgress& progress) {
    return MergePdfFiles(files, merged, failed, progress, &reason);
  });
  if (!ok) {
    FDialogs.MessageBox(TMsgKind::Error, WithDetail(MergeFailedMessage(failed), reason));
    return;
  }
  // A list of files without pages gives nothing to save.
  if (merged.GetPageCount() == 0) {
    FDialogs.MessageBox(TMsgKind::Information, MergeNoPagesMessage);
    return;
  }
  TFileDialogOptions options;
  options.DefaultExt = ".pdf";
  std::string fileName;
  // Cancelling the save dialog ends quietly and drops the merged document.
  if (!FDialogs.SaveFileName(options, fileName)) return;
  // A failed save shows the chosen file name with the result's own message.
  if (const TPdfResult saved = merged.SaveAs(fileName, saNone, pvUnknown); !saved) {
    FDialogs.MessageBox(TMsgKind::Error, SaveFailedMessage(fileName, saved.Message));
    return;
  }
  FDialogs.MessageBox(TMsgKind::Information, MergeDoneMessage);
}

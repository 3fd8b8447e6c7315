// The merge dialog: PDF files in a list the user orders, joined page after
// page into one document saved where the user chooses. Shown modally by
// its command; frees itself when closed and stays open after a merge.
#pragma once

#include "ui/dialogs/filelistdialog.h"

class TfrmPDFMerge : public TFileListDialog {
  Q_OBJECT
 public:
  explicit TfrmPDFMerge(TDialogs& dialogs, QWidget* parent = nullptr);

  // The bar's add button and the merge button under their own names.
  QToolButton*& SpeedButtonAddPDF = SpeedButtonAdd;
  QPushButton*& btnMerge = btnAction;

 public slots:
  void SpeedButtonAddPDFClick();
  void btnMergeClick();
};

// The document information dialog: the values its command gathered, shown
// in labels. Shown modally; frees itself when closed.
#pragma once

#include <QDialog>

#include "tools/pdfinformation.h"

class QLabel;
class QPushButton;

class TfrmPDFInformation : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmPDFInformation(const TPdfInformation& information, QWidget* parent = nullptr);

  // The values shown; read into the labels each time the dialog is shown.
  TPdfInformation Information;
  // Kept and never shown, as the dialog always had it.
  int CharacterCount = 0;

  QLabel* lbFileName = nullptr;
  QLabel* lbAuthor = nullptr;
  QLabel* lbTitle = nullptr;
  QLabel* lbSubject = nullptr;
  QLabel* lbKeywords = nullptr;
  QLabel* lbCreationDate = nullptr;
  QLabel* lbModifiedDate = nullptr;
  QLabel* lbCreator = nullptr;
  QLabel* lbProducer = nullptr;
  QLabel* lbPdfVersion = nullptr;
  QLabel* lbPageSize = nullptr;
  QLabel* lbPageCount = nullptr;
  QLabel* lbCharacterCount = nullptr;
  QPushButton* Button1 = nullptr;

  // Copies the values into the labels.
  void FormShow();

 protected:
  void showEvent(QShowEvent* event) override;
};

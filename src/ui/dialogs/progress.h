// The progress window of the long runs, with the Cancel button that cancels
// the run through the job seam. It is shown modelessly; its close box acts
// as Cancel.
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class TJobSeam;

class TfrmProgress : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmProgress(TJobSeam& jobs, QWidget* parent = nullptr);

  int PageCount() const { return FPageCount; }
  void SetPageCount(int value);
  int PageNumber() const { return FPageNumber; }
  void SetPageNumber(int value);
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& value);

  // Shows CapText in the label at once, while the caller keeps the GUI busy.
  void UpdateCaption(const std::string& capText);
  // Places the window in the middle of Window (halves rounded up); it then
  // stays there.
  void CentreOver(const QWidget* Window);

  QProgressBar* pbDocument = nullptr;
  QLabel* lbDocument = nullptr;
  QPushButton* btnCancel = nullptr;

 public slots:
  void btnCancelClick();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 public:
  // Centred on the screen's available area before the first showing.
  void setVisible(bool visible) override;

 private:
  TJobSeam& FJobs;
  bool FPlaced = false;
  int FPageCount = 0;
  int FPageNumber = 0;
  std::string FTitle;
};

extern TfrmProgress* frmProgress;

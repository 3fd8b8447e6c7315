// The installation dialog of the local translation server: the user picks
// the kind of server (CPU, NVidia GPU or API only) to install.
#pragma once

#include <QDialog>
#include <string>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

class TfrmServerSetup : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmServerSetup(QWidget* parent = nullptr);

  // "cpu", "gpu" or "api", from the checked button.
  std::string GetDevice() const;

  // Shows the dialog modally: the chosen device, or empty when cancelled.
  static std::string Choose(QWidget* parent);

  QLabel* Label1 = nullptr;
  QGroupBox* RadioGroup1 = nullptr;
  QRadioButton* rbCPU = nullptr;
  QRadioButton* rbGPU = nullptr;
  QRadioButton* rbAPI = nullptr;
  QPushButton* Button2 = nullptr;  // "확인"
  QPushButton* Button1 = nullptr;  // "취소"
};

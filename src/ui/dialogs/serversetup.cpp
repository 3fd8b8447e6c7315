/*
 * Builds a fixed-size modal dialog: an explanation, three radio buttons in a group box, and OK and
 * Cancel. Choose runs it and turns the checked button into a device string. The three buttons
 * share the group box as parent, so Qt's auto-exclusivity keeps at most one checked. Checking CPU
 * first means one is checked from the start.
 */
#include "ui/dialogs/serversetup.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfrmServerSetup::TfrmServerSetup(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("번역 서버 설치"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);

  auto* layout = new QVBoxLayout(this);
  Label1 = new QLabel(QStringLiteral("번역 서버 종류를 선택하세요.\n"
                                     "CPU: 외부 번역엔진을 주로 사용하는 경우\n"
                                     "GPU: 내장 번역엔진을 주로 사용하고 NVidia GPU가 있는 경우\n"
                                     "API: 내장 번역엔진을 사용하지 않고 외부 번역엔진만 사용하는 경우"),
                      this);
  layout->addWidget(Label1);

  RadioGroup1 = new QGroupBox(QStringLiteral("번역 서버"), this);
  auto* columns = new QHBoxLayout(RadioGroup1);
  rbCPU = new QRadioButton(QStringLiteral("CPU"), RadioGroup1);
  rbGPU = new QRadioButton(QStringLiteral("NVidia GPU"), RadioGroup1);
  rbAPI = new QRadioButton(QStringLiteral("API"), RadioGroup1);
  // CPU is preselected, so OK without a change gives "cpu".
  rbCPU->setChecked(true);
  for (QRadioButton* b : {rbCPU, rbGPU, rbAPI}) columns->addWidget(b);
  layout->addWidget(RadioGroup1);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  Button2 = new QPushButton(QStringLiteral("확인"), this);
  Button2->setDefault(true);
  Button1 = new QPushButton(QStringLiteral("취소"), this);
  buttons->addWidget(Button2);
  buttons->addWidget(Button1);
  layout->addLayout(buttons);
  connect(Button2, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button1, &QPushButton::clicked, this, &QDialog::reject);

  // SetFixedSize ties the dialog's size to the layout's size hint, so it cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

std::string TfrmServerSetup::GetDevice() const {
  if (rbCPU->isChecked()) return "cpu";
  if (rbGPU->isChecked()) return "gpu";
  // Any state other than CPU or GPU checked gives "api".
  return "api";
}

std::string TfrmServerSetup::Choose(QWidget* parent) {
  TfrmServerSetup dlg(parent);
  // Cancel, Escape or the close box return an empty string, which differs from all three device
  // names.
  if (dlg.exec() != QDialog::Accepted) return {};
  return dlg.GetDevice();
}

/*
 * Provides a top-level window that shows recognised text in a non-wrapping, editable memo, with
 * buttons to save it as a text file or close it. Closing only hides the window, so the same window
 * and its text come back on the next show. The first show centres it on the primary screen.
 */
#include "ui/dialogs/ocrtext.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>

#include "core/textsplit.h"
#include "tools/messages.h"
#include "tools/textexport.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/screencentre.h"

TfrmOCRText::TfrmOCRText(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
  setObjectName("frmOCRText");
  setWindowTitle(QStringLiteral("텍스트 추출 결과"));
  // Closing this window does not count towards quitting the application.
  setAttribute(Qt::WA_QuitOnClose, false);
  setFixedSize(566, 324);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setGeometry(0, 0, 566, 288);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  btnSave = new QPushButton(QStringLiteral("저장"), this);
  btnSave->setObjectName("btnSave");
  btnSave->setGeometry(407, 294, 75, 25);
  btnClose = new QPushButton(QStringLiteral("닫기"), this);
  btnClose->setObjectName("btnClose");
  btnClose->setGeometry(485, 294, 75, 25);
  connect(btnSave, &QPushButton::clicked, this, [this] { RunCommand([this] { btnSaveClick(); }); });
  connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
}

// Replaces the whole text and rejoins the lines from txt::SplitLines with single '\n' breaks.
void TfrmOCRText::AddText(const std::string& Value) {
  Memo1->clear();
  std::string lines;
  for (const std::string& l : txt::SplitLines(Value)) {
    if (!lines.empty()) lines += '\n';
    lines += l;
  }
  Memo1->setPlainText(QString::fromStdString(lines));
}

void TfrmOCRText::btnSaveClick() {
  TFileDialogOptions o;
  o.DefaultExt = ".txt";
  std::string fileName;
  // A cancelled dialog saves nothing; only the default extension is set, with no filter.
  if (!Dialogs().SaveFileName(o, fileName)) return;
  // One line per line of the memo, as the user may have edited it.
  std::string reason;
  // Reason receives the failure text for the error box.
  if (!SaveTextLines(txt::SplitLines(Memo1->toPlainText().toStdString()), fileName, &reason))
    Dialogs().MessageBox(TMsgKind::Error, SaveFailedMessage(fileName, reason));
}

void TfrmOCRText::btnCloseClick() { hide(); }

// FPlaced makes the centring happen once, so later shows keep wherever the user moved the window.
void TfrmOCRText::setVisible(bool visible) {
  if (visible && !FPlaced) {
    FPlaced = true;
    CentreOnScreen(this, QGuiApplication::primaryScreen());
  }
  QWidget::setVisible(visible);
}

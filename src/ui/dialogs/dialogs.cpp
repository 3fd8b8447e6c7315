#include "ui/dialogs/dialogs.h"

#include "core/errortext.h"
#include "ui/dialogs/desktopopener.h"
#include "ui/qtext.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <cstdio>
#include <new>

namespace {


// "PDF file (*.pdf)|*.pdf|All (*.*)|*.*" -> "PDF file (*.pdf);;All (*.*)"
QString QtFilter(const std::string& filter) {
  QStringList parts = Q(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString desc = parts[i];
    QString pattern = parts[i + 1];
    pattern.replace(';', ' ');
    if (!desc.contains('(')) desc += " (" + pattern + ")";
    else if (!desc.contains(pattern)) desc = desc.left(desc.indexOf('(')).trimmed() + " (" + pattern + ")";
    out << desc;
  }
  if (out.isEmpty() && !parts.isEmpty() && !parts[0].isEmpty()) out << parts[0];
  return out.join(";;");
}

// The save dialog of Qt's own widgets reads a typed name that holds a
// double quote as a list of quoted names ("a" "b"), so that a proposed
// `my doc "y"_ko.pdf` would be saved as `y.pdf`. A save dialog takes one
// name, whatever characters it holds: such a name is taken whole here,
// with the checks the dialog makes itself (a folder is entered, the default
// suffix is added, replacing a file is confirmed).
class TSaveFileDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

  // The accepted file; empty when the dialog's own reading stands.
  const QString& Chosen() const { return FChosen; }

  void accept() override {
    auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QString typed = edit ? edit->text() : QString();
    if (!edit || !typed.contains(u'"')) {
      QFileDialog::accept();
      return;
    }
    QString path = QFileInfo(typed).isAbsolute() ? typed : directory().absoluteFilePath(typed);
    QFileInfo info(path);
    if (info.isDir()) {
      setDirectory(info.absoluteFilePath());
      edit->clear();
      return;
    }
    if (!defaultSuffix().isEmpty() && !info.fileName().contains(u'.')) {
      path += u'.' + defaultSuffix();
      info.setFile(path);
    }
    if (info.exists() && !testOption(DontConfirmOverwrite) &&
        QMessageBox::warning(this, windowTitle(),
                             QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg(info.fileName()),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
      return;
    FChosen = path;
    QDialog::accept();
  }

 private:
  QString FChosen;
};

QPointer<QWidget>& Parent() {
  static QPointer<QWidget> parent;
  return parent;
}

class TQtDialogs : public TDialogs {
 public:
  TModalResult MessageBox(TMsgKind kind, const std::string& text, const std::string& caption) override {
    QWidget* parent = Parent();
    QString title = caption.empty() ? QString() : Q(caption);
    QString body = Q(text);
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    switch (kind) {
      case TMsgKind::Information:
        QMessageBox::information(parent, title, body);
        return TModalResult::OK;
      case TMsgKind::Warning:
        QMessageBox::warning(parent, title, body);
        return TModalResult::OK;
      case TMsgKind::Error:
        QMessageBox::critical(parent, title, body);
        return TModalResult::OK;
      case TMsgKind::Confirmation:
        return QMessageBox::question(parent, title, body, QMessageBox::Yes | QMessageBox::No) ==
                       QMessageBox::Yes
                   ? TModalResult::Yes
                   : TModalResult::No;
    }
    return TModalResult::OK;
  }

  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& text) override {
    bool ok = false;
    QString r = QInputDialog::getText(Parent(), Q(caption), Q(prompt), QLineEdit::Normal, Q(text), &ok);
    if (ok) text = r.toStdString();
    return ok;
  }

  bool OpenFileName(const TFileDialogOptions& o, std::string& fileName) override {
    QString r = QFileDialog::getOpenFileName(Parent(), Q(o.Title), Q(o.InitialDir), QtFilter(o.Filter));
    if (r.isEmpty()) return false;
    fileName = r.toStdString();
    return true;
  }

  bool OpenFileNames(const TFileDialogOptions& o, std::vector<std::string>& fileNames) override {
    QStringList r = QFileDialog::getOpenFileNames(Parent(), Q(o.Title), Q(o.InitialDir), QtFilter(o.Filter));
    if (r.isEmpty()) return false;
    fileNames.clear();
    for (const QString& f : r) fileNames.push_back(f.toStdString());
    return true;
  }

  bool SaveFileName(const TFileDialogOptions& o, std::string& fileName) override {
    QString start = Q(o.InitialDir);
    if (!o.FileName.empty()) start = QDir(start).filePath(Q(o.FileName));
    TSaveFileDialog dlg(Parent(), Q(o.Title), start, QtFilter(o.Filter));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    if (!o.DefaultExt.empty()) dlg.setDefaultSuffix(Q(o.DefaultExt).remove(0, o.DefaultExt[0] == '.' ? 1 : 0));
    if (dlg.exec() != QDialog::Accepted) return false;
    if (!dlg.Chosen().isEmpty()) {
      fileName = dlg.Chosen().toStdString();
      return true;
    }
    if (dlg.selectedFiles().isEmpty()) return false;
    fileName = dlg.selectedFiles().first().toStdString();
    return true;
  }

  void DesktopOpen(const std::string& fileOrUrl, std::function<void()> failed) override {
    OpenWithDesktop(fileOrUrl, std::move(failed));
  }
};

TDialogs*& Current() {
  static TDialogs* current = nullptr;
  return current;
}

}  // namespace

std::string OpenFailedMessage(const std::string& fileOrUrl) {
  return (IsAddress(fileOrUrl) ? "링크를 열 수 없습니다: " : "파일을 열 수 없습니다: ") + fileOrUrl;
}

void TDialogs::OpenDocument(const std::string& fileOrUrl) {
  // The dialogs in use when the answer comes say it: a test's may be gone.
  DesktopOpen(fileOrUrl, [fileOrUrl] {
    RunCommand([&fileOrUrl] { Dialogs().MessageBox(TMsgKind::Warning, OpenFailedMessage(fileOrUrl)); });
  });
}

TDialogs& Dialogs() {
  static TQtDialogs qt;
  return Current() ? *Current() : qt;
}

void SetDialogs(TDialogs* dialogs) { Current() = dialogs; }

void SetDialogParent(QWidget* parent) { Parent() = parent; }

QWidget* DialogParent() { return Parent(); }

std::string ExceptionMessage(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::bad_alloc& ex) {
    return WithDetail(OutOfMemoryMessage, ex.what());
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "알 수 없는 오류";
  }
}

void RunCommand(const std::function<void()>& command) {
  try {
    command();
  } catch (...) {
    std::string msg = ExceptionMessage(std::current_exception());
    try {
      Dialogs().MessageBox(TMsgKind::Error, msg);
    } catch (...) {
      // Nothing more can be done when the error box itself fails.
    }
  }
}

namespace {
bool& ShutdownWriteReported() {
  static bool reported = false;
  return reported;
}

bool& ShutdownWritesOnStandardError() {
  static bool on = false;
  return on;
}

// Writes the message where no window can show it.
void ReportOnStandardError(const std::string& message) noexcept {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
}
}  // namespace

void ReportShutdownWriteFailure(const std::string& message) noexcept {
  if (ShutdownWriteReported()) return;
  ShutdownWriteReported() = true;
  // Without an application (or while it is being torn down) a window would
  // end the program instead of showing; after a quit signal nobody may be
  // there to close it.
  if (ShutdownWritesOnStandardError() || !qobject_cast<QApplication*>(QCoreApplication::instance()) ||
      QCoreApplication::closingDown()) {
    ReportOnStandardError(message);
    return;
  }
  try {
    Dialogs().MessageBox(TMsgKind::Error, message);
  } catch (...) {
    // The error box itself failed: the program still ends normally.
    ReportOnStandardError(message);
  }
}

void RunShutdownWrite(const std::function<void()>& write) noexcept {
  try {
    write();
  } catch (...) {
    std::string message;
    try {
      message = ExceptionMessage(std::current_exception());
    } catch (...) {
      // No memory left for the words: the report goes without them.
    }
    ReportShutdownWriteFailure(message);
  }
}

void ReportShutdownWritesOnStandardError(bool on) { ShutdownWritesOnStandardError() = on; }

void ResetShutdownWriteReport() { ShutdownWriteReported() = false; }

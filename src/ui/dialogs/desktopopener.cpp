/*
 * Decides whether a string is an address or a file, then runs xdg-open on it in a QProcess owned
 * by the application object and reports failure through the caller's callback. A missing file
 * fails at once; a failed start, a crash or a non-zero exit fails later from the process's
 * signals, and each of those two paths schedules the process's deletion.
 */
#include "ui/dialogs/desktopopener.h"

#include <QCoreApplication>
#include <QProcess>
#include <filesystem>

#include "ui/qtext.h"

bool IsAddress(const std::string& fileOrUrl) {
  if (fileOrUrl.rfind("mailto:", 0) == 0) return true;
  const size_t scheme = fileOrUrl.find("://");
  return scheme != std::string::npos && scheme > 0 && fileOrUrl.find('/') > scheme;
}

void OpenWithDesktop(const std::string& fileOrUrl, std::function<void()> failed) {
  std::error_code ec;
  // The error_code form of exists yields false on error instead of throwing.
  if (!IsAddress(fileOrUrl) && !std::filesystem::exists(fileOrUrl, ec)) {
    failed();
    return;
  }
  auto* opener = new QProcess(QCoreApplication::instance());
  opener->setProgram(QStringLiteral("xdg-open"));
  opener->setArguments({Q(fileOrUrl)});
  opener->setStandardInputFile(QProcess::nullDevice());
  opener->setStandardOutputFile(QProcess::nullDevice());
  opener->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // Once the program quits nobody is told any more (an opener still
  // running then goes with it).
  auto report = [failed] {
    if (!QCoreApplication::closingDown()) failed();
  };
  QObject::connect(opener, &QProcess::finished, opener, [opener, report](int code, QProcess::ExitStatus status) {
    if (status != QProcess::NormalExit || code != 0) report();
    opener->deleteLater();
  });
  QObject::connect(opener, &QProcess::errorOccurred, opener, [opener, report](QProcess::ProcessError error) {
    // Other errors, such as a crash, are left to finished.
    if (error != QProcess::FailedToStart) return;
    report();
    opener->deleteLater();
  });
  opener->start();
}

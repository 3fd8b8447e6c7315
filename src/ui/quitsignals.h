// SIGTERM, SIGHUP and SIGINT (a session's logout, a plain kill, Ctrl+C in
// the terminal) end the program the way its own exit does, so that the
// regular shutdown runs: settings written, the local server stopped. The
// signal handler only writes to an eventfd; a notifier on the GUI thread
// reads it and runs the action there, from the event loop.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

class TQuitSignals : public QObject {
 public:
  // One at a time: a second one while the first exists catches nothing.
  explicit TQuitSignals(std::function<void()> OnSignal, QObject* parent = nullptr);
  // Puts back the handlers that were there before.
  ~TQuitSignals() override;
  TQuitSignals(const TQuitSignals&) = delete;
  TQuitSignals& operator=(const TQuitSignals&) = delete;

  // True while the signals are caught.
  bool Installed() const { return FFd >= 0; }
  // True once one of the signals has come (since the signals were last
  // installed), also before the event loop has run the action: for waits
  // that keep the event loop from running (an installation script).
  static bool Arrived();

 private:
  void Received();

  std::function<void()> FOnSignal;
  int FFd = -1;
  std::unique_ptr<QSocketNotifier> FNotifier;
};

/*
 * Drives long runs from the GUI thread. BeginLoop and EndLoop take and free one guard keyed by job
 * kind. While a run holds it, RunWhenIdle cancels the run and keeps the action until EndLoop posts
 * it to the event queue. WaitUntil and WaitForWorkers pump events while polling. RunOnWorker
 * counts each thread in FWorkers until its finished signal reaches this object.
 */
#include "jobs/jobseam.h"

#include <QCoreApplication>
#include <QThread>

TJobSeam::TJobSeam(QObject* parent) : QObject(parent) {}

// Waits until every worker counted in FWorkers has finished before the seam goes away.
TJobSeam::~TJobSeam() { WaitForWorkers(); }

bool TJobSeam::BeginLoop(TJobKind kind) {
  if (Busy() || kind == TJobKind::None) return false;
  FKind = kind;
  FCancelled = false;
  return true;
}

void TJobSeam::EndLoop() {
  FKind = TJobKind::None;
  if (FIdleActions.empty()) return;
  // The waiting actions run once the command that ran the loop has returned.
  QMetaObject::invokeMethod(this, [this] { RunIdleActions(); }, Qt::QueuedConnection);
}

void TJobSeam::RunIdleActions() {
  if (Busy()) return;  // a new run started first; it will queue them again
  std::vector<std::function<void()>> actions;
  // Emptying the list first means an action that calls RunWhenIdle while idle runs at once rather
  // than growing the list being walked.
  actions.swap(FIdleActions);
  for (auto& a : actions) {
    if (FRunner)
      FRunner(a);
    else
      a();
  }
}

void TJobSeam::RunWhenIdle(std::function<void()> action) {
  if (!Busy()) {
    if (FRunner)
      FRunner(action);
    else
      action();
    return;
  }
  // The running loop sees Cancelled() between its steps and ends, and EndLoop then schedules this
  // action.
  FCancelled = true;
  FIdleActions.push_back(std::move(action));
}

void TJobSeam::SetActionRunner(std::function<void(const std::function<void()>&)> runner) {
  FRunner = std::move(runner);
}

void TJobSeam::Pump() { QCoreApplication::processEvents(); }

void TJobSeam::WaitUntil(const std::function<bool()>& finished, const std::function<void()>& stop) {
  bool stopped = false;
  while (!finished()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Stop is called at most once per wait, even though the wait goes on until finished() answers
    // true.
    if (!stopped && Busy() && Cancelled()) {
      stopped = true;
      if (stop) stop();
    }
    if (!finished()) QThread::msleep(1);
  }
}

std::function<void()> TJobSeam::Pumper() {
  return [this] { Pump(); };
}

void TJobSeam::RunOnWorker(std::function<void()> work, std::function<void()> done) {
  QThread* thread = QThread::create(std::move(work));
  ++FWorkers;
  // With this as context, the handler runs on the seam's thread, not on the worker thread.
  connect(thread, &QThread::finished, this, [this, thread, done = std::move(done)] {
    --FWorkers;
    thread->deleteLater();
    if (done) done();
  });
  thread->start();
}

void TJobSeam::WaitForWorkers() {
  while (FWorkers > 0) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
}

void TJobSeam::CallOnGui(const std::function<void()>& f) {
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application, or when already on its thread, f runs in place, since a blocking
  // queued call to one's own thread would never return.
  if (!app || QThread::currentThread() == app->thread()) {
    f();
    return;
  }
  QMetaObject::invokeMethod(app, f, Qt::BlockingQueuedConnection);
}

/*
 * Tests TJobSeam, which keeps one run at a time (BeginLoop/EndLoop or a scoped TLoop), holds
 * RunWhenIdle actions while a run is busy, and carries work to a worker thread with results back
 * on the GUI thread. The tests have no event loop of their own, so PumpUntil drives queued events
 * by calling Pump until a condition holds. Worker callbacks and CallOnGui calls land only while
 * the test thread pumps.
 */
#include "jobs/jobseam.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

// Lets events run until the condition holds or a generous bound passes.
template <class F>
bool PumpUntil(TJobSeam& seam, F done) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    // After 20 seconds it gives up and returns false, so the ASSERT fails rather than the test
    // hanging.
    if (t.elapsed() > 20000) return false;
    seam.Pump();
    // The 1 ms sleep keeps the loop from spinning at full speed between pumps.
    QThread::msleep(1);
  }
  return true;
}

}  // namespace

TEST(JobSeam, OneRunAtATime) {
  TJobSeam seam;
  EXPECT_FALSE(seam.Busy());
  // None is not a kind of run, so BeginLoop refuses it and the seam stays idle.
  EXPECT_FALSE(seam.BeginLoop(TJobKind::None));
  ASSERT_TRUE(seam.BeginLoop(TJobKind::Search));
  EXPECT_EQ(seam.Kind(), TJobKind::Search);
  EXPECT_FALSE(seam.BeginLoop(TJobKind::Translation));
  EXPECT_EQ(seam.Kind(), TJobKind::Search);
  seam.EndLoop();
  EXPECT_FALSE(seam.Busy());
  {
    TJobSeam::TLoop loop(seam, TJobKind::OCR);
    ASSERT_TRUE(loop);
    TJobSeam::TLoop second(seam, TJobKind::Print);
    EXPECT_FALSE(second);  // must not end the first run when it goes
  }
  // The failed second TLoop left without touching the seam; only the first loop's going ended the
  // run.
  EXPECT_FALSE(seam.Busy());
}

TEST(JobSeam, WaitingActionsRunAfterTheRunAndCancelIt) {
  TJobSeam seam;
  std::vector<std::string> log;
  seam.SetActionRunner([&](const std::function<void()>& a) {
    log.push_back("runner");
    a();
  });
  seam.RunWhenIdle([&] { log.push_back("idle now"); });
  EXPECT_EQ(log, (std::vector<std::string>{"runner", "idle now"}));
  log.clear();

  ASSERT_TRUE(seam.BeginLoop(TJobKind::Translation));
  EXPECT_FALSE(seam.Cancelled());
  seam.RunWhenIdle([&] { log.push_back("after"); });
  EXPECT_TRUE(seam.Cancelled());
  EXPECT_TRUE(log.empty());
  seam.EndLoop();
  EXPECT_TRUE(log.empty());  // not inside the command that ended the loop
  // The held action runs through the runner only once events are pumped.
  ASSERT_TRUE(PumpUntil(seam, [&] { return log.size() == 2; }));
  EXPECT_EQ(log, (std::vector<std::string>{"runner", "after"}));
  // A new run clears the previous Cancel.
  ASSERT_TRUE(seam.BeginLoop(TJobKind::Search));
  EXPECT_FALSE(seam.Cancelled());
  seam.EndLoop();
}

TEST(JobSeam, WorkerEventsArriveOnTheGuiThreadWhileItWaits) {
  TJobSeam seam;
  QThread* gui = QThread::currentThread();
  std::atomic<int> step{0};
  std::vector<std::string> log;
  bool doneOnGui = false;
  seam.RunOnWorker(
      [&] {
        EXPECT_NE(QThread::currentThread(), gui);
        for (int i = 0; i < 3; ++i) {
          // The worker blocks until the pumping GUI thread has run this, so only that thread
          // writes log.
          TJobSeam::CallOnGui([&, i] {
            EXPECT_EQ(QThread::currentThread(), gui);
            log.push_back("progress " + std::to_string(i));
          });
          // The call returned only after the GUI thread ran it.
          EXPECT_EQ(static_cast<int>(log.size()), i + 1);
        }
        step = 1;
      },
      [&] { doneOnGui = QThread::currentThread() == gui; });
  EXPECT_TRUE(seam.WorkerRunning());
  // The worker cannot finish unless this thread pumps, because each CallOnGui waits on it.
  ASSERT_TRUE(PumpUntil(seam, [&] { return !seam.WorkerRunning(); }));
  EXPECT_EQ(step.load(), 1);
  EXPECT_TRUE(doneOnGui);
  EXPECT_EQ(log.size(), 3u);
}

TEST(JobSeam, NextWorkStartsFromThePreviousDone) {
  TJobSeam seam;
  int pages = 0;
  std::function<void()> next = [&] {
    seam.RunOnWorker([] {},
                     [&] {
                       // Each done callback starts the next work, until three have finished.
                       if (++pages < 3) next();
                     });
  };
  next();
  ASSERT_TRUE(PumpUntil(seam, [&] { return pages == 3 && !seam.WorkerRunning(); }));
  seam.WaitForWorkers();
  EXPECT_EQ(pages, 3);
}

TEST(JobSeam, CallOnGuiFromTheGuiThreadRunsAtOnce) {
  int n = 0;
  TJobSeam::CallOnGui([&] { ++n; });
  EXPECT_EQ(n, 1);
}

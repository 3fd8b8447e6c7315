// The one way long runs are driven: a loop guard so that only one page loop,
// search walk, print job, summary or OCR run goes at a time; the message pump
// that lets the window stay alive between pages; the Cancel flag that the
// progress window and closing set; and a worker path for work that must not
// block the GUI thread (recognition), whose events come back on the GUI thread.
#pragma once

#include <QObject>

#include <functional>
#include <vector>

enum class TJobKind { None, Translation, OCR, Search, Print, Summary, Export };

class TJobSeam : public QObject {
  Q_OBJECT

 public:
  explicit TJobSeam(QObject* parent = nullptr);
  ~TJobSeam() override;

  // Loop guard.
  bool Busy() const { return FKind != TJobKind::None; }
  TJobKind Kind() const { return FKind; }
  // Takes the guard for a run of the given kind; false, and nothing changes,
  // when another run holds it. Taking it clears Cancel.
  bool BeginLoop(TJobKind kind);
  void EndLoop();
  // Runs the action at once when no run holds the guard; otherwise asks the
  // run to stop and runs the action once the run has ended its loop.
  void RunWhenIdle(std::function<void()> action);
  // How queued actions are run (the window wraps them in its error handling).
  void SetActionRunner(std::function<void(const std::function<void()>&)> runner);

  // Holds the guard for a scope: TJobSeam::TLoop loop(seam, kind); if (!loop) return;
  class TLoop {
   public:
    TLoop(TJobSeam& seam, TJobKind kind) : FSeam(seam), FHeld(seam.BeginLoop(kind)) {}
    ~TLoop() { End(); }
    TLoop(const TLoop&) = delete;
    TLoop& operator=(const TLoop&) = delete;
    explicit operator bool() const { return FHeld; }
    void End() {
      if (FHeld) FSeam.EndLoop();
      FHeld = false;
    }

   private:
    TJobSeam& FSeam;
    bool FHeld;
  };

  // Lets queued window events run. The program's only event pump.
  void Pump();
  // Lets the events run until Finished answers true: the wait for a step
  // that runs on another thread (a long pass over a page). Stop is called
  // once when the running loop is cancelled meanwhile (Cancel, closing).
  void WaitUntil(const std::function<bool()>& finished, const std::function<void()>& stop);
  std::function<void()> Pumper();

  // Cancel: the running loop checks Cancelled() between its steps.
  void Cancel() { FCancelled = true; }
  bool Cancelled() const { return FCancelled; }

  // Worker path. Work runs on a thread of its own; Done, when given, runs on
  // the GUI thread after the work returned. The GUI thread never waits for it.
  void RunOnWorker(std::function<void()> work, std::function<void()> done = {});
  bool WorkerRunning() const { return FWorkers > 0; }
  // Lets the events run until no worker is left (shutdown).
  void WaitForWorkers();
  // From a worker: hands the function to the GUI thread and blocks until it
  // ran there. On the GUI thread it runs at once.
  static void CallOnGui(const std::function<void()>& f);

 private:
  void RunIdleActions();

  TJobKind FKind = TJobKind::None;
  bool FCancelled = false;
  int FWorkers = 0;
  std::vector<std::function<void()>> FIdleActions;
  std::function<void(const std::function<void()>&)> FRunner;
};

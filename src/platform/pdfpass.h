// Passes of MuPDF over a page's content: drawing it, reading its
// characters, listing its objects, copying it into a translated page. A
// page can hold content that takes without end to go through (forms that
// draw each other, 2^30 draws in a few kilobytes), so every pass runs under
// a cookie that stops it when it runs longer than the pass bound or when
// StopPdfPasses is called (Esc, Cancel, closing the document). A pass so
// stopped has drawn, read or copied as far as it got and reports that it
// was cut short, which the caller says to the user.
//
// Where a wait is set (the window), a pass that the thread of the wait
// starts runs on a thread of its own, and the wait lets the window's
// events run while the pass takes long; a pass started while another runs
// there, or inside TPdfPassTrial, runs on the calling thread.
#pragma once

#include <functional>

#include "platform/pdfcontext.h"

// The bound of a pass, in seconds.
inline constexpr double DefaultPdfPassBound = 5.0;
// Seconds a pass may run before it is cut short; 0 or less: no bound.
void SetPdfPassBound(double seconds);
double PdfPassBound();
// Stops the passes running now, on any thread.
void StopPdfPasses();
// Starts what keeps the bound (a thread that stops passes at their
// deadlines). The first pass starts it otherwise: work that runs no pass
// (merging, writing) has no thread of it. Started before, a pass allocates
// nothing of its own; a pass that cannot start it fails as MuPDF fails
// when memory runs out.
void StartPdfPassWatch();

// How the thread that set it waits for a pass running on the pass thread:
// it lets the window's events run until Finished answers true (and may
// call StopPdfPasses meanwhile). Called only once a pass has taken longer
// than a moment. Unset (empty), passes run on the calling thread.
using TPdfPassWait = std::function<void(const std::function<bool()>& finished)>;
void SetPdfPassWait(TPdfPassWait wait);

// Whether this thread waits for a pass now (an event the wait let run
// asks): a pass it starts goes on only once that one has ended.
bool PdfPassWaiting();

struct TPdfPassResult {
  bool Ok = false;   // MuPDF raised no error
  bool Cut = false;  // stopped by the bound or by StopPdfPasses
  TPdfPassCut Why = TPdfPassCut::None;  // when Cut: Time or Stop
  int Code = 0;      // MuPDF's error code when not Ok
  char Message[256] = {};
};

// A call of a function object that the caller keeps alive, made without
// allocating (a pass may run where an allocation must not come first).
template <class Signature>
class TPassCall;
template <class R, class... Args>
class TPassCall<R(Args...)> {
 public:
  template <class F>
  TPassCall(F& f)  // NOLINT: converts like a function reference
      : FObject(&f), FCall([](void* object, Args... args) -> R { return (*static_cast<F*>(object))(args...); }) {}
  R operator()(Args... args) const { return FCall(FObject, args...); }

 private:
  void* FObject;
  R (*FCall)(void*, Args...);
};
using TPassBody = TPassCall<void(fz_context*, fz_cookie*)>;

// Runs Body(Context, Cookie) inside fz_try under a cookie of its own; the
// rules of FzRun hold for Body. Context is Ctx or, on the pass thread, that
// thread's clone of it: Body uses no other.
void RunPdfPass(fz_context* ctx, TPassBody body, TPdfPassResult& result);

// While it lives, the passes this thread starts run on it, without the
// wait (inside a paint, where no events may run).
class TPdfPassHere {
 public:
  TPdfPassHere();
  ~TPdfPassHere();
  TPdfPassHere(const TPdfPassHere&) = delete;
  TPdfPassHere& operator=(const TPdfPassHere&) = delete;

 protected:
  // A try under Seconds (TPdfPassTrial).
  explicit TPdfPassHere(double seconds);
  bool FCut = false;

 private:
  friend void RunPdfPass(fz_context*, TPassBody, TPdfPassResult&);
  double FSeconds = 0;
  bool FTrial = false;
  TPdfPassHere* FOuter;
};

// A first try where no events may run: the passes run here as in
// TPdfPassHere, but under Seconds in place of the pass bound, and one that
// this shorter bound stops is not reported as cut short (its result says
// nothing of it) but here: the caller goes again, with the pass bound,
// where the wait may run.
class TPdfPassTrial : public TPdfPassHere {
 public:
  explicit TPdfPassTrial(double seconds) : TPdfPassHere(seconds) {}
  // A pass of the try was stopped before its end.
  bool Cut() const { return FCut; }
};

// The MuPDF context of the program and the bridge from MuPDF's longjmp
// errors to C++ exceptions.
#pragma once

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <cstddef>
#include <cstring>

#include "platform/pdftypes.h"

// The context of the GUI thread, created on first use with locks, so that
// ClonePdfContext can give another thread its own context later.
fz_context* PdfContext();
// A context for another thread sharing the GUI context's store; the caller
// drops it with fz_drop_context.
fz_context* ClonePdfContext();

// Runs Body inside fz_try. MuPDF unwinds by longjmp, so Body must hold no
// object with a destructor: only MuPDF calls on plain pointers and values.
// Returns false with MuPDF's message on failure, and its error code in Code
// when given.
template <class F>
bool FzRun(fz_context* ctx, F& body, char* message, size_t size, int* code = nullptr) {
  int failed = 0;
  fz_try(ctx) { body(); }
  fz_catch(ctx) {
    failed = 1;
    if (code) *code = fz_caught(ctx);
    std::strncpy(message, fz_caught_message(ctx), size - 1);
    message[size - 1] = 0;
  }
  return failed == 0;
}

// Runs Step, C++ code inside a callback that MuPDF's C code calls (a
// device, a content processor's operator), where a C++ exception must not
// unwind MuPDF's frames: whatever Step throws (an allocation that fails)
// is raised as MuPDF's memory error instead, which MuPDF unwinds itself.
// Step holds the only objects with destructors; none is left when the
// error is raised.
template <class F>
void FzCallbackStep(fz_context* ctx, F&& step, const char* what) {
  bool failed = false;
  try {
    step();
  } catch (...) {
    failed = true;
  }
  if (failed) fz_throw(ctx, FZ_ERROR_MEMORY, "%s", what);
}

// The error of a MuPDF failure for the user: the program's message (memory
// failures say so), MuPDF's own words as its detail.
inline EPdfError PdfLibraryError(int code, const char* detail, TPdfFault fault = TPdfFault::Other) {
  return EPdfError(code == FZ_ERROR_MEMORY ? OutOfMemoryMessage : PdfLibraryFailedMessage, fault, 0, detail);
}

// As FzRun, throwing PdfLibraryError on failure.
template <class F>
void FzCall(fz_context* ctx, F&& body) {
  char message[256];
  int code = 0;
  if (!FzRun(ctx, body, message, sizeof message, &code)) throw PdfLibraryError(code, message);
}

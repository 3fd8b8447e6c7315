/*
 * Holds the program's single MuPDF context, built on first use with one mutex per MuPDF lock so
 * that clones for other threads can share its store. The main context and every clone get empty
 * error and warning callbacks, so MuPDF's messages reach callers only through caught errors.
 */
#include "platform/pdfcontext.h"

#include <memory>
#include <mutex>

namespace {

struct ContextHolder {
  // Indexed by the lock number MuPDF passes to the lock and unlock callbacks.
  std::mutex locks[FZ_LOCK_MAX];
  fz_locks_context lockContext{};
  fz_context* ctx = nullptr;

  ContextHolder() {
    lockContext.user = this;
    lockContext.lock = [](void* user, int lock) { static_cast<ContextHolder*>(user)->locks[lock].lock(); };
    lockContext.unlock = [](void* user, int lock) { static_cast<ContextHolder*>(user)->locks[lock].unlock(); };
    ctx = fz_new_context(nullptr, &lockContext, FZ_STORE_DEFAULT);
    if (!ctx) throw EPdfError("Cannot create the PDF engine");
    // Errors become exceptions with their message; nothing goes to stderr.
    fz_set_error_callback(ctx, [](void*, const char*) {}, nullptr);
    fz_set_warning_callback(ctx, [](void*, const char*) {}, nullptr);
    char message[256];
    auto body = [&] { fz_register_document_handlers(ctx); };
    FzRun(ctx, body, message, sizeof message);
  }
  ~ContextHolder() { fz_drop_context(ctx); }
};

ContextHolder& Holder() {
  // Built once, on the first call; its destructor drops the context when the program exits.
  static ContextHolder holder;
  return holder;
}

}  // namespace

fz_context* PdfContext() { return Holder().ctx; }

fz_context* ClonePdfContext() {
  fz_context* clone = fz_clone_context(Holder().ctx);
  if (!clone) throw EPdfError("Cannot create the PDF engine");
  fz_set_error_callback(clone, [](void*, const char*) {}, nullptr);
  fz_set_warning_callback(clone, [](void*, const char*) {}, nullptr);
  return clone;
}

// Pass settings changed by a test, put back however the test ends (an
// assertion that ends it early too), so that the tests after it in the
// same program run under the bound they expect.
#pragma once

#include "platform/pdfpass.h"

class TPassBoundScope {
 public:
  // ClearWait: the test sets a wait of its own, cleared at the end too.
  explicit TPassBoundScope(bool clearWait = false) : FBound(PdfPassBound()), FClearWait(clearWait) {}
  ~TPassBoundScope() {
    SetPdfPassBound(FBound);
    if (FClearWait) SetPdfPassWait({});
  }
  TPassBoundScope(const TPassBoundScope&) = delete;
  TPassBoundScope& operator=(const TPassBoundScope&) = delete;

 private:
  double FBound;
  bool FClearWait;
};

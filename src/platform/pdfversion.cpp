/*
 * Asks MuPDF, under FzCall, for the open document's declared version and reports any answer that
 * is not positive as 0.
 */
#include "platform/pdfversion.h"

#include "platform/pdfpage.h"

int GetPdfVersionNumber(const TPdf& pdf) {
  std::shared_ptr<TPdfDocHandle> doc = pdf.Handle();
  if (!doc || !pdf.Active()) throw EPdfError(PdfNotActiveMessage);
  int version = 0;
  fz_context* ctx = doc->ctx;
  pdf_document* pdfDoc = doc->doc;
  FzCall(ctx, [&] { version = pdf_version(ctx, pdfDoc); });
  return version > 0 ? version : 0;
}

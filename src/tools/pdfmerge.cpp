/*
 * Builds one new document by appending, in list order, every page of each source PDF. Each file is
 * opened in its own TPdf and copied with a single page-range import. The first file that fails to
 * open or import stops the merge, closes the output and reports the file and reason.
 */
#include "tools/pdfmerge.h"

#include "platform/pdfdocument.h"

std::string MergeFailedMessage(const std::string& FileName) {
  return "PDF 파일을 열 수 없어 합치기를 중단했습니다: " + FileName;
}

bool MergePdfFiles(const std::vector<std::string>& Files, TPdf& PdfNew, std::string& FailedFile,
                   const std::function<void(int, int)>& Progress, std::string* Reason) {
  FailedFile.clear();
  if (Reason) Reason->clear();
  // Created before the loop, so an empty list still leaves an open document of no pages and
  // returns true.
  PdfNew.CreateDocument();
  const int count = static_cast<int>(Files.size());
  for (int i = 0; i < count; ++i) {
    const std::string& file = Files[static_cast<size_t>(i)];
    bool ok = true;
    std::string reason;
    try {
      TPdf source;
      source.SetFileName(file);
      source.SetActive(true);
      const int pages = source.GetPageCount();
      // A source with zero pages imports nothing and still counts as a success.
      if (pages > 0) {
        const TPdfResult imported =
            PdfNew.ImportPages(source, "1-" + std::to_string(pages), PdfNew.GetPageCount() + 1);
        ok = imported.Ok;
        reason = imported.Message;
      }
    } catch (const EPdfError& e) {
      ok = false;
      reason = e.what();
    }
    if (!ok) {
      FailedFile = file;
      if (Reason) *Reason = reason;
      // The partly built output is closed, so the caller never sees half a merge.
      PdfNew.SetActive(false);
      return false;
    }
    if (Progress) Progress(i + 1, count);
  }
  return true;
}

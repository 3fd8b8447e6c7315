// Times the PDF tools on one file: every page exported as JPEG at 96 pixels
// per inch and quality 100, the text of the whole document exported to a
// text file, and the file merged with itself into a saved document. The
// outputs go to a temporary folder that is removed at the end.
// Usage: tools-bench FILE
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/filenames.h"
#include "platform/pdfdocument.h"
#include "platform/pdfview.h"
#include "tools/jpegexport.h"
#include "tools/pdfmerge.h"
#include "tools/textexport.h"

namespace fs = std::filesystem;

namespace {

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  const std::string file = argv[1];
  char tmpl[] = "/tmp/tools-bench-XXXXXX";
  if (!::mkdtemp(tmpl)) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir = tmpl;
  int status = 0;
  try {
    TPdf pdf;
    pdf.SetFileName(file);
    pdf.SetActive(true);
    const int pages = pdf.GetPageCount();

    // JPEG files named as beside the document, but in the temporary folder.
    const std::string jpegBase = (dir / ExtractFileName(file)).string();
    auto start = std::chrono::steady_clock::now();
    ExportJpegPages(pdf, jpegBase, 96);
    const double jpegMs = MsSince(start);

    TPdfView view(96);
    view.SetDocument(&pdf);
    start = std::chrono::steady_clock::now();
    view.SetActive(true);
    const std::vector<std::string> lines = DocumentTextLines(view);
    if (!SaveTextLines(lines, (dir / TextExportFileName(file)).string())) throw std::runtime_error("text not saved");
    const double textMs = MsSince(start);

    start = std::chrono::steady_clock::now();
    TPdf merged;
    std::string failed;
    if (!MergePdfFiles({file, file}, merged, failed)) throw std::runtime_error("cannot merge " + failed);
    if (!merged.SaveAs((dir / "merged.pdf").string())) throw std::runtime_error("merge not saved");
    const double mergeMs = MsSince(start);

    std::printf("pages=%d text_lines=%zu merged_pages=%d jpeg_ms=%.1f text_ms=%.1f\n", pages, lines.size(),
                merged.GetPageCount(), jpegMs, textMs);
    std::printf("jpeg_ms_per_page=%.2f text_ms_per_page=%.2f merge_ms=%.1f\n", jpegMs / pages, textMs / pages,
                mergeMs);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    status = 1;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return status;
}

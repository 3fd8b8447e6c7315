// Times loading each page of a range, building its character list and
// grouping the characters into lines and blocks.
// Usage: pdf-bench FILE FIRST LAST
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "layout/pagelayout.h"
#include "platform/pdfdocument.h"
#include "platform/pdfview.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s FILE FIRST LAST\n", argv[0]);
    return 2;
  }
  try {
    TPdf pdf;
    pdf.SetFileName(argv[1]);
    pdf.SetActive(true);
    int first = std::atoi(argv[2]), last = std::atoi(argv[3]);
    if (first < 1 || last > pdf.GetPageCount() || first > last) {
      std::fprintf(stderr, "page range outside 1..%d\n", pdf.GetPageCount());
      return 2;
    }
    TPdfView view;
    view.SetDocument(&pdf);
    view.SetActive(true);
    long long chars = 0;
    long long blockCount = 0;
    auto start = std::chrono::steady_clock::now();
    for (int p = first; p <= last; ++p) {
      if (p != view.PageNumber()) view.SetPageNumber(p);
      int count = view.GetCharacterCount();
      for (int i = 0; i < count; ++i) {
        TRect r = view.GetCharacterRectangle(i);
        chars += r.Right >= r.Left;
        (void)view.GetFontSize(i);
      }
      // The page's layout read as the page creator reads it.
      const TPageLayout layout = ShownPageLayout(view);
      blockCount += static_cast<long long>(layout.Blocks.size());
    }
    auto end = std::chrono::steady_clock::now();
    double ms = std::chrono::duration<double, std::milli>(end - start).count();
    int pages = last - first + 1;
    std::printf("pages=%d characters=%lld blocks=%lld total_ms=%.1f\n", pages, chars, blockCount, ms);
    std::printf("ms_per_page=%.3f\n", ms / pages);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}

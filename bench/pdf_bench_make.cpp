// Writes the text PDF that pdf-bench is measured on.
// Usage: pdf-bench-make FILE [PAGES]
#include <cstdio>
#include <cstdlib>

#include "support/pdffixtures.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [PAGES]\n", argv[0]);
    return 2;
  }
  int pages = argc > 2 ? std::atoi(argv[2]) : 50;
  try {
    MakeTextPdf(argv[1], TestFontFile(), pages, 55);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::printf("pages=%d\n", pages);
  return 0;
}

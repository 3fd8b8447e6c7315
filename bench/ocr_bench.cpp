// Times page OCR as the program runs it: each page rendered at 96 pixels
// per inch, recognised on the worker path with one Tesseract thread, and
// built into a new document from inside the end event, one page after the
// other. The engine is loaded once beforehand, as at start-up.
// Usage: ocr-bench FILE FIRST LAST [LANG [OUT]] (LANG: a Tesseract language
// string, "eng" by default; OUT: where to save the built pages). Compare with
//   pdftoppm -r 96 -png -f FIRST -l LAST FILE p && for f in p*.png; do
//     OMP_THREAD_LIMIT=1 tesseract $f - --psm 3 -l LANG; done
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "jobs/jobseam.h"
#include "ocr/ocrpage.h"
#include "ocr/tesseractocr.h"
#include "platform/pdfdocument.h"

namespace {
constexpr const char* FontFile = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";
constexpr double Ppi = 96;
}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s FILE FIRST LAST [LANG [OUT]]\n", argv[0]);
    return 2;
  }
  // One recognition thread. The OpenMP runtime reads the limit when the
  // program loads, so a run started without it starts again with it.
  if (!std::getenv("OMP_THREAD_LIMIT")) {
    setenv("OMP_THREAD_LIMIT", "1", 1);
    execv("/proc/self/exe", argv);
  }
  QCoreApplication app(argc, argv);
  const std::string file = argv[1];
  const int first = std::atoi(argv[2]), last = std::atoi(argv[3]);
  const std::string language = argc > 4 ? argv[4] : "eng";
  const std::string out = argc > 5 ? argv[5] : "";

  try {
    TPdf source;
    source.SetFileName(file);
    source.SetActive(true);
    if (first < 1 || last < first || last > source.GetPageCount()) {
      std::fprintf(stderr, "pages %d-%d outside 1-%d\n", first, last, source.GetPageCount());
      return 2;
    }
    TJobSeam seam;
    TTesseractOCR5 engine(seam);
    if (!engine.Initialize(TessDataPath(language), language)) {
      std::fprintf(stderr, "cannot load the trained data for %s\n", language.c_str());
      return 1;
    }
    TPdf target;
    target.CreateDocument();
    target.LoadFont(FontFile);
    TOcrPageOptions options;
    options.FontFile = FontFile;
    options.NoServer = true;

    TOcrPageJob job;
    int page = first;
    bool done = false;
    QEventLoop loop;
    std::string failure;
    long long characters = 0;
    QElapsedTimer pageTimer, total;
    QObject::connect(&engine, &TTesseractOCR5::OnRecognizeEnd, [&](bool) {
      BuildOcrPage(target, job, engine.PageLayout(), options, NoWaitHook);
      characters += static_cast<long long>(engine.UTF8Text().size());
      std::printf("page %d: %lld ms, %zu bytes of text\n", page, static_cast<long long>(pageTimer.elapsed()),
                  engine.UTF8Text().size());
      if (++page > last) {
        done = true;
        loop.quit();
        return;
      }
      pageTimer.start();
      if (!StartPageRecognition(engine, source, page, Ppi, job)) {
        failure = "the engine refused page " + std::to_string(page);
        done = true;
        loop.quit();
      }
    });
    total.start();
    pageTimer.start();
    if (!StartPageRecognition(engine, source, page, Ppi, job)) {
      std::fprintf(stderr, "the engine refused page %d\n", page);
      return 1;
    }
    // The program's event loop: the worker's hand-overs run as they come.
    if (!done) loop.exec();
    const double ms = static_cast<double>(total.elapsed());
    if (!failure.empty()) {
      std::fprintf(stderr, "%s\n", failure.c_str());
      return 1;
    }
    seam.WaitForWorkers();
    if (!out.empty() && !target.SaveAs(out)) {
      std::fprintf(stderr, "cannot save %s\n", out.c_str());
      return 1;
    }
    const int pages = last - first + 1;
    std::printf("pages=%d text_bytes=%lld total_ms=%.0f ms_per_page=%.1f\n", pages, characters, ms, ms / pages);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}

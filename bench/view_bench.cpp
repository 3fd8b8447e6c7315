// view-bench FILE: opens a PDF in the page viewer at 100 %, shows the first
// page, then every page in turn. Prints open_ms (load to first page painted)
// and flip_ms (mean time from setting the page number to the page painted).
#include <QApplication>
#include <QFile>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "ui/widgets/pdfviewer.h"

namespace {
double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}
}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: view-bench FILE.pdf\n");
    return 2;
  }
  try {
    TPdf pdf;
    // The viewer sits in a window like in the program, so that its size
    // changes at once and a repaint paints it.
    QWidget window;
    window.resize(820, 1060);
    TPdfViewer viewer(&window, 96);
    viewer.SetDocument(&pdf);
    window.show();
    QApplication::processEvents();
    auto fit = [&viewer] {
      // 100 %: the page's size in points at the screen's pixels per inch.
      viewer.resize(viewer.View().DeviceWidthAtZoom(1.0), viewer.View().DeviceHeightAtZoom(1.0));
    };
    auto t0 = std::chrono::steady_clock::now();
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "cannot read %s\n", argv[1]);
      return 1;
    }
    pdf.LoadDocument(file.readAll());
    viewer.SetActive(true);
    fit();
    viewer.repaint();
    auto t1 = std::chrono::steady_clock::now();
    const int pages = viewer.GetPageCount();
    double flips = 0;
    int count = 0;
    for (int p = 2; p <= pages; ++p) {
      auto a = std::chrono::steady_clock::now();
      viewer.SetPageNumber(p);
      fit();
      viewer.repaint();
      auto b = std::chrono::steady_clock::now();
      flips += Ms(a, b);
      ++count;
    }
    if (count == 0) {  // one page: flip back to the same page size
      viewer.SetActive(false);
      viewer.SetActive(true);
      auto a = std::chrono::steady_clock::now();
      fit();
      viewer.repaint();
      flips = Ms(a, std::chrono::steady_clock::now());
      count = 1;
    }
    std::printf("pages=%d renders=%d\n", pages, viewer.RenderCount());
    std::printf("open_ms=%.2f flip_ms=%.2f\n", Ms(t0, t1), flips / count);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}

// The OCR tests draw text, so they run inside a QGuiApplication on the
// offscreen platform.
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "ocr/tesseractocr.h"
#include "threadlimitprobe.h"

int main(int argc, char** argv) {
  // One recognition thread, as the program has it.
  LimitOcrThreads(argv);
  // Started by a test of that restart: it says what it became, and ends.
  if (const char* probe = std::getenv(RestartProbeVariable)) {
    std::ofstream(probe) << ProcessNameAndLimit();
    return 0;
  }
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

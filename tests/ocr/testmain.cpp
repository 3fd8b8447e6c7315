// The OCR tests draw text, so they run inside a QGuiApplication on the
// offscreen platform.
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

int main(int argc, char** argv) {
  // One recognition thread. The OpenMP runtime reads the limit when the
  // program loads, so a run started without it starts again with it.
  if (!std::getenv("OMP_THREAD_LIMIT")) {
    setenv("OMP_THREAD_LIMIT", "1", 1);
    execv("/proc/self/exe", argv);
  }
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// Entry point: the application title, then the windows in their order, then
// the message loop until the main window closes.
#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ocr/tesseractocr.h"
#include "ui/mainfrm.h"
#include "ui/qttranslations.h"

namespace {

// The result window, the global hot-key and the screen capture need X11, so
// under Wayland the program runs as an X11 client unless the user chose a
// platform.
void PreferX11(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM")) return;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0 || std::strncmp(argv[i], "-platform=", 10) == 0) return;
  const char* session = std::getenv("XDG_SESSION_TYPE");
  bool wayland = std::getenv("WAYLAND_DISPLAY") || (session && std::strcmp(session, "wayland") == 0);
  if (wayland) setenv("QT_QPA_PLATFORM", "xcb", 1);
}

}  // namespace

int main(int argc, char** argv) {
  // One OpenMP thread for Tesseract, unless the user chose a limit.
  LimitOcrThreads(argv);
  PreferX11(argc, argv);
  QApplication app(argc, argv);
  QApplication::setApplicationName(AppTitle);
  InstallQtKoreanTranslations(app);

  int result = 0;
  {
    // The main window creates the progress window it owns.
    auto main = std::make_unique<TfrmMain>();
    main->show();
    // Showing runs the start-up steps; a signal that came during them may
    // have closed the window already.
    if (main->isVisible()) result = app.exec();
    // Destroying the main window writes the window settings.
  }
  return result;
}

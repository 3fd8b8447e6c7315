#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("RAZ ar v1.6");
  QMainWindow window;
  window.setWindowTitle("RAZ ar v1.6");
  window.setCentralWidget(new QLabel("RAZ ar v1.6"));
  window.resize(1126, 682);
  window.show();
  return app.exec();
}

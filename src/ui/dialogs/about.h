// The about box: shown modally by the main window, freed when closed.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class TfrmAbout : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmAbout(QWidget* parent = nullptr);

  QLabel* lbHomepage = nullptr;
  QLabel* lbOCR = nullptr;
  QPushButton* btnOK = nullptr;

  static constexpr const char* HomepageUrl = "https://github.com/razar-translator";
  static constexpr const char* OCRUrl = "https://github.com/tesseract-ocr/tesseract";

 public slots:
  void lbHomepageClick();
  void lbOCRClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

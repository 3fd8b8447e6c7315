// The OCR text window: shows the text of the last screen OCR and saves it
// as a text file. Shown without being modal; the next screen OCR replaces
// its text.
#pragma once

#include <QWidget>
#include <string>

class QPlainTextEdit;
class QPushButton;

class TfrmOCRText : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmOCRText(QWidget* parent = nullptr);

  // Replaces the shown text; line breaks (CR LF, CR or LF) make lines.
  void AddText(const std::string& Value);
  // Asks for a ".txt" file and writes the lines into it as UTF-8.
  void btnSaveClick();
  void btnCloseClick();

  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* btnSave = nullptr;
  QPushButton* btnClose = nullptr;

  // Centred on the screen before the first showing.
  void setVisible(bool visible) override;

 private:
  bool FPlaced = false;
};

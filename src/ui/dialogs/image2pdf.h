// The images-to-PDF dialog: image files in a list of thumbnails the user
// orders, written one page per image into a new document that is saved
// where the user chooses and opened with the desktop's PDF program. Shown
// modally by its command; frees itself when closed. A finished conversion
// closes the dialog; an image that cannot be read leaves it open.
#pragma once

#include "ui/dialogs/filelistdialog.h"

class TfrmImage2Pdf : public TFileListDialog {
  Q_OBJECT
 public:
  explicit TfrmImage2Pdf(TDialogs& dialogs, QWidget* parent = nullptr);

  QToolButton*& sbAddImage = SpeedButtonAdd;
  QPushButton*& btnConvert = btnAction;

 public slots:
  void sbAddImageClick();
  void btnConvertClick();
};

/*
 * Specialises the file-list frame for images, with an icon-mode list of thumbnails. The add button
 * opens each chosen image, makes its thumbnail and appends a row. The convert button builds a
 * document from the list with ImagesToPdf while the progress bar runs, asks where to save it,
 * saves it and hands it to the desktop to open. Accepting closes the dialog, which deletes it
 * because of WA_DeleteOnClose.
 */
#include "ui/dialogs/image2pdf.h"

#include <QIcon>
#include <QImageReader>
#include <QListView>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

#include "core/filenames.h"
#include "platform/pdfdocument.h"
#include "tools/imagestopdf.h"
#include "tools/messages.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/waitcursor.h"

namespace {

constexpr int ThumbnailSize = 150;

QListView* IconView() {
  auto* view = new QListView();
  view->setViewMode(QListView::IconMode);
  view->setIconSize(QSize(ThumbnailSize, ThumbnailSize));
  view->setResizeMode(QListView::Adjust);
  // Static: items cannot be dragged, so the order changes only through the buttons.
  view->setMovement(QListView::Static);
  view->setWordWrap(true);
  view->setSpacing(6);
  return view;
}

// The image scaled into the thumbnail square; null when it cannot be read.
QPixmap Thumbnail(const std::string& file) {
  QImageReader reader(QString::fromStdString(file));
  // An invalid size means the reader could not tell the size before decoding.
  QSize size = reader.size();
  if (size.isValid() && !size.isEmpty()) {
    size.scale(ThumbnailSize, ThumbnailSize, Qt::KeepAspectRatio);
    // Decoding at thumbnail size spares memory. A 3000x1 image scales to 150x0, and expandedTo
    // makes that 150x1.
    reader.setScaledSize(size.expandedTo(QSize(1, 1)));
  }
  QImage image = reader.read();
  if (image.isNull()) return {};
  // This is the fallback when the reader did not scale while reading.
  if (image.width() > ThumbnailSize || image.height() > ThumbnailSize)
    image = image.scaled(ThumbnailSize, ThumbnailSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return QPixmap::fromImage(image);
}

}  // namespace

TfrmImage2Pdf::TfrmImage2Pdf(TDialogs& dialogs, QWidget* parent)
    : TFileListDialog(dialogs, parent, IconView(), QStringLiteral("이미지 파일 추가"), QStringLiteral("변환")) {
  setWindowTitle(QStringLiteral("이미지를 PDF로 변환"));
  resize(800, 400);
  // Enter starts the conversion.
  btnConvert->setDefault(true);
  connect(sbAddImage, &QToolButton::clicked, this, [this] { RunCommand([this] { sbAddImageClick(); }); });
  connect(btnConvert, &QPushButton::clicked, this, [this] { RunCommand([this] { btnConvertClick(); }); });
}

void TfrmImage2Pdf::sbAddImageClick() {
  TFileDialogOptions options;
  options.Filter = "이미지 파일|*.bmp;*.png;*.jpg;*.jpeg";
  std::vector<std::string> files;
  // A cancelled file dialog adds nothing.
  if (FDialogs.OpenFileNames(options, files)) {
    TWaitCursor wait;
    for (const std::string& f : files) {
      const QPixmap thumbnail = Thumbnail(f);
      if (thumbnail.isNull()) {
        // The images added before it stay.
        FDialogs.MessageBox(TMsgKind::Error, ImageReadFailedMessage(ExtractFileName(f)));
        break;
      }
      const QIcon icon(thumbnail);
      AddRow(f, &icon);
    }
  }
  // With a threshold of 2, converting and ordering are enabled only once the list holds two
  // images; a single image leaves them off.
  EnableFrom(2);
}

void TfrmImage2Pdf::btnConvertClick() {
  const std::vector<std::string> files = Files();
  // A list emptied by removals.
  if (files.empty()) {
    FDialogs.MessageBox(TMsgKind::Information, ImagesNoFilesMessage);
    return;
  }
  TPdf pdfNew;
  std::string failed;
  const bool ok = RunWithProgress([&](const TProgress& progress) {
    return ImagesToPdf(files, pdfNew, failed, progress);
  });
  if (!ok) {
    // The message names whatever file ImagesToPdf left in failed.
    FDialogs.MessageBox(TMsgKind::Error, ImageReadFailedMessage(ExtractFileName(failed)));
    return;
  }
  TFileDialogOptions options;
  options.Title = "저장할 PDF 파일";
  options.DefaultExt = ".pdf";
  options.Filter = "PDF 파일|*.pdf";
  std::string fileName;
  // A cancelled save still reaches accept, so the converted document is dropped and the dialog
  // closes.
  if (FDialogs.SaveFileName(options, fileName)) {
    if (const TPdfResult saved = pdfNew.SaveAs(fileName, saNone, pvUnknown); !saved) {
      FDialogs.MessageBox(TMsgKind::Error, SaveFailedMessage(fileName, saved.Message));
      return;
    }
    // A failure to open is warned about later, from OpenDocument.
    FDialogs.OpenDocument(fileName);
  }
  accept();
}

#include "tools/imagestopdf.h"

#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cstdio>

#include "platform/jpegencoder.h"
#include "platform/pdfdocument.h"

namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The image's pixel size without decoding it where the format tells it;
// an invalid size when the file cannot be read as an image.
QSize ImageSize(const std::string& file) {
  QImageReader reader(Q(file));
  if (!reader.canRead()) return {};
  QSize size = reader.size();
  if (size.isValid() && !size.isEmpty()) return size;
  QImage image = reader.read();
  return image.isNull() ? QSize() : image.size();
}

// The image as JPEG bytes at quality 100; empty when it cannot be read.
QByteArray JpegOf(const std::string& file) {
  QImage image(Q(file));
  if (image.isNull()) return {};
  if (image.hasAlphaChannel()) {
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    image = flat;
  }
  return EncodeJpeg(image, 100);
}

}  // namespace

std::string ImageReadFailedMessage(const std::string& Name) {
  std::string text = ImageReadFailedFormat;
  return text.replace(text.find("%s"), 2, Name);
}

TImagePageSize ImagePageSize(double ImageWidth, double ImageHeight, double AverageWidth,
                             double AverageHeight) {
  TImagePageSize page;
  if (!(ImageWidth > 0 && ImageHeight > 0 && AverageWidth > 0 && AverageHeight > 0)) return {1, 1};
  const double ratio = ImageWidth / ImageHeight;
  if (ratio > AverageWidth / AverageHeight) {
    page.Width = std::max(AverageWidth - 40, 1.0);
    page.Height = page.Width / ratio;
  } else {
    page.Height = std::max(AverageHeight - 40, 1.0);
    page.Width = ratio * page.Height;
  }
  // A very narrow or flat image: grow the page until its short side is 1.
  const double shortSide = std::min(page.Width, page.Height);
  if (shortSide < 1) {
    page.Width /= shortSide;
    page.Height /= shortSide;
  }
  return page;
}

bool ImagesToPdf(const std::vector<std::string>& Files, TPdf& Pdf, std::string& FailedFile,
                 const std::function<void(int, int)>& Progress) {
  FailedFile.clear();
  if (Files.empty()) return true;
  // The page sizes need the average image, so every image is measured
  // before the first page is written.
  std::vector<QSize> sizes;
  double sumWidth = 0, sumHeight = 0;
  for (const std::string& file : Files) {
    QSize size = ImageSize(file);
    if (!size.isValid() || size.isEmpty()) {
      FailedFile = file;
      return false;
    }
    sizes.push_back(size);
    sumWidth += size.width();
    sumHeight += size.height();
  }
  const double count = static_cast<double>(Files.size());
  const double averageWidth = sumWidth / count, averageHeight = sumHeight / count;

  Pdf.CreateDocument();
  for (size_t i = 0; i < Files.size(); ++i) {
    if (Progress) Progress(static_cast<int>(i) + 1, static_cast<int>(Files.size()));
    const QByteArray jpeg = JpegOf(Files[i]);
    const TImagePageSize page =
        ImagePageSize(sizes[i].width(), sizes[i].height(), averageWidth, averageHeight);
    bool ok = !jpeg.isEmpty();
    if (ok) {
      Pdf.AddPage(Pdf.GetPageCount() + 1, page.Width, page.Height);
      ok = Pdf.AddJpegImage(jpeg, 0, 0, page.Width, page.Height).Ok;
    }
    if (!ok) {
      FailedFile = Files[i];
      Pdf.SetActive(false);
      return false;
    }
  }
  return true;
}

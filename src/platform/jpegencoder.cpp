/*
 * Encodes a bitmap as JPEG bytes in memory through Qt's image writer; failure yields empty bytes.
 */
#include "platform/jpegencoder.h"

#include <QBuffer>

QByteArray EncodeJpeg(const QImage& Image, int Quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!Image.save(&buffer, "JPG", Quality)) return QByteArray();
  return bytes;
}

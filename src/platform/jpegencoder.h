// JPEG encoding of bitmaps for the pictures written into PDF pages.
#pragma once

#include <QByteArray>
#include <QImage>

// The bitmap as JPEG bytes at the given quality (0..100); empty when it
// cannot be encoded.
QByteArray EncodeJpeg(const QImage& Image, int Quality);

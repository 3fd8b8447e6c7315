// Pictures of known text for the OCR tests: drawn images whose word boxes
// are known, and scanned-like PDF files (pages that are one image each).
#pragma once

#include <QImage>
#include <QRect>
#include <functional>
#include <string>
#include <vector>

class TJobSeam;

struct TDrawnWord {
  std::string Text;
  QRect Box;  // the ink of the word, pixels
};
using TDrawnLine = std::vector<TDrawnWord>;
using TDrawnParagraph = std::vector<TDrawnLine>;

// Draws paragraphs (each a list of lines) in the test font on white, black,
// at PixelSize, starting at Left, Top, with a gap of three lines between
// paragraphs. Words receives the drawn words' boxes.
QImage DrawText(const std::vector<std::vector<std::string>>& Paragraphs, int PixelSize, QSize Size,
                std::vector<TDrawnParagraph>* Words = nullptr, int Left = 40, int Top = 40);

// A PDF whose pages (595 x 842 points) are each one JPEG picture of a text
// page: the lines of each page in the test font at 16 points, from 60, 760
// down by 30 points. TextPdf, when given, receives the text pages the
// pictures were taken of.
std::string ScannedPdf(const std::vector<std::vector<std::string>>& Pages, std::string* TextPdf = nullptr);
// A PDF whose pages (595 x 842 points) are the given pictures.
std::string ImagePdf(const std::vector<QImage>& Pages);

// Lets events run until Done holds; false after the time-out, which
// stretches with the machine's load (TScaledDeadline).
bool PumpUntil(TJobSeam& Seam, const std::function<bool()>& Done, int TimeoutMs = 120000);

// The text without blanks and line breaks.
std::string Squeeze(const std::string& Text);

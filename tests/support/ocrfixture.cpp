/*
 * Builds the pictures and PDF files the OCR tests read, and two helpers for waiting and comparing.
 * DrawText paints words in the test font onto a white image and records where each word's ink
 * landed. ScannedPdf lays lines out as a real text PDF, renders each page to a picture at 200
 * pixels per inch, and hands those pictures to ImagePdf, which wraps each one as a JPEG page.
 * PumpUntil drives a job seam's event pump until a condition holds or a load-scaled deadline
 * passes. Squeeze strips blanks and line breaks so recognised text can be compared without its
 * layout.
 */
#include "support/ocrfixture.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QString>
#include <QThread>

#include "core/textsplit.h"
#include "jobs/jobseam.h"
#include "platform/jpegencoder.h"
#include "platform/pdfdocument.h"
#include "support/pdffixtures.h"
#include "support/scaledwait.h"
#include "support/tempdir.h"

namespace {

// Registers the font file with Qt only once, on the first call, since the family name is held in a
// function-local static; when registration yields no family the name is empty.
QString TestFamily() {
  static const QString family = [] {
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(TestFontFile()));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.front();
  }();
  return family;
}

}  // namespace

QImage DrawText(const std::vector<std::vector<std::string>>& Paragraphs, int PixelSize, QSize Size,
                std::vector<TDrawnParagraph>* Drawn, int Left, int Top) {
  QImage image(Size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QFont font(TestFamily());
  font.setPixelSize(PixelSize);
  QFontMetrics fm(font);
  QPainter p(&image);
  p.setFont(font);
  p.setPen(Qt::black);
  const int lineStep = fm.lineSpacing();
  const int space = fm.horizontalAdvance(QLatin1Char(' '));
  // drawText takes the baseline, so the first line's baseline sits one ascent below Top: Top 40
  // and ascent 30 put it at y 70.
  int y = Top + fm.ascent();
  for (const auto& para : Paragraphs) {
    TDrawnParagraph drawnPara;
    for (const std::string& line : para) {
      TDrawnLine drawnLine;
      int x = Left;
      std::vector<std::string> words;
      // Words are drawn one by one, split on single spaces, so that each word's box can be
      // recorded; x then moves by the word's advance plus one space width.
      SplitTextByDelimiter(line, " ", words);
      for (const std::string& w : words) {
        const QString word = QString::fromStdString(w);
        p.drawText(x, y, word);
        // tightBoundingRect is measured from the drawing origin, so translating it by the baseline
        // point (x, y) gives the box in image pixels.
        drawnLine.push_back({w, fm.tightBoundingRect(word).translated(x, y)});
        x += fm.horizontalAdvance(word) + space;
      }
      drawnPara.push_back(std::move(drawnLine));
      y += lineStep;
    }
    // Drawn is optional; the text is drawn either way.
    if (Drawn) Drawn->push_back(std::move(drawnPara));
    // After a paragraph's last line, y has already moved one step, so two more put the next
    // paragraph three line steps lower: with lineSpacing 20 and a last baseline at 100, the next
    // paragraph starts at 160.
    y += lineStep * 2;
  }
  return image;
}

std::string ImagePdf(const std::vector<QImage>& Pages) {
  TRawPdf raw;
  for (const QImage& page : Pages) {
    // Each page's picture becomes its own XObject, named Im1 in that page's resources, and the cm
    // matrix scales the unit square to 595 x 842, so the picture fills the page whatever its pixel
    // size.
    const QByteArray jpeg = EncodeJpeg(page, 90);
    const int img = raw.AddStream("<< /Type /XObject /Subtype /Image /Width " + std::to_string(page.width()) +
                                      " /Height " + std::to_string(page.height()) +
                                      " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode >>",
                                  std::string(jpeg.constData(), static_cast<size_t>(jpeg.size())));
    raw.AddPage("q 595 0 0 842 0 0 cm /Im1 Do Q\n", "/MediaBox [0 0 595 842]",
                "/XObject << /Im1 " + std::to_string(img) + " 0 R >>");
  }
  return raw.Bytes();
}

std::string ScannedPdf(const std::vector<std::vector<std::string>>& Pages, std::string* TextPdf) {
  constexpr double Scan = 200;  // the pictures' pixels per inch
  TPdf text;
  text.CreateDocument();
  text.LoadFont(TestFontFile());
  for (size_t i = 0; i < Pages.size(); ++i) {
    text.AddPage(static_cast<int>(i) + 1, 595, 842);
    double y = 760;
    for (const std::string& line : Pages[i]) {
      // Lines go 30 points apart from y 760, so the 26th line of a page stands at y 10.
      text.CreateText(QString::fromStdString(line).toStdU16String(), 16, 60, y, clBlack, 255);
      y -= 30;
    }
  }
  std::vector<QImage> pictures;
  // 595 * 200 / 72 = 1652.7 and 842 * 200 / 72 = 2338.8, truncated to a 1652 x 2338 picture.
  const int pw = static_cast<int>(595 * Scan / 72), ph = static_cast<int>(842 * Scan / 72);
  for (size_t i = 0; i < Pages.size(); ++i) {
    // RenderPage draws the current page, so the page number is set before each render.
    text.SetPageNumber(static_cast<int>(i) + 1);
    pictures.push_back(text.RenderPage(0, 0, pw, ph));
  }
  if (TextPdf) {
    TempDir dir;
    const std::string file = dir.File("text.pdf");
    if (!text.SaveAs(file)) throw EPdfError("Cannot save " + file);
    *TextPdf = ReadFileText(file);
  }
  return ImagePdf(pictures);
}

// Done is checked before every pump, so the call returns true at once when it already holds; the
// deadline is only checked while Done is false, so a condition met on the last pump still counts
// as success.
bool PumpUntil(TJobSeam& Seam, const std::function<bool()>& Done, int TimeoutMs) {
  TScaledDeadline deadline{std::chrono::milliseconds(TimeoutMs)};
  while (!Done()) {
    if (deadline.Passed()) return false;
    Seam.Pump();
    QThread::msleep(1);
  }
  return true;
}

// Only spaces, CR and LF are removed; tabs and other whitespace stay.
std::string Squeeze(const std::string& Text) {
  std::string out;
  for (char c : Text)
    if (c != ' ' && c != '\r' && c != '\n') out += c;
  return out;
}

// Images to PDF: page sizes, pages read back, unreadable images.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <string>
#include <vector>

#include "platform/pdfdocument.h"
#include "platform/pdfview.h"
#include "support/pdffixtures.h"
#include "support/tempdir.h"
#include "tools/imagestopdf.h"

namespace {

// Fills a w by h ARGB image with one color, red unless given, saves it as PNG under name in the
// folder and returns the path; a color with alpha 0 makes every pixel transparent.
std::string Png(const TempDir& dir, const std::string& name, int w, int h, QColor color = Qt::red) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(color);
  const std::string file = dir.File(name);
  image.save(QString::fromStdString(file), "PNG");
  return file;
}

// Counts occurrences of what, overlapping ones included, because each search resumes one byte
// after the last hit: Count("aaa", "aa") is 2.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

// The expected sizes fit each image into the average size less 40 each way, keeping its ratio: for
// 1600 x 900 against 1000 x 800 the box is 960 x 760, the image's ratio 1.78 exceeds the box's
// 1.26, so the width is 960 and the height 960 * 900 / 1600 = 540.
TEST(ImagesToPdf, PageSizes) {
  struct Case {
    const char* name;
    double w, h, averageW, averageH;
    double pageW, pageH;
  } cases[] = {
      {"wider than the average: width limited", 1600, 900, 1000, 800, 960, 540},
      {"narrower: height limited", 600, 800, 1000, 800, 570, 760},
      {"400 x 700 among 1600 x 900", 400, 700, 1000, 800, 760 * 400.0 / 700, 760},
      {"same ratio as the average: height limited", 500, 400, 1000, 800, 950, 760},
      {"all images w x h", 300, 200, 300, 200, 240, 160},
      {"small images: the limited side stays 1", 30, 20, 30, 20, 1.5, 1},
      {"flat image: short side grown to 1", 1000, 1, 1000, 1, 1000, 1},
      {"tall thin image among small ones", 1, 500, 20, 20, 1, 500},
  };
  for (const Case& c : cases) {
    TImagePageSize page = ImagePageSize(c.w, c.h, c.averageW, c.averageH);
    EXPECT_NEAR(page.Width, c.pageW, 1e-9) << c.name;
    EXPECT_NEAR(page.Height, c.pageH, 1e-9) << c.name;
    EXPECT_GE(page.Width, 1) << c.name;
    EXPECT_GE(page.Height, 1) << c.name;
  }
}

TEST(ImagesToPdf, OnePagePerImageFilledByIt) {
  TempDir dir;
  const std::string wide = dir.File("wide.jpg");
  WriteFileText(wide, MakeJpeg(1600, 900));
  const std::vector<std::string> files = {wide, Png(dir, "tall.png", 400, 700)};
  TPdf pdf;
  std::string failed;
  std::vector<int> progress;
  // Progress is stored as k * 10 + n, so the expected 12 and 22 mean one call for image 1 of 2 and
  // one for image 2 of 2.
  ASSERT_TRUE(ImagesToPdf(files, pdf, failed, [&](int k, int n) { progress.push_back(k * 10 + n); }));
  EXPECT_EQ(failed, "");
  EXPECT_EQ(progress, (std::vector<int>{12, 22}));
  ASSERT_TRUE(pdf.SaveAs(dir.File("out.pdf")));
  // Both images are stored as JPEG (DCT) streams.
  EXPECT_EQ(Count(ReadFileText(dir.File("out.pdf")), "/DCTDecode"), 2);

  TPdf back;
  back.SetFileName(dir.File("out.pdf"));
  back.SetActive(true);
  ASSERT_EQ(back.GetPageCount(), 2);
  // The wide JPEG is width limited at 960 x 540; the 400 x 700 PNG is height limited at 760, so
  // about 434.3 wide.
  const double sizes[2][2] = {{960, 540}, {760 * 400.0 / 700, 760}};
  TPdfView view(72);
  view.SetDocument(&back);
  view.SetActive(true);
  for (int p = 1; p <= 2; ++p) {
    view.SetPageNumber(p);
    EXPECT_NEAR(view.GetPageWidth(), sizes[p - 1][0], 0.01) << p;
    EXPECT_NEAR(view.GetPageHeight(), sizes[p - 1][1], 0.01) << p;
    // Each page holds just the image, with bounds running from the origin to the page's far
    // corner, so it fills the page.
    ASSERT_EQ(view.GetObjectCount(), 1) << p;
    EXPECT_EQ(view.GetObjectType(0), otImage);
    TPdfRectangle r = view.GetObjectBounds(0);
    EXPECT_NEAR(r.Left, 0, 0.01);
    EXPECT_NEAR(r.Bottom, 0, 0.01);
    EXPECT_NEAR(r.Right, sizes[p - 1][0], 0.01);
    EXPECT_NEAR(r.Top, sizes[p - 1][1], 0.01);
  }
  // The first image keeps its orientation: green band on top, red left.
  view.SetPageNumber(1);
  // Rendered at 960 by 540, one pixel per point; the probes sit near the top middle, lower left
  // and lower right, the last expecting blue.
  QImage shown = view.RenderPage(0, 0, 960, 540);
  EXPECT_GT(QColor(shown.pixel(480, 20)).green(), 200);
  EXPECT_GT(QColor(shown.pixel(100, 400)).red(), 200);
  EXPECT_GT(QColor(shown.pixel(860, 400)).blue(), 200);
}

TEST(ImagesToPdf, OneImageAndTransparency) {
  TempDir dir;
  TPdf pdf;
  std::string failed;
  ASSERT_TRUE(ImagesToPdf({Png(dir, "clear.png", 200, 100, QColor(0, 0, 0, 0))}, pdf, failed));
  ASSERT_EQ(pdf.GetPageCount(), 1);
  // The average image is the image itself: height 100 - 40, ratio 2.
  EXPECT_NEAR(pdf.GetPageWidth(1), 120, 0.01);
  EXPECT_NEAR(pdf.GetPageHeight(1), 60, 0.01);
  // Transparent pixels come out white, not black.
  pdf.SetPageNumber(1);
  // Rendered at the page's own 120 by 60, so pixel (60, 30) is its centre.
  QImage shown = pdf.RenderPage(0, 0, 120, 60);
  EXPECT_GT(QColor(shown.pixel(60, 30)).lightness(), 245);
}

// An empty list counts as success yet leaves the document inactive, with nothing to save.
TEST(ImagesToPdf, EmptyListMakesNothing) {
  TPdf pdf;
  std::string failed;
  EXPECT_TRUE(ImagesToPdf({}, pdf, failed));
  EXPECT_FALSE(pdf.Active());
}

TEST(ImagesToPdf, UnreadableImageNamed) {
  TempDir dir;
  WriteFileText(dir.File("broken.png"), "not an image");
  // The first 200 bytes of a JPEG: a file that begins like one but whose data stops early.
  WriteFileText(dir.File("cut.jpg"), MakeJpeg(300, 200).substr(0, 200));
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::string failed;
  } cases[] = {
      {"not an image", {Png(dir, "a.png", 50, 50), dir.File("broken.png")}, dir.File("broken.png")},
      {"missing", {dir.File("missing.png")}, dir.File("missing.png")},
      {"cut off after its header", {Png(dir, "b.png", 50, 50), dir.File("cut.jpg")}, dir.File("cut.jpg")},
  };
  // A failed read returns false, puts that file's path in failed and leaves the document inactive,
  // even when a good image came before.
  for (const Case& c : cases) {
    TPdf pdf;
    std::string failed;
    EXPECT_FALSE(ImagesToPdf(c.files, pdf, failed)) << c.name;
    EXPECT_EQ(failed, c.failed) << c.name;
    EXPECT_FALSE(pdf.Active()) << c.name;
  }
  EXPECT_EQ(ImageReadFailedMessage("photo.png"), "photo.png 이미지를 읽는 데 실패했습니다.");
}

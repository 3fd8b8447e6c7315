// The page viewer inside a scroll box: only the visible part of a page is
// rendered, whatever the page's size and zoom; marks land on the page's
// pixels after scrolling; a page that cannot be drawn is painted blank and
// reported once.
#include "ui/widgets/pdfviewer.h"
#include "ui/widgets/scrollbox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QThread>
#include <chrono>
#include <memory>
#include <stdexcept>

#include "core/programdir.h"
#include "platform/pdfdocument.h"
#include "platform/pdfpass.h"
#include "scripteddialogs.h"
#include "support/passbound.h"
#include "support/pdffixtures.h"
#include "support/tempdir.h"
#include "ui/commands/documents.h"
#include "ui/commands/view.h"
#include "ui/mainfrm.h"
#include "windowfixture.h"

namespace {

constexpr TColor Highlight = 0xF0C080;  // light blue, 00BBGGRR
const QColor HighlightOnWhite(128, 192, 240);

// A page of Width x Height points with a black square of Side points whose
// lower-left corner is at each of Corners (page points, y upwards), and a
// line of text at TextX, TextY.
struct TPage {
  double Width = 612, Height = 792;
  std::vector<QPointF> Corners;
  double Side = 60;
  double TextX = 0, TextY = 0;
  std::string Text;
};

TPage Squares(double width, double height, std::vector<QPointF> corners) {
  TPage p;
  p.Width = width;
  p.Height = height;
  p.Corners = std::move(corners);
  return p;
}

std::string PageBytes(const TPage& p) {
  TRawPdf pdf;
  std::string content = "0 0 0 rg\n";
  for (const QPointF& c : p.Corners)
    content += std::to_string(c.x()) + " " + std::to_string(c.y()) + " " + std::to_string(p.Side) + " " +
               std::to_string(p.Side) + " re f\n";
  if (!p.Text.empty())
    content += "BT /F1 24 Tf " + std::to_string(p.TextX) + " " + std::to_string(p.TextY) + " Td (" + p.Text +
               ") Tj ET\n";
  pdf.AddPage(content, "/MediaBox [0 0 " + std::to_string(p.Width) + " " + std::to_string(p.Height) + "]");
  return pdf.Bytes();
}

bool IsBlack(QRgb c) { return qGray(c) < 64; }

// A viewer laid out at a zoom inside a scroll box of a window's size, as
// the main window holds it.
template <class Viewer = TPdfViewer>
struct TShownPage {
  TPdf Pdf;
  TScrollBox Box;
  Viewer* View;

  TShownPage(const TPage& page, double zoom, QSize box = QSize(800, 600)) {
    Pdf.LoadDocument(PageBytes(page));
    View = new Viewer(Box.Content(), 96);
    View->SetDocument(&Pdf);
    View->SetActive(true);
    Box.resize(box);
    Box.SetChildBounds(View, QRect(0, 0, View->View().DeviceWidthAtZoom(zoom),
                                   View->View().DeviceHeightAtZoom(zoom)));
    Box.show();
    QApplication::processEvents();
  }
  ~TShownPage() { View->SetDocument(nullptr); }

  // What the scroll box shows now.
  QImage Screen() { return Box.viewport()->grab().toImage(); }
  // A page point (y upwards) in the scroll box's viewport.
  QPoint OnScreen(double pageX, double pageY) const {
    double x = 0, y = 0;
    View->View().PageToDevice(pageX, pageY, x, y);
    return View->mapTo(Box.viewport(), QPoint(static_cast<int>(x), static_cast<int>(y)));
  }
  // Scrolls so that the page point stands in the middle of the viewport.
  void ScrollTo(double pageX, double pageY) {
    double x = 0, y = 0;
    View->View().PageToDevice(pageX, pageY, x, y);
    Box.horizontalScrollBar()->setValue(static_cast<int>(x) - Box.viewport()->width() / 2);
    Box.verticalScrollBar()->setValue(static_cast<int>(y) - Box.viewport()->height() / 2);
    QApplication::processEvents();
  }
  // A black square of 60 points at Corner: black inside, white a few
  // pixels beside its left and lower edges.
  void ExpectSquareAt(const QImage& screen, QPointF corner) {
    const QPoint inside = OnScreen(corner.x() + 30, corner.y() + 30);
    const QPoint left = OnScreen(corner.x(), corner.y() + 30) - QPoint(4, 0);
    const QPoint below = OnScreen(corner.x() + 30, corner.y()) + QPoint(0, 4);
    for (QPoint p : {inside, left, below}) ASSERT_TRUE(screen.rect().contains(p)) << p.x() << "," << p.y();
    EXPECT_TRUE(IsBlack(screen.pixel(inside)));
    EXPECT_EQ(QColor(screen.pixel(left)), QColor(Qt::white));
    EXPECT_EQ(QColor(screen.pixel(below)), QColor(Qt::white));
  }
  // The cache holds the visible part and not much more: at most a quarter
  // of the viewport more on each side.
  void ExpectBoundedCache() {
    const QImage& cached = View->PageImage();
    const QSize port = Box.viewport()->size();
    EXPECT_FALSE(cached.isNull());
    EXPECT_LE(cached.width(), port.width() * 3 / 2 + 2);
    EXPECT_LE(cached.height(), port.height() * 3 / 2 + 2);
    EXPECT_EQ(cached.size(), View->CachedRect().size());
    EXPECT_TRUE(View->CachedRect().contains(View->VisibleRect()));
  }
};

TEST(PdfViewerTest, HugePagesRenderOnlyWhatTheWindowShows) {
  struct Case {
    const char* Name;
    double Width, Height, Zoom;
  };
  const Case cases[] = {
      {"200,000-pt page at 100 %", 612, 200000, 1.0},
      {"200,000-pt page at 400 %", 612, 200000, 4.0},
      {"14,400-pt page at 400 %", 14400, 14400, 4.0},
      {"10,000-pt page at 100 %", 10000, 10000, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Squares at the top-left corner, in the middle and at the bottom-right
    // corner of the page.
    TPage page = Squares(c.Width, c.Height, {{20, c.Height - 80}, {c.Width / 2, c.Height / 2}, {c.Width - 120, 20}});
    TShownPage<> shown(page, c.Zoom);
    ASSERT_DOUBLE_EQ(shown.View->GetPageHeight(), c.Height);
    EXPECT_EQ(shown.View->height(), shown.View->View().DeviceHeightAtZoom(c.Zoom));
    QImage screen = shown.Screen();
    shown.ExpectBoundedCache();
    shown.ExpectSquareAt(screen, QPointF(20, c.Height - 80));

    // Down to the middle and to the far corner: what comes into view is
    // rendered, at the right place, and the cache stays window-sized.
    for (const QPointF& corner : {QPointF(c.Width / 2, c.Height / 2), QPointF(c.Width - 120, 20)}) {
      shown.ScrollTo(corner.x() + 30, corner.y() + 30);
      screen = shown.Screen();
      shown.ExpectBoundedCache();
      shown.ExpectSquareAt(screen, corner);
    }
  }
}

TEST(PdfViewerTest, SmallScrollsReuseTheCachedPart) {
  TPage page = Squares(612, 20000, {{20, 10000}});
  TShownPage<> shown(page, 1.0);
  shown.ScrollTo(300, 10000);
  shown.Screen();
  const int renders = shown.View->RenderCount();
  // A wheel step stays inside the cached margin: nothing is rendered.
  shown.Box.verticalScrollBar()->setValue(shown.Box.verticalScrollBar()->value() + 40);
  shown.Screen();
  EXPECT_EQ(shown.View->RenderCount(), renders);
  // A page further down renders again; the cache stays window-sized.
  shown.Box.verticalScrollBar()->setValue(shown.Box.verticalScrollBar()->value() + 400);
  shown.Screen();
  EXPECT_GT(shown.View->RenderCount(), renders);
  shown.ExpectBoundedCache();
  // Back up: the part still cached is kept, the rest rendered; the square
  // stands where the page puts it.
  shown.Box.verticalScrollBar()->setValue(shown.Box.verticalScrollBar()->value() - 440);
  shown.ExpectSquareAt(shown.Screen(), QPointF(20, 10000));
  shown.ExpectBoundedCache();
}

TEST(PdfViewerTest, MarksLandOnThePageAfterScrolling) {
  // Text and a square far down a long page.
  TPage page = Squares(612, 10000, {{300, 8000}});
  page.TextX = 72;
  page.TextY = 8050;
  page.Text = "HELLO WORLD";
  TShownPage<> shown(page, 1.5);
  ASSERT_GT(shown.View->View().GetCharacterCount(), 5);
  int selStart = -1, selEnd = -1;
  shown.View->OnPaint = [&](QPainter& p) { shown.View->PaintSelection(p, selStart, selEnd, Highlight); };
  shown.ScrollTo(200, 8050);
  shown.Screen();
  const int renders = shown.View->RenderCount();

  // A point of paper inside the box of each of the first characters.
  auto paper = [&](const QImage& screen) {
    std::vector<QPoint> points;
    for (int i = 0; i < 6; ++i) {
      TRect c = shown.View->View().GetCharacterRectangle(i);
      QPoint found(-1, -1);
      for (int y = c.Top + 1; y < c.Bottom - 1 && found.x() < 0; ++y)
        for (int x = c.Left + 1; x < c.Right - 1 && found.x() < 0; ++x) {
          QPoint p = shown.View->mapTo(shown.Box.viewport(), QPoint(x, y));
          if (screen.rect().contains(p) && QColor(screen.pixel(p)) == QColor(Qt::white)) found = p;
        }
      points.push_back(found);
    }
    return points;
  };
  const std::vector<QPoint> blank = paper(shown.Screen());
  for (const QPoint& p : blank) ASSERT_GE(p.x(), 0);

  // The selection of "HELLO", from right to left; the space after it stays.
  selStart = 4;
  selEnd = 0;
  shown.View->update();
  QImage screen = shown.Screen();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(QColor(screen.pixel(blank[i])), HighlightOnWhite) << i;
  EXPECT_EQ(QColor(screen.pixel(blank[5])), QColor(Qt::white));

  // A hover mark over the square's edge: paper takes the colour, the
  // square stays black (mask mode).
  double x = 0, y = 0;
  shown.View->View().PageToDevice(300, 8060, x, y);
  const QRect mark(static_cast<int>(x) - 20, static_cast<int>(y) - 10, 40, 20);
  shown.View->PaintRect(mark, Highlight);
  screen = shown.Screen();
  const QPoint left = shown.View->mapTo(shown.Box.viewport(), mark.center() - QPoint(10, 5));
  const QPoint right = shown.View->mapTo(shown.Box.viewport(), mark.center() + QPoint(10, 5));
  EXPECT_EQ(QColor(screen.pixel(left)), HighlightOnWhite);
  EXPECT_TRUE(IsBlack(screen.pixel(right)));
  EXPECT_EQ(shown.View->RenderCount(), renders);  // marks render nothing

  // Scrolled a little: the marks move with the page.
  shown.Box.verticalScrollBar()->setValue(shown.Box.verticalScrollBar()->value() + 30);
  shown.Box.horizontalScrollBar()->setValue(shown.Box.horizontalScrollBar()->value() + 17);
  screen = shown.Screen();
  EXPECT_EQ(QColor(screen.pixel(shown.View->mapTo(shown.Box.viewport(), mark.center() - QPoint(10, 5)))),
            HighlightOnWhite);
  EXPECT_TRUE(IsBlack(screen.pixel(shown.View->mapTo(shown.Box.viewport(), mark.center() + QPoint(10, 5)))));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(QColor(screen.pixel(blank[i] - QPoint(17, 30))), HighlightOnWhite) << i;
  EXPECT_EQ(QColor(screen.pixel(blank[5] - QPoint(17, 30))), QColor(Qt::white));

  // A full repaint drops the hover mark but keeps the page.
  shown.View->Invalidate();
  screen = shown.Screen();
  EXPECT_EQ(QColor(screen.pixel(shown.View->mapTo(shown.Box.viewport(), mark.center() - QPoint(10, 5)))),
            QColor(Qt::white));
}

// A viewer whose page cannot be drawn.
class TFailingViewer : public TPdfViewer {
 public:
  using TPdfViewer::TPdfViewer;
  int Attempts = 0;

 protected:
  QImage RenderArea(const QRect&) override {
    ++Attempts;
    throw EPdfError("Out of memory");
  }
};

TEST(PdfViewerTest, AFailedPaintShowsABlankPageAndIsReportedOnce) {
  struct Case {
    const char* Name;
    bool RenderFails;  // else the marks painted over the page throw
    bool Callback;     // else the report goes to an error box
  };
  const Case cases[] = {
      {"render fails, reported to the window", true, true},
      {"render fails, error box", true, false},
      {"marks fail, reported to the window", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TScriptedDialogs dialogs;
    TPage page = Squares(612, 20000, {{0, 0}, {0, 19900}, {300, 10000}});
    std::vector<std::string> reports;
    std::unique_ptr<TShownPage<TPdfViewer>> plain;
    std::unique_ptr<TShownPage<TFailingViewer>> failing;
    TPdfViewer* view = nullptr;
    std::function<QImage()> screen;
    if (c.RenderFails) {
      failing = std::make_unique<TShownPage<TFailingViewer>>(page, 1.0);
      view = failing->View;
      screen = [&] { return failing->Screen(); };
    } else {
      plain = std::make_unique<TShownPage<TPdfViewer>>(page, 1.0);
      view = plain->View;
      view->OnPaint = [](QPainter&) { throw EPdfError("damaged page"); };
      screen = [&] { return plain->Screen(); };
    }
    if (c.Callback) view->OnRenderFailed = [&](const std::string& m) { reports.push_back(m); };
    QScrollBar* bar = c.RenderFails ? failing->Box.verticalScrollBar() : plain->Box.verticalScrollBar();
    // Painted again and again, and scrolled down the page.
    for (int i = 0; i < 4; ++i) {
      QImage shot = screen();
      if (c.RenderFails) {
        for (QPoint p : {QPoint(1, 1), shot.rect().center(), QPoint(10, shot.height() - 10)})
          EXPECT_EQ(QColor(shot.pixel(p)), QColor(Qt::white));
      }
      view->repaint();
      bar->setValue(bar->value() + 5000);
      QApplication::processEvents();
    }
    QApplication::processEvents();
    if (c.RenderFails) {
      EXPECT_GT(static_cast<TFailingViewer*>(view)->Attempts, 1);
    }
    if (c.Callback) {
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_NE(reports[0].find(c.RenderFails ? "Out of memory" : "damaged page"), std::string::npos);
      EXPECT_NE(reports[0].find("페이지를 화면에 그릴 수 없습니다"), std::string::npos);
      EXPECT_TRUE(dialogs.Messages.empty());
    } else {
      ASSERT_EQ(dialogs.Messages.size(), 1u);
      EXPECT_EQ(dialogs.Messages[0].Kind, TMsgKind::Error);
      EXPECT_NE(dialogs.Messages[0].Text.find("Out of memory"), std::string::npos);
    }
    // The next document shown reports its own failure.
    view->SetActive(false);
    view->SetActive(true);
    view->update();
    screen();
    QApplication::processEvents();
    EXPECT_EQ(reports.size() + dialogs.Messages.size(), 2u);
  }
}

// The program with a page of 200,000 points: it opens, zooms to 400 %,
// fits the width and closes, drawing only what the window shows.
TEST(PdfViewerTest, TheWindowShowsAHugePageAtEveryZoom) {
  TempDir dir;
  SetProgramDir(dir.Path().string());
  SetScreenPixelsPerInch(96);
  TScriptedDialogs dialogs;
  const std::string file = dir.File("tall.pdf");
  WriteFileText(file, PageBytes(Squares(612, 200000, {{20, 199900}, {20, 20}})));
  {
    TfrmMain w;
    ServerAlreadyAnswering(w, dir.Path().string());
    w.show();
    QApplication::processEvents();
    w.Documents().OpenPdf(file);
    ASSERT_TRUE(w.Docs().PdfView->Active());
    for (int zoom : {8, 7, 10, 9}) {  // actual size, 400 %, fit width, fit page
      SCOPED_TRACE(zoom);
      w.View().SelectZoom(zoom);
      QApplication::processEvents();
      w.grab();
      const QImage& cached = w.Docs().PdfView->PageImage();
      ASSERT_FALSE(cached.isNull());
      EXPECT_LE(static_cast<std::int64_t>(cached.width()) * cached.height(),
                static_cast<std::int64_t>(w.width()) * w.height() * 9 / 4);
    }
    w.View().SelectZoom(7);
    EXPECT_EQ(w.Docs().PdfView->height(), 1066667);
    w.Ui().ScrollBox->verticalScrollBar()->setValue(w.Ui().ScrollBox->verticalScrollBar()->maximum());
    QApplication::processEvents();
    QImage shot = w.Ui().ScrollBox->viewport()->grab().toImage();
    // The square at the page's bottom-left corner (20..80 points from the
    // edges, at 400 % 107..427 pixels) is at the bottom of the view.
    const QPoint corner = w.Docs().PdfView->mapTo(w.Ui().ScrollBox->viewport(), QPoint(300, w.Docs().PdfView->height() - 300));
    ASSERT_TRUE(shot.rect().contains(corner));
    EXPECT_TRUE(IsBlack(shot.pixel(corner)));
  }
  EXPECT_TRUE(dialogs.Messages.empty());
  SetScreenPixelsPerInch(0);
  SetProgramDir("");
}

}  // namespace

// A page whose forms draw each other 2^30 times: a paint draws it for a
// moment only (the text above the forms shows), the page is drawn again
// after the paint under the pass bound, and the viewer says once that the
// page was cut short; painted again, it comes from the cache.
TEST(PdfViewerTest, APageOfEndlessFormsIsShownAsFarAsItGotAndSaidOnce) {
  TPassBoundScope bound;
  SetPdfPassBound(2.0);
  TPdf pdf;
  pdf.LoadDocument(NestedFormsPdf());
  TScrollBox box;
  auto* view = new TPdfViewer(box.Content(), 96);
  view->SetDocument(&pdf);
  view->SetActive(true);
  int said = 0;
  view->OnCutShort = [&] { ++said; };
  box.resize(400, 400);
  box.SetChildBounds(view, QRect(0, 0, view->View().DeviceWidthAtZoom(1), view->View().DeviceHeightAtZoom(1)));
  const auto start = std::chrono::steady_clock::now();
  box.show();
  const QImage tried = box.viewport()->grab().toImage();
  EXPECT_FALSE(view->View().CutShort()) << "a paint's try says nothing yet";
  while (said == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
    QApplication::processEvents();
    QThread::msleep(10);
  }
  EXPECT_EQ(said, 1);
  EXPECT_TRUE(view->View().CutShort());
  int dark = 0;
  for (int y = 0; y < tried.height(); ++y)
    for (int x = 0; x < tried.width(); ++x) dark += IsBlack(tried.pixel(x, y)) ? 1 : 0;
  EXPECT_GT(dark, 20) << "the text above the forms is drawn in the try";
  const int renders = view->RenderCount();
  view->repaint();
  QApplication::processEvents();
  EXPECT_EQ(view->RenderCount(), renders);
  EXPECT_EQ(said, 1);
  view->SetDocument(nullptr);
}

#include "layout/pagecreator.h"
#include "layout/grouping.h"
#include "layout/yoloclient.h"

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <QRegularExpression>
#include <QString>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "support/fakeservice.h"
#include "support/translatedpages.h"
#include "platform/pdfdocument.h"
#include "platform/pdftextmeasure.h"
#include "support/passbound.h"
#include "support/pdffixtures.h"
#include "support/records.h"
#include "platform/pdfview.h"
#include "core/htmltext.h"
#include "core/settings.h"
#include "support/tempdir.h"
#include "core/textmeasure.h"
#include "core/textsplit.h"
#include "core/utf.h"
#include "translation/translator.h"

using Json = nlohmann::ordered_json;

namespace {

// Page 612 x 792 points; at 96 pixels per inch a point is 4/3 pixel.
constexpr double Px = 96.0 / 72.0;

const char* SourceWords[] = {"quick", "brown", "river", "Second", "paragraph", "Name", "Value", "Figure"};

// Two paragraphs of three lines, an image, and a table of two cells between
// stroked rules. Options leave parts out.
struct SourcePage {
  bool text = true;
  bool image = true;
  bool table = true;
  bool tableText = false;
  std::string extraContent;
};

SourcePage Parts(bool text, bool image, bool table, bool tableText = false) {
  SourcePage s;
  s.text = text;
  s.image = image;
  s.table = table;
  s.tableText = tableText;
  return s;
}

TTextRect Block(double left, double top, double right, double bottom, float size, const std::string& text,
                const std::string& target, double area = 0) {
  return TextRect(left, top, right, bottom, text, size, target, area);
}

std::string BuildSource(const SourcePage& s) {
  TRawPdf raw;
  int img = raw.AddJpeg(200, 120);
  std::string c;
  if (s.text) {
    c += "BT /F1 12 Tf 14 TL 72 720 Td (The quick brown fox jumps over the lazy dog near the) Tj "
         "T* (river bank, where the water runs slowly past the old mill and) Tj "
         "T* (the stones that the farmers laid long ago.) Tj ET\n";
    c += "BT /F1 12 Tf 14 TL 72 640 Td (Second paragraph: a short note about the picture below,) Tj "
         "T* (which shows the colours of the test image in two halves.) Tj "
         "T* (It ends here.) Tj ET\n";
  }
  if (s.image) c += "q 200 0 0 120 72 400 cm /Im1 Do Q\n";
  if (s.table) {
    c += "0.5 w 72 350 m 540 350 l S 72 300 m 540 300 l S 72 250 m 540 250 l S\n";
    c += "72 250 m 72 350 l S 306 250 m 306 350 l S 540 250 m 540 350 l S\n";
  }
  if (s.tableText)
    c += "BT /F1 12 Tf 90 320 Td (Name) Tj ET BT /F1 12 Tf 324 320 Td (Value) Tj ET\n"
         "BT /F1 12 Tf 90 270 Td (Figure) Tj ET BT /F1 12 Tf 324 270 Td (Two) Tj ET\n";
  c += s.extraContent;
  raw.AddPage(c, "/MediaBox [0 0 612 792]",
              "/XObject << /Im1 " + std::to_string(img) + " 0 R >>");
  return raw.Bytes();
}

TFakeReply Google(const std::string& text) {
  return TFakeReply::Json(Json::array({Json::array({Json::array({text, "src"})})}).dump());
}

// A URL-encoded value, decoded.
std::string UrlDecoded(const std::string& q) {
  std::string out;
  for (size_t i = 0; i < q.size(); ++i) {
    if (q[i] == '+') {
      out += ' ';
    } else if (q[i] == '%' && i + 2 < q.size()) {
      out += static_cast<char>(std::stoi(q.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += q[i];
    }
  }
  return out;
}

// The text a Google request carries, decoded.
std::string GoogleText(const TRecordedRequest& r) {
  const size_t at = r.Query.find("&q=");
  return UrlDecoded(at == std::string::npos ? std::string() : r.Query.substr(at + 3));
}

// The blocks of a page are sent side by side: each request is answered by
// the first reply whose word its text holds (else by the last reply).
void AnswerGoogleByWord(TFakeService& fake, std::vector<std::pair<std::string, TFakeReply>> byWord) {
  fake.Respond([byWord = std::move(byWord)](const TRecordedRequest& r) {
    const std::string text = GoogleText(r);
    for (const auto& [word, reply] : byWord)
      if (text.find(word) != std::string::npos) return reply;
    return byWord.back().second;
  });
}

// Has the engine answer each request as real services do (numbers, signs
// and names back unchanged), whatever order the requests come in.
void AnswerLikeService(TFakeService& engine) {
  engine.Respond([](const TRecordedRequest& r) { return Google(PseudoTranslation(GoogleText(r))); });
}

// A saved document opened again, for reading back what was written.
struct Reopened {
  explicit Reopened(TPdf& doc, const std::string& file) {
    EXPECT_TRUE(doc.SaveAs(file));
    pdf.SetFileName(file);
    pdf.SetActive(true);
    view.SetDocument(&pdf);
    view.SetActive(true);
  }
  std::string Text() {
    return QString::fromStdU16String(view.Text(0, view.GetCharacterCount())).toStdString();
  }
  std::vector<int> Objects(TObjectType type) {
    std::vector<int> out;
    for (int i = 0; i < view.GetObjectCount(); ++i)
      if (view.GetObjectType(i) == type) out.push_back(i);
    return out;
  }
  TPdf pdf;
  TPdfView view{96};
};

int DarkPixelsOf(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += qGray(image.pixel(x, y)) < 128;
  return n;
}

std::string NoSpace(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '\r' && c != '\n') out += c;
  return out;
}

void ExpectNear(const TPdfRectangle& a, double l, double b, double r, double t, double tol, const char* what) {
  EXPECT_NEAR(a.Left, l, tol) << what;
  EXPECT_NEAR(a.Bottom, b, tol) << what;
  EXPECT_NEAR(a.Right, r, tol) << what;
  EXPECT_NEAR(a.Top, t, tol) << what;
}

// A form field's widget drawn by its own appearance: Entries (its type, name
// and /Rect), the appearance's BBox and its drawing. Returns its number.
int AddWidget(TRawPdf& raw, const std::string& entries, const std::string& box, const std::string& drawing) {
  const int ap =
      raw.AddStream("<< /Type /XObject /Subtype /Form /BBox " + box + " /Resources << /Font << /Helv 3 0 R >> >> >>",
                    drawing);
  return raw.Add("<< /Type /Annot /Subtype /Widget /F 4 " + entries + " /AP << /N " + std::to_string(ap) +
                 " 0 R >> >>");
}

// A radio button's circle, for an appearance of 8 x 8 points.
const char* const RadioCircle =
    "0 G 1 w 8 4 m 8 6.2 6.2 8 4 8 c 1.8 8 0 6.2 0 4 c 0 1.8 1.8 0 4 0 c 6.2 0 8 1.8 8 4 c S";

// Exposes the page-building steps for blocks made by hand.
class TestCreator : public TPageCreator {
 public:
  using TPageCreator::TPageCreator;
  TArrayPdfRect& Rects() { return FRects; }
  void Build() { CreatePage(); }
};

}  // namespace

class PageCreatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_.EngineInfo.Endpoints.Google = engine_.Url();
    SetLocalServer(layout_.Url());
    target_.CreateDocument();
    target_.LoadFont(TestFontFile());
  }
  // The local server's address: the layout service and the local engine.
  void SetLocalServer(const std::string& url) {
    settings_.LayoutURL = LayoutServiceURL(url);
    settings_.EngineInfo.Server = url;
  }

  void Open(const std::string& bytes) {
    source_.LoadDocument(bytes);
    view_.SetDocument(&source_);
    view_.SetActive(true);
  }
  std::unique_ptr<TPageCreator> Creator(TTranslationEngine engine, bool noServer, TLanguagePair pair = {"en", "ko"}) {
    auto c = std::make_unique<TPageCreator>(view_, target_);
    c->SetTranslationEngine(engine);
    c->SetLanguagePair(pair);
    c->SetFontName(TestFontFile());
    c->SetLanguageScale(1.0);
    c->SetShiftY(0);
    c->SetNoServer(noServer);
    c->SetSettings(settings_);
    return c;
  }
  std::string SavedFile(const std::string& name) { return dir_.File(name); }
  // A page of Content built in grouping mode through Google's stand-in
  // answering like a service; Asked receives the number of requests the
  // stand-in had before. The page must build.
  std::unique_ptr<TPageCreator> BuildLikeService(const std::string& content, size_t& asked) {
    TRawPdf raw;
    raw.AddPage(content);
    asked = engine_.Requests().size();
    Open(raw.Bytes());
    AnswerLikeService(engine_);
    auto creator = Creator(teGoogle, true);
    EXPECT_TRUE(creator->Execute()) << creator->Message();
    return creator;
  }
  // A page of Content with maths fonts, an empty target and an engine that
  // answers with a pseudo translation.
  void OpenPageWithFormulas(const std::string& content);
  // The texts of the requests the engine got from the Before-th on.
  std::string SentSince(size_t before) {
    std::string sent;
    const std::vector<TRecordedRequest> requests = engine_.Requests();
    for (size_t k = before; k < requests.size(); ++k) sent += GoogleText(requests[k]);
    return sent;
  }

  TempDir dir_;
  TFakeService engine_;
  TFakeService layout_;
  TPageCreatorSettings settings_;
  TPdf source_;
  TPdfView view_{96};
  TPdf target_;
};

// ---- Grouping mode ----------------------------------------------------------------

TEST_F(PageCreatorTest, GroupedPageGetsImageAndOnlyTranslationsInsideTheBlocks) {
  Open(BuildSource(Parts(true, true, false)));
  const std::string first = "첫째 문단의 번역입니다 강가의 여우가 천천히 뛰어갑니다";
  const std::string second = "둘째 문단의 번역";
  AnswerGoogleByWord(engine_, {{"quick", Google(first)}, {"Second", Google(second)}});
  int pumped = 0;
  auto c = Creator(teGoogle, true);
  c->ProcessMessages = [&] { ++pumped; };
  EXPECT_EQ(c->PageWidthPixels(), 816);
  EXPECT_EQ(c->PageHeightPixels(), 1056);

  ASSERT_TRUE(c->Execute()) << c->Message();
  EXPECT_EQ(c->Message(), "");
  EXPECT_EQ(layout_.RequestCount(), 0u);
  EXPECT_EQ(engine_.RequestCount(), 2u);
  ASSERT_EQ(c->PdfRects().size(), 2u);
  EXPECT_EQ(pumped, 2);
  ASSERT_EQ(target_.GetPageCount(), 1);
  EXPECT_DOUBLE_EQ(target_.GetPageWidth(1), 612);
  EXPECT_DOUBLE_EQ(target_.GetPageHeight(1), 792);

  Reopened out(target_, SavedFile("out.pdf"));
  const std::string text = out.Text();
  for (const char* w : SourceWords) EXPECT_EQ(text.find(w), std::string::npos) << w;
  EXPECT_NE(NoSpace(text).find(NoSpace(first)), std::string::npos) << text;
  EXPECT_NE(NoSpace(text).find(NoSpace(second)), std::string::npos) << text;

  // The image where it was, as it looks on the page.
  auto images = out.Objects(otImage);
  ASSERT_EQ(images.size(), 1u);
  ExpectNear(out.view.GetObjectBounds(images[0]), 72, 400, 272, 520, 0.01, "image");
  QImage bitmap = out.view.GetObjectBitmap(images[0]);
  ASSERT_FALSE(bitmap.isNull());
  QColor left = bitmap.pixelColor(bitmap.width() / 4, bitmap.height() * 3 / 4);
  EXPECT_GT(left.red(), 200);
  EXPECT_LT(left.blue(), 80);

  // Every written character inside the block it belongs to.
  const auto& blocks = c->PdfRects();
  int n = out.view.GetCharacterCount();
  int checked = 0;
  for (int i = 0; i < n; ++i) {
    char16_t ch = out.view.GetCharacter(i);
    if (ch == u' ' || ch == u'\r' || ch == u'\n') continue;
    ++checked;
    TPdfRectangle r = out.view.GetCharacterPageRectangle(i);
    bool inside = false;
    for (const TTextRect& b : blocks)
      inside = inside || (r.Left >= b.PdfRect.Left - 0.5 && r.Right <= b.PdfRect.Right + 1 &&
                          r.Top <= b.PdfRect.Top + 0.5 && r.Bottom >= b.PdfRect.Bottom - 0.5);
    EXPECT_TRUE(inside) << "character " << i << " at " << r.Left << "," << r.Bottom << " - " << r.Right << ","
                        << r.Top;
  }
  EXPECT_GT(checked, 20);
  // The first line starts below the block's top, not above it.
  EXPECT_GT(blocks[0].PdfRect.Top, 700);
}

// An Arabic page whose glyphs each stand for a whole word (as HTML
// renderers write it) sends its words in order, also with its CMap on one
// line and on a turned page.
TEST_F(PageCreatorTest, RightToLeftGlyphsStandingForWordsAreSentInOrder) {
  for (const auto& [oneLine, turned] : {std::pair{false, false}, {true, false}, {false, true}}) {
    SCOPED_TRACE(std::to_string(oneLine) + std::to_string(turned));
    TFakeService engine;
    settings_.EngineInfo.Endpoints.Google = engine.Url();
    engine.Respond([](const TRecordedRequest&) { return Google("번역"); });
    Open(WordGlyphsPage(oneLine, turned));
    auto c = Creator(teGoogle, true, {"ar", "ko"});
    ASSERT_TRUE(c->Execute()) << c->Message();
    std::string sent;
    for (const TRecordedRequest& r : engine.Requests()) sent += GoogleText(r);
    EXPECT_EQ(TrimText(sent), WordGlyphsText);
  }
}

// Each translation is written in the colour and opacity most of its
// source's characters are painted in: white on a dark box stays white (an
// orange word in it does not decide), a red heading red, a blue link blue,
// a half-transparent footer as faint; black text stays black.
TEST_F(PageCreatorTest, TranslationsKeepTheirSourcesColourAndOpacity) {
  TRawPdf raw;
  const int faint = raw.Add("<< /Type /ExtGState /ca 0.5 /CA 0.5 >>");
  auto line = [](const char* paint, double x, double y, double size, const std::string& text) {
    return std::string(paint) + " " + Helvetica(x, y, size, text);
  };
  const std::string content =
      "0.2 0.2 0.2 rg 60 600 480 110 re f\n" + line("1 1 1 rg", 80, 680, 14, "Light words written on a dark box") +
      "1 1 1 rg BT /F1 14 Tf 80 660 Td (the box holds ) Tj 1 0.6 0 rg (code) Tj 1 1 1 rg ( in white letters) Tj ET\n" +
      line("1 0 0 rg", 72, 540, 20, "A red heading") + line("0 0 1 rg", 72, 460, 12, "Read the manual online") +
      line("0 0 0 rg", 72, 380, 11, "Plain black words of the body text") +
      "q /GS1 gs " + line("0.5 0.5 0.5 rg", 72, 100, 9, "A faint footer line") + "Q\n";
  raw.AddPage(content, "/MediaBox [0 0 612 792]", "/ExtGState << /GS1 " + std::to_string(faint) + " 0 R >>");
  Open(raw.Bytes());
  AnswerLikeService(engine_);
  auto c = Creator(teGoogle, true);
  ASSERT_TRUE(c->Execute()) << c->Message();
  Reopened out(target_, SavedFile("colours.pdf"));
  ASSERT_EQ(out.view.GetCharacterCount() > 0, true);

  struct Expect {
    const char* what;
    double bottom, top;  // page points: the band the block's translation stands in
    TColor color;
    int alpha;
  };
  const Expect expected[] = {
      {"white on the dark box", 600, 710, RGBColor(255, 255, 255), 255},
      {"red heading", 520, 575, RGBColor(255, 0, 0), 255},
      {"blue link", 445, 480, RGBColor(0, 0, 255), 255},
      {"black body", 365, 400, RGBColor(0, 0, 0), 255},
      {"faint footer", 85, 115, RGBColor(128, 128, 128), 128},
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.what);
    int seen = 0;
    for (int i = 0; i < out.view.GetCharacterCount(); ++i) {
      if (out.view.GetCharacter(i) <= u' ') continue;
      const TPdfRectangle r = out.view.GetCharacterPageRectangle(i);
      const double middle = (r.Top + r.Bottom) / 2;
      if (middle < e.bottom || middle > e.top) continue;
      ++seen;
      EXPECT_EQ(out.view.GetCharacterColor(i), e.color) << "character " << i;
      EXPECT_EQ(out.view.GetCharacterAlpha(i), e.alpha) << "character " << i;
    }
    EXPECT_GT(seen, 3);
  }
}

TEST_F(PageCreatorTest, ImagesAndFormsAreKeptAsTheyAreWithoutTheirText) {
  // A mirrored placement, and a form that carries a grey panel and text.
  const std::string content = "q -200 0 0 120 272 400 cm /Im1 Do Q\nq 1 0 0 1 300 100 cm /Fm1 Do Q\n";
  const std::string jpeg = MakeJpeg(200, 120);
  std::string bytes;
  {
    TRawPdf raw;
    int img = raw.AddJpeg(200, 120);
    int form = raw.AddStream(
        "<< /Type /XObject /Subtype /Form /BBox [0 0 200 100] /Resources << /Font << /F1 3 0 R >> >> >>",
        "0.8 g 0 0 200 100 re f 0 g BT /F1 28 Tf 10 40 Td (SECRET) Tj ET");
    raw.AddPage("BT /F1 12 Tf 72 720 Td (A line of text so the page is grouped.) Tj ET\n" + content,
                "/MediaBox [0 0 612 792]",
                "/XObject << /Im1 " + std::to_string(img) + " 0 R /Fm1 " + std::to_string(form) + " 0 R >>");
    bytes = raw.Bytes();
  }
  Open(bytes);
  engine_.Reply(Google("번역"));
  auto c = Creator(teGoogle, true);
  c->SetShiftY(5);  // the page's content moves up with it
  ASSERT_TRUE(c->Execute()) << c->Message();

  Reopened out(target_, SavedFile("out.pdf"));
  // The picture's own JPEG stream, not a new encoding of it.
  EXPECT_NE(ReadFileText(SavedFile("out.pdf")).find(jpeg), std::string::npos);
  auto images = out.Objects(otImage);
  ASSERT_EQ(images.size(), 1u);
  ExpectNear(out.view.GetObjectBounds(images[0]), 72, 405, 272, 525, 0.01, "mirrored image");
  QImage mirrored = out.view.GetObjectBitmap(images[0]);
  QColor left = mirrored.pixelColor(mirrored.width() / 4, mirrored.height() * 3 / 4);
  EXPECT_GT(left.blue(), 200) << "the mirrored image shows its blue half on the left";
  EXPECT_LT(left.red(), 80);

  // The form stays a form, at its place, without its text: what is dark
  // in it is the translation of that text, inside its block (with the
  // room of the source's descenders) moved up with the page.
  auto forms = out.Objects(otForm);
  ASSERT_EQ(forms.size(), 1u);
  ExpectNear(out.view.GetObjectBounds(forms[0]), 300, 105, 500, 205, 0.01, "form");
  ASSERT_EQ(c->PdfRects().size(), 2u);
  const TPdfRectangle written = c->PdfRects()[1].PdfRect;
  const double room = 0.3 * c->PdfRects()[1].FontSize;  // of the source's descenders
  QImage page = out.view.RenderPage(0, 0, 612, 792);  // 96 ppi laid out at 72: one pixel a point
  int dark = 0, darkInBlock = 0;
  for (int y = 792 - 205; y < 792 - 105; ++y)
    for (int x = 300; x < 500; ++x) {
      if (qGray(page.pixel(x, y)) >= 128) continue;
      const bool inBlock =
          x >= written.Left && x <= written.Right && 792 - y <= written.Top + 5 + 1 && 792 - y >= written.Bottom + 5 - room - 1;
      ++(inBlock ? darkInBlock : dark);
    }
  EXPECT_EQ(dark, 0) << "the form's text came along with its panel";
  EXPECT_GT(darkInBlock, 0);
  EXPECT_NEAR(qGray(page.pixel(400, 792 - 155)), 204, 2) << "the panel itself is kept";
  EXPECT_EQ(out.Text().find("SECRET"), std::string::npos);
}

// ---- Service mode -----------------------------------------------------------------

namespace {

TFakeReply Regions() {
  Json d = Json::array({
      {{"class_name", "plain text"}, {"x1", 90}, {"y1", 70}, {"x2", 720}, {"y2", 150}},
      {{"class_name", "figure"}, {"x1", 96}, {"y1", 363}, {"x2", 363}, {"y2", 523}},
      {{"class_name", "table"}, {"x1", 90}, {"y1", 580}, {"x2", 730}, {"y2", 730}},
  });
  return TFakeReply::Json(Json{{"success", true}, {"detections", d}}.dump());
}

}  // namespace

TEST_F(PageCreatorTest, ServiceRegionsAreCopiedOrTranslatedByClassAndTableSetting) {
  Open(BuildSource(Parts(true, true, true, true)));
  for (bool table : {false, true}) {
    SCOPED_TRACE(table ? "Table on" : "Table off");
    settings_.Table = table;
    layout_.Reply(Regions());
    engine_.Reply(Google("본문 번역"));
    size_t before = layout_.RequestCount();
    auto c = Creator(teGoogle, false);
    ASSERT_TRUE(c->Execute()) << c->Message();
    EXPECT_FALSE(c->NoServer());
    EXPECT_EQ(layout_.RequestCount(), before + 1);

    Reopened out(target_, SavedFile(table ? "on.pdf" : "off.pdf"));
    out.view.SetPageNumber(target_.GetPageCount());
    const std::string text = out.Text();
    EXPECT_NE(NoSpace(text).find("본문번역"), std::string::npos) << text;
    for (const char* w : SourceWords) EXPECT_EQ(text.find(w), std::string::npos) << w;

    auto images = out.Objects(otImage);
    auto paths = out.Objects(otPath);
    // The page's own picture and rules first, as they are.
    ASSERT_GE(images.size(), 2u);
    ExpectNear(out.view.GetObjectBounds(images[0]), 72, 400, 272, 520, 0.01, "picture");
    EXPECT_EQ(paths.size(), 6u);
    // Then the figure region, JPEG at the region's place (no ShiftY).
    ExpectNear(out.view.GetObjectBounds(images[1]), 96 / Px, 792 - 523 / Px, 363 / Px, 792 - 363 / Px, 0.01,
               "figure");
    if (!table) {
      ASSERT_EQ(images.size(), 3u);
      ExpectNear(out.view.GetObjectBounds(images[2]), 90 / Px, 792 - 730 / Px, 730 / Px, 792 - 580 / Px, 0.01,
                 "table");
      // A region keeps its text: "Name" (at 90, 320 points) is in the picture.
      QImage tableImage = out.view.GetObjectBitmap(images[2]);
      ASSERT_FALSE(tableImage.isNull());
      const double sx = tableImage.width() / ((730 - 90) / Px), sy = tableImage.height() / ((730 - 580) / Px);
      int darkest = 255;
      for (double x = 91; x < 118; x += 0.5)
        for (double y = 321; y < 329; y += 0.5) {
          int px = static_cast<int>((x - 90 / Px) * sx), py = static_cast<int>((792 - 580 / Px - y) * sy);
          darkest = std::min(darkest, qGray(tableImage.pixel(px, py)));
        }
      EXPECT_LT(darkest, 100);
    } else {
      EXPECT_EQ(images.size(), 2u);
    }
  }
}

TEST_F(PageCreatorTest, RegionsReachingOffThePageAreCutToIt) {
  Open(BuildSource(SourcePage()));
  Json d = Json::array({
      {{"class_name", "plain text"}, {"x1", 90}, {"y1", 70}, {"x2", 720}, {"y2", 150}},
      {{"class_name", "figure"}, {"x1", -50}, {"y1", -1e300}, {"x2", 1e12}, {"y2", 1e300}},
      {{"class_name", "figure"}, {"x1", 2000}, {"y1", 2000}, {"x2", 3000}, {"y2", 3000}},
  });
  layout_.Reply(TFakeReply::Json(Json{{"success", true}, {"detections", d}}.dump()));
  engine_.Reply(Google("번역"));
  auto c = Creator(teGoogle, false);
  ASSERT_TRUE(c->Execute()) << c->Message();
  Reopened out(target_, SavedFile("off.pdf"));
  auto images = out.Objects(otImage);
  ASSERT_EQ(images.size(), 2u);  // the page's picture; the region wholly off the page is left out
  ExpectNear(out.view.GetObjectBounds(images[1]), 0, 0, 612, 792, 0.01, "whole page");
}

TEST_F(PageCreatorTest, LayoutRequestCarriesThePageImageAndConfidence) {
  Open(BuildSource(SourcePage()));
  layout_.Reply(Regions());
  engine_.Reply(Google("번역"));
  // The default threshold, then one the settings give.
  for (double confidence : {0.0, 0.25}) {
    if (confidence > 0) settings_.Confidence = confidence;
    auto c = Creator(teGoogle, false);
    ASSERT_TRUE(c->Execute()) << c->Message();
    Json body = Json::parse(layout_.Last().Body);
    EXPECT_EQ(layout_.Last().Path, "/pdf_layout");
    EXPECT_EQ(body["imgsz"], 1024);
    EXPECT_DOUBLE_EQ(body["confidence"].get<double>(), confidence > 0 ? confidence : 0.4);
    QByteArray jpeg = QByteArray::fromBase64(QByteArray::fromStdString(body["image"].get<std::string>()));
    QImage page = QImage::fromData(jpeg, "JPG");
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.width(), 816);
    EXPECT_EQ(page.height(), 1056);
  }
}

// A page of 200,000 points square (266,667 pixels square at 100 %) goes to
// the service as an image scaled down to the program's render budget; the
// regions it finds in that image are regions of the page at 100 %: their
// text is the page's text there, and a figure is copied from its place.
TEST_F(PageCreatorTest, HugePageIsAnalysedFromAScaledImageAndItsRegionsMapBack) {
  TRawPdf raw;
  raw.AddPage("BT /F1 4000 Tf 20000 150000 Td (Giant heading) Tj ET\n"
              "0 g 100000 20000 80000 40000 re f\n",
              "/MediaBox [0 0 200000 200000]");
  Open(raw.Bytes());
  // In pixels of the 4096-pixel image (4096 / 266,667 of the page's pixels
  // at 100 %): the heading near (410..900, 965..1024), the black box at
  // (2048..3686, 2867..3686).
  Json d = Json::array({
      {{"class_name", "plain text"}, {"x1", 380}, {"y1", 930}, {"x2", 1000}, {"y2", 1045}},
      {{"class_name", "figure"}, {"x1", 2048}, {"y1", 2867}, {"x2", 3686}, {"y2", 3686}},
  });
  layout_.Reply(TFakeReply::Json(Json{{"success", true}, {"detections", d}}.dump()));
  engine_.Reply(Google("거대한 제목"));
  auto c = Creator(teGoogle, false);
  ASSERT_TRUE(c->Execute()) << c->Message();
  EXPECT_EQ(c->PageWidthPixels(), 266667);

  ASSERT_EQ(layout_.RequestCount(), 1u);
  Json body = Json::parse(layout_.Last().Body);
  QImage posted = QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(body["image"].get<std::string>())),
                                   "JPG");
  ASSERT_FALSE(posted.isNull());
  EXPECT_EQ(posted.size(), QSize(4096, 4096));
  EXPECT_LT(qGray(posted.pixel(2800, 3300)), 30) << "the whole page is in the image";

  ASSERT_EQ(engine_.RequestCount(), 1u);
  EXPECT_EQ(txt::Trim(GoogleText(engine_.Last())), "Giant heading");
  ASSERT_EQ(c->PdfRects().size(), 1u);
  // The block in pixels of the page at 100 %.
  const TTextRect& block = c->PdfRects()[0];
  EXPECT_NEAR(block.Left, 380 * 266667 / 4096.0, 1);
  EXPECT_NEAR(block.Bottom, 1045 * 266667 / 4096.0, 1);

  Reopened out(target_, SavedFile("huge.pdf"));
  EXPECT_DOUBLE_EQ(out.pdf.GetPageWidth(1), 200000);
  EXPECT_NE(NoSpace(out.Text()).find("거대한제목"), std::string::npos) << out.Text();
  auto images = out.Objects(otImage);
  ASSERT_EQ(images.size(), 1u);
  // One image pixel is 49 points of the page.
  ExpectNear(out.view.GetObjectBounds(images[0]), 100000, 20000, 180000, 60000, 50, "figure");
  const QImage figure = out.view.GetObjectBitmap(images[0]);
  ASSERT_FALSE(figure.isNull());
  EXPECT_LT(qGray(figure.pixel(figure.width() / 2, figure.height() / 2)), 30);
}

TEST_F(PageCreatorTest, LayoutServiceDownGroupsThePageAndRefusesTheLocalEngine) {
  Open(BuildSource(SourcePage()));
  SetLocalServer(TFakeService::ClosedPortUrl());
  auto c = Creator(teDefault, false, {"English", "Korean"});
  EXPECT_FALSE(c->Execute());
  EXPECT_EQ(c->Message(), "기본 번역엔진은 번역 서버가 있어야 가능합니다.");
  EXPECT_TRUE(c->NoServer());
  EXPECT_EQ(target_.GetPageCount(), 0);

  // The same with a service that answers but finds nothing.
  SetLocalServer(layout_.Url());
  layout_.Reply(TFakeReply::Json(R"({"success":true,"detections":[]})"));
  auto d = Creator(teDefault, false, {"English", "Korean"});
  EXPECT_FALSE(d->Execute());
  EXPECT_EQ(d->Message(), "기본 번역엔진은 번역 서버가 있어야 가능합니다.");
  EXPECT_EQ(layout_.RequestCount(), 1u);
  EXPECT_EQ(target_.GetPageCount(), 0);
}

TEST_F(PageCreatorTest, PageWithoutCharactersIsItsNonTextContentAlone) {
  Open(BuildSource(Parts(false, true, true)));
  for (bool noServer : {false, true}) {
    for (bool table : {false, true}) {
      SCOPED_TRACE(std::string(noServer ? "NoServer " : "service ") + (table ? "Table on" : "Table off"));
      settings_.Table = table;
      int before = target_.GetPageCount();
      auto c = Creator(teDefault, noServer, {"English", "Korean"});
      ASSERT_TRUE(c->Execute()) << c->Message();
      EXPECT_TRUE(c->PdfRects().empty());
      EXPECT_EQ(target_.GetPageCount(), before + 1);
      Reopened out(target_, SavedFile("blank.pdf"));
      out.view.SetPageNumber(target_.GetPageCount());
      EXPECT_EQ(out.Objects(otImage).size(), 1u);
      EXPECT_EQ(out.Objects(otPath).size(), 6u);
      EXPECT_EQ(out.view.GetCharacterCount(), 0);
    }
  }
  EXPECT_EQ(layout_.RequestCount(), 0u);
  EXPECT_EQ(engine_.RequestCount(), 0u);
}

// ---- Refusals ---------------------------------------------------------------------

TEST_F(PageCreatorTest, RefusalsAppendNothingAndSendNothing) {
  Open(BuildSource(SourcePage()));
  const std::string same = "동일 언어라서 번역은 하지 않습니다.";
  const std::string english = "기본 번역엔진은 영어만 번역 가능합니다.";
  const std::string server = "기본 번역엔진은 번역 서버가 있어야 가능합니다.";
  struct Case {
    TTranslationEngine engine;
    TLanguagePair pair;
    std::string message;
  } cases[] = {
      {teGoogle, {"en", "en"}, same},
      {teDefault, {"Japan", "Japan"}, same},  // before the local engine's rules
      {teDeepL, {"EN", "EN"}, same},          // before the missing key
      {teDefault, {"Japan", "Korean"}, english},
      {teDefault, {"English", "Japan"}, english},  // the local server only writes Korean
      {teDefault, {"English", "Korean"}, server},
      {teDeepL, {"EN", "KO"}, "환경 설정에서 API 키를 먼저 설정해 주세요."},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.pair.Source + " > " + k.pair.Target + " engine " + std::to_string(k.engine));
    auto c = Creator(k.engine, true, k.pair);
    EXPECT_FALSE(c->Execute());
    EXPECT_EQ(c->Message(), k.message);
    EXPECT_TRUE(c->PdfRects().empty());
  }
  EXPECT_EQ(target_.GetPageCount(), 0);
  EXPECT_EQ(engine_.RequestCount(), 0u);
  EXPECT_EQ(layout_.RequestCount(), 0u);
}

TEST_F(PageCreatorTest, PageWhoseEveryRequestFailsIsNotAppended) {
  Open(BuildSource(Parts(true, false, false)));
  engine_.Reply(TFakeReply::Text("busy", 500, "Internal Server Error"));
  auto c = Creator(teGoogle, true);
  EXPECT_FALSE(c->Execute());
  EXPECT_EQ(c->Message(), "Google 번역 요청 실패: 번역 요청 중 에러가 발생했습니다.");
  EXPECT_EQ(target_.GetPageCount(), 0);
  EXPECT_GT(engine_.RequestCount(), 0u);
}

// ---- Damaged and huge pages -------------------------------------------------------

// A file whose second page names objects the file lacks is translated
// whole: three pages, each with its translation, the second drawn as far
// as it can be.
TEST_F(PageCreatorTest, PageNamingMissingObjectsIsTranslatedAsFarAsItIsDrawn) {
  Open(PagesWithMissingObjects());
  AnswerLikeService(engine_);
  for (int p = 1; p <= 3; ++p) {
    SCOPED_TRACE(p);
    view_.SetPageNumber(p);
    auto c = Creator(teGoogle, true);
    ASSERT_TRUE(c->Execute()) << c->Message();
    EXPECT_FALSE(c->PdfRects().empty());
  }
  ASSERT_EQ(target_.GetPageCount(), 3);
  Reopened out(target_, SavedFile("missing.pdf"));
  for (int p = 1; p <= 3; ++p) {
    SCOPED_TRACE(p);
    out.view.SetPageNumber(p);
    view_.SetPageNumber(p);
    const std::string source = QString::fromStdU16String(view_.Text(0, view_.GetCharacterCount())).toStdString();
    const std::string written = out.Text();
    // In Hangul only: no source word stayed.
    EXPECT_TRUE(std::any_of(written.begin(), written.end(), [](char ch) { return (ch & 0x80) != 0; })) << written;
    EXPECT_EQ(written.find("page"), std::string::npos) << written;
    EXPECT_NE(source.find("page"), std::string::npos) << source;
  }
  EXPECT_EQ(CountDrawing(ReadFileText(SavedFile("missing.pdf")), 2).images, 1);
}

// A page whose forms draw each other 2^30 times: its drawing cannot be
// finished, by this program or by any reader of the translated page. The
// page is built as far as its drawing got, as a picture, with every block
// written over it; the translated page draws whole and reads back
// translated. Whether the reading of the characters ran past the bound
// (a square drawn 2^30 times) or stopped at the most characters of a page
// (a long word: the copy then runs past the bound), the drawing is never
// copied.
TEST_F(PageCreatorTest, APageThatDrawsWithoutEndIsBuiltAsAPictureUnderItsTranslation) {
  TPassBoundScope bound;
  SetPdfPassBound(1.0);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"squares", NestedFormsPdf()},
      {"words", NestedFormsPdf(30, Helvetica(2, 40, 1, std::string(200, 'w')))},
  };
  AnswerLikeService(engine_);
  int page = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.bytes);
    auto creator = Creator(teGoogle, true);
    ASSERT_TRUE(creator->Execute()) << creator->Message();
    EXPECT_TRUE(view_.CutShort());
    ++page;
    ASSERT_EQ(target_.GetPageCount(), page);
    const std::string file = SavedFile(std::string(c.name) + ".pdf");
    Reopened out(target_, file);
    out.view.SetPageNumber(page);
    const TDrawingCounts drawn = CountDrawing(ReadFileText(file), page);
    EXPECT_EQ(drawn.images, 1);
    EXPECT_GT(DarkPixelsOf(out.view.RenderPage(0, 0, 200, 200)), 20);
    EXPECT_FALSE(out.view.CutShort()) << "the translated page draws whole";
    const std::string text = out.Text();
    EXPECT_TRUE(std::any_of(text.begin(), text.end(), [](char ch) { return (ch & 0x80) != 0; })) << text;
    EXPECT_EQ(text.find("Above the forms"), std::string::npos) << text;
  }
}

// A picture drawn inline with an impossible size ends the page's content
// there (MuPDF reads no further): the page is read, built and translated
// as far as its content goes.
TEST_F(PageCreatorTest, AnInlinePictureOfImpossibleSizeLeavesThePageBuilt) {
  TRawPdf raw;
  raw.AddPage(Helvetica(72, 700, 24, "Readable text here") + "0 0 1 rg 72 600 50 50 re f\n" +
              "BI /W 4 /H -99999 /CS /G /BPC 8 ID\nabcd\nEI\n");
  Open(raw.Bytes());
  AnswerLikeService(engine_);
  auto c = Creator(teGoogle, true);
  ASSERT_TRUE(c->Execute()) << c->Message();
  EXPECT_FALSE(c->PdfRects().empty());
  const std::string file = SavedFile("inline.pdf");
  Reopened out(target_, file);
  EXPECT_EQ(CountDrawing(ReadFileText(file), 1).fills, 1) << "the square before the picture is copied";
}

// Text drawn through matrices whose numbers reach the ends of the whole
// numbers (a damaged or hostile file): the page is built, its readable
// text translated.
TEST_F(PageCreatorTest, TextThroughHugeMatricesLeavesThePageBuilt) {
  const char* const matrices[] = {"1 -2147483648 0 1 300 300", "2147483647 0 0 1 0 500", "1 0 -2147483648 1 100 100",
                                  "1 0 2147483647 1 100 650", "1e30 0 0 1e30 0 0", "1 2147483647 0 1 80 650"};
  for (const char* m : matrices) {
    SCOPED_TRACE(m);
    TRawPdf raw;
    raw.AddPage(Helvetica(72, 700, 24, "Readable text here") + "BT /F1 12 Tf " + m + " Tm (=) Tj ET\n" +
                Helvetica(72, 600, 24, "More readable text"));
    Open(raw.Bytes());
    AnswerLikeService(engine_);
    auto c = Creator(teGoogle, true);
    ASSERT_TRUE(c->Execute()) << c->Message();
    EXPECT_FALSE(c->PdfRects().empty());
  }
  // Three such texts on one page, whose boxes meet the blocks' boxes.
  TRawPdf raw;
  raw.AddPage(Helvetica(72, 720, 12, "Readable text on the page before the hostile part.") +
              Helvetica(72, 700, 12, "A second line of ordinary words to translate.") +
              "BT /F1 12 Tf 1 -2147483648 0 1 300 300 Tm (sheared text) Tj ET\n"
              "BT /F1 12 Tf 1 0 -2147483648 1 100 100 Tm (=x) Tj ET\n"
              "BT /F1 12 Tf 2147483647 0 0 1 0 500 Tm (wide) Tj ET\n");
  Open(raw.Bytes());
  auto c = Creator(teGoogle, true);
  ASSERT_TRUE(c->Execute()) << c->Message();
  EXPECT_FALSE(c->PdfRects().empty());
}

// A page whose build raises after its page was appended (here the target
// has no font to write with) takes its page out again: the document holds
// what it held, and a save writes no blank page.
TEST_F(PageCreatorTest, PageThatCannotBeBuiltLeavesNoPage) {
  Open(BuildSource(Parts(true, true, false)));
  AnswerLikeService(engine_);
  TPdf target;
  target.CreateDocument();
  target.AddPage(1, 200, 300);
  TPageCreator c(view_, target);
  c.SetTranslationEngine(teGoogle);
  c.SetLanguagePair({"en", "ko"});
  c.SetFontName(TestFontFile());
  c.SetNoServer(true);
  c.SetSettings(settings_);
  EXPECT_THROW(c.Execute(), EPdfError);
  EXPECT_EQ(target.GetPageCount(), 1);
  EXPECT_EQ(target.PageNumber(), 1);
  ASSERT_TRUE(target.SaveAs(SavedFile("one.pdf")));
  TPdf saved;
  saved.LoadDocument(ReadFileText(SavedFile("one.pdf")));
  ASSERT_EQ(saved.GetPageCount(), 1);
  EXPECT_NEAR(saved.GetPageWidth(1), 200, 0.01);
}

// A page is built while every position on it keeps within the page
// creator's whole pixels (10,000,000 pixels a side); a larger one (a large
// /UserUnit) is refused with a message, as OCR refuses one, and nothing is
// sent or appended.
TEST_F(PageCreatorTest, PagesTooLargeToBuildAreRefused) {
  AnswerLikeService(engine_);
  struct Case {
    const char* Name;
    std::string Box;  // 14400 points by 19200 pixels at 96 per inch, times the unit
    bool Built;
  } cases[] = {
      {"wide, within", "/MediaBox [0 0 14400 612] /UserUnit 520", true},  // 9,984,000 pixels
      {"wide, past", "/MediaBox [0 0 14400 612] /UserUnit 521", false},   // 10,003,200 pixels
      {"tall, past", "/MediaBox [0 0 612 14400] /UserUnit 521", false},
      {"the most a unit can make", "/MediaBox [0 0 14400 14400] /UserUnit 75000", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name);
    TRawPdf raw;
    raw.AddPage("0 1 0 rg 0 0 14400 612 re f\n" + Helvetica(10, 300, 20, "A page of a poster.") +
                    Helvetica(14000, 10, 20, "Far corner."),
                k.Box);
    Open(raw.Bytes());
    const int before = target_.GetPageCount();
    const size_t sent = engine_.RequestCount();
    auto c = Creator(teGoogle, true);
    EXPECT_EQ(c->Execute(), k.Built) << c->Message();
    EXPECT_EQ(target_.GetPageCount(), before + (k.Built ? 1 : 0));
    if (!k.Built) {
      EXPECT_EQ(c->Message(), "페이지가 너무 커서 번역할 수 없습니다.");
      EXPECT_EQ(engine_.RequestCount(), sent);
    }
  }
}

// ---- Text fitting -----------------------------------------------------------------

TEST(PageCreatorText, LineSpaceShrinksUntilTheLinesFit) {
  TPdfRectangle box{0, 200, 100, 100};  // 100 points high
  struct Case {
    size_t lines;
    double size;
    float gap;
  } cases[] = {
      {3, 12, 15},  // 3 x (15 + 12) = 81 < 100
      {4, 12, 12},  // 4 x (12 + 12) = 96 < 100
      {0, 12, 15},  // no lines: the starting gap
      {1, 50, 49},  // 12 % of 50 is 6: starts at 56, fits at 49
      {2, 50, 0},   // never fits: stops at 0
      {9, 10, 1.2f - 0.0f},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines(c.lines, "x");
    if (c.lines == 9) {
      // 10 + 3 = 13 falls by ones to 1: 9 x (1 + 10) = 99 < 100.
      EXPECT_FLOAT_EQ(LineSpace(lines, c.size, box), 1) << c.lines;
      continue;
    }
    EXPECT_FLOAT_EQ(LineSpace(lines, c.size, box), c.gap) << c.lines << " lines at " << c.size;
  }
  // An absurd size ends at once.
  EXPECT_FLOAT_EQ(LineSpace({"x"}, 1e30, box), 0);
}

TEST(PageCreatorText, BestFontSize) {
  TPdfTextMeasurer canvas(TestFontFile());
  EXPECT_EQ(BestFontSize(canvas, "", 1e6f), 10);
  EXPECT_EQ(BestFontSize(canvas, "Hello", 0), 10);
  EXPECT_EQ(BestFontSize(canvas, "Hello", 1e9f), 20);  // 24 fits
  EXPECT_EQ(BestFontSize(canvas, "Hello", 1), 4);      // nothing fits: 5
  // Just above the extent at 12: 12 fits, 13 does not.
  canvas.SetFontSize(12);
  float area = static_cast<float>(canvas.TextWidth("Hello") * canvas.TextHeight()) + 1;
  EXPECT_EQ(BestFontSize(canvas, "Hello", area), 10);
  EXPECT_DOUBLE_EQ(canvas.FontSize(), 12);
}

TEST_F(PageCreatorTest, WrittenSizesFollowTheBlocks) {
  Open(BuildSource(SourcePage()));
  TestCreator c(view_, target_);
  c.SetFontName(TestFontFile());
  c.SetNoServer(true);
  TTextRect sized = Block(96, 100, 700, 200, 9.5f, "x", "크기 구점오");
  TTextRect unsized = Block(96, 300, 700, 400, 1, "Some source", "크기 없음", 4000);
  TTextRect untranslated = Block(96, 500, 700, 600, 12, "Kept source", "");
  TTextRect leader = Block(96, 700, 700, 900, 12, "toc", "하나 . . . . 1\r\n둘 . . . . 2");
  TTextRect empty = Block(96, 950, 700, 1000, 12, "", "");
  c.Rects() = {sized, unsized, untranslated, leader, empty};
  c.Build();

  TPdfTextMeasurer canvas(TestFontFile());
  const int best = BestFontSize(canvas, "Some source", 4000);
  Reopened out(target_, SavedFile("sizes.pdf"));
  std::map<std::string, double> sizeOf;
  std::map<std::string, TPdfRectangle> boxOf;
  std::string text;
  int n = out.view.GetCharacterCount();
  for (int i = 0; i < n; ++i) {
    std::u16string ch(1, out.view.GetCharacter(i));
    std::string s = QString::fromStdU16String(ch).toStdString();
    if (s == "구" || s == "없" || s == "K" || s == "둘") {
      sizeOf[s] = out.view.GetFontSize(i);
      boxOf[s] = out.view.GetCharacterPageRectangle(i);
    }
  }
  EXPECT_NEAR(sizeOf["구"], 9.5, 0.01);
  EXPECT_NEAR(sizeOf["없"], best, 0.01);
  EXPECT_NEAR(sizeOf["K"], 12, 0.01) << "an empty translation is written with the source text";
  // The dot leader keeps its line break: the second entry on a line below.
  const auto& rects = c.PdfRects();
  EXPECT_LT(boxOf["둘"].Top, rects[3].PdfRect.Top - 12);
  EXPECT_EQ(QString::fromStdU16String(out.view.Text(0, n)).toStdString().find("toc"), std::string::npos);
  // PdfRect is the block in page coordinates.
  ExpectNear(rects[0].PdfRect, 72, 792 - 150, 525, 792 - 75, 0.01, "PdfRect");
  // The first baseline a font size below the top: the line stays in its block.
  EXPECT_LE(boxOf["구"].Top, rects[0].PdfRect.Top + 0.01);
  EXPECT_GT(boxOf["구"].Top, rects[0].PdfRect.Top - 9.5);
}

// A size under 4 points estimated for a block whose source characters are
// larger (a row of dots has tiny boxes) is raised to 4 points; where the
// source itself is that small, or has no characters, the size stays.
TEST_F(PageCreatorTest, SmallEstimatedSizesOverLargerTextAreRaised) {
  Open(BuildSource(Parts(true, false, false)));  // 12 point paragraphs from y 96 pixels down
  TestCreator c(view_, target_);
  c.SetFontName(TestFontFile());
  c.SetNoServer(true);
  c.Rects() = {Block(96, 80, 700, 140, 3.5f, "....", "점점점"), Block(96, 900, 700, 960, 3.5f, "....", "작다")};
  c.Build();
  Reopened out(target_, SavedFile("small.pdf"));
  std::map<std::string, double> sizeOf;
  for (int i = 0; i < out.view.GetCharacterCount(); ++i)
    sizeOf[QString(QChar(out.view.GetCharacter(i))).toStdString()] = out.view.GetFontSize(i);
  EXPECT_NEAR(sizeOf["점"], 4, 0.01);
  EXPECT_NEAR(sizeOf["작"], 3.5, 0.01);
}

// Scripts the font file lacks are measured in the fonts that draw them, so
// their lines fill the block's width: neither half empty nor running past.
TEST_F(PageCreatorTest, ThaiAndHindiFillTheirBlocksWidth) {
  Open(BuildSource(Parts(false, false, false)));
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"Thai", "ภาษาไทยเป็นภาษาที่มีระดับเสียงของกลุ่มภาษาไท ซึ่งเป็นภาษาราชการของประเทศไทย "
               "มีผู้พูดเป็นภาษาแม่หลายสิบล้านคน และใช้อักษรไทยในการเขียน ภาษาไทยเป็นภาษาที่มีระดับเสียง"},
      {"Hindi", "हिन्दी विश्व की एक प्रमुख भाषा है एवं भारत की राजभाषा है। केन्द्रीय स्तर पर भारत में दूसरी "
                "आधिकारिक भाषा अंग्रेजी है। यह हिंदुस्तानी भाषा की एक मानकीकृत रूप है"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TestCreator c(view_, target_);
    c.SetFontName(TestFontFile());
    c.SetNoServer(true);
    c.SetLanguageScale(1.0);
    // 300 points wide, room for many lines.
    c.Rects() = {Block(96, 100, 496, 700, 12, "source", k.text)};
    c.Build();
    Reopened out(target_, SavedFile("scripts.pdf"));
    out.view.SetPageNumber(target_.GetPageCount());
    TArrayPdfRect lines;
    GroupingToLine(out.view, lines);
    ASSERT_GE(lines.size(), 3u);
    const double width = 400;  // pixels
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      const TTextRect& l = lines[i];
      EXPECT_GT(l.Right - 96, width * 0.9) << "line " << i << " " << l.Text;
      EXPECT_LT(l.Right - 96, width * 1.03) << "line " << i << " " << l.Text;
    }
  }
}

// A right-to-left translation is laid out right to left and stands against
// its block's right edge, numbers and Latin words in their own order; the
// page reads back in the order it was written.
TEST_F(PageCreatorTest, ArabicStandsAgainstItsBlocksRightEdgeAndReadsBack) {
  Open(BuildSource(Parts(false, false, false)));
  const std::string arabic =
      "تمت ترجمة هذه الوثيقة إلى لغات عديدة، ويجب أن تعرض كل جملة كما يكتبها قراؤها. "
      "يتضمن النص المترجم الرقم 2024 وكلمة PDF في مكانهما الصحيح داخل السطر";
  TestCreator c(view_, target_);
  c.SetFontName(TestFontFile());
  c.SetNoServer(true);
  c.SetLanguageScale(0.8);
  c.Rects() = {Block(96, 100, 496, 700, 12, "source", arabic)};
  c.Build();
  Reopened out(target_, SavedFile("arabic.pdf"));
  out.view.SetPageNumber(target_.GetPageCount());
  TArrayPdfRect lines;
  GroupingToLine(out.view, lines);
  ASSERT_GE(lines.size(), 3u);
  auto visible = [](const std::string& t) {
    std::string v;
    for (char ch : t)
      if (static_cast<unsigned char>(ch) > ' ') v += ch;
    return v;
  };
  std::string read;
  for (size_t i = 0; i < lines.size(); ++i) {
    const TTextRect& l = lines[i];
    EXPECT_NEAR(l.Right, 496, 400 * 0.03) << "line " << i << " " << l.Text;
    read += l.Text;
  }
  EXPECT_GT(lines.back().Left, 96 + 400 * 0.1) << "the last line is short and stands on the right";
  EXPECT_EQ(visible(read), visible(arabic));
}

// ---- Pages in the manner of real documents ----------------------------------------

namespace {

// Pairs of text lines of the shown page that overlap.
int OverlappingLines(TPdfView& view) {
  TArrayPdfRect lines;
  GroupingToLine(view, lines);
  return OverlappingLinePairs(lines);
}

}  // namespace

// Each page is translated whole (grouping mode) with translations longer than
// their sources: the drawing of the source is on the new page as it stands,
// pixel for pixel outside the written blocks, and the translations fit
// their blocks without running into each other.
TEST_F(PageCreatorTest, RealPagesKeepTheirDrawingAndFitTheirTranslations) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"paper page with a diagram", PaperPageWithDiagram()},
      {"transparent picture", TransparentPicturePage()},
      {"table", BuildSource(Parts(true, false, true, true))},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Open(k.bytes);
    TArrayPdfRect lines, blocks;
    GroupingToLine(view_, lines);
    GroupingTextRect(lines, blocks);
    // The service answers each block's request by the block's own text.
    std::vector<std::string> words;
    for (const TTextRect& b : blocks) {
      for (const QString& w : QString::fromStdString(b.Text).split(QRegularExpression("[^A-Za-z]+")))
        if (w.size() >= 4) words.push_back(w.toStdString());
    }
    AnswerLikeService(engine_);
    auto c = Creator(teGoogle, true);
    ASSERT_TRUE(c->Execute()) << c->Message();
    Reopened out(target_, SavedFile("real.pdf"));
    out.view.SetPageNumber(target_.GetPageCount());
    if (const char* dir = std::getenv("RAZAR_PAGE_OUT")) {
      // For a look by eye: the source and the document built so far.
      WriteFileText(std::string(dir) + "/" + k.name + ".pdf", k.bytes);
      EXPECT_TRUE(target_.SaveAs(std::string(dir) + "/translated.pdf"));
    }

    // The drawing as MuPDF draws it.
    const TDrawingCounts before = CountDrawing(k.bytes, 1);
    const TDrawingCounts after = CountDrawing(ReadFileText(SavedFile("real.pdf")), target_.GetPageCount());
    EXPECT_EQ(MissingResources(ReadFileText(SavedFile("real.pdf")), target_.GetPageCount()),
              std::vector<std::string>());
    EXPECT_EQ(after.fills, before.fills);
    EXPECT_EQ(after.strokes, before.strokes);
    EXPECT_EQ(after.dashedStrokes, before.dashedStrokes);
    EXPECT_EQ(after.shadings, before.shadings);
    EXPECT_EQ(after.images, before.images);
    EXPECT_EQ(after.maskedImages, before.maskedImages);
    EXPECT_EQ(after.softMasks, before.softMasks);
    EXPECT_EQ(after.groups, before.groups);
    EXPECT_GT(after.glyphs, 0);
    EXPECT_GE(after.smallestGlyph, std::min(4.0f, before.smallestGlyph));

    // Outside the written blocks the page looks as the source without its
    // text; where a block came back unchanged, as the source with it. (A
    // block's last line may use the room of the source's descenders.)
    QImage want = view_.RenderPage(0, 0, 612, 792, ro0, reNoText);
    QImage wantText = view_.RenderPage(0, 0, 612, 792);
    QImage got = out.view.RenderPage(0, 0, 612, 792);
    auto in = [&](const TTextRect& b, int x, int y) {
      return x >= b.PdfRect.Left - 2 && x <= b.PdfRect.Right + 2 && 792 - y <= b.PdfRect.Top + 2 &&
             792 - y >= b.PdfRect.Bottom - 0.3 * b.FontSize - 2;
    };
    int differing = 0;
    for (int y = 0; y < 792; ++y)
      for (int x = 0; x < 612; ++x) {
        bool written = false, unchanged = false;
        for (const TTextRect& b : c->PdfRects())
          if (in(b, x, y)) (IsUnchanged(b.Text, b.TargetText) ? unchanged : written) = true;
        if (written) continue;
        const QRgb a = (unchanged ? wantText : want).pixel(x, y), b = got.pixel(x, y);
        if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 24)
          ++differing;
      }
    EXPECT_EQ(differing, 0);

    // Only the translation is written, and no two of its lines overlap.
    const std::string text = out.Text();
    for (const std::string& w : words) EXPECT_EQ(text.find(w), std::string::npos) << w;
    EXPECT_EQ(OverlappingLines(view_), 0);
    EXPECT_EQ(OverlappingLines(out.view), 0);
  }
}

// ---- A page to look at ------------------------------------------------------------

// With RAZAR_PAGE_OUT set, writes source.pdf and translated.pdf there for a
// look by eye.
TEST_F(PageCreatorTest, SamplePageForInspection) {
  std::string bytes = BuildSource(Parts(true, true, true, true));
  Open(bytes);
  settings_.Table = true;
  AnswerGoogleByWord(engine_,
                     {{"quick", Google("빠른 갈색 여우가 강둑 근처에서 게으른 개를 뛰어넘습니다. 물은 오래된 "
                                       "방앗간과 농부들이 오래전에 놓은 돌들을 지나 천천히 흐릅니다.")},
                      {"Second", Google("두 번째 문단: 아래 그림에 대한 짧은 설명으로, 시험 이미지의 색을 두 "
                                        "부분으로 보여 줍니다. 여기서 끝납니다.")},
                      {"Name", Google("이름 값")},
                      {"Figure", Google("그림 둘")}});
  auto c = Creator(teGoogle, true);
  ASSERT_TRUE(c->Execute()) << c->Message();
  const char* dir = std::getenv("RAZAR_PAGE_OUT");
  if (dir) {
    WriteFileText(std::string(dir) + "/source.pdf", bytes);
    EXPECT_TRUE(target_.SaveAs(std::string(dir) + "/translated.pdf"));
  }
  // What is kept for inspection is a translated page: every block's
  // translation is on it as text, none of the source's words.
  Reopened out(target_, SavedFile("sample.pdf"));
  const std::string text = NoSpace(out.Text());
  for (const char* w : {"빠른갈색여우가", "두번째문단", "이름값", "그림둘"})
    EXPECT_NE(text.find(w), std::string::npos) << w << " in " << text;
  for (const char* w : SourceWords) EXPECT_EQ(out.Text().find(w), std::string::npos) << w;
}

// ---- What is kept as drawn, and what may not meet ----------------------------------

TEST(PageCreatorText, FormulasFontsAndUnchangedTranslations) {
  // Maths fonts, and monospaced ones (code).
  struct FontCase {
    const char* name;
    bool math, mono;
  } fonts[] = {
      {"CMMI10", true, false},          {"QKNIAU+CMSY8", true, false},   {"NEOMYM+CMEX10", true, false},
      {"EZDIQQ+MSBM10", true, false},   {"Cambria Math", true, false},   {"LatinModernMath-Regular", true, false},
      {"Symbol", true, false},          {"CMR10", false, false},         {"ABCDEF+CMSS10", false, false},
      {"CMTT10", false, true},          {"Helvetica", false, false},     {"", false, false},
      {"ABCDEF+SFTT1000", false, true}, {"LMMono10-Regular", false, true}, {"Courier-Bold", false, true},
      {"DejaVuSansMono", false, true},  {"Consolas", false, true},       {"NimbusMonoPS-Regular", false, true},
      {"Times-Roman", false, false},
  };
  for (const FontCase& f : fonts) {
    EXPECT_EQ(IsMathFont(f.name), f.math) << f.name;
    EXPECT_EQ(IsMonospacedFont(f.name), f.mono) << f.name;
  }

  // Characters in runs: a run of a maths font, and one of a text font.
  struct Run {
    std::u16string text;
    bool math;
  };
  struct FormulaCase {
    const char* what;
    std::vector<Run> runs;
    bool formula;
  } formulas[] = {
      {"a display in maths fonts with a word in it",
       {{u"f", true}, {u"(", false}, {u"x", true}, {u")=", false}, {u"∑", true}, {u"i", true}, {u"(", false},
        {u"x", true}, {u"+", false}, {u"y", true}, {u")", false}, {u"i", true}, {u" falls ", false},
        {u"≤∫g", true}, {u"(", false}, {u"t", true}, {u")d", false}, {u"t", true}},
       true},
      {"signs and Greek letters in a text font", {{u"∀ε>0 ∃δ: |x−y|<δ", false}}, true},
      {"a sentence with a name in it", {{u"Let ", false}, {u"x", true}, {u" be a real number", false}}, false},
      {"a few words about a formula", {{u"where ", false}, {u"x", true}, {u" falls in ", false}, {u"I", true}}, false},
      {"operator names in the text font", {{u"2 sin", false}, {u"\u00B2", false}, {u" m", true}}, true},
      {"a piece of a display", {{u"cos ", false}, {u"m", true}}, true},
      {"words that begin like operator names",
       {{u"the cosine of ", false}, {u"x", true}, {u" in minutes", false}}, false},
      {"an operator name in a sentence", {{u"the log of the number ", false}, {u"x", true}}, false},
      {"brackets in a maths font count for neither",
       {{u"at ", false}, {u"(", true}, {u"a", true}, {u")", true}, {u" or ", false}, {u"(", true}, {u"b", true},
        {u")", true}},
       false},
      {"signs of a symbol font in private use", {{u"\uF0AE \uF0B3 \uF0B9 ok", false}}, true},
      {"maths letters beyond the first plane", {{u"\U0001D465 \u2264 \U0001D466 for", false}}, true},
      {"numbers only", {{u"3.14 2.71", false}}, false},
      {"nothing", {}, false},
  };
  for (const FormulaCase& f : formulas) {
    std::vector<TBlockChar> chars;
    for (const Run& r : f.runs)
      for (char16_t ch : r.text) chars.push_back({ch, r.math});
    EXPECT_EQ(IsFormula(chars), f.formula) << f.what;
  }

  struct SameCase {
    const char* text;
    const char* translation;
    bool same;
  } same[] = {
      {"83,190,5562", "83,190,5562", true},
      {"...\r\n", ". . .  ", true},  // the web client lays sentences out anew
      {"x = f(t)\r\ny", "x = f(t) y", true},
      {"Hello", "안녕", false},
      {"1 2", "1 3", false},
      {"x", "", false},
  };
  for (const SameCase& c : same) EXPECT_EQ(IsUnchanged(c.text, c.translation), c.same) << c.text;
}

namespace {

// A page in the manner of a web-exported report: a paragraph, a table of
// cities whose figures carry raised footnote markers, a line of numbers
// and signs, and a line of code between braces on lines of their own.
std::string ReportPage() {
  TRawPdf raw;
  std::string c = Helvetica(72, 720, 12, "The table below lists the population of two places.");
  c += "0.5 w 72 690 m 540 690 l S 72 610 m 540 610 l S\n";
  c += Helvetica(80, 670, 10, "Country") + Helvetica(360, 670, 10, "People");
  c += Helvetica(80, 645, 10, "Germany") + Helvetica(360, 645, 10, "83,190,556") +
       "BT /F1 6 Tf 412.3 650 Td (2) Tj ET\n";
  c += Helvetica(80, 620, 10, "Spain") + Helvetica(360, 620, 10, "273.879.750") +
       "BT /F1 6 Tf 414.6 625 Td (1) Tj ET\n";
  c += Helvetica(72, 560, 12, "3.14 + 2.86 = 6.00 (\\2610.5)");
  c += Helvetica(72, 500, 12, "The figures come from the last count and are rounded.");
  c += Helvetica(72, 440, 12, "{") + Helvetica(90, 422, 12, "x = 1;") + Helvetica(72, 404, 12, "}");
  raw.AddPage(c);
  return raw.Bytes();
}

// Non-blank characters of a view inside a page rectangle (2 points more
// all round), with their fonts and sizes.
struct ShownChar {
  char16_t c;
  std::string font;
  double size;
  TPdfRectangle box;
};
std::vector<ShownChar> CharsIn(TPdfView& view, const TPdfRectangle& r) {
  std::vector<ShownChar> out;
  for (int i = 0; i < view.GetCharacterCount(); ++i) {
    const char16_t c = view.GetCharacter(i);
    if (c == u' ' || c == u'\r' || c == u'\n') continue;
    const TPdfRectangle b = view.GetCharacterPageRectangle(i);
    const double x = (b.Left + b.Right) / 2, y = (b.Top + b.Bottom) / 2;
    if (x >= r.Left - 2 && x <= r.Right + 2 && y <= r.Top + 2 && y >= r.Bottom - 2)
      out.push_back({c, view.GetFontName(i), view.GetFontSize(i), b});
  }
  return out;
}

std::string Utf8(const std::vector<ShownChar>& chars) {
  std::u16string s;
  for (const ShownChar& c : chars) s += c.c;
  return QString::fromStdU16String(s).toStdString();
}

}  // namespace

// A block the engine gives back unchanged keeps the source's glyphs, in its
// fonts and sizes and at their places, and nothing is written over it: a
// footnote marker stays a raised small figure beside the number.
TEST_F(PageCreatorTest, UnchangedBlocksKeepTheirGlyphs) {
  const std::string bytes = ReportPage();
  Open(bytes);
  AnswerLikeService(engine_);
  auto c = Creator(teGoogle, true);
  ASSERT_TRUE(c->Execute()) << c->Message();
  EXPECT_EQ(c->Message(), "");
  Reopened out(target_, SavedFile("report.pdf"));

  // The text of the shown page, and the box (page coordinates) of a piece
  // of it.
  const std::u16string page = view_.Text(0, view_.GetCharacterCount());
  auto boxOf = [&](const std::u16string& piece) {
    const size_t at = page.find(piece);
    EXPECT_NE(at, std::u16string::npos);
    TPdfRectangle r = view_.GetCharacterPageRectangle(static_cast<int>(at));
    for (size_t k = at; k < at + piece.size() && at != std::u16string::npos; ++k) {
      const TPdfRectangle b = view_.GetCharacterPageRectangle(static_cast<int>(k));
      r = {std::min(r.Left, b.Left), std::max(r.Top, b.Top), std::max(r.Right, b.Right), std::min(r.Bottom, b.Bottom)};
    }
    return r;
  };
  struct Case {
    const char* what;
    std::u16string source;  // as the page's text gives it
    int marker;             // index of a raised footnote marker in it, or -1
  } cases[] = {
      {"numbers and signs", u"3.14 + 2.86 = 6.00 (±0.5)", -1},
      {"figure with a footnote marker", u"83,190,556\r\n2", 10},
      {"figure with a footnote marker after dots", u"273.879.750\r\n1", 11},
      {"braces no line takes", u"{\r\nx = 1;\r\n}", -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const TPdfRectangle box = boxOf(k.source);
    const std::vector<ShownChar> was = CharsIn(view_, box);
    const std::vector<ShownChar> shown = CharsIn(out.view, box);
    std::u16string visible;
    for (char16_t ch : k.source)
      if (ch != u' ' && ch != u'\r' && ch != u'\n') visible += ch;
    EXPECT_EQ(Utf8(shown), QString::fromStdU16String(visible).toStdString());
    ASSERT_EQ(shown.size(), was.size());
    for (size_t i = 0; i < shown.size(); ++i) {
      EXPECT_EQ(shown[i].font, "Helvetica") << i << ": nothing written over the block";
      EXPECT_NEAR(shown[i].size, was[i].size, 0.01) << i;
      EXPECT_NEAR(shown[i].box.Left, was[i].box.Left, 0.05) << i;
      EXPECT_NEAR(shown[i].box.Bottom, was[i].box.Bottom, 0.05) << i;
    }
    if (k.marker >= 0) {
      const ShownChar& marker = shown[static_cast<size_t>(k.marker)];
      const ShownChar& before = shown[static_cast<size_t>(k.marker) - 1];
      EXPECT_LT(marker.size, before.size * 0.7) << "the marker stays small";
      EXPECT_GT(marker.box.Bottom, before.box.Bottom + 3) << "and raised";
    }
  }
  // What was translated is written, and only that.
  const std::string text = out.Text();
  for (const char* w : {"Germany", "Spain", "population", "figures"}) EXPECT_EQ(text.find(w), std::string::npos) << w;
  EXPECT_EQ(OverlappingLines(out.view), 0);
}

// A caption the engine gives back unchanged, "(d) ℝ²" in the manner of
// LaTeX (the label in a text font whose encoding puts the parentheses at
// codes of its own, the letter in a maths font, the exponent raised in a
// smaller font), keeps the source's own glyphs: each is the source's code
// in the source's font at its place, so the page's text reads "(d)" where
// it did, with nothing in place of the parentheses.
TEST_F(PageCreatorTest, ACaptionKeptAsDrawnIsTheSourcesOwnGlyphs) {
  TRawPdf raw;
  const std::string fonts =
      "/Font << /F1 3 0 R /F2 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
      "/Encoding << /Differences [1 /parenleft /parenright] >> >> "
      "/F3 << /Type /Font /Subtype /Type1 /BaseFont /MSBM10 /Encoding << /Differences [82 /R] >> >> "
      "/F4 << /Type /Font /Subtype /Type1 /BaseFont /CMR7 >> >>";
  raw.AddPage(Helvetica(72, 700, 12, "The figure below shows the plane with its two axes.") +
                  "BT /F2 10 Tf 250 600 Td (\001d\002 ) Tj /F3 10 Tf (R) Tj /F4 7 Tf 4 Ts (2) Tj ET\n",
              "/MediaBox [0 0 612 792]", fonts);
  Open(raw.Bytes());
  const std::u16string source = view_.ReadableText(0, view_.GetCharacterCount());
  ASSERT_NE(source.find(u"(d) R\u00B2"), std::u16string::npos) << QString::fromStdU16String(source).toStdString();
  AnswerLikeService(engine_);
  auto c = Creator(teGoogle, true);
  ASSERT_TRUE(c->Execute()) << c->Message();
  Reopened out(target_, SavedFile("caption.pdf"));
  const TPdfRectangle caption{248, 612, 285, 596};
  const std::vector<ShownChar> was = CharsIn(view_, caption), shown = CharsIn(out.view, caption);
  EXPECT_EQ(Utf8(was), "(d)R2");
  ASSERT_EQ(shown.size(), was.size()) << Utf8(shown);
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].c, was[i].c) << i;
    EXPECT_EQ(shown[i].font, was[i].font) << i;
    EXPECT_NEAR(shown[i].size, was[i].size, 0.01) << i;
    EXPECT_NEAR(shown[i].box.Left, was[i].box.Left, 0.01) << i;
    EXPECT_NEAR(shown[i].box.Right, was[i].box.Right, 0.01) << i;
    EXPECT_NEAR(shown[i].box.Bottom, was[i].box.Bottom, 0.01) << i;
  }
  EXPECT_EQ(out.Text().find("\xEF\xBF\xBD"), std::string::npos) << out.Text();
  EXPECT_EQ(out.Text().find("figure"), std::string::npos) << "the paragraph is translated";
}

namespace {

// Fonts of the pages below beside Helvetica (/F1): Symbol (/F2), and a
// Helvetica (/F3) whose codes A and B draw glyphs the file gives no
// Unicode value for, as TeX's big operators and brace pieces often are.
const char* const MathFonts =
    "/Font << /F1 3 0 R /F2 << /Type /Font /Subtype /Type1 /BaseFont /Symbol >> "
    "/F3 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
    "/Encoding << /Differences [65 /zzznothing /zzzother] >> >> >>";

const std::string NoUnicodeUtf8 = "\xEF\xBF\xBD";

}  // namespace

void PageCreatorTest::OpenPageWithFormulas(const std::string& content) {
  TRawPdf raw;
  raw.AddPage(content, "/MediaBox [0 0 612 792]", MathFonts);
  Open(raw.Bytes());
  target_.CreateDocument();
  target_.LoadFont(TestFontFile());
  engine_.Respond([](const TRecordedRequest& r) { return Google(PseudoTranslation(GoogleText(r))); });
}

// A token stands apart in the request as the page shows it: a space where
// the page has a gap, also where its text holds no space character there
// (a contents line's dot leader, set in a maths font a little after its
// entry), and none where the formula touches its word.
TEST_F(PageCreatorTest, TokensStandApartAsThePageShowsThem) {
  struct Case {
    const char* what;
    std::string content;
    const char* sent;     // the request holds this
    const char* notSent;  // and not this
  } cases[] = {
      {"a dot leader after a gap",
       "BT /F1 11 Tf 90 700 Td [(1.3 R and statistics) -150] TJ /F2 11 Tf (. . . . . . . . . . . .) Tj "
       "/F1 11 Tf [-300 (2)] TJ ET\n",
       "statistics [F1] 2", "statistics[F1]"},
      {"a formula touching its word",
       "BT /F1 11 Tf 90 700 Td (Then every preimage) Tj /F2 11 Tf (f) Tj /F1 11 Tf ( is open in the space.) Tj ET\n",
       "preimage[F1] is", "preimage [F1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenPageWithFormulas(c.content);
    const size_t before = engine_.Requests().size();
    auto creator = Creator(teGoogle, true);
    ASSERT_TRUE(creator->Execute()) << creator->Message();
    const std::string sent = SentSince(before);
    EXPECT_NE(sent.find(c.sent), std::string::npos) << sent;
    EXPECT_EQ(sent.find(c.notSent), std::string::npos) << sent;
  }
}

// A glyph the source gives no Unicode value for is never sent, shown or
// written as U+FFFD: not in a request, not in a block's source text or
// translation, not in the text written on the page. It keeps its own glyph
// at its place on a line of such glyphs (a big operator of a display), and
// at the end of a sentence, which gives up that room; in the middle of a
// translated sentence it goes with the sentence's glyphs, since nothing is
// written over a kept glyph.
TEST_F(PageCreatorTest, GlyphsWithoutUnicodeAreNeverSentShownOrWritten) {
  TRawPdf raw;
  raw.AddPage(Helvetica(72, 700, 12, "The sum below is taken over all the parts of the whole.") +
                  "BT /F1 12 Tf 72 640 Td (A sum ) Tj /F3 12 Tf (A) Tj /F1 12 Tf ( of all parts, closed by a brace) Tj "
                  "/F3 12 Tf (B) Tj ET\n"
                  "BT /F3 24 Tf 250 560 Td (AB) Tj ET\n" +
                  Helvetica(72, 500, 12, "The last line of the page says nothing more."),
              "/MediaBox [0 0 612 792]", MathFonts);
  Open(raw.Bytes());
  // The source's glyphs without Unicode: their boxes.
  std::vector<TPdfRectangle> unknown;
  for (int i = 0; i < view_.GetCharacterCount(); ++i)
    if (view_.GetCharacter(i) == u'\uFFFD') unknown.push_back(view_.GetCharacterPageRectangle(i));
  ASSERT_EQ(unknown.size(), 4u);

  AnswerLikeService(engine_);
  auto c = Creator(teGoogle, true);
  ASSERT_TRUE(c->Execute()) << c->Message();
  ASSERT_GE(engine_.RequestCount(), 3u);
  for (const TRecordedRequest& r : engine_.Requests())
    EXPECT_EQ(GoogleText(r).find(NoUnicodeUtf8), std::string::npos) << GoogleText(r);
  bool sentence = false;
  for (const TTextRect& b : c->PdfRects()) {
    EXPECT_EQ(b.Text.find(NoUnicodeUtf8), std::string::npos) << b.Text;
    EXPECT_EQ(b.TargetText.find(NoUnicodeUtf8), std::string::npos) << b.TargetText;
    sentence = sentence || NoSpace(b.Text) == NoSpace("A sum of all parts, closed by a brace");
  }
  EXPECT_TRUE(sentence) << "the sentence reads without its unknown glyphs";

  Reopened out(target_, SavedFile("unknown.pdf"));
  std::vector<TPdfRectangle> kept;
  for (int i = 0; i < out.view.GetCharacterCount(); ++i) {
    if (out.view.GetCharacter(i) != u'\uFFFD') continue;
    // Only a source glyph kept as drawn reads so: in its own font, where
    // the source has one.
    EXPECT_EQ(out.view.GetFontName(i), "Helvetica");
    const TPdfRectangle b = out.view.GetCharacterPageRectangle(i);
    size_t at = unknown.size();
    for (size_t k = 0; k < unknown.size(); ++k)
      if (std::abs(unknown[k].Left - b.Left) < 0.01 && std::abs(unknown[k].Bottom - b.Bottom) < 0.01) at = k;
    EXPECT_LT(at, unknown.size()) << b.Left << ", " << b.Bottom;
    kept.push_back(b);
  }
  // The sentence's last glyph and the display's two; not the one inside
  // the sentence.
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_NEAR(kept[0].Left, unknown[1].Left, 0.01);
  EXPECT_NEAR(kept[1].Left, unknown[2].Left, 0.01);
  EXPECT_NEAR(kept[2].Left, unknown[3].Left, 0.01);
  EXPECT_EQ(out.Text().find("sum"), std::string::npos) << "the sentence is translated";
  for (int i = 0; i < out.view.GetCharacterCount(); ++i) {
    if (out.view.GetFontName(i).find("Nanum") == std::string::npos || out.view.GetCharacter(i) == u' ') continue;
    const TPdfRectangle b = out.view.GetCharacterPageRectangle(i);
    for (const TPdfRectangle& k : kept)
      EXPECT_FALSE(b.Left < k.Right && b.Right > k.Left && b.Bottom < k.Top && b.Top > k.Bottom)
          << "a letter over a kept glyph at " << k.Left;
  }
  EXPECT_EQ(OverlappingLines(out.view), 0);
}

// Inside a block of prose and formula lines (a display set in the
// paragraph's size and indent), each line goes its own way: the formula
// line keeps its glyphs and is not sent, the prose lines are sent on their
// own and written within their own room, and no written letter stands over
// a kept glyph.
TEST_F(PageCreatorTest, ProseLinesBesideAFormulaLineAreTranslatedInTheirOwnRoom) {
  TRawPdf raw;
  raw.AddPage("BT /F1 12 Tf 14 TL 72 700 Td (Let the sum of the parts be written as follows and read) Tj ET\n"
              "BT /F2 12 Tf 72 686 Td (a + b = g) Tj ET\n"
              "BT /F1 12 Tf 72 672 Td (where each part stands for one of the pieces here.) Tj ET\n",
              "/MediaBox [0 0 612 792]", MathFonts);
  Open(raw.Bytes());
  // One block, as grouping makes it.
  TArrayPdfRect lines, blocks;
  GroupingToLine(view_, lines);
  GroupingTextRect(lines, blocks);
  ASSERT_EQ(blocks.size(), 1u);
  ASSERT_EQ(lines.size(), 3u);

  AnswerLikeService(engine_);
  auto c = Creator(teGoogle, true);
  ASSERT_TRUE(c->Execute()) << c->Message();
  std::vector<std::string> sent;
  for (const TRecordedRequest& r : engine_.Requests()) sent.push_back(NoSpace(GoogleText(r)));
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent, (std::vector<std::string>{NoSpace("Let the sum of the parts be written as follows and read"),
                                            NoSpace("where each part stands for one of the pieces here.")}));

  Reopened out(target_, SavedFile("mixed.pdf"));
  // The formula's glyphs, as the source draws them.
  const TPdfRectangle formula = view_.DeviceToPage(TRect{static_cast<int>(lines[1].Left), static_cast<int>(lines[1].Top),
                                                         static_cast<int>(lines[1].Right),
                                                         static_cast<int>(lines[1].Bottom)});
  const std::vector<ShownChar> was = CharsIn(view_, formula);
  std::vector<ShownChar> keptGlyphs;
  for (const ShownChar& ch : CharsIn(out.view, formula))
    if (ch.font == "Symbol") keptGlyphs.push_back(ch);
  std::vector<ShownChar> wasFormula;
  for (const ShownChar& ch : was)
    if (ch.font == "Symbol") wasFormula.push_back(ch);
  ASSERT_EQ(wasFormula.size(), 5u);
  ASSERT_EQ(keptGlyphs.size(), wasFormula.size());
  for (size_t i = 0; i < keptGlyphs.size(); ++i) {
    EXPECT_EQ(keptGlyphs[i].c, wasFormula[i].c);
    EXPECT_NEAR(keptGlyphs[i].box.Left, wasFormula[i].box.Left, 0.01);
    EXPECT_NEAR(keptGlyphs[i].box.Bottom, wasFormula[i].box.Bottom, 0.01);
  }
  // The written letters: the prose lines' translations, each within the
  // height of its own line, none over a kept glyph.
  const std::string firstLine = NoSpace(PseudoTranslation("Let the sum of the parts be written as follows and read"));
  const std::string lastLine = NoSpace(PseudoTranslation("where each part stands for one of the pieces here."));
  const std::string written = NoSpace(out.Text());
  EXPECT_NE(written.find(firstLine.substr(0, 12)), std::string::npos) << written;
  EXPECT_NE(written.find(lastLine.substr(0, 12)), std::string::npos) << written;
  const TPdfRectangle top = view_.DeviceToPage(TRect{0, static_cast<int>(lines[0].Top), 816, static_cast<int>(lines[0].Bottom)});
  const TPdfRectangle bottom =
      view_.DeviceToPage(TRect{0, static_cast<int>(lines[2].Top), 816, static_cast<int>(lines[2].Bottom)});
  int letters = 0;
  for (int i = 0; i < out.view.GetCharacterCount(); ++i) {
    const char16_t ch = out.view.GetCharacter(i);
    if (ch < 0xAC00 || ch > 0xD7A3) continue;  // the stand-in translation's Hangul
    ++letters;
    const TPdfRectangle b = out.view.GetCharacterPageRectangle(i);
    const double y = (b.Top + b.Bottom) / 2;
    const bool inTop = y <= top.Top + 1 && y >= top.Bottom - 1, inBottom = y <= bottom.Top + 1 && y >= bottom.Bottom - 1;
    EXPECT_TRUE(inTop || inBottom) << "a letter at " << y << " outside the prose lines' room";
    for (const ShownChar& k : keptGlyphs)
      EXPECT_FALSE(b.Left < k.box.Right && b.Right > k.box.Left && b.Bottom < k.box.Top && b.Top > k.box.Bottom)
          << "a letter over a kept glyph";
  }
  EXPECT_GT(letters, 40);
  EXPECT_EQ(OverlappingLines(out.view), 0);
}

// Source blocks whose boxes overlap (a line of small type across a
// paragraph, a formula across a line) are written as one block: no line of
// the translation meets another.
TEST_F(PageCreatorTest, OverlappingBlocksGiveNoOverlappingLines) {
  struct Case {
    const char* what;
    std::string content;
  } cases[] = {
      {"small type across a paragraph",
       "BT /F1 12 Tf 14 TL 72 700 Td (The first line of a paragraph that runs on and on) Tj "
       "T* (and a second line that closes it for good measure.) Tj ET\n" +
           Helvetica(90, 697, 7, "a note set in small type right across the first line of it")},
      {"a formula across a line",
       Helvetica(72, 700, 12, "Then the sum of all the parts is as follows for the record:") +
           Helvetica(200, 696, 9, "x + y = 2z") + Helvetica(72, 660, 12, "which ends the matter.")},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TRawPdf raw;
    raw.AddPage(k.content);
    Open(raw.Bytes());
    EXPECT_GT(OverlappingLines(view_), 0) << "the source's own lines overlap";
    AnswerLikeService(engine_);
    auto c = Creator(teGoogle, true);
    ASSERT_TRUE(c->Execute()) << c->Message();
    Reopened out(target_, SavedFile("overlap.pdf"));
    out.view.SetPageNumber(target_.GetPageCount());
    EXPECT_EQ(OverlappingLines(out.view), 0);
    const std::string text = NoSpace(out.Text());
    for (const TTextRect& b : c->PdfRects()) {
      if (IsUnchanged(b.Text, b.TargetText)) continue;
      EXPECT_NE(text.find(NoSpace(b.TargetText).substr(0, 9)), std::string::npos) << b.TargetText;
    }
  }
}

// A block's text is its own lines' characters, whatever its box takes in
// of the page: a line in a smaller size set close under a paragraph line,
// ending in a large parenthesis, is a block of its own whose box holds the
// centres of the short letters above it. Each text is sent once and
// whole, and each translation is written once.
TEST_F(PageCreatorTest, BlocksWhoseBoxesOverlapSendTheirOwnText) {
  TRawPdf raw;
  raw.AddPage(Helvetica(72, 700, 12, "The wide river runs past the old mill today") +
              "BT /F1 10 Tf 72 690 Td (and below it stands a smaller note) Tj /F1 18.5 Tf ( \\() Tj ET\n" +
              Helvetica(72, 600, 12, "Far below a last line."));
  Open(raw.Bytes());
  // The lower line's box takes in the centres of the letters above it.
  TArrayPdfRect lines;
  GroupingToLine(view_, lines);
  ASSERT_GE(lines.size(), 2u);
  auto up = [](double v) { return static_cast<int>(std::ceil(v)); };
  const std::u16string above =
      view_.TextInRectangle(up(lines[1].Left), up(lines[1].Top), up(lines[1].Right), up(lines[1].Bottom));
  // The short letters of the line above, not its tall ones.
  ASSERT_NE(above.find(u'v'), std::u16string::npos) << "the fixture's boxes do not overlap";
  ASSERT_EQ(above.find(u'T'), std::u16string::npos);

  AnswerLikeService(engine_);
  auto c = Creator(teGoogle, true);
  ASSERT_TRUE(c->Execute()) << c->Message();
  const std::vector<std::string> texts = {"Far below a last line.", "The wide river runs past the old mill today",
                                          "and below it stands a smaller note ("};
  std::vector<std::string> sent, expected;
  for (const TRecordedRequest& r : engine_.Requests()) sent.push_back(NoSpace(GoogleText(r)));
  for (const std::string& t : texts) expected.push_back(NoSpace(t));
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent, expected);
  for (const TTextRect& b : c->PdfRects())
    EXPECT_EQ(std::count(expected.begin(), expected.end(), NoSpace(b.Text)), 1) << b.Text;

  Reopened out(target_, SavedFile("own.pdf"));
  const std::string written = NoSpace(out.Text());
  for (const std::string& t : texts) {
    const std::string start = NoSpace(PseudoTranslation(t)).substr(0, 12);
    const size_t at = written.find(start);
    ASSERT_NE(at, std::string::npos) << t;
    EXPECT_EQ(written.find(start, at + 1), std::string::npos) << t;
  }
}

// A translation far too long for its block, even at the smallest size, is
// cut at the block's bottom edge instead of running down the page over the
// next block, and the page says so.
TEST_F(PageCreatorTest, OverlongTranslationIsCutAtItsBlockAndReported) {
  TRawPdf raw;
  raw.AddPage("BT /F1 12 Tf 14 TL 72 700 Td (A paragraph of two lines whose answer) Tj "
              "T* (from the engine has no end at all.) Tj ET\n" +
              Helvetica(72, 640, 12, "The next paragraph stands below it."));
  Open(raw.Bytes());
  std::string endless;
  while (endless.size() < 100000 * 3) endless += "끝없는 번역문 ";
  AnswerGoogleByWord(engine_, {{"answer", Google(endless)}, {"below", Google("다음 문단")}});
  auto c = Creator(teGoogle, true);
  ASSERT_TRUE(c->Execute()) << c->Message();
  EXPECT_EQ(c->Message(), "1 페이지의 번역문 일부가 블록에 다 들어가지 않아 잘렸습니다.");
  ASSERT_EQ(c->PdfRects().size(), 2u);
  const TTextRect& longBlock = c->PdfRects()[0];
  const TTextRect& next = c->PdfRects()[1];

  Reopened out(target_, SavedFile("long.pdf"));
  int written = 0;
  for (int i = 0; i < out.view.GetCharacterCount(); ++i) {
    const char16_t ch = out.view.GetCharacter(i);
    if (ch != u'끝' && ch != u'없' && ch != u'번') continue;
    ++written;
    const TPdfRectangle b = out.view.GetCharacterPageRectangle(i);
    EXPECT_GE(b.Left, longBlock.PdfRect.Left - 0.5);
    EXPECT_LE(b.Right, longBlock.PdfRect.Right + 0.5);
    EXPECT_LE(b.Top, longBlock.PdfRect.Top + 0.5);
    EXPECT_GT(b.Bottom, next.PdfRect.Top) << "above the next block";
    EXPECT_GE(b.Bottom, longBlock.PdfRect.Bottom - 0.3 * longBlock.FontSize - 0.5);
  }
  EXPECT_GT(written, 20);
  EXPECT_LT(written, 2000);
  EXPECT_NE(NoSpace(out.Text()).find("다음문단"), std::string::npos) << "the next block has its own text";
}

// Form fields and annotations keep their room: a label's translation is
// not written over a radio button beside it, nor a paragraph's over a push
// button (its caption in its own appearance) beside its last line; a
// highlight over a line is not room taken from that line, whose
// translation stays under it.
TEST_F(PageCreatorTest, TranslationsLeaveFormFieldsAndAnnotationsTheirRoom) {
  TRawPdf raw;
  auto widget = [&](const std::string& entries, const std::string& box, const std::string& drawing) {
    return AddWidget(raw, entries, box, drawing);
  };
  const std::string circle = RadioCircle;
  struct Taken {
    const char* what;
    TPdfRectangle rect;  // page coordinates
  };
  const Taken fields[] = {{"the first radio button", {118, 708, 126, 700}},
                          {"the second radio button", {161, 708, 169, 700}},
                          {"the push button", {130, 636, 230, 620}}};
  const int male = widget("/FT /Btn /Ff 49152 /T (male) /Rect [118 700 126 708]", "[0 0 8 8]", circle);
  const int female = widget("/FT /Btn /Ff 49152 /T (female) /Rect [161 700 169 708]", "[0 0 8 8]", circle);
  const int submit = widget("/FT /Btn /Ff 65536 /T (submit) /Rect [130 620 230 636]", "[0 0 100 16]",
                            "0.75 g 0 0 100 16 re f BT 0 g /Helv 10 Tf 30 4 Td (Submit) Tj ET");
  const std::string highlight =
      "<< /Type /Annot /Subtype /Highlight /Rect [70 555 300 575] /C [1 1 0] /F 4 "
      "/QuadPoints [70 575 300 575 70 555 300 555] >>";
  const std::string refs =
      std::to_string(male) + " 0 R " + std::to_string(female) + " 0 R " + std::to_string(submit) + " 0 R";
  raw.SetCatalogExtra("/AcroForm << /Fields [" + refs + "] >>");
  raw.AddPage(Helvetica(72, 701, 12, "Gender:") + Helvetica(130, 701, 12, "Male") +
                  Helvetica(173, 701, 12, "Female") +
                  Helvetica(72, 640, 12, "When you are done with the form, press the button to send it") +
                  Helvetica(72, 626, 12, "Thanks.") +
                  Helvetica(72, 560, 12, "This sentence is marked by a careful reader."),
              "/MediaBox [0 0 612 792] /Annots [" + refs + " " + highlight + "]");
  Open(raw.Bytes());
  ASSERT_EQ(view_.GetAnnotationBounds().size(), 4u);
  AnswerLikeService(engine_);
  auto c = Creator(teGoogle, true);
  ASSERT_TRUE(c->Execute()) << c->Message();

  Reopened out(target_, SavedFile("form.pdf"));
  const std::string text = out.Text();
  EXPECT_NE(text.find("Submit"), std::string::npos) << "the button's caption stays: " << text;
  int written = 0, underHighlight = 0;
  for (int i = 0; i < out.view.GetCharacterCount(); ++i) {
    const char16_t ch = out.view.GetCharacter(i);
    if (ch < 0xAC00 || ch > 0xD7A3) continue;  // the translations' Hangul
    ++written;
    const TPdfRectangle b = out.view.GetCharacterPageRectangle(i);
    for (const Taken& f : fields) {
      const bool meets = std::min(b.Right, f.rect.Right) - std::max(b.Left, f.rect.Left) > 0.5 &&
                         std::min(b.Top, f.rect.Top) - std::max(b.Bottom, f.rect.Bottom) > 0.5;
      EXPECT_FALSE(meets) << QString(QChar(ch)).toStdString() << " over " << f.what;
    }
    const double x = (b.Left + b.Right) / 2, y = (b.Top + b.Bottom) / 2;
    underHighlight += x > 70 && x < 300 && y > 555 && y < 575;
  }
  EXPECT_GT(written, 20);
  EXPECT_GT(underHighlight, 8) << "the marked line's translation stands under its highlight";
  const std::string written8 = NoSpace(text);
  for (const TTextRect& b : c->PdfRects())
    EXPECT_NE(written8.find(NoSpace(b.TargetText).substr(0, 6)), std::string::npos) << b.Text;
}

// A form as office suites export it: a paragraph, a label beside its text
// field on the next line at the paragraph's line spacing, and a row of a
// label, a radio button, a label, a radio button and a label, all one line
// of one size. Each label is a block of its own: sent once, alone, and its
// translation written beside its own field at its own height, never over a
// field; the paragraph's translation stays above them. A note in the
// margin beside the paragraph's first line leaves the paragraph whole.
TEST_F(PageCreatorTest, LabelsBesideFormFieldsAreWrittenBesideTheirOwnFields) {
  TRawPdf raw;
  struct Field {
    const char* what;
    TPdfRectangle rect;  // page coordinates
  };
  const Field fields[] = {{"the text field", {140, 704, 320, 688}},
                          {"the first radio button", {120, 685, 128, 677}},
                          {"the second radio button", {162, 685, 170, 677}},
                          {"the note", {400, 732, 420, 712}}};
  const int name = AddWidget(raw, "/FT /Tx /T (name) /Rect [140 688 320 704]", "[0 0 180 16]",
                             "0 G 0.5 w 0.25 0.25 179.5 15.5 re S");
  const int male = AddWidget(raw, "/FT /Btn /Ff 49152 /T (male) /Rect [120 677 128 685]", "[0 0 8 8]", RadioCircle);
  const int female = AddWidget(raw, "/FT /Btn /Ff 49152 /T (female) /Rect [162 677 170 685]", "[0 0 8 8]", RadioCircle);
  const std::string refs =
      std::to_string(name) + " 0 R " + std::to_string(male) + " 0 R " + std::to_string(female) + " 0 R";
  raw.SetCatalogExtra("/AcroForm << /Fields [" + refs + "] >>");
  const std::string note = "<< /Type /Annot /Subtype /Text /Rect [400 712 420 732] /Name /Comment /F 4 >>";
  raw.AddPage(Helvetica(72, 720, 12, "Please fill in the following form. Every field must be") +
                  Helvetica(72, 706, 12, "filled in before the office can process your request.") +
                  Helvetica(72, 692, 12, "Your name:") + Helvetica(72, 678, 12, "Gender:") +
                  Helvetica(132, 678, 12, "Male") + Helvetica(174, 678, 12, "Female"),
              "/MediaBox [0 0 612 792] /Annots [" + refs + " " + note + "]");
  Open(raw.Bytes());
  ASSERT_EQ(view_.GetAnnotationBounds().size(), 4u);
  ASSERT_EQ(view_.GetWidgetBounds().size(), 3u);
  {
    // Without the fields the page is one block, the row one line.
    TArrayPdfRect lines, blocks;
    GroupingToLine(view_, lines);
    GroupingTextRect(lines, blocks);
    ASSERT_EQ(blocks.size(), 1u) << "the fixture's label joins the paragraph";
    bool row = false;
    for (const TTextRect& l : lines) row = row || (l.Text.find("Gender") != std::string::npos &&
                                                   l.Text.find("Female") != std::string::npos);
    ASSERT_TRUE(row) << "the fixture's labels and radio buttons are one line";
  }

  // Each label's translation has syllables of its own.
  struct Label {
    const char* source;
    const char* target;
    double left, right;  // where its translation may stand, page coordinates
    double bottom, top;
  };
  const Label labels[] = {
      {"Please fill in the following form. Every field must be filled in before the office can process your request.",
       "안내문 단락", 72, 540, 704, 732},
      {"Your name:", "이름", 72, 140, 686, 704},
      {"Gender:", "구분", 72, 120, 674, 690},
      {"Male", "남자", 128, 162, 674, 690},
      {"Female", "여인", 170, 540, 674, 690},
  };
  // Each request is answered by the label it holds; a request holding two
  // labels gets the first one's translation only.
  std::vector<std::pair<std::string, TFakeReply>> byWord;
  for (const char* word : {"Female", "Male", "Gender", "name", "Please"})
    for (const Label& l : labels)
      if (std::string(l.source).find(word) != std::string::npos) {
        byWord.emplace_back(word, Google(l.target));
        break;
      }
  AnswerGoogleByWord(engine_, byWord);
  auto c = Creator(teGoogle, true);
  ASSERT_TRUE(c->Execute()) << c->Message();

  std::vector<std::string> sent, expected;
  for (const TRecordedRequest& r : engine_.Requests()) sent.push_back(NoSpace(GoogleText(r)));
  for (const Label& l : labels) expected.push_back(NoSpace(l.source));
  std::sort(sent.begin(), sent.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sent, expected) << "each label and the paragraph sent once, alone";

  Reopened out(target_, SavedFile("labels.pdf"));
  std::map<char16_t, int> seen;
  for (int i = 0; i < out.view.GetCharacterCount(); ++i) {
    const char16_t ch = out.view.GetCharacter(i);
    if (ch < 0xAC00 || ch > 0xD7A3) continue;  // the translations' Hangul
    ++seen[ch];
    const std::string glyph = QString(QChar(ch)).toStdString();
    const TPdfRectangle b = out.view.GetCharacterPageRectangle(i);
    for (const Field& f : fields) {
      const bool meets = std::min(b.Right, f.rect.Right) - std::max(b.Left, f.rect.Left) > 0.5 &&
                         std::min(b.Top, f.rect.Top) - std::max(b.Bottom, f.rect.Bottom) > 0.5;
      EXPECT_FALSE(meets) << glyph << " over " << f.what;
    }
    const double y = (b.Top + b.Bottom) / 2;
    for (const Label& l : labels)
      if (std::string(l.target).find(glyph) != std::string::npos) {
        EXPECT_GE(b.Left, l.left - 0.5) << glyph << " of " << l.source;
        EXPECT_LE(b.Right, l.right + 0.5) << glyph << " of " << l.source;
        EXPECT_GT(y, l.bottom) << glyph << " of " << l.source;
        EXPECT_LT(y, l.top) << glyph << " of " << l.source;
      }
  }
  for (const Label& l : labels)
    for (char16_t ch : QString::fromUtf8(l.target).toStdU16String()) {
      if (ch == u' ') continue;
      EXPECT_EQ(seen[ch], 1) << QString(QChar(ch)).toStdString() << " of " << l.source;
    }
}

// ---- Tables and stamps ------------------------------------------------------------

namespace {

// A table in Helvetica 10: a label column, two columns of figures set
// against their right edges, a column of names, and a last row whose note
// spans both figure columns. Rows 16 points apart from 700 down.
struct TableCell {
  std::string text;
  double left;  // page coordinates
};
std::vector<std::vector<TableCell>> TableCells() {
  auto right = [](const std::string& text, double edge) { return TableCell{text, edge - 5.56 * text.size()}; };
  return {
      {{"Country", 72}, right("Indonesia \\267", 230), right("Germany", 330), {"Capital", 350}},
      {{"Population", 72}, right("273.879.750", 230), right("83,190,556", 330), {"Jakarta", 350}},
      {{"Area", 72}, right("1,904,569", 230), right("357,022", 330), {"Berlin", 350}},
      {{"Density", 72}, right("143.8", 230), right("233.0", 330), {"Vienna", 350}},
      {{"Note", 72}, {"Both are republics.", 169}, {"Paris", 350}},
  };
}

double RowBaseline(size_t row) { return 700 - 16.0 * static_cast<double>(row); }

// A figure: digits and their signs only.
bool IsFigure(const std::string& s) { return s.find_first_not_of("0123456789.,") == std::string::npos; }

}  // namespace

// The cells of a table are sent together and written each on its own: a table's
// upright rules (stroked lines or thin filled rectangles) cut its rows,
// its level rules keep its rows apart, and a table without upright rules
// is cut at the gutters of its columns. No translated line runs through a
// rule, and every figure stays where its source stands; the note that
// spans two columns stays one text.
TEST_F(PageCreatorTest, TableCellsAreSentAndWrittenInTheirOwnCells) {
  // Upright rules at these places (page coordinates), from the table's
  // top to the note row, or to its bottom where no cell spans them.
  struct Rule {
    double x, bottom;
  };
  const Rule upright[] = {{66, 624}, {150, 624}, {240, 648}, {340, 624}, {420, 624}};
  const double level[] = {712, 696, 680, 664, 648, 624};
  struct Case {
    const char* what;
    bool uprightRules;
    std::function<std::string(double x, double bottom)> drawUpright;
  };
  const Case cases[] = {
      {"stroked rules", true,
       [](double x, double bottom) {
         return "0 G 0.5 w " + std::to_string(x) + " 712 m " + std::to_string(x) + " " + std::to_string(bottom) + " l S\n";
       }},
      {"rules as thin filled rectangles", true,
       [](double x, double bottom) {
         return "0 g " + std::to_string(x - 0.3) + " " + std::to_string(bottom) + " 0.6 " + std::to_string(712 - bottom) +
                " re f\n";
       }},
      {"cells framed by stroked rectangles", true, nullptr},
      {"no upright rules", false, nullptr},
  };
  // The frames of the cells, row by row between the level rules: the
  // note's cell spans the two figure columns.
  auto frames = [&] {
    std::string out = "0 G 0.5 w\n";
    for (size_t r = 0; r + 1 < std::size(level); ++r) {
      const bool note = level[r + 1] == 624;
      for (size_t k = 0; k + 1 < std::size(upright); ++k) {
        if (note && upright[k].x == 240) continue;
        const double right = note && upright[k + 1].x == 240 ? upright[k + 2].x : upright[k + 1].x;
        out += std::to_string(upright[k].x) + " " + std::to_string(level[r + 1]) + " " +
               std::to_string(right - upright[k].x) + " " + std::to_string(level[r] - level[r + 1]) + " re S\n";
      }
    }
    return out;
  };
  const std::vector<std::vector<TableCell>> table = TableCells();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string content;
    for (size_t r = 0; r < table.size(); ++r)
      for (const TableCell& cell : table[r]) content += Helvetica(cell.left, RowBaseline(r), 10, cell.text);
    if (c.uprightRules && !c.drawUpright) {
      content += frames();
    } else if (c.uprightRules) {
      for (const Rule& u : upright) content += c.drawUpright(u.x, u.bottom);
      for (double y : level) content += "0 g 66 " + std::to_string(y) + " 354 0.5 re f\n";
    } else {
      content += "0 g 66 712 354 0.5 re f 66 696 354 0.5 re f 66 624 354 0.5 re f\n";
    }
    size_t asked = 0;
    auto creator = BuildLikeService(content, asked);
    EXPECT_EQ(creator->Message(), "");

    // The cells go to the engine together, in one request, each a
    // paragraph of its own, and every cell with words is among them.
    std::vector<std::string> cells, sent;
    for (const auto& row : table)
      for (const TableCell& cell : row) cells.push_back(NoSpace(cell.text == "Indonesia \\267" ? "Indonesia \xC2\xB7" : cell.text));
    const std::vector<TRecordedRequest> requests = engine_.Requests();
    ASSERT_EQ(requests.size(), asked + 1);
    for (const std::string& p : SplitPageText(GoogleText(requests.back()))) {
      sent.push_back(NoSpace(p));
      EXPECT_NE(std::find(cells.begin(), cells.end(), sent.back()), cells.end()) << sent.back() << " is not one cell";
    }
    for (const std::string& cell : cells) {
      if (IsFigure(cell)) continue;
      EXPECT_NE(std::find(sent.begin(), sent.end(), cell), sent.end()) << cell << " not sent";
    }

    // Each case appends its page to the translated document.
    Reopened out(target_, SavedFile(std::string("table-") + std::to_string(&c - cases) + ".pdf"));
    out.view.SetPageNumber(out.pdf.GetPageCount());
    const std::u16string text = out.view.Text(0, out.view.GetCharacterCount());
    // Every figure where its source stands.
    for (size_t r = 0; r < table.size(); ++r)
      for (const TableCell& cell : table[r]) {
        if (!IsFigure(cell.text)) continue;
        const size_t at = text.find(QString::fromStdString(cell.text).toStdU16String());
        ASSERT_NE(at, std::u16string::npos) << cell.text;
        const TPdfRectangle b = out.view.GetCharacterPageRectangle(static_cast<int>(at));
        EXPECT_NEAR(b.Left, cell.left, 8) << cell.text;
        EXPECT_NEAR(b.Bottom, RowBaseline(r), 8) << cell.text;
      }
    // No written character stands across an upright rule.
    if (c.uprightRules)
      for (int i = 0; i < out.view.GetCharacterCount(); ++i) {
        const char16_t ch = out.view.GetCharacter(i);
        if (ch == u' ' || ch == u'\r' || ch == u'\n') continue;
        const TPdfRectangle b = out.view.GetCharacterPageRectangle(i);
        for (const Rule& u : upright)
          EXPECT_FALSE(b.Left < u.x - 0.5 && b.Right > u.x + 0.5 && b.Bottom < 712 && b.Top > u.bottom)
              << "a character at " << b.Left << ", " << b.Bottom << " runs through the rule at " << u.x;
      }
  }
}

// Prose on graph paper (lines every 5 mm across the page, 0.3 points
// wide) or on a ruled notebook page (a rule under each line) is sent as on
// plain paper: the heading and the paragraph, each in one request, every
// word whole. A ruled table of 240 labels goes in a few requests, each
// label back in its own cell.
TEST_F(PageCreatorTest, GridsAndRulingsCutNoWordAndARuledTableTakesFewRequests) {
  const std::vector<std::string> prose = {
      "The quick brown fox jumps over the lazy dog while the engineer",
      "writes notes on graph paper, and every measurement is recorded",
      "in the margin while the sketches of the parts are drawn to scale",
      "on the grid that runs through the words and between them."};
  std::string text = Helvetica(72, 720, 16, "Graph paper notes");
  for (size_t k = 0; k < prose.size(); ++k) text += Helvetica(72, 690 - 14.0 * k, 11, prose[k]);
  const double step = 5 / 25.4 * 72;
  std::string grid = "0.5 G 0.3 w\n", ruling = "0 0 1 RG 0.4 w\n";
  for (double x = 0; x <= 612; x += step) grid += std::to_string(x) + " 0 m " + std::to_string(x) + " 792 l S\n";
  for (double y = 0; y <= 792; y += step) grid += "0 " + std::to_string(y) + " m 612 " + std::to_string(y) + " l S\n";
  for (int k = -3; k < 30; ++k) {
    const std::string y = std::to_string(688 - 14.0 * k);
    ruling += "0 " + y + " m 612 " + y + " l S\n";
  }
  std::vector<std::string> words;
  for (const std::string& line : prose)
    for (const QString& w : QString::fromStdString(line).split(' ')) words.push_back(w.toStdString());
  for (const std::string& paper : {grid, ruling}) {
    size_t asked = 0;
    BuildLikeService(paper + "0 g\n" + text, asked);
    const std::vector<TRecordedRequest> requests = engine_.Requests();
    ASSERT_EQ(requests.size(), asked + 2);
    std::string sent;
    for (size_t k = asked; k < requests.size(); ++k) sent += " " + GoogleText(requests[k]) + " ";
    std::replace(sent.begin(), sent.end(), '\r', ' ');
    std::replace(sent.begin(), sent.end(), '\n', ' ');
    for (const std::string& w : words) EXPECT_NE(sent.find(" " + w + " "), std::string::npos) << w << " not sent whole";
  }

  std::string table = "0 G 0.5 w\n";
  for (int r = 0; r <= 40; ++r) table += "56 " + std::to_string(740 - 16 * r) + " m 556 " + std::to_string(740 - 16 * r) + " l S\n";
  for (int k = 0; k <= 6; ++k) {
    const std::string x = std::to_string(56 + 500.0 * k / 6);
    table += x + " 740 m " + x + " 100 l S\n";
  }
  for (int n = 0; n < 240; ++n)
    table += Helvetica(60 + 500.0 * (n % 6) / 6, 729 - 16.0 * (n / 6), 9, "Label " + std::to_string(n));
  size_t asked = 0;
  auto creator = BuildLikeService(table, asked);
  EXPECT_EQ(creator->Message(), "");
  const size_t requests = engine_.Requests().size() - asked;
  EXPECT_GE(requests, 1u);
  EXPECT_LE(requests, 5u);
  size_t cells = 0;
  for (const TTextRect& r : creator->PdfRects()) {
    if (r.Text.rfind("Label ", 0) != 0) continue;
    ++cells;
    EXPECT_EQ(r.TargetText, PseudoTranslation(txt::Trim(r.Text))) << r.Text;
  }
  EXPECT_EQ(cells, 240u);
}

// A reply to a table's cells that holds another number of paragraphs than
// cells is asked again one cell a request: every cell is translated all
// the same, and the page says how it went.
TEST_F(PageCreatorTest, AMiscountedTableReplyIsAskedAgainCellByCellAndSaid) {
  const std::vector<std::vector<TableCell>> table = TableCells();
  std::string content;
  for (size_t r = 0; r < table.size(); ++r)
    for (const TableCell& cell : table[r]) content += Helvetica(cell.left, RowBaseline(r), 10, cell.text);
  for (double x : {66.0, 150.0, 240.0, 340.0, 420.0})
    content += "0 G 0.5 w " + std::to_string(x) + " 712 m " + std::to_string(x) + " 624 l S\n";
  for (double y : {712.0, 696.0, 680.0, 664.0, 648.0, 624.0}) content += "0 g 66 " + std::to_string(y) + " 354 0.5 re f\n";
  TRawPdf raw;
  raw.AddPage(content);
  Open(raw.Bytes());
  engine_.Respond([](const TRecordedRequest& r) {
    std::vector<std::string> paragraphs = SplitPageText(GoogleText(r));
    if (paragraphs.size() < 2) return Google(PseudoTranslation(GoogleText(r)));
    paragraphs.pop_back();
    return Google(PseudoTranslation(JoinText(paragraphs)));
  });
  auto creator = Creator(teGoogle, true);
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  EXPECT_EQ(creator->Message(), "표의 번역문이 칸 수와 맞지 않아 칸마다 따로 번역했습니다.");
  EXPECT_EQ(creator->KeptSourceBlocks(), 0);
  const std::vector<TRecordedRequest> requests = engine_.Requests();
  ASSERT_GT(requests.size(), 2u);
  EXPECT_GT(SplitPageText(GoogleText(requests.front())).size(), 1u) << "the cells went together first";
  for (size_t k = 1; k < requests.size(); ++k)
    EXPECT_LE(SplitPageText(GoogleText(requests[k])).size(), 1u) << "then one cell a request";
  Reopened out(target_, SavedFile("miscounted.pdf"));
  out.view.SetPageNumber(out.pdf.GetPageCount());
  const std::string text = out.Text();
  for (const char* word : {"Country", "Population", "Jakarta", "republics"})
    EXPECT_EQ(text.find(word), std::string::npos) << word << " left untranslated";
}

// A stamp set at an angle across a page (a grey "DRAFT" at 45 degrees)
// takes no block in: each question is sent alone and written at its place
// in its own size, the stamp is not sent and keeps its glyphs, and the
// page is whole.
TEST_F(PageCreatorTest, AStampAtAnAngleLeavesTheQuestionsInTheirPlaces) {
  const std::vector<std::string> questions = {
      "1. What is the capital of Austria?", "2. Name three rivers of Germany.",
      "3. How many people live in Prague?", "4. Which language is spoken in Hungary?"};
  std::string content;
  for (size_t k = 0; k < questions.size(); ++k) content += Helvetica(72, 700 - 40.0 * k, 10, questions[k]);
  content += "q 0.8 g BT /F1 90 Tf 0.7071 0.7071 -0.7071 0.7071 120 480 Tm (DRAFT) Tj ET Q\n";
  TRawPdf raw;
  raw.AddPage(content);
  Open(raw.Bytes());
  AnswerLikeService(engine_);
  auto c = Creator(teGoogle, true);
  ASSERT_TRUE(c->Execute()) << c->Message();
  EXPECT_EQ(c->Message(), "") << "the page is whole";

  std::vector<std::string> sent, expected;
  for (const TRecordedRequest& r : engine_.Requests()) sent.push_back(NoSpace(GoogleText(r)));
  for (const std::string& q : questions) expected.push_back(NoSpace(q));
  std::sort(sent.begin(), sent.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sent, expected) << "each question alone, the stamp not at all";

  Reopened out(target_, SavedFile("stamp.pdf"));
  // The stamp's glyphs, at their angle.
  const std::u16string text = out.view.Text(0, out.view.GetCharacterCount());
  const size_t stamp = text.find(u"DRAFT");
  ASSERT_NE(stamp, std::u16string::npos) << "the stamp keeps its glyphs";
  EXPECT_TRUE(out.view.CharacterAtAngle(static_cast<int>(stamp)));
  // Each question's translation on its row, in its size.
  std::vector<int> onRow(questions.size(), 0);
  for (int i = 0; i < out.view.GetCharacterCount(); ++i) {
    const char16_t ch = out.view.GetCharacter(i);
    if (ch < 0xAC00 || ch > 0xD7A3) continue;
    EXPECT_LE(out.view.GetFontSize(i), 11);
    const TPdfRectangle b = out.view.GetCharacterPageRectangle(i);
    for (size_t k = 0; k < questions.size(); ++k)
      if (std::abs(b.Bottom - (700 - 40.0 * k)) < 4) ++onRow[k];
  }
  for (size_t k = 0; k < questions.size(); ++k) EXPECT_GT(onRow[k], 0) << questions[k];
}

// A page whose only text is set at an angle (a page turned on its side):
// the page is built with its glyphs as drawn, nothing is sent, and the
// kept lines are said as blocks left in the source language.
TEST_F(PageCreatorTest, APageOfTextAtAnAngleOnlyIsBuiltAsDrawnAndSaid) {
  std::string content;
  for (int k = 0; k < 3; ++k)
    content += "BT /F1 12 Tf 0 1 -1 0 " + std::to_string(100 + 30 * k) + " 100 Tm (Sideways line " +
               std::to_string(k + 1) + ") Tj ET\n";
  TRawPdf raw;
  raw.AddPage(content);
  Open(raw.Bytes());
  AnswerLikeService(engine_);
  auto c = Creator(teGoogle, true);
  ASSERT_TRUE(c->Execute()) << c->Message();
  EXPECT_TRUE(engine_.Requests().empty());
  EXPECT_EQ(c->KeptSourceBlocks(), 3);
  EXPECT_FALSE(c->KeptSourceReason().empty());
  ASSERT_EQ(target_.GetPageCount(), 1);
  Reopened out(target_, SavedFile("sideways.pdf"));
  const std::u16string text = out.view.Text(0, out.view.GetCharacterCount());
  for (const char16_t* line : {u"Sideways line 1", u"Sideways line 2", u"Sideways line 3"})
    EXPECT_NE(text.find(line), std::u16string::npos) << "glyphs kept as drawn";
}

// A line of prose holding a formula: the formula goes to the engine as a
// token and comes back as the source's own glyphs inside the translated
// line; an engine that loses the token leaves the block as drawn, said.
TEST_F(PageCreatorTest, FormulasInsideProseAreHeldOutAndDrawnBackAsTheirGlyphs) {
  const std::string line =
      "BT /F1 12 Tf 72 700 Td (Then every preimage ) Tj /F2 12 Tf (f) Tj /F1 8 Tf 4 Ts (-1) Tj 0 Ts "
      "/F1 12 Tf (\\() Tj /F2 12 Tf (U) Tj /F1 12 Tf (\\) is open in the space.) Tj ET\n";
  struct Case {
    const char* what;
    std::function<std::string(const std::string&)> engine;
    bool drawnBack;
  };
  const Case cases[] = {
      {"as sent", [](const std::string& q) { return PseudoTranslation(q); }, true},
      {"spaced and lower case",
       [](const std::string& q) {
         std::string t = PseudoTranslation(q);
         const size_t at = t.find("[F1]");
         return at == std::string::npos ? t : t.replace(at, 4, "[ f1 ]");
       },
       true},
      {"lost", [](const std::string& q) { return std::string("번역 문장입니다"); }, false},
      {"repeated", [](const std::string& q) { return "[F1] " + PseudoTranslation(q); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TRawPdf raw;
    raw.AddPage(line, "/MediaBox [0 0 612 792]", MathFonts);
    Open(raw.Bytes());
    target_.CreateDocument();
    target_.LoadFont(TestFontFile());
    engine_.Respond([&](const TRecordedRequest& r) { return Google(c.engine(GoogleText(r))); });
    const size_t before = engine_.Requests().size();
    auto creator = Creator(teGoogle, true);
    ASSERT_TRUE(creator->Execute()) << creator->Message();
    // The formula never reaches the engine as its characters.
    const std::string sent = SentSince(before);
    EXPECT_NE(sent.find("[F1]"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("\u03C6"), std::string::npos) << sent;
    // What users read shows the formula as its characters.
    ASSERT_EQ(creator->PdfRects().size(), 1u);
    const TTextRect& r = creator->PdfRects()[0];
    EXPECT_EQ(r.TargetText.find("[F"), std::string::npos) << r.TargetText;
    EXPECT_NE(r.TargetText.find("\u03C6"), std::string::npos) << r.TargetText;
    EXPECT_EQ(creator->KeptSourceBlocks(), c.drawnBack ? 0 : 1);

    Reopened out(target_, SavedFile(std::string("pieces-") + c.what + ".pdf"));
    std::vector<ShownChar> symbols, hangul;
    for (const ShownChar& ch : CharsIn(out.view, TPdfRectangle{0, 792, 612, 0})) {
      if (ch.font == "Symbol") symbols.push_back(ch);
      if (ch.c >= 0xAC00 && ch.c <= 0xD7A3) hangul.push_back(ch);
    }
    // Both glyphs of the formula, once each, as the source's own.
    ASSERT_EQ(symbols.size(), 2u);
    EXPECT_EQ(symbols[0].c, u'\u03C6');
    EXPECT_EQ(symbols[1].c, u'\u03A5');
    if (!c.drawnBack) {
      EXPECT_TRUE(hangul.empty());
      EXPECT_NEAR(symbols[0].box.Bottom, 700, 4);
      continue;
    }
    // Drawn back inside the written line, on its height, and no letter
    // of the translation over them.
    ASSERT_FALSE(hangul.empty());
    for (const ShownChar& s : symbols) {
      EXPECT_LT(std::abs((s.box.Top + s.box.Bottom) / 2 - (hangul[0].box.Top + hangul[0].box.Bottom) / 2), 6);
      for (const ShownChar& h : hangul)
        EXPECT_FALSE(h.box.Left < s.box.Right - 0.5 && h.box.Right > s.box.Left + 0.5 &&
                     h.box.Bottom < s.box.Top && h.box.Top > s.box.Bottom)
            << "a letter over the formula";
    }
    EXPECT_EQ(OverlappingLines(out.view), 0);
  }
}

// A piece taller than the letters of its line (a large sign set lower than
// the text, with an exponent) is drawn back whole inside its written line,
// and that line stands far enough from the lines above and below it that
// no letter of the translation comes over the piece.
TEST_F(PageCreatorTest, TallPiecesTakeTheRoomTheyNeedInTheirLines) {
  const std::string lines =
      "BT /F1 12 Tf 72 724 Td (The values of the set are taken one after the other here.) Tj ET\n"
      "BT /F1 12 Tf 72 700 Td (We write their sum as ) Tj /F2 30 Tf -9 Ts (S) Tj /F1 8 Tf 12 Ts (1/2) Tj 0 Ts "
      "/F1 12 Tf ( and call it the total of the set.) Tj ET\n"
      "BT /F1 12 Tf 72 676 Td (The total stays the same when the values are reordered.) Tj ET\n";
  OpenPageWithFormulas(lines);
  auto creator = Creator(teGoogle, true);
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  EXPECT_EQ(creator->KeptSourceBlocks(), 0);

  Reopened out(target_, SavedFile("tall-piece.pdf"));
  std::vector<ShownChar> sums, hangul;
  for (const ShownChar& ch : CharsIn(out.view, TPdfRectangle{0, 792, 612, 0})) {
    if (ch.font == "Symbol") sums.push_back(ch);
    if (ch.c >= 0xAC00 && ch.c <= 0xD7A3) hangul.push_back(ch);
  }
  ASSERT_EQ(sums.size(), 1u);
  EXPECT_EQ(sums[0].c, u'\u03A3');
  ASSERT_FALSE(hangul.empty());
  const TPdfRectangle& s = sums[0].box;
  for (const ShownChar& h : hangul)
    EXPECT_FALSE(h.box.Left < s.Right - 0.5 && h.box.Right > s.Left + 0.5 && h.box.Bottom < s.Top - 0.5 &&
                 h.box.Top > s.Bottom + 0.5)
        << "a letter over the piece";
  EXPECT_EQ(OverlappingLines(out.view), 0);
}

// The bars and rules of formulas inside prose (an overline over X, a
// fraction's bar between a and b, a radical's rule over x), drawn as
// paths, go with their formulas: each is drawn once, beside its own
// glyphs where the formula was drawn back, none stays where the formula
// left and none runs through the translation. Nothing else of the page
// comes along with a formula: a figure's paths and picture are drawn once,
// in the page's layer.
TEST_F(PageCreatorTest, BarsAndRulesGoWithTheirFormulas) {
  const std::string content =
      "BT /F1 12 Tf 1 0 0 1 72 700 Tm (The mean ) Tj /F2 12 Tf 1 0 0 1 129.36 700 Tm (C) Tj "
      "/F1 12 Tf 1 0 0 1 138.02 700 Tm ( of the sample equals ) Tj "
      "/F2 8 Tf 1 0 0 1 255.5 704.5 Tm (a) Tj 1 0 0 1 255.7 695 Tm (b) Tj "
      "/F1 12 Tf 1 0 0 1 261.47 700 Tm ( times ) Tj "
      "/F2 12 Tf 1 0 0 1 296.81 700 Tm (\\326) Tj 1 0 0 1 303.4 700 Tm (x) Tj "
      "/F1 12 Tf 1 0 0 1 309.31 700 Tm ( for every word here.) Tj ET\n"
      "129.9 710.2 7.6 0.5 re f 255.4 702.6 5.4 0.4 re f 303.4 709.4 5.9 0.4 re f\n"
      // A figure below: a frame, a curve and a picture.
      "q 0.5 w 100 300 200 150 re S 110 310 m 150 420 200 320 290 440 c S Q\n"
      "q 50 0 0 40 120 340 cm /Im Do Q\n";
  TRawPdf raw;
  const int image = raw.AddStream(
      "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
      std::string("\x00\xff\xff\x00", 4));
  std::string fonts = MathFonts;
  raw.AddPage(content, "/MediaBox [0 0 612 792]",
              fonts + " /XObject << /Im " + std::to_string(image) + " 0 R >>");
  const std::string source = raw.Bytes();
  Open(source);
  target_.CreateDocument();
  target_.LoadFont(TestFontFile());
  engine_.Respond([&](const TRecordedRequest& r) { return Google(PseudoTranslation(GoogleText(r))); });
  auto creator = Creator(teGoogle, true);
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  EXPECT_EQ(creator->KeptSourceBlocks(), 0);

  const std::string file = SavedFile("bars.pdf");
  Reopened out(target_, file);
  const TDrawingCounts was = CountDrawing(source, 1), now = CountDrawing(ReadFileText(file), 1);
  EXPECT_EQ(now.fills, was.fills) << "each bar drawn once";
  EXPECT_EQ(now.strokes, was.strokes);
  EXPECT_EQ(now.images, was.images);
  // The formulas' glyphs as drawn back, and the translation's letters.
  std::vector<ShownChar> math, hangul;
  for (const ShownChar& ch : CharsIn(out.view, TPdfRectangle{0, 792, 612, 0})) {
    if (ch.font == "Symbol") math.push_back(ch);
    if (ch.c >= 0xAC00 && ch.c <= 0xD7A3) hangul.push_back(ch);
  }
  ASSERT_FALSE(hangul.empty());
  auto glyph = [&](char16_t c) {
    for (const ShownChar& m : math)
      if (m.c == c) return m.box;
    std::string all;
    for (const ShownChar& m : math) all += std::to_string(static_cast<int>(m.c)) + " ";
    ADD_FAILURE() << "no glyph " << static_cast<int>(c) << " among " << all;
    return TPdfRectangle{};
  };
  auto across = [](const TPdfRectangle& a, const TPdfRectangle& b) {
    return std::min(a.Right, b.Right) - std::max(a.Left, b.Left);
  };
  const TPdfRectangle chi = glyph(u'\u03A7'), alpha = glyph(u'\u03B1'), beta = glyph(u'\u03B2'),
                      xi = glyph(u'\u03BE');
  std::vector<TPdfRectangle> bars;
  for (const TPdfRectangle& p : now.paths)
    if (std::abs(p.Top - p.Bottom) < 1 && std::abs(p.Right - p.Left) < 12) bars.push_back(p);
  ASSERT_EQ(bars.size(), 3u);
  int over = 0, between = 0, rule = 0;
  for (const TPdfRectangle& b : bars) {
    // Over X, between a and b, over x: beside its own glyphs.
    over += across(b, chi) > 4 && b.Bottom >= chi.Top - 1 && b.Bottom < chi.Top + 6;
    between += across(b, alpha) > 2 && across(b, beta) > 2 && b.Top <= alpha.Bottom + 2 && b.Bottom >= beta.Top - 2;
    rule += across(b, xi) > 3 && b.Bottom >= xi.Top - 3 && b.Bottom < xi.Top + 4;
    for (const ShownChar& h : hangul)
      EXPECT_FALSE(across(b, h.box) > 0 && b.Top > h.box.Bottom && b.Bottom < h.box.Top) << "a bar through the translation";
  }
  EXPECT_EQ(over, 1);
  EXPECT_EQ(between, 1);
  EXPECT_EQ(rule, 1);
}

// A page build that throws while it writes its text (here the hook called
// between blocks) takes its formula pieces' inline boxes off the target and
// its measurer: text with an inline box written into the same target after
// the page creator is gone is measured and drawn without them, and nothing
// calls into the page creator.
TEST_F(PageCreatorTest, ABuildThatThrowsLeavesNoInlineBoxesInTheTarget) {
  const std::string line =
      "BT /F1 12 Tf 72 700 Td (Then every preimage ) Tj /F2 12 Tf (f) Tj /F1 8 Tf 4 Ts (-1) Tj 0 Ts "
      "/F1 12 Tf (\\() Tj /F2 12 Tf (U) Tj /F1 12 Tf (\\) is open in the space.) Tj ET\n";
  OpenPageWithFormulas(line);
  std::string boxed = "x";
  AppendUtf8(boxed, InlineBoxBase);
  boxed += "y";
  const std::shared_ptr<TPdfTextMeasurer> measurer = target_.TextMeasurer(TestFontFile());
  measurer->SetFontSize(12);
  const double unboxed = measurer->TextWidth(boxed);
  {
    auto creator = Creator(teGoogle, true);
    bool pieces = false;
    creator->ProcessMessages = [&] {
      // The piece's box is on the measurer while the page's text is written.
      pieces = measurer->TextWidth(boxed) > unboxed;
      throw std::runtime_error("stopped");
    };
    EXPECT_THROW(creator->Execute(), std::runtime_error);
    EXPECT_TRUE(pieces);
  }
  EXPECT_EQ(target_.GetPageCount(), 0);
  EXPECT_DOUBLE_EQ(measurer->TextWidth(boxed), unboxed);
  target_.AddPage(1, 612, 792);
  EXPECT_TRUE(target_.CreateText(Utf8ToUtf16(boxed), 12, 72, 700, clBlack, 255));
  Reopened out(target_, SavedFile("after-throw.pdf"));
  EXPECT_EQ(NoSpace(out.Text()), "xy");
}

// A piece takes only its own glyphs: a comma of the line above that
// reaches into the box of the piece's tall sign stays with its line and
// does not come along where the piece is drawn back.
TEST_F(PageCreatorTest, APieceLeavesItsNeighboursPunctuation) {
  OpenPageWithFormulas(
      "BT /F1 12 Tf 1 0 0 1 200 716 Tm (10) Tj 1 0 0 1 224.6 716 Tm (, 20, 30, 40, 50, 60) Tj ET\n"
      "BT /F1 12 Tf 1 0 0 1 72 700 Tm (The area under the curve is ) Tj /F2 24 Tf 1 0 0 1 222.07 700 Tm (\\362) Tj "
      "/F2 12 Tf 1 0 0 1 229.2 700 Tm (f) Tj /F1 12 Tf 1 0 0 1 236 700 Tm ( for the whole range here.) Tj ET\n");
  auto creator = Creator(teGoogle, true);
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  Reopened out(target_, SavedFile("commas.pdf"));
  auto count = [](TPdfView& view, char16_t c) {
    int n = 0;
    for (int i = 0; i < view.GetCharacterCount(); ++i) n += view.GetCharacter(i) == c;
    return n;
  };
  EXPECT_EQ(count(out.view, u','), count(view_, u','));
  EXPECT_EQ(count(out.view, u'\u222B'), 1) << "the piece is drawn";
}

// An index set in the text font (κ with "Nor") and the number that closes
// the relation ("= 0") belong to the formula: neither is sent as a word,
// and both are drawn as the source's glyphs with it.
TEST_F(PageCreatorTest, AnIndexInTheTextFontAndAClosingNumberStayWithTheirFormula) {
  OpenPageWithFormulas(
      "BT /F1 12 Tf 1 0 0 1 72 700 Tm (Then the value ) Tj /F2 12 Tf 1 0 0 1 155 700 Tm (k) Tj "
      "/F1 8 Tf 1 0 0 1 161.6 697.5 Tm (Nor) Tj /F1 12 Tf 1 0 0 1 176 700 Tm ( = 0 holds for every point here.) Tj ET\n");
  const size_t before = engine_.Requests().size();
  auto creator = Creator(teGoogle, true);
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  const std::string sent = SentSince(before);
  EXPECT_EQ(sent.find("Nor"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("0"), std::string::npos) << sent;
  Reopened out(target_, SavedFile("index.pdf"));
  std::u16string drawn;
  for (const ShownChar& ch : CharsIn(out.view, TPdfRectangle{0, 792, 612, 0}))
    if (ch.font == "Helvetica") drawn += ch.c;
  EXPECT_EQ(drawn, u"Nor=0") << "the index and the relation as the source's glyphs";
}

// A listing set in a monospaced font keeps its lines: each line is a
// block of its own, sent on its own, never joined to the next or to the
// prose above it, and the signs of its code (":=", "<", "^") make no
// formula of it.
TEST_F(PageCreatorTest, CodeKeepsItsLines) {
  const char* const code[] = {"% set the counter first", "x := y + 1;", "if a < b then c := a ^ 2;",
                              "% done with the counter"};
  std::string content = "BT /F1 12 Tf 72 724 Td (The following listing sets the counter and tests it.) Tj ET\n"
                        "BT /F4 10 Tf 72 700 Td 12 TL";
  for (const char* line : code) content += std::string(" (") + line + ") '";
  content += " ET\n";
  TRawPdf raw;
  raw.AddPage(content, "/MediaBox [0 0 612 792]",
              "/Font << /F1 3 0 R /F4 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >>");
  Open(raw.Bytes());
  target_.CreateDocument();
  target_.LoadFont(TestFontFile());
  engine_.Respond([](const TRecordedRequest& r) { return Google(PseudoTranslation(GoogleText(r))); });
  auto creator = Creator(teGoogle, true);
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  for (const char* line : code) {
    SCOPED_TRACE(line);
    int found = 0;
    for (const TTextRect& r : creator->PdfRects()) {
      if (NoSpace(r.Text).find(NoSpace(line)) == std::string::npos) continue;
      ++found;
      EXPECT_EQ(r.Text.find("[F"), std::string::npos) << r.Text;
      EXPECT_EQ(NoSpace(r.Text), NoSpace(line)) << "a line of code joined to another";
    }
    std::string all;
    for (const TTextRect& r : creator->PdfRects()) all += "[" + r.Text + "]";
    EXPECT_EQ(found, 1) << all;
  }
}

// A listing set as tightly as a manual sets it (8 points on 9): its lines'
// glyph boxes reach into one another. Each line still keeps its line: a line
// given back unchanged keeps its glyphs, a translated one, however long, is
// written on its own line where its ink starts (its indent), never joined to
// the line below it nor broken, and no written line runs into another.
TEST_F(PageCreatorTest, TouchingCodeLinesKeepTheirLines) {
  const char* const code[] = {"def caps(canvas):", "    canvas.setLineWidth(5)",
                              "    star(canvas, \"Default\", \"no projection\",xcenter = 1*inch,",
                              "         nvertices=4)", "    canvas.setLineCap(1)",
                              "    star(canvas, \"Round cap\", \"1: ends in half circle\", nvertices=4)"};
  std::string content = "BT /F1 11 Tf 72 724 Td (The line cap setting is shown by the listing below.) Tj ET\n"
                        "BT /F4 8 Tf 90 700 Td 9 TL";
  for (const char* line : code) {
    std::string escaped;
    for (const char* c = line; *c; ++c) escaped += *c == '(' || *c == ')' ? std::string("\\") + *c : std::string(1, *c);
    content += " (" + escaped + ") '";
  }
  content += " ET\n";
  TRawPdf raw;
  raw.AddPage(content, "/MediaBox [0 0 612 792]",
              "/Font << /F1 3 0 R /F4 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >>");
  Open(raw.Bytes());
  TArrayPdfRect sourceLines;
  GroupingToLine(view_, sourceLines);
  target_.CreateDocument();
  target_.LoadFont(TestFontFile());
  engine_.Respond([](const TRecordedRequest& r) {
    const std::string text = GoogleText(r);
    if (text.find("canvas.set") != std::string::npos) return Google(text);
    return Google(PseudoTranslation(text) + " 가나다라마바사아자차");
  });
  auto creator = Creator(teGoogle, true);
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  for (const char* line : code) {
    SCOPED_TRACE(line);
    int found = 0;
    for (const TTextRect& r : creator->PdfRects()) found += NoSpace(r.Text) == NoSpace(line);
    EXPECT_EQ(found, 1) << "a line of code joined to another";
  }
  const std::string file = SavedFile("touching-code.pdf");
  Reopened out(target_, file);
  TArrayPdfRect lines;
  GroupingToLine(out.view, lines);
  EXPECT_LE(OverlappingLinePairs(lines), OverlappingLinePairs(sourceLines));
  // Each line of the listing is one line of the page, starting where its
  // ink did: after its indent of blanks 0.6 of 8 points wide each.
  std::string all;
  for (const TTextRect& l : lines) all += "[" + l.Text + "]";
  size_t k = 0;
  for (const TTextRect& s : sourceLines) {
    if (s.Text.find("listing below") != std::string::npos) continue;
    ASSERT_LT(k, std::size(code));
    const std::string line = code[k++];
    SCOPED_TRACE(line);
    const double ink = (90 + 0.6 * 8 * static_cast<double>(line.find_first_not_of(' '))) * 96 / 72;
    int same = 0;
    for (const TTextRect& l : lines) {
      const double middle = (l.Top + l.Bottom) / 2;
      if (middle < s.Top || middle > s.Bottom) continue;
      ++same;
      EXPECT_NEAR(l.Left, ink, 3) << l.Text;
    }
    EXPECT_EQ(same, 1) << all;
  }
}

// A translation that would need its formula's glyphs set smaller than the
// smallest legible size (an exponent under 4 points, where the source's is
// not) is set no smaller than that and cut at its block's edge, and the
// page says it was cut.
TEST_F(PageCreatorTest, NoPieceGlyphUnderTheSmallestSize) {
  OpenPageWithFormulas(
      "BT /F1 10 Tf 72 700 Td (The square of the value is written as ) Tj /F2 10 Tf (x) Tj /F1 6 Tf 3 Ts (2) Tj "
      "0 Ts /F1 10 Tf ( in this) Tj ET\n"
      "BT /F1 10 Tf 72 688 Td (text and it is used in the rest of the book.) Tj ET\n");
  engine_.Respond([](const TRecordedRequest& r) {
    std::string t = PseudoTranslation(GoogleText(r));
    for (int k = 0; k < 12; ++k) t += " 가나다라마바사아자차카타파하";
    return Google(t);
  });
  auto creator = Creator(teGoogle, true);
  ASSERT_TRUE(creator->Execute()) << creator->Message();
  EXPECT_FALSE(creator->Message().empty()) << "the cut is said";
  const std::string file = SavedFile("smallest.pdf");
  Reopened out(target_, file);
  EXPECT_GE(CountDrawing(ReadFileText(file), 1).smallestGlyph, 4 - 0.01);
}

namespace {

// A prose line holding the formula f⁻¹(U) (in Symbol: φ⁻¹(Υ)).
const char* const PreimageLine =
    "BT /F1 12 Tf 72 700 Td (Then every preimage ) Tj /F2 12 Tf (f) Tj /F1 8 Tf 4 Ts (-1) Tj 0 Ts "
    "/F1 12 Tf (\\() Tj /F2 12 Tf (U) Tj /F1 12 Tf (\\) is open in the space.) Tj ET\n";

// The prompt of a language model's request.
std::string PromptOf(const TRecordedRequest& r) {
  const Json body = Json::parse(r.Body);
  if (r.Path == "/v1/chat/completions") return body["messages"][1]["content"];
  if (r.Path == "/v1/messages") return body["messages"][0]["content"][0]["text"];
  if (r.Path == "/api/chat") return body["messages"][0]["content"];
  return body["contents"][0]["parts"][0]["text"];
}

// The value of a field of a form ("a=1&b=2"), decoded.
std::string FormValue(const std::string& form, const std::string& name) {
  for (size_t at = 0; at < form.size();) {
    const size_t end = std::min(form.find('&', at), form.size());
    if (form.compare(at, name.size() + 1, name + "=") == 0)
      return UrlDecoded(form.substr(at + name.size() + 1, end - at - name.size() - 1));
    at = end + 1;
  }
  return {};
}

// The texts a request of any kind of engine carries: Google's sentences,
// DeepL's form field, the local server's "q", a language model's page of
// HTML paragraphs (one text each).
std::vector<std::string> RequestTexts(const TRecordedRequest& r) {
  if (r.Path == "/translate_a/single") return {GoogleText(r)};
  if (r.Path == "/v2/translate") return {FormValue(r.Body, "text")};
  if (r.Path == "/translate") return {Json::parse(r.Body)["q"].get<std::string>()};
  const std::string prompt = PromptOf(r);
  const size_t at = prompt.find("<p>");
  return SplitPageText(at == std::string::npos ? std::string() : prompt.substr(at));
}

// Stands in for every kind of engine at one address: each text a request
// carries comes back as Translate makes it, in that engine's own reply.
void AnswerAsEveryEngine(TFakeService& fake, std::function<std::string(const std::string&)> translate) {
  fake.Respond([translate = std::move(translate)](const TRecordedRequest& r) {
    std::vector<std::string> texts = RequestTexts(r);
    for (std::string& t : texts) t = translate(t);
    if (r.Path == "/translate_a/single") return Google(texts[0]);
    if (r.Path == "/v2/translate")
      return TFakeReply::Json(Json{{"translations", Json::array({{{"text", texts[0]}}})}}.dump());
    if (r.Path == "/translate") return TFakeReply::Json(Json{{"translated_text", texts[0]}}.dump());
    return TFakeReply::LLMAnswer(JoinText(texts));
  });
}

}  // namespace

// Each kind of engine gets a formula inside a prose line as a token in its
// own request (Google's sentences, DeepL's form, a language model's page of
// HTML paragraphs) and gives the token back as engines do: spaces put in or
// left out, the letter in the other case, full-width brackets. Wherever the
// token comes back readable the formula is drawn back as its glyphs; lost,
// repeated or foreign, the block keeps its source glyphs as drawn and is
// said as a kept block.
TEST_F(PageCreatorTest, FormulaTokensMakeTheRoundTripThroughEveryKindOfEngine) {
  settings_.EngineInfo.Endpoints.DeepLFree = engine_.Url();
  settings_.EngineInfo.Endpoints.OpenAI = engine_.Url();
  settings_.EngineInfo.Endpoints.Gemini = engine_.Url();
  settings_.EngineInfo.Endpoints.Claude = engine_.Url();
  settings_.EngineInfo.Server = engine_.Url();
  settings_.EngineInfo.APIKey = "key";
  settings_.EngineInfo.Model = "model";
  const std::pair<const char*, TTranslationEngine> engines[] = {{"Google", teGoogle}, {"DeepL", teDeepL},
                                                               {"OpenAI", teOpenAI}, {"Gemini", teGemini},
                                                               {"Claude", teClaude}, {"Ollama", teOllama}};
  // Tokens are numbered through the page: the first paragraph's formula is
  // [F1], the second's [F2]. Each change is made to every token of a text.
  auto swap = [](const std::string& from, const std::string& to) {
    return [from, to](const std::string& t) {
      std::string out = t;
      for (const char* n : {"1", "2"})
        out = txt::ReplaceAll(out, txt::ReplaceAll(from, "#", n), txt::ReplaceAll(to, "#", n));
      return out;
    };
  };
  auto other = [](const std::string& t) {  // a token moved to the other paragraph
    if (t.find("[F1]") != std::string::npos) return txt::ReplaceAll(t, "[F1]", "[F2]");
    return txt::ReplaceAll(t, "[F2]", "[F1]");
  };
  struct Change {
    const char* what;
    std::function<std::string(const std::string&)> change;
    bool drawnBack;
  };
  const Change changes[] = {
      {"as sent", [](const std::string& t) { return t; }, true},
      {"spaces inside, other case", swap("[F#]", "[ f # ]"), true},
      {"full-width", swap("[F1]", "\uFF3B\uFF26\uFF11\uFF3D"), true},
      {"spaces around left out", swap(" [F#] ", "[F#]"), true},
      {"lost", swap("[F#]", ""), false},
      {"repeated", swap("[F#]", "[F#] [F#]"), false},
      {"foreign", swap("[F#]", "[F#] [F9]"), false},
      {"moved to the other paragraph", other, false},
  };
  // Two paragraphs with a formula each: a language model gets both in one
  // page request, each with its own token.
  TRawPdf raw;
  raw.AddPage(std::string(PreimageLine) +
                  "BT /F1 12 Tf 72 600 Td (Each value ) Tj /F2 12 Tf (g) Tj /F1 12 Tf ( lies inside the closed "
                  "interval.) Tj ET\n",
              "/MediaBox [0 0 612 792]", MathFonts);
  const std::string source = raw.Bytes();
  for (const auto& [name, engine] : engines) {
    for (const Change& c : changes) {
      SCOPED_TRACE(std::string(name) + ", " + c.what);
      Open(source);
      target_.CreateDocument();
      target_.LoadFont(TestFontFile());
      AnswerAsEveryEngine(engine_, [&](const std::string& q) { return c.change(PseudoTranslation(q)); });
      const size_t before = engine_.Requests().size();
      auto creator = Creator(engine, true);
      ASSERT_TRUE(creator->Execute()) << creator->Message();
      std::string sent;
      const std::vector<TRecordedRequest> requests = engine_.Requests();
      for (size_t k = before; k < requests.size(); ++k)
        for (const std::string& t : RequestTexts(requests[k])) sent += t;
      EXPECT_NE(sent.find("preimage [F1] is"), std::string::npos) << sent;
      EXPECT_NE(sent.find("value [F2] lies"), std::string::npos) << sent;
      EXPECT_EQ(sent.find("\u03C6"), std::string::npos) << sent;
      EXPECT_EQ(sent.find("\u03B3"), std::string::npos) << sent;
      if (engine != teGoogle && engine != teDeepL) {
        EXPECT_EQ(requests.size() - before, 1u) << "one page request";
      }
      EXPECT_EQ(creator->KeptSourceBlocks(), c.drawnBack ? 0 : 2);
      // What users read shows each block's own formula as its characters.
      ASSERT_EQ(creator->PdfRects().size(), 2u);
      std::string shown;
      for (const TTextRect& r : creator->PdfRects()) {
        EXPECT_EQ(r.TargetText.find("F1"), std::string::npos) << r.TargetText;
        EXPECT_EQ(r.TargetText.find("F2"), std::string::npos) << r.TargetText;
        EXPECT_EQ(r.TargetText.find("\uFF26"), std::string::npos) << r.TargetText;
        EXPECT_NE(r.TargetText.find(r.Text.find("value") == std::string::npos ? "\u03C6" : "\u03B3"),
                  std::string::npos)
            << r.TargetText;
      }

      Reopened out(target_, SavedFile("tokens.pdf"));
      std::vector<ShownChar> symbols;
      size_t hangul = 0;
      for (const ShownChar& ch : CharsIn(out.view, TPdfRectangle{0, 792, 612, 0})) {
        if (ch.font == "Symbol") symbols.push_back(ch);
        if (ch.c >= 0xAC00 && ch.c <= 0xD7A3) ++hangul;
      }
      // The formulas' glyphs once each, whatever became of their tokens.
      ASSERT_EQ(symbols.size(), 3u);
      EXPECT_EQ(symbols[0].c, u'\u03C6');
      EXPECT_EQ(symbols[1].c, u'\u03A5');
      EXPECT_EQ(symbols[2].c, u'\u03B3');
      EXPECT_EQ(hangul > 0, c.drawnBack);
    }
  }
}

// A right-to-left translation: the formula stands where its token stands,
// read from the right, and keeps its own left-to-right order, also when
// the translation starts with it; between Latin words it stands in their
// left-to-right order.
TEST_F(PageCreatorTest, PiecesInARightToLeftTranslationKeepTheirOwnOrder) {
  const std::string before = "كل صورة عكسية";
  const std::string after = "مفتوحة في الفضاء";
  auto letters = [](const std::string& s) {
    size_t n = 0;
    for (char32_t c : txt::Utf8ToUtf32(s)) n += c >= 0x0600 && c <= 0x06FF;
    return n;
  };
  struct Case {
    const char* what;
    std::string answer;
    size_t right, left;            // Arabic letters right and left of the formula
    size_t latinRight, latinLeft;  // Latin letters right and left of it
  } cases[] = {
      {"inside", before + " [F1] " + after + ".", letters(before), letters(after), 0, 0},
      {"first", "[F1] " + after + ".", 0, letters(after), 0, 0},
      {"between Latin words", before + " PDF [F1] file " + after + ".", letters(before), letters(after), 4, 3},
  };
  TRawPdf raw;
  raw.AddPage(PreimageLine, "/MediaBox [0 0 612 792]", MathFonts);
  const std::string source = raw.Bytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(source);
    target_.CreateDocument();
    target_.LoadFont(TestFontFile());
    engine_.Respond([&](const TRecordedRequest&) { return Google(c.answer); });
    auto creator = Creator(teGoogle, true, {"en", "ar"});
    ASSERT_TRUE(creator->Execute()) << creator->Message();
    EXPECT_EQ(creator->KeptSourceBlocks(), 0);
    ASSERT_EQ(creator->PdfRects().size(), 1u);
    EXPECT_NE(creator->PdfRects()[0].TargetText.find("\u03C6"), std::string::npos);

    Reopened out(target_, SavedFile("rtl-pieces.pdf"));
    std::vector<ShownChar> symbols, arabic, latin;
    for (const ShownChar& ch : CharsIn(out.view, TPdfRectangle{0, 792, 612, 0})) {
      if (ch.font == "Symbol") symbols.push_back(ch);
      if (ch.c >= 0x0600 && ch.c <= 0x06FF) arabic.push_back(ch);
      if (ch.font != "Symbol" && ((ch.c >= u'a' && ch.c <= u'z') || (ch.c >= u'A' && ch.c <= u'Z')))
        latin.push_back(ch);
    }
    ASSERT_EQ(symbols.size(), 2u);
    const ShownChar& f = symbols[0].c == u'\u03C6' ? symbols[0] : symbols[1];
    const ShownChar& u = symbols[0].c == u'\u03C6' ? symbols[1] : symbols[0];
    EXPECT_LT(f.box.Right, u.box.Left) << "f⁻¹(U) reads left to right";
    // Letters right and left of the formula; none over it.
    auto sides = [&](const std::vector<ShownChar>& chars, size_t right, size_t left, const char* what) {
      size_t r = 0, l = 0;
      for (const ShownChar& a : chars) {
        r += a.box.Left >= u.box.Right;
        l += a.box.Right <= f.box.Left;
      }
      EXPECT_EQ(r, right) << what;
      EXPECT_EQ(l, left) << what;
      EXPECT_EQ(r + l, chars.size()) << what;
    };
    sides(arabic, c.right, c.left, "Arabic");
    sides(latin, c.latinRight, c.latinLeft, "Latin");
  }
}

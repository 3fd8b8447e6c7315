// Saved documents carry only the glyphs their text uses.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include "platform/pdfdocument.h"
#include "platform/pdfview.h"
#include "support/pdffixtures.h"
#include "support/tempdir.h"

namespace {

std::u16string U16(const char* utf8) { return QString::fromUtf8(utf8).toStdU16String(); }

struct Shown {
  explicit Shown(TPdf& pdf, int page = 1) : view(72) {
    view.SetDocument(&pdf);
    view.SetActive(true);
    view.SetPageNumber(page);
  }
  std::u16string Text() { return view.Text(0, view.GetCharacterCount()); }
  QImage Image() { return view.RenderPage(0, 0, 400, 300); }
  TPdfView view;
};

// Korean, Latin, Thai and Devanagari from fallback fonts, a character
// outside the Basic Multilingual Plane, and a Latin and a Greek letter that
// two loads of one fallback font draw (MuPDF loads it once for each script
// and embeds it once).
const char* Lines[] = {"번역된 문장입니다. Translated text.", "ภาษาไทย हिन्दी", "웃음 \xF0\x9F\x98\x80 끝", "µ ϕ"};
constexpr int LineCount = 4;

}  // namespace

TEST(PdfFontSubset, SavedTextExtractsAndDrawsTheSameInASmallFile) {
  TempDir dir;
  TPdf pdf;
  pdf.CreateDocument();
  pdf.LoadFont(TestFontFile());
  pdf.AddPage(1, 400, 300);
  for (int i = 0; i < LineCount; ++i) ASSERT_TRUE(pdf.CreateText(U16(Lines[i]), 14, 20, 250 - 40 * i));
  const QImage before = Shown(pdf).Image();
  ASSERT_TRUE(pdf.SaveAs(dir.File("small.pdf")));
  const std::string bytes = ReadFileText(dir.File("small.pdf"));
  EXPECT_LT(bytes.size(), 100u * 1024) << "the whole NanumGothic is about 4.6 MB";

  TPdf saved;
  saved.LoadDocument(bytes);
  Shown again(saved);
  std::u16string want;
  for (int i = 0; i < LineCount; ++i) want += (i ? u"\r\n" : u"") + U16(Lines[i]);
  EXPECT_EQ(again.Text(), want);
  EXPECT_EQ(again.Image(), before);
  EXPECT_EQ(ReaderComplaints(bytes, 1), std::vector<std::string>());

  // Text written after a save finds every glyph of the font, on screen and
  // in the next file.
  pdf.AddPage(2, 400, 300);
  ASSERT_TRUE(pdf.CreateText(U16("새로운 글자들: 뷁 괢 QZXJ"), 14, 20, 250));
  const QImage later = Shown(pdf, 2).Image();
  ASSERT_TRUE(pdf.SaveAs(dir.File("later.pdf")));
  TPdf second;
  second.SetFileName(dir.File("later.pdf"));
  second.SetActive(true);
  Shown page2(second, 2);
  EXPECT_EQ(page2.Text(), U16("새로운 글자들: 뷁 괢 QZXJ"));
  EXPECT_EQ(page2.Image(), later);
  EXPECT_EQ(Shown(second, 1).Image(), before);
  // The page drawn before the save still draws the same in memory.
  EXPECT_EQ(Shown(pdf, 1).Image(), before);
}

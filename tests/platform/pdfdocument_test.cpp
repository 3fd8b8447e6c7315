// Documents: opening, passwords, sizes, information, outline, writing,
// importing and saving.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QString>
#include <clocale>
#include <functional>
#include <regex>

#include "platform/pdfdocument.h"
#include "support/pdffixtures.h"
#include "platform/pdfview.h"
#include "support/numericlocale.h"
#include "support/tempdir.h"

namespace {

// Converts UTF-8 literals through QString so they can be compared with the std::u16string titles
// and text the library returns.
std::u16string U16(const char* utf8) { return QString::fromUtf8(utf8).toStdU16String(); }

// Eight one-line pages "P1" .. "P8"; Pages receives their object numbers.
TRawPdf EightPages(std::vector<int>* pages = nullptr) {
  // Each page i draws "P<i>" at 72,700 in 12 pt Helvetica. Object numbers are appended to Pages in
  // page order, so (*pages)[0] is page 1. Nothing is cleared first, so a caller reusing a vector
  // must clear it itself, as the damaged-tree test does.
  TRawPdf raw;
  for (int i = 1; i <= 8; ++i) {
    int page = raw.AddPage(Helvetica(72, 700, 12, "P" + std::to_string(i)));
    if (pages) pages->push_back(page);
  }
  return raw;
}

// An indirect reference to object Number, always with generation 0.
std::string Ref(int number) { return std::to_string(number) + " 0 R"; }

// Builds a PDF array of references. For example, {3, 5} gives "[3 0 R 5 0 R ]"; the space before
// the bracket is valid PDF syntax.
std::string Kids(const std::vector<int>& pages) {
  std::string kids;
  for (int p : pages) kids += Ref(p) + " ";
  return "[" + kids + "]";
}

}  // namespace

TEST(PdfDocument, OpeningTellsItsFailuresApart) {
  TRawPdf raw;
  raw.AddPage(Helvetica(72, 700, 12, "Secret"));
  std::string locked = EncryptPdf(raw.Bytes(), "pw123");

  TRawPdf treeIsNull = EightPages();
  treeIsNull.SetPageTree("null");
  TRawPdf treeIsMissing = EightPages();
  treeIsMissing.SetCatalogExtra("/Pages 99 0 R");  // the later /Pages wins
  TRawPdf treeHasNoKids = EightPages();
  treeHasNoKids.SetPageTree("<< /Type /Pages /Count 8 >>");
  // Each page it claims would be looked for in turn.
  TRawPdf treeClaimsBillions = EightPages();
  treeClaimsBillions.SetPageTree("<< /Type /Pages /Count 2000000000 >>");
  // The first kid is a subtree without pages: page 1 is lost, the rest read.
  std::vector<int> pages;
  TRawPdf firstPageLost = EightPages(&pages);
  int empty = firstPageLost.Add("<< /Type /Pages /Parent 2 0 R /Count 1 >>");
  std::vector<int> kids = pages;
  // Only the first slot is replaced, so the tree still lists eight kids while page 1's own object
  // is no longer reachable from it.
  kids.front() = empty;
  firstPageLost.SetPageTree("<< /Type /Pages /Kids " + Kids(kids) + " /Count 8 >>");

  struct Case {
    const char* name;
    std::string data;
    std::string password;
    TPdfFault fault;  // Other: opens
    const char* message;
    int firstPage;  // the page it opens on
  } cases[] = {
      {"locked, no password", locked, "", TPdfFault::Password, PdfPasswordMessage, 0},
      {"locked, wrong password", locked, "wrong", TPdfFault::Password, PdfPasswordMessage, 0},
      {"locked, right password", locked, "pw123", TPdfFault::Other, nullptr, 1},
      {"not a PDF", "not a pdf at all", "", TPdfFault::Damaged, PdfFormatMessage, 0},
      {"empty", "", "", TPdfFault::Damaged, PdfFormatMessage, 0},
      {"page tree is null", treeIsNull.Bytes(), "", TPdfFault::NoPages, PdfNoPagesMessage, 0},
      {"page tree is missing", treeIsMissing.Bytes(), "", TPdfFault::NoPages, PdfNoPagesMessage, 0},
      {"page tree without kids", treeHasNoKids.Bytes(), "", TPdfFault::NoPages, PdfNoPagesMessage, 0},
      {"page tree without kids claims billions", treeClaimsBillions.Bytes(), "", TPdfFault::NoPages,
       PdfNoPagesMessage, 0},
      {"first page lost", firstPageLost.Bytes(), "", TPdfFault::Other, nullptr, 2},
  };
  // Cases with a message must fail to load. The fault read from the exception and the one derived
  // by PdfFault must agree, and the document must be left inactive. Cases without a message must
  // open on firstPage, and a view on the document must agree and find text there.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPdf pdf;
    pdf.SetPassword(c.password);
    if (c.message) {
      try {
        pdf.LoadDocument(c.data);
        ADD_FAILURE() << "opened";
      } catch (const EPdfError& e) {
        EXPECT_EQ(e.Fault(), c.fault);
        EXPECT_EQ(PdfFault(e), c.fault);
        // The program's message first; MuPDF's words may follow as detail.
        EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
      }
      EXPECT_FALSE(pdf.Active());
    } else {
      pdf.LoadDocument(c.data);
      ASSERT_TRUE(pdf.Active());
      EXPECT_EQ(pdf.PageNumber(), c.firstPage);
      TPdfView view;
      view.SetDocument(&pdf);
      view.SetActive(true);
      EXPECT_EQ(view.PageNumber(), c.firstPage);
      EXPECT_GT(view.GetCharacterCount(), 0);
    }
  }
  // PdfFault on an exception that is not an EPdfError falls back to Other.
  EXPECT_EQ(PdfFault(std::runtime_error("other")), TPdfFault::Other);

  // A tree that claims more pages than the file has objects counts no
  // more than that.
  std::vector<int> eight;
  TRawPdf overclaims = EightPages(&eight);
  overclaims.SetPageTree("<< /Type /Pages /Kids " + Kids(eight) + " /Count 2000000000 >>");
  TPdf pdf;
  pdf.LoadDocument(overclaims.Bytes());
  // The eight real kids are still counted, so the count cannot drop below eight.
  EXPECT_GE(pdf.GetPageCount(), 8);
  EXPECT_LE(pdf.GetPageCount(), 20);  // 19 objects, and the free entry 0
}

TEST(PdfDocument, DamagedPageTreeKeepsItsCountAndNamesUnreadablePages) {
  // The tree claims eight pages but holds four.
  std::vector<int> pages;
  TRawPdf shortTree = EightPages(&pages);
  // The first four kids are kept under a /Count of 8, so pages 5 to 8 have no object behind them.
  shortTree.SetPageTree("<< /Type /Pages /Kids " +
                        Kids(std::vector<int>(pages.begin(), pages.begin() + 4)) + " /Count 8 >>");
  // Page 5 can only be found by repairing the file, and the repair takes a
  // stale copy of the page tree: MuPDF then counts no pages at all.
  pages.clear();
  TRawPdf breaksWhileLoading = EightPages(&pages);
  breaksWhileLoading.MisplaceInXref(pages[4]);
  breaksWhileLoading.AddStaleCopy(2, "null");

  struct Case {
    const char* name;
    std::string data;
    std::vector<int> unreadable;
  } cases[] = {
      {"tree shorter than its count", shortTree.Bytes(), {5, 6, 7, 8}},
      {"tree breaks while pages load", breaksWhileLoading.Bytes(), {6, 7, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPdf pdf;
    pdf.LoadDocument(c.data);
    TPdfView view;
    view.SetDocument(&pdf);
    view.SetActive(true);
    std::vector<int> failed;
    // Each of pages 1 to 8 either shows "P<n>" as its first two characters, or throws
    // PageUnreadable carrying that page number and a message naming it. A failed page also refuses
    // GetPageWidth.
    for (int page = 1; page <= 8; ++page) {
      try {
        view.SetPageNumber(page);
        EXPECT_EQ(view.Text(0, 2), u"P" + QString::number(page).toStdU16String());
      } catch (const EPdfError& e) {
        failed.push_back(page);
        EXPECT_EQ(e.Fault(), TPdfFault::PageUnreadable);
        EXPECT_EQ(e.PageNumber(), page);
        EXPECT_EQ(std::string(e.what()), std::to_string(page) + " 페이지를 읽을 수 없습니다.");
        EXPECT_THROW(pdf.GetPageWidth(page), EPdfError);
      }
      // The count shown at opening stays.
      EXPECT_EQ(pdf.GetPageCount(), 8);
      EXPECT_EQ(view.GetPageCount(), 8);
    }
    // For the short tree the view stays on 4 after pages 5 to 8 fail. For the broken one it stays
    // on 5 (the repaired page) after 6 to 8 fail. In both cases that is the first unreadable page
    // minus one.
    EXPECT_EQ(failed, c.unreadable);
    // A page that cannot be loaded leaves the view where it was.
    EXPECT_EQ(view.PageNumber(), c.unreadable.front() - 1);
  }
}

TEST(PdfDocument, ActivatesFromFileAndReportsMissingFile) {
  TempDir dir;
  TRawPdf raw;
  raw.AddPage(Helvetica(72, 700, 12, "A"));
  raw.AddPage(Helvetica(72, 700, 12, "B"));
  WriteFileText(dir.File("a.pdf"), raw.Bytes());
  TPdf pdf;
  // Opening from a file takes a name followed by SetActive(true). After SetActive(false), queries
  // throw instead of answering from the closed document.
  pdf.SetFileName(dir.File("a.pdf"));
  pdf.SetActive(true);
  EXPECT_EQ(pdf.GetPageCount(), 2);
  pdf.SetActive(false);
  EXPECT_FALSE(pdf.Active());
  EXPECT_THROW(pdf.GetPageCount(), EPdfError);
  pdf.SetFileName(dir.File("missing.pdf"));
  try {
    pdf.SetActive(true);
    ADD_FAILURE() << "a missing file opened";
  } catch (const EPdfError& e) {
    // The same words as the window's own reading of the file.
    EXPECT_EQ(std::string(e.what()), "파일을 읽을 수 없습니다: " + dir.File("missing.pdf"));
    EXPECT_EQ(e.Fault(), TPdfFault::Unreadable);
  }
}

TEST(PdfDocument, PageSizesFollowRotationAndCropBox) {
  TRawPdf raw;
  // The expected sizes follow from these boxes. Page 2 is rotated 90 degrees, so 612×792 becomes
  // 792×612. Page 3's crop box is 300 wide (400−100) and 400 high (550−150). Page 4's 300×400
  // media box, turned by 270 degrees, gives 400×300.
  raw.AddPage("", "/MediaBox [0 0 612 792]");
  raw.AddPage("", "/MediaBox [0 0 612 792] /Rotate 90");
  raw.AddPage("", "/MediaBox [0 0 612 792] /CropBox [100 150 400 550]");
  raw.AddPage("", "/MediaBox [-50 -50 250 350] /Rotate 270");
  TPdf pdf;
  pdf.LoadDocument(raw.Bytes());
  struct {
    double w, h;
  } expected[] = {{612, 792}, {792, 612}, {300, 400}, {400, 300}};
  for (int p = 1; p <= 4; ++p) {
    EXPECT_DOUBLE_EQ(pdf.GetPageWidth(p), expected[p - 1].w) << p;
    EXPECT_DOUBLE_EQ(pdf.GetPageHeight(p), expected[p - 1].h) << p;
    // GetPageWidth() without an argument measures the current page, so it must match the numbered
    // form after SetPageNumber.
    pdf.SetPageNumber(p);
    EXPECT_DOUBLE_EQ(pdf.GetPageWidth(), expected[p - 1].w) << p;
  }
  // Page numbers are 1-based and bounded by the count: 0 and 5 are both refused on this four-page
  // file.
  EXPECT_THROW(pdf.SetPageNumber(5), EPdfError);
  EXPECT_THROW(pdf.SetPageNumber(0), EPdfError);
}

TEST(PdfDocument, InformationAndVersion) {
  TRawPdf raw;
  raw.AddPage("");
  // Title in UTF-16BE with BOM ("번역"), the others in PDFDocEncoding.
  raw.SetInfo("/Title <FEFFBC88C5ED> /Author (Kim) /Subject (Tests) /Keywords (a, b) "
              "/Creator (Writer) /Producer (Maker) /CreationDate (D:20240102030405+09'00') "
              "/ModDate (D:20240203)");
  TPdf pdf;
  pdf.LoadDocument(raw.Bytes());
  EXPECT_EQ(pdf.GetPdfVersion(), pv16);
  EXPECT_EQ(pdf.GetTitle(), "번역");
  EXPECT_EQ(pdf.GetAuthor(), "Kim");
  EXPECT_EQ(pdf.GetSubject(), "Tests");
  EXPECT_EQ(pdf.GetKeywords(), "a, b");
  EXPECT_EQ(pdf.GetCreator(), "Writer");
  EXPECT_EQ(pdf.GetProducer(), "Maker");
  // Dates come back as the raw strings stored in the dictionary, not reformatted.
  EXPECT_EQ(pdf.GetCreationDate(), "D:20240102030405+09'00'");
  EXPECT_EQ(pdf.GetModifiedDate(), "D:20240203");

  // A file without an information dictionary gives empty strings, not an exception.
  TRawPdf bare;
  bare.AddPage("");
  TPdf none;
  none.LoadDocument(bare.Bytes());
  EXPECT_EQ(none.GetTitle(), "");
  EXPECT_EQ(none.GetAuthor(), "");
}

TEST(PdfDocument, OutlineTree) {
  TRawPdf raw;
  int p1 = raw.AddPage("");
  int p2 = raw.AddPage("");
  int p3 = raw.AddPage("");
  // Object numbers are reserved before any entry is written, so outline entries can name their
  // siblings and parents in both directions.
  int outlines = raw.Reserve();
  int a = raw.Reserve(), b = raw.Reserve(), a1 = raw.Reserve(), a2 = raw.Reserve();
  auto ref = [](int n) { return std::to_string(n) + " 0 R"; };
  raw.Set(outlines, "<< /Type /Outlines /First " + ref(a) + " /Last " + ref(b) + " /Count 4 >>");
  raw.Set(a, "<< /Title (Chapter 1) /Parent " + ref(outlines) + " /Next " + ref(b) + " /First " + ref(a1) +
                 " /Last " + ref(a2) + " /Count 2 /Dest [" + ref(p1) + " /Fit] >>");
  raw.Set(a1, "<< /Title (Section) /Parent " + ref(a) + " /Next " + ref(a2) + " /Dest [" + ref(p2) + " /Fit] >>");
  raw.Set(a2, "<< /Title (Twin) /Parent " + ref(a) + " /Prev " + ref(a1) + " /Dest [" + ref(p3) + " /Fit] >>");
  // This entry uses a GoTo action instead of /Dest, and must still resolve to page 3. Its UTF-16BE
  // hex title must come back equal to U16("장").
  raw.Set(b, "<< /Title <FEFFC7A5> /Parent " + ref(outlines) + " /Prev " + ref(a) + " /A << /S /GoTo /D [" +
                 ref(p3) + " /XYZ 0 0 0] >> >>");
  raw.SetCatalogExtra("/Outlines " + ref(outlines));
  TPdf pdf;
  pdf.LoadDocument(raw.Bytes());

  auto top = pdf.GetBookmarks();
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].Title, u"Chapter 1");
  EXPECT_EQ(top[0].PageNumber, 1);
  EXPECT_EQ(top[1].Title, U16("장"));
  EXPECT_EQ(top[1].PageNumber, 3);
  EXPECT_TRUE(pdf.GetHasBookmarkChildren(top[0]));
  EXPECT_FALSE(pdf.GetHasBookmarkChildren(top[1]));
  auto kids = pdf.GetBookmarkChildren(top[0]);
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(kids[0].Title, u"Section");
  EXPECT_EQ(kids[0].PageNumber, 2);
  TBookmark found;
  // Lookup by title reaches nested entries: "Twin" is a child of "Chapter 1", not a top-level
  // entry.
  ASSERT_TRUE(pdf.GetBookmark(u"Twin", found));
  EXPECT_EQ(found.PageNumber, 3);
  EXPECT_FALSE(pdf.GetBookmark(u"Nope", found));
  // Found by title, the entry has the handle the tree gave it.
  ASSERT_TRUE(pdf.GetBookmark(u"Section", found));
  EXPECT_EQ(found.Handle, kids[0].Handle);
}

TEST(PdfDocument, BookmarkHandlesOfAnotherOpeningMatchNothing) {
  TRawPdf raw;
  int p1 = raw.AddPage("");
  int outlines = raw.Reserve(), a = raw.Reserve(), a1 = raw.Reserve();
  raw.Set(outlines, "<< /Type /Outlines /First " + Ref(a) + " /Last " + Ref(a) + " /Count 2 >>");
  raw.Set(a, "<< /Title (Chapter) /Parent " + Ref(outlines) + " /First " + Ref(a1) + " /Last " + Ref(a1) +
                 " /Count 1 /Dest [" + Ref(p1) + " /Fit] >>");
  raw.Set(a1, "<< /Title (Section) /Parent " + Ref(a) + " /Dest [" + Ref(p1) + " /Fit] >>");
  raw.SetCatalogExtra("/Outlines " + Ref(outlines));

  TPdf pdf;
  pdf.LoadDocument(raw.Bytes());
  TBookmark chapter = pdf.GetBookmarks().at(0);
  ASSERT_EQ(pdf.GetBookmarkChildren(chapter).size(), 1u);
  TBookmark foreignChapter;
  TPdf other;
  other.LoadDocument(raw.Bytes());
  foreignChapter = other.GetBookmarks().at(0);

  // The handle keeps the real entry's opening but points at no entry. Together with the foreign
  // handle, this shows that handles are checked rather than dereferenced.
  TBookmark forged = chapter;
  forged.Handle += 1000;  // this opening, but no such entry
  // A default-constructed bookmark stands for the outline root, so its children are the top-level
  // entries.
  TBookmark root;
  struct Case {
    const char* name;
    TBookmark bookmark;
    size_t children;
  } cases[] = {
      {"root", root, 1},
      {"entry of the open document", chapter, 1},
      {"entry of another document", foreignChapter, 0},
      {"entry that does not exist", forged, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pdf.GetBookmarkChildren(c.bookmark).size(), c.children);
    EXPECT_EQ(pdf.GetHasBookmarkChildren(c.bookmark), c.children > 0);
  }

  // Reopening the same file: the old handles are refused every time, even
  // where the new outline lands at the addresses of the old one.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    TBookmark stale = chapter;
    // Each reload replaces the outline. The handle taken before it must yield no children, while
    // the freshly taken one still finds its single child.
    pdf.LoadDocument(raw.Bytes());
    chapter = pdf.GetBookmarks().at(0);
    EXPECT_TRUE(pdf.GetBookmarkChildren(stale).empty());
    EXPECT_FALSE(pdf.GetHasBookmarkChildren(stale));
    EXPECT_EQ(pdf.GetBookmarkChildren(chapter).size(), 1u);
  }
}

TEST(PdfDocument, WrittenKoreanTextRoundTrips) {
  TempDir dir;
  const std::u16string line1 = U16("안녕하세요, 번역된 문서입니다.");
  const std::u16string line2 = u"Mixed 한글 and ASCII 123";
  // Also with the page's content kept deflated after each line (as a
  // finished page is): the same bytes are saved, the second line still
  // comes out.
  for (const bool pack : {false, true}) {
    TPdf pdf;
    pdf.CreateDocument();
    pdf.LoadFont(TestFontFile());
    pdf.AddPage(1, 595, 842);
    ASSERT_TRUE(pdf.CreateText(line1, 14, 50, 780, clBlack, 255));
    if (pack) pdf.PackPageContent(1);
    ASSERT_TRUE(pdf.CreateText(line2, 10, 50, 700, RGBColor(255, 0, 0), 128));
    if (pack) {
      pdf.PackPageContent(1);
      pdf.PackPageContent(1);  // a packed page is left as it is
    }
    ASSERT_TRUE(pdf.SaveAs(dir.File(pack ? "ko-packed.pdf" : "ko.pdf")));
  }
  EXPECT_EQ(ReadFileText(dir.File("ko-packed.pdf")), ReadFileText(dir.File("ko.pdf")));
  TPdf pdf;
  pdf.SetFileName(dir.File("ko-packed.pdf"));
  pdf.SetActive(true);
  TPdfView view;
  view.SetDocument(&pdf);
  view.SetActive(true);
  // Lines written separately read back joined by "\r\n".
  EXPECT_EQ(view.Text(0, view.GetCharacterCount()), line1 + u"\r\n" + line2);
  // The first character starts at the written x; its size is the written size.
  TPdfRectangle r = view.GetCharacterPageRectangle(0);
  EXPECT_NEAR(r.Left, 50, 2.0);
  EXPECT_NEAR(r.Bottom, 780, 3.0);
  EXPECT_NEAR(view.GetFontSize(0), 14, 0.01);
  // The index line1.size() + 2 skips the two characters of "\r\n", landing on the first character
  // of line2, which was written at size 10.
  EXPECT_NEAR(view.GetFontSize(static_cast<int>(line1.size()) + 2), 10, 0.01);
}

TEST(PdfDocument, CharactersMissingFromTheFontUseAFallback) {
  TempDir dir;
  // Cyrillic and Greek are in the fallback fonts, not all in NanumGothic.
  const std::u16string text = U16("Ωμέγα Жук ★ ∑");
  {
    TPdf pdf;
    pdf.CreateDocument();
    pdf.LoadFont(TestFontFile());
    pdf.AddPage(1, 400, 200);
    ASSERT_TRUE(pdf.CreateText(text, 12, 20, 100));
    ASSERT_TRUE(pdf.SaveAs(dir.File("fb.pdf")));
  }
  TPdf pdf;
  pdf.SetFileName(dir.File("fb.pdf"));
  pdf.SetActive(true);
  TPdfView view;
  view.SetDocument(&pdf);
  view.SetActive(true);
  EXPECT_EQ(view.Text(0, view.GetCharacterCount()), text);
}

TEST(PdfDocument, WithoutFontOrPageWritingFails) {
  TPdf pdf;
  // Each write refuses its missing precondition in turn: a page needs a document, and text needs a
  // page, then a loaded font.
  EXPECT_THROW(pdf.AddPage(1, 100, 100), EPdfError);
  pdf.CreateDocument();
  EXPECT_THROW(pdf.CreateText(u"x", 10, 0, 0), EPdfError);
  pdf.AddPage(1, 100, 100);
  try {
    pdf.CreateText(u"x", 10, 0, 0);
    ADD_FAILURE();
  } catch (const EPdfError& e) {
    // With a page but no font, the message is exactly PdfNoFontMessage, with no detail appended.
    EXPECT_STREQ(e.what(), PdfNoFontMessage);
  }
  EXPECT_THROW(pdf.LoadFont("/no/such/font.ttf"), EPdfError);
  // A page of zero width is refused.
  EXPECT_THROW(pdf.AddPage(1, 0, 100), EPdfError);
}

// Numbers written into a page have a decimal point where the process
// locale writes a comma: text, colours, paths, pictures and the copied
// layer land where they were put.
TEST(PdfDocument, WrittenNumbersIgnoreTheProcessLocale) {
  NumericLocale german("de_DE.UTF-8");
  // The test is skipped where the locale is not installed. The assertion confirms that the process
  // really formats decimals with a comma before anything is written.
  if (!german.Active()) GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed";
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  TRawPdf raw;
  raw.AddPage("0 0 1 rg 100.5 100.5 50 50 re f", "/MediaBox [0 0 595.5 842.25]");
  TPdf source;
  source.LoadDocument(raw.Bytes());
  TempDir dir;
  {
    TPdf pdf;
    pdf.CreateDocument();
    pdf.LoadFont(TestFontFile());
    pdf.AddPage(1, 595.5, 842.25);
    // The layer is copied 12.75 higher, so the source square's bottom of 100.5 must read back as
    // 113.25.
    pdf.CopyPageGraphics(source, 1, 12.75);
    ASSERT_TRUE(pdf.AddJpegImage(QByteArray::fromStdString(MakeJpeg(64, 32)), 10.5, 20.25, 64.5, 32.75));
    pdf.CreatePath(300.5, 400.25, fmWinding, RGBColor(128, 64, 32), 128, true, clBlack, 255, 0.75);
    pdf.LineTo(350.125, 400.25);
    pdf.LineTo(350.125, 450.5);
    pdf.ClosePath();
    ASSERT_TRUE(pdf.AddPath());
    ASSERT_TRUE(pdf.CreateText(u"Komma", 10.5, 72.25, 700.5, RGBColor(128, 64, 32)));
    ASSERT_TRUE(pdf.SaveAs(dir.File("de.pdf")));
  }
  const std::string saved = ReadFileText(dir.File("de.pdf"));
  const std::string content = PageContent(saved, 1);
  EXPECT_NE(content.find("1 0 0 1 72.25 700.5 Tm"), std::string::npos) << content;
  EXPECT_NE(content.find("350.125 400.25 l"), std::string::npos) << content;
  // Any digit, comma, digit sequence in the content would be a number written in the locale's
  // format.
  EXPECT_FALSE(std::regex_search(content, std::regex("[0-9],[0-9]"))) << content;
  EXPECT_EQ(ReaderComplaints(saved, 1), std::vector<std::string>());

  TPdf pdf;
  pdf.LoadDocument(saved);
  TPdfView view(72);
  view.SetDocument(&pdf);
  view.SetActive(true);
  EXPECT_EQ(view.Text(0, view.GetCharacterCount()), u"Komma");
  EXPECT_NEAR(view.GetCharacterPageRectangle(0).Left, 72.25, 2.0);
  EXPECT_NEAR(view.GetFontSize(0), 10.5, 0.01);
  ASSERT_GE(view.GetObjectCount(), 3);
  EXPECT_NEAR(view.GetObjectBounds(0).Bottom, 113.25, 0.01) << "the layer's square, 12.75 higher";
  EXPECT_NEAR(view.GetObjectBounds(1).Left, 10.5, 0.01) << "the picture";
  // The picture's top is its y plus its height: 20.25 + 32.75 = 53.
  EXPECT_NEAR(view.GetObjectBounds(1).Top, 53, 0.01);
  const QImage page = view.RenderPage(0, 0, 596, 842);
  // At 72 ppi and 842 pixels high, image row 842 − 130 is page y 130. That point, with x 125, lies
  // inside the shifted square (x 100.5 to 150.5, y 113.25 to 163.25), so it must be the square's
  // blue.
  EXPECT_EQ(page.pixel(125, 842 - 130), qRgb(0, 0, 255));
}

TEST(PdfDocument, AddPageInsertsAtPosition) {
  TPdf pdf;
  pdf.CreateDocument();
  pdf.AddPage(1, 100, 200);
  pdf.AddPage(2, 300, 400);
  // Inserting at position 1 puts the new page first and makes it the current page. The earlier
  // pages move to 2 and 3, as their widths show.
  pdf.AddPage(1, 500, 600);  // before the others
  EXPECT_EQ(pdf.PageNumber(), 1);
  EXPECT_EQ(pdf.GetPageCount(), 3);
  EXPECT_DOUBLE_EQ(pdf.GetPageWidth(1), 500);
  EXPECT_DOUBLE_EQ(pdf.GetPageWidth(2), 100);
  EXPECT_DOUBLE_EQ(pdf.GetPageWidth(3), 300);
}

TEST(PdfDocument, JpegKeptAsDctAndPathsDrawn) {
  TempDir dir;
  std::string jpeg = MakeJpeg(64, 32);
  {
    TPdf pdf;
    pdf.CreateDocument();
    pdf.AddPage(1, 200, 200);
    ASSERT_TRUE(pdf.AddJpegImage(QByteArray::fromStdString(jpeg), 10, 20, 64, 32));
    pdf.CreatePath(100, 150, fmWinding, clBlack, 255, false, clBlack, 255, 0.5);
    pdf.LineTo(180, 150);
    pdf.LineTo(180, 190);
    pdf.LineTo(100, 190);
    pdf.ClosePath();
    ASSERT_TRUE(pdf.AddPath());
    ASSERT_TRUE(pdf.SaveAs(dir.File("img.pdf")));
  }
  std::string bytes = ReadFileText(dir.File("img.pdf"));
  // DCTDecode in the saved bytes shows the JPEG stream is stored with its JPEG filter rather than
  // re-encoded.
  EXPECT_NE(bytes.find("DCTDecode"), std::string::npos);
  EXPECT_EQ(bytes.find(".part"), std::string::npos);

  TPdf pdf;
  pdf.SetFileName(dir.File("img.pdf"));
  pdf.SetActive(true);
  TPdfView view(72);
  view.SetDocument(&pdf);
  view.SetActive(true);
  ASSERT_EQ(view.GetObjectCount(), 2);
  EXPECT_EQ(view.GetObjectType(0), otImage);
  TPdfRectangle b = view.GetObjectBounds(0);
  EXPECT_NEAR(b.Left, 10, 0.01);
  EXPECT_NEAR(b.Bottom, 20, 0.01);
  EXPECT_NEAR(b.Right, 74, 0.01);
  EXPECT_NEAR(b.Top, 52, 0.01);
  EXPECT_EQ(view.GetObjectType(1), otPath);
  b = view.GetObjectBounds(1);
  EXPECT_NEAR(b.Left, 100, 0.01);
  EXPECT_NEAR(b.Top, 190, 0.01);
  QImage page = view.RenderPage(0, 0, 200, 200);
  EXPECT_EQ(page.pixel(140, 30), qRgb(0, 0, 0));        // inside the path (y 170)
  EXPECT_EQ(page.pixel(5, 5), qRgb(255, 255, 255));     // white elsewhere
  // Image row 170 is page y 30 and x 20 lies in the image's left half (x 10 to 42), where the
  // expected colour is mostly red with little blue.
  QRgb red = page.pixel(20, 170);                        // left half of the image
  EXPECT_GT(qRed(red), 200);
  EXPECT_LT(qBlue(red), 60);
}

TEST(PdfDocument, FailedWritesGiveTheirReason) {
  TempDir dir;
  TPdf source;
  source.CreateDocument();
  source.AddPage(1, 100, 100);
  TPdf closed;
  std::string png;
  {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    png = bytes.toStdString();
  }
  const std::string notJpeg = "not a jpeg";
  const std::string empty;

  // Every case below must fail on this one-page document without adding pages, and its message
  // must contain the given reason.
  TPdf pdf;
  pdf.CreateDocument();
  pdf.AddPage(1, 100, 100);
  struct Case {
    const char* name;
    std::function<TPdfResult()> write;
    const char* reason;  // part of the message
  } cases[] = {
      {"save into a missing folder", [&] { return pdf.SaveAs("/no/such/folder/out.pdf"); },
       "No such file or directory"},
      {"save without a name", [&] { return pdf.SaveAs(""); }, "No file name"},
      {"save over a folder", [&] { return pdf.SaveAs(dir.Path()); }, "Is a directory"},
      {"image that is no image", [&] { return pdf.AddJpegImage(QByteArray::fromStdString(notJpeg), 0, 0, 9, 9); },
       "unknown image file format"},
      {"image that is no JPEG", [&] { return pdf.AddJpegImage(QByteArray::fromStdString(png), 0, 0, 9, 9); },
       "Not a JPEG image"},
      {"image without bytes", [&] { return pdf.AddJpegImage(QByteArray::fromStdString(empty), 0, 0, 9, 9); },
       "No image data"},
      {"pages beyond the source", [&] { return pdf.ImportPages(source, "1-2", 1); }, "\"1-2\""},
      {"pages of a closed source", [&] { return pdf.ImportPages(closed, "1", 1); }, PdfNotActiveMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPdfResult result = c.write();
    EXPECT_FALSE(result);
    EXPECT_NE(result.Message.find(c.reason), std::string::npos) << result.Message;
  }
  EXPECT_EQ(pdf.GetPageCount(), 1);
  // A successful write is a true result with an empty message.
  TPdfResult saved = pdf.SaveAs(dir.File("ok.pdf"));
  EXPECT_TRUE(saved);
  EXPECT_EQ(saved.Message, "");
}

TEST(PdfDocument, ImportedPagesKeepTheirLinks) {
  TRawPdf raw;
  int pages[3];
  int annotA = raw.Reserve(), annotB = raw.Reserve();
  pages[0] = raw.AddPage(Helvetica(72, 700, 12, "One"),
                         "/MediaBox [0 0 612 792] /Annots [" + std::to_string(annotA) + " 0 R " +
                             std::to_string(annotB) + " 0 R]");
  pages[1] = raw.AddPage(Helvetica(72, 700, 12, "Two"));
  pages[2] = raw.AddPage(Helvetica(72, 700, 12, "Three"));
  raw.Set(annotA, "<< /Type /Annot /Subtype /Link /Rect [72 600 200 620] /Border [0 0 0] /P " +
                      std::to_string(pages[0]) + " 0 R /Dest [" + std::to_string(pages[2]) +
                      " 0 R /Fit] >>");
  raw.Set(annotB, "<< /Type /Annot /Subtype /Link /Rect [72 500 200 520] /A << /S /URI /URI "
                  "(https://example.org/x) >> >>");
  TPdf source;
  source.LoadDocument(raw.Bytes());

  TempDir dir;
  {
    TPdf target;
    target.CreateDocument();
    ASSERT_TRUE(target.ImportPages(source, "1,3", 1));
    // Failed imports ("2-9" reaches beyond the source, "x" is no range) add no pages, so the count
    // stays at the two imported by "1,3".
    EXPECT_FALSE(target.ImportPages(source, "2-9", 1));
    EXPECT_FALSE(target.ImportPages(source, "x", 1));
    EXPECT_EQ(target.GetPageCount(), 2);
    ASSERT_TRUE(target.SaveAs(dir.File("merged.pdf")));
  }
  TPdf merged;
  merged.SetFileName(dir.File("merged.pdf"));
  merged.SetActive(true);
  ASSERT_EQ(merged.GetPageCount(), 2);
  TPdfView view(72);
  view.SetDocument(&merged);
  view.SetActive(true);
  EXPECT_EQ(view.Text(0, 3), u"One");
  ASSERT_EQ(view.GetLinkAnnotationCount(), 2);
  TLinkAnnotation goTo = view.GetLinkAnnotation(0);
  EXPECT_EQ(goTo.Action, acGoto);
  // The link's destination was source page 3. Only pages 1 and 3 were imported, so it now points
  // at page 2.
  EXPECT_EQ(goTo.PageNumber, 2);  // "Three" is the second page now
  EXPECT_NEAR(goTo.Rect.Left, 72, 0.01);
  EXPECT_NEAR(goTo.Rect.Top, 620, 0.01);
  TLinkAnnotation uri = view.GetLinkAnnotation(1);
  EXPECT_EQ(uri.Action, acUri);
  EXPECT_EQ(uri.ActionPath, u"https://example.org/x");
  // 72 ppi: device y = 792 - page y.
  EXPECT_EQ(view.LinkAnnotationAtPos(100, 182), 0);
  EXPECT_EQ(view.LinkAnnotationAtPos(100, 282), 1);
  EXPECT_EQ(view.LinkAnnotationAtPos(10, 10), -1);
  view.SetPageNumber(2);
  EXPECT_EQ(view.Text(0, 5), u"Three");
}

// What MuPDF reports reaches the user after the program's own message.
TEST(PdfDocument, LibraryFailuresSayWhatHappenedFirst) {
  // An encryption handler MuPDF does not know.
  TRawPdf unknown;
  unknown.AddPage(Helvetica(72, 700, 12, "Secret"));
  // The handler name is unknown to MuPDF, so opening must fail as a damaged file rather than as a
  // password prompt.
  const int encrypt = unknown.Add("<< /Filter /NoSuchHandler /V 1 /R 2 /O <00> /U <00> /P -4 >>");
  std::string bytes = unknown.Bytes();
  const std::string root = "/Root 1 0 R ";
  // The last "/Root 1 0 R " is the trailer's. /Encrypt and /ID are spliced in right after it, so
  // the trailer names the encryption dictionary.
  bytes.replace(bytes.rfind(root), root.size(),
                root + "/Encrypt " + std::to_string(encrypt) + " 0 R /ID [<0011> <0011>] ");
  TPdf pdf;
  try {
    pdf.LoadDocument(bytes);
    ADD_FAILURE() << "opened";
  } catch (const EPdfError& e) {
    EXPECT_EQ(e.Fault(), TPdfFault::Damaged);
    const std::string what = e.what();
    // The program's format message comes first, followed by MuPDF's detail in parentheses closing
    // the text.
    EXPECT_EQ(what.rfind(std::string(PdfFormatMessage) + " (", 0), 0u) << what;
    EXPECT_EQ(what.back(), ')') << what;
  }

  // Forms nested 2000 deep: drawing the page gives out in MuPDF.
  TRawPdf nested;
  int inner = nested.AddStream("<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] >>", "0 0 10 10 re f");
  // Each form draws the one made before it, so the page's form reaches 2001 levels down to the
  // filled square.
  for (int i = 0; i < 2000; ++i)
    inner = nested.AddStream("<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << /F " +
                                 std::to_string(inner) + " 0 R >> >> >>",
                             "/F Do");
  nested.AddPage("/F Do", "/MediaBox [0 0 612 792]", "/XObject << /F " + std::to_string(inner) + " 0 R >>");
  pdf.LoadDocument(nested.Bytes());
  try {
    pdf.RenderPage(0, 0, 100, 100, ro0, reNone, clWhite);
    // If this MuPDF build draws the whole chain, there is no failure to check, and the test is
    // skipped rather than passed.
    GTEST_SKIP() << "MuPDF drew the nested forms";
  } catch (const EPdfError& e) {
    const std::string what = e.what();
    // A drawing failure inside MuPDF is reported with the library-failure message first, followed
    // by MuPDF's words in parentheses.
    EXPECT_EQ(what.rfind(std::string(PdfLibraryFailedMessage) + " (", 0), 0u) << what;
  }
}

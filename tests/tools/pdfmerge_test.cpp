// Merging PDF files: page order, links, files that cannot be opened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pagelines.h"
#include "platform/pdfdocument.h"
#include "platform/pdfview.h"
#include "support/pdffixtures.h"
#include "support/tempdir.h"
#include "tools/pdfmerge.h"

namespace {

// A file of Pages pages whose texts are "<Tag><n>".
std::string TextFile(const TempDir& dir, const std::string& tag, int pages, bool linkOnFirst = false) {
  TRawPdf raw;
  for (int p = 1; p <= pages; ++p) {
    std::string extra = "/MediaBox [0 0 612 792]";
    if (p == 1 && linkOnFirst) {
      int annot = raw.Add("<< /Type /Annot /Subtype /Link /Rect [72 500 200 520] /Border [0 0 0] "
                          "/A << /S /URI /URI (https://example.org/) >> >>");
      extra += " /Annots [" + std::to_string(annot) + " 0 R]";
    }
    raw.AddPage("BT /F1 24 Tf 72 700 Td (" + tag + std::to_string(p) + ") Tj ET", extra);
  }
  const std::string file = dir.File(tag + ".pdf");
  WriteFileText(file, raw.Bytes());
  return file;
}

}  // namespace

TEST(PdfMerge, PagesInListOrderWithLinks) {
  TempDir dir;
  const std::vector<std::string> files = {TextFile(dir, "A", 3), TextFile(dir, "B", 1, true), TextFile(dir, "C", 5)};
  TPdf merged;
  std::string failed;
  std::vector<int> progress;
  ASSERT_TRUE(MergePdfFiles(files, merged, failed, [&](int i, int n) { progress.push_back(i * 10 + n); }));
  EXPECT_EQ(progress, (std::vector<int>{13, 23, 33}));
  ASSERT_TRUE(merged.SaveAs(dir.File("merged.pdf")));

  TPdf back;
  back.SetFileName(dir.File("merged.pdf"));
  back.SetActive(true);
  ASSERT_EQ(back.GetPageCount(), 9);
  std::vector<std::string> texts;
  for (int p = 1; p <= 9; ++p) texts.push_back(PageText(back, p));
  EXPECT_EQ(texts, (std::vector<std::string>{"A1", "A2", "A3", "B1", "C1", "C2", "C3", "C4", "C5"}));
  TPdfView view(72);
  view.SetDocument(&back);
  view.SetActive(true);
  view.SetPageNumber(4);
  ASSERT_EQ(view.GetLinkAnnotationCount(), 1);
  EXPECT_EQ(view.GetLinkAnnotation(0).Action, acUri);
  EXPECT_EQ(view.GetLinkAnnotation(0).ActionPath, u"https://example.org/");
}

TEST(PdfMerge, SameFileTwiceAndEmptyList) {
  TempDir dir;
  const std::string a = TextFile(dir, "A", 2);
  TPdf merged;
  std::string failed;
  ASSERT_TRUE(MergePdfFiles({a, a}, merged, failed));
  EXPECT_EQ(merged.GetPageCount(), 4);
  // No files: a document without pages, which is not to be saved.
  TPdf none;
  ASSERT_TRUE(MergePdfFiles({}, none, failed));
  EXPECT_EQ(none.GetPageCount(), 0);
}

TEST(PdfMerge, FileThatCannotBeOpenedStopsTheMerge) {
  TempDir dir;
  const std::string good = TextFile(dir, "A", 2);
  WriteFileText(dir.File("locked.pdf"), EncryptPdf(ReadFileText(good), "secret"));
  WriteFileText(dir.File("damaged.pdf"), "%PDF-1.4\nnot really a pdf");
  struct Case {
    const char* name;
    std::string bad;
  } cases[] = {
      {"password", dir.File("locked.pdf")},
      {"damaged", dir.File("damaged.pdf")},
      {"missing", dir.File("missing.pdf")},
  };
  for (const Case& c : cases) {
    TPdf merged;
    std::string failed, reason;
    EXPECT_FALSE(MergePdfFiles({good, c.bad, good}, merged, failed, {}, &reason)) << c.name;
    EXPECT_EQ(failed, c.bad) << c.name;
    EXPECT_FALSE(reason.empty()) << c.name;  // shown after the message
    EXPECT_FALSE(merged.Active()) << c.name;
  }
  EXPECT_NE(MergeFailedMessage("/docs/locked.pdf").find("/docs/locked.pdf"), std::string::npos);
}

// A file whose page names objects the file lacks merges as it stands: the
// reader takes those objects as null, so does the merge, and every page
// with its text comes over.
TEST(PdfMerge, FileNamingMissingObjectsMerges) {
  TempDir dir;
  const std::string damaged = dir.File("damaged.pdf");
  WriteFileText(damaged, PagesWithMissingObjects());
  TPdf merged;
  std::string failed, reason;
  ASSERT_TRUE(MergePdfFiles({TextFile(dir, "A", 1), damaged}, merged, failed, {}, &reason)) << reason;
  ASSERT_TRUE(merged.SaveAs(dir.File("merged.pdf")));
  TPdf back;
  back.SetFileName(dir.File("merged.pdf"));
  back.SetActive(true);
  ASSERT_EQ(back.GetPageCount(), 4);
  EXPECT_EQ(PageText(back, 1), "A1");
  EXPECT_NE(PageText(back, 3).find("names missing objects"), std::string::npos) << PageText(back, 3);
  EXPECT_NE(PageText(back, 4).find("third page"), std::string::npos) << PageText(back, 4);
}

// A stream whose length cannot be (negative, longer than the file, not a
// number) cannot be read raw: MuPDF raises a memory error for the absurd
// ones. The stream comes over empty and the rest of the file merges.
TEST(PdfMerge, StreamWithImpossibleLengthComesOverEmpty) {
  const char* const lengths[] = {"-5", "999999999999", "/Five"};
  for (const char* length : lengths) {
    SCOPED_TRACE(length);
    TempDir dir;
    TRawPdf raw;
    const int form = raw.Add(std::string("<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Length ") + length +
                             " >>\nstream\n0 0 1 rg 0 0 50 50 re f\nendstream");
    raw.AddPage("BT /F1 24 Tf 72 700 Td (Sound text) Tj ET q /X Do Q", "/MediaBox [0 0 612 792]",
                "/XObject << /X " + std::to_string(form) + " 0 R >>");
    const std::string damaged = dir.File("damaged.pdf");
    WriteFileText(damaged, raw.Bytes());
    TPdf merged;
    std::string failed, reason;
    ASSERT_TRUE(MergePdfFiles({TextFile(dir, "A", 1), damaged}, merged, failed, {}, &reason)) << reason;
    EXPECT_EQ(failed, "");
    ASSERT_TRUE(merged.SaveAs(dir.File("merged.pdf")));
    TPdf back;
    back.SetFileName(dir.File("merged.pdf"));
    back.SetActive(true);
    ASSERT_EQ(back.GetPageCount(), 2);
    EXPECT_EQ(PageText(back, 1), "A1");
    EXPECT_EQ(PageText(back, 2), "Sound text");
  }
}

/*
 * Builds small test PDFs with TRawPdf and writes them to a file or returns their bytes.
 * WriteFixturePdf gives each page a content stream that draws its text at 24 points, 100 points
 * below the top edge, plus MediaBox and Rotate entries; it then adds the outline and finally
 * encrypts when a password is given. Outline objects are reserved before any of them is set, so
 * every entry can name its root, its neighbours and its child by number. DuplicateTitleOutlinePdf
 * builds a fixed three-page document whose outline holds two entries with the same title.
 */
#include "pdffixture.h"

#include <algorithm>
#include <sstream>

#include "support/pdffixtures.h"
#include "support/tempdir.h"

void WriteFixturePdf(const std::string& fileName, const std::vector<FixturePage>& pages, int outline,
                     const std::string& password) {
  TRawPdf pdf;
  std::vector<int> pageObjects;
  for (const FixturePage& p : pages) {
    std::ostringstream content, extra;
    content << "BT /F1 24 Tf 72 " << p.Height - 100 << " Td (" << p.Text << ") Tj ET";
    extra << "/MediaBox [0 0 " << p.Width << " " << p.Height << "] /Rotate " << p.Rotate;
    pageObjects.push_back(pdf.AddPage(content.str(), extra.str()));
  }
  // Each entry points at its own page, so the entry count is cut to the page count: an outline of
  // 5 on 2 pages gives 2 entries, and 0 or less gives no outline.
  const int count = std::min(outline, static_cast<int>(pages.size()));
  if (count > 0) {
    // The root, one entry per page, and one child under the first entry.
    int root = pdf.Reserve();
    std::vector<int> entries;
    for (int i = 0; i < count; ++i) entries.push_back(pdf.Reserve());
    int child = pdf.Reserve();
    std::ostringstream r;
    r << "<< /Type /Outlines /First " << entries.front() << " 0 R /Last " << entries.back()
      << " 0 R /Count " << count << " >>";
    pdf.Set(root, r.str());
    for (int i = 0; i < count; ++i) {
      std::ostringstream e;
      e << "<< /Title (Chapter " << i + 1 << ") /Parent " << root << " 0 R /Dest ["
        << pageObjects[static_cast<size_t>(i)] << " 0 R /Fit]";
      if (i > 0) e << " /Prev " << entries[static_cast<size_t>(i - 1)] << " 0 R";
      if (i + 1 < count) e << " /Next " << entries[static_cast<size_t>(i + 1)] << " 0 R";
      // The positive /Count makes the first entry open, with its one child shown.
      if (i == 0) e << " /First " << child << " 0 R /Last " << child << " 0 R /Count 1";
      e << " >>";
      pdf.Set(entries[static_cast<size_t>(i)], e.str());
    }
    std::ostringstream c;
    c << "<< /Title (Section 1.1) /Parent " << entries.front() << " 0 R /Dest ["
      << pageObjects.front() << " 0 R /Fit] >>";
    pdf.Set(child, c.str());
    pdf.SetCatalogExtra("/Outlines " + std::to_string(root) + " 0 R");
  }
  std::string bytes = pdf.Bytes();
  // Encryption is applied to the whole serialised file.
  if (!password.empty()) bytes = EncryptPdf(bytes, password);
  WriteFileText(fileName, bytes);
}

std::string DuplicateTitleOutlinePdf() {
  TRawPdf raw;
  std::vector<int> pages;
  for (int i = 1; i <= 3; ++i) pages.push_back(raw.AddPage(Helvetica(72, 700, 12, "Page " + std::to_string(i))));
  int root = raw.Reserve(), intro = raw.Reserve(), part = raw.Reserve(), sum1 = raw.Reserve(),
      sum2 = raw.Reserve();
  auto ref = [](int n) { return std::to_string(n) + " 0 R"; };
  auto dest = [&](int page) { return " /Dest [" + ref(pages[static_cast<size_t>(page - 1)]) + " /Fit]"; };
  // The root counts 3 visible entries because Intro's /Count -1 marks it closed with one hidden
  // child, so Part is not counted.
  raw.Set(root, "<< /Type /Outlines /First " + ref(intro) + " /Last " + ref(sum2) + " /Count 3 >>");
  raw.Set(intro, "<< /Title (Intro) /Parent " + ref(root) + dest(1) + " /Next " + ref(sum1) + " /First " +
                     ref(part) + " /Last " + ref(part) + " /Count -1 >>");
  raw.Set(part, "<< /Title (Part) /Parent " + ref(intro) + dest(2) + " >>");
  raw.Set(sum1, "<< /Title (Summary) /Parent " + ref(root) + dest(2) + " /Prev " + ref(intro) + " /Next " +
                    ref(sum2) + " >>");
  raw.Set(sum2, "<< /Title (Summary) /Parent " + ref(root) + dest(3) + " /Prev " + ref(sum1) + " >>");
  raw.SetCatalogExtra("/Outlines " + ref(root));
  return raw.Bytes();
}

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
  if (!password.empty()) bytes = EncryptPdf(bytes, password);
  WriteFileText(fileName, bytes);
}

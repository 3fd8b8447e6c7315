#include "pdffixture.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

std::string RawPdf(const std::vector<FixturePage>& pages, int outline) {
  std::vector<std::string> objs;  // object i+1
  const int n = static_cast<int>(pages.size());
  const int firstPage = 4;  // 1 catalog, 2 pages, 3 font
  const int outlineRoot = firstPage + 2 * n;
  const int outlineCount = std::min(outline, n);
  std::ostringstream cat;
  cat << "<< /Type /Catalog /Pages 2 0 R";
  if (outlineCount > 0) cat << " /Outlines " << outlineRoot << " 0 R";
  cat << " >>";
  objs.push_back(cat.str());
  std::ostringstream kids;
  kids << "<< /Type /Pages /Count " << n << " /Kids [";
  for (int i = 0; i < n; ++i) kids << firstPage + 2 * i << " 0 R ";
  kids << "] >>";
  objs.push_back(kids.str());
  objs.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (int i = 0; i < n; ++i) {
    const FixturePage& p = pages[static_cast<size_t>(i)];
    std::ostringstream page;
    page << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " << p.Width << " " << p.Height << "]"
         << " /Rotate " << p.Rotate << " /Resources << /Font << /F1 3 0 R >> >> /Contents "
         << firstPage + 2 * i + 1 << " 0 R >>";
    objs.push_back(page.str());
    std::ostringstream content;
    content << "BT /F1 24 Tf 72 " << p.Height - 100 << " Td (" << p.Text << ") Tj ET";
    std::string c = content.str();
    objs.push_back("<< /Length " + std::to_string(c.size()) + " >>\nstream\n" + c + "\nendstream");
  }
  if (outlineCount > 0) {
    // Root, then one entry per page, then the child of the first entry.
    const int entry0 = outlineRoot + 1;
    const int child = entry0 + outlineCount;
    std::ostringstream root;
    root << "<< /Type /Outlines /First " << entry0 << " 0 R /Last " << entry0 + outlineCount - 1
         << " 0 R /Count " << outlineCount << " >>";
    objs.push_back(root.str());
    for (int i = 0; i < outlineCount; ++i) {
      std::ostringstream e;
      e << "<< /Title (Chapter " << i + 1 << ") /Parent " << outlineRoot << " 0 R /Dest ["
        << firstPage + 2 * i << " 0 R /Fit]";
      if (i > 0) e << " /Prev " << entry0 + i - 1 << " 0 R";
      if (i + 1 < outlineCount) e << " /Next " << entry0 + i + 1 << " 0 R";
      if (i == 0) e << " /First " << child << " 0 R /Last " << child << " 0 R /Count 1";
      e << " >>";
      objs.push_back(e.str());
    }
    std::ostringstream c;
    c << "<< /Title (Section 1.1) /Parent " << entry0 << " 0 R /Dest [" << firstPage
      << " 0 R /Fit] >>";
    objs.push_back(c.str());
  }
  std::ostringstream out;
  out << "%PDF-1.7\n";
  std::vector<long> offsets;
  for (size_t i = 0; i < objs.size(); ++i) {
    offsets.push_back(static_cast<long>(out.tellp()));
    out << i + 1 << " 0 obj\n" << objs[i] << "\nendobj\n";
  }
  long xref = static_cast<long>(out.tellp());
  out << "xref\n0 " << objs.size() + 1 << "\n0000000000 65535 f \n";
  for (long off : offsets) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%010ld 00000 n \n", off);
    out << buf;
  }
  out << "trailer\n<< /Size " << objs.size() + 1 << " /Root 1 0 R >>\nstartxref\n" << xref
      << "\n%%EOF\n";
  return out.str();
}

}  // namespace

void WriteFixturePdf(const std::string& fileName, const std::vector<FixturePage>& pages, int outline,
                     const std::string& password) {
  std::string raw = RawPdf(pages, outline);
  if (password.empty()) {
    std::ofstream(fileName, std::ios::binary) << raw;
    return;
  }
  std::string plain = fileName + ".plain.pdf";
  std::ofstream(plain, std::ios::binary) << raw;
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  bool failed = false;
  pdf_document* doc = nullptr;
  fz_var(doc);
  fz_try(ctx) {
    doc = pdf_open_document(ctx, plain.c_str());
    pdf_write_options opts = pdf_default_write_options;
    opts.do_encrypt = PDF_ENCRYPT_AES_128;
    std::strncpy(opts.upwd_utf8, password.c_str(), sizeof opts.upwd_utf8 - 1);
    std::strncpy(opts.opwd_utf8, (password + "-owner").c_str(), sizeof opts.opwd_utf8 - 1);
    opts.permissions = -1;
    pdf_save_document(ctx, doc, fileName.c_str(), &opts);
  }
  fz_always(ctx) { pdf_drop_document(ctx, doc); }
  fz_catch(ctx) { failed = true; }
  fz_drop_context(ctx);
  std::remove(plain.c_str());
  if (failed) throw std::runtime_error("cannot write the encrypted fixture");
}

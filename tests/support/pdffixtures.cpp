#include "support/pdffixtures.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/pdfcontext.h"
#include "platform/pdfdocument.h"

TRawPdf::TRawPdf() {
  objects_.resize(3);
  objects_[2] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
}

int TRawPdf::Add(const std::string& body) {
  objects_.push_back(body);
  return static_cast<int>(objects_.size());
}

int TRawPdf::Reserve() { return Add(""); }

void TRawPdf::Set(int number, const std::string& body) { objects_[number - 1] = body; }

int TRawPdf::AddStream(const std::string& dict, const std::string& data) {
  std::string d = dict;
  // dict is "<< ... >>"; the length goes before the closing brackets.
  d.insert(d.rfind(">>"), " /Length " + std::to_string(data.size()) + " ");
  return Add(d + "\nstream\n" + data + "\nendstream");
}

int TRawPdf::AddPage(const std::string& content, const std::string& extra,
                     const std::string& resources) {
  int contents = AddStream("<< >>", content);
  std::string fonts = resources.find("/Font") == std::string::npos ? "/Font << /F1 3 0 R >> " : "";
  int page = Add("<< /Type /Page /Parent 2 0 R " + extra + " /Resources << " + fonts + resources +
                 " >> /Contents " + std::to_string(contents) + " 0 R >>");
  pages_.push_back(page);
  return page;
}

std::string TRawPdf::Bytes() const {
  std::vector<std::string> objs = objects_;
  objs[0] = "<< /Type /Catalog /Pages 2 0 R " + catalogExtra_ + " >>";
  std::string kids;
  for (int p : pages_) kids += std::to_string(p) + " 0 R ";
  objs[1] = pageTree_.empty()
                ? "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages_.size()) + " >>"
                : pageTree_;
  int infoNum = 0;
  if (!info_.empty()) {
    objs.push_back("<< " + info_ + " >>");
    infoNum = static_cast<int>(objs.size());
  }
  std::string out = "%PDF-1.6\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objs.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  }
  for (const auto& [number, body] : stale_)
    out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
  // Inside "%PDF-": no object starts there.
  for (int number : misplaced_) offsets[static_cast<size_t>(number - 1)] = 1;
  size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R ";
  if (infoNum) out += "/Info " + std::to_string(infoNum) + " 0 R ";
  out += ">>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::string EncryptPdf(const std::string& pdf, const std::string& userPassword) {
  char tmpl[] = "/tmp/razar-enc-XXXXXX";
  int fd = mkstemp(tmpl);
  if (fd >= 0) close(fd);
  std::string file = tmpl;
  fz_context* ctx = PdfContext();
  fz_buffer* buf = nullptr;
  fz_stream* stm = nullptr;
  pdf_document* doc = nullptr;
  const unsigned char* data = reinterpret_cast<const unsigned char*>(pdf.data());
  size_t size = pdf.size();
  const char* path = file.c_str();
  const char* pw = userPassword.c_str();
  FzCall(ctx, [&] {
    buf = fz_new_buffer_from_copied_data(ctx, data, size);
    stm = fz_open_buffer(ctx, buf);
    doc = pdf_open_document_with_stream(ctx, stm);
    pdf_write_options opts = pdf_default_write_options;
    opts.do_encrypt = PDF_ENCRYPT_AES_128;
    fz_strlcpy(opts.upwd_utf8, pw, sizeof opts.upwd_utf8);
    fz_strlcpy(opts.opwd_utf8, "owner-secret", sizeof opts.opwd_utf8);
    opts.permissions = -1;
    pdf_save_document(ctx, doc, path, &opts);
  });
  pdf_drop_document(ctx, doc);
  fz_drop_stream(ctx, stm);
  fz_drop_buffer(ctx, buf);
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::remove(file.c_str());
  return ss.str();
}

std::string Helvetica(double x, double y, double size, const std::string& text) {
  return "BT /F1 " + std::to_string(size) + " Tf " + std::to_string(x) + " " + std::to_string(y) + " Td (" + text +
         ") Tj ET\n";
}

int TRawPdf::AddJpeg(int width, int height) {
  return AddStream("<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                       std::to_string(height) +
                       " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode >>",
                   MakeJpeg(width, height));
}

std::string MakeJpeg(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.fillRect(0, 0, width / 2, height, QColor(255, 0, 0));
  p.fillRect(width / 2, 0, width - width / 2, height, QColor(0, 0, 255));
  p.fillRect(0, 0, width, height / 4, QColor(0, 255, 0));
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", 95);
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

void MakeTextPdf(const std::string& fileName, const std::string& fontFile, int pages, int lines) {
  TPdf pdf;
  pdf.CreateDocument();
  pdf.LoadFont(fontFile);
  for (int p = 1; p <= pages; ++p) {
    pdf.AddPage(p, 595, 842);
    for (int l = 0; l < lines; ++l) {
      std::u16string text = u"Page " + QString::number(p).toStdU16String() + u" line " +
                            QString::number(l + 1).toStdU16String() +
                            u": The quick brown fox jumps over the lazy dog. 한국어 문장.";
      pdf.CreateText(text, 10, 40, 800 - l * 14, clBlack, 255);
    }
  }
  if (!pdf.SaveAs(fileName)) throw EPdfError("Cannot save " + fileName);
}

std::string TestFontFile() { return "/usr/share/fonts/truetype/nanum/NanumGothic.ttf"; }

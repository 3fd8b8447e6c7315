/*
 * Writes PDF files byte by byte for tests, and reads PDF bytes back through MuPDF. TRawPdf keeps
 * object bodies in a list whose index plus one is the object number. Numbers 1, 2 and 3 are kept
 * for the catalog, the page tree and a shared Helvetica font, and Bytes() lays the objects out
 * with a cross-reference table and trailer. The fixture builders (pages with missing objects,
 * word-glyph pages, a paper-like page, a transparent picture, nested forms, many glyphs) are built
 * on it. EncryptPdf, CountDrawing, PageContent, ReaderComplaints and MissingResources run their
 * MuPDF work inside FzRun or FzCall and drop what they created afterwards.
 */
#include "support/pdffixtures.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/pdfcontext.h"
#include "platform/pdfdocument.h"
#include "platform/pdfpage.h"

// Objects 1 and 2 stay empty here because Bytes() writes the catalog and page tree from pages_ at
// output time; object 3 is the font that AddPage names F1 by default.
TRawPdf::TRawPdf() {
  objects_.resize(3);
  objects_[2] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
}

// The new object's number is the list's new size: on a fresh TRawPdf, which already holds 3
// objects, the first Add returns 4.
int TRawPdf::Add(const std::string& body) {
  objects_.push_back(body);
  return static_cast<int>(objects_.size());
}

// Gives a number before its body is known, so objects can refer to one another (as NestedFormsPdf
// does); the body must be filled with Set or SetStream, or the object is written empty.
int TRawPdf::Reserve() { return Add(""); }

// number is 1-based, as returned by Add.
void TRawPdf::Set(int number, const std::string& body) { objects_[number - 1] = body; }

namespace {

// The dictionary must contain ">>"; /Length is the raw byte count of data, so "<< >>" with 5 bytes
// becomes "<<  /Length 5 >>".
std::string StreamObject(const std::string& dict, const std::string& data) {
  std::string d = dict;
  // dict is "<< ... >>"; the length goes before the closing brackets.
  d.insert(d.rfind(">>"), " /Length " + std::to_string(data.size()) + " ");
  return d + "\nstream\n" + data + "\nendstream";
}

}  // namespace

int TRawPdf::AddStream(const std::string& dict, const std::string& data) { return Add(StreamObject(dict, data)); }

void TRawPdf::SetStream(int number, const std::string& dict, const std::string& data) {
  Set(number, StreamObject(dict, data));
}

// Unlike AddPage, the caller supplies every entry, including Resources and Contents, and no
// default font is added.
int TRawPdf::AddPageObject(const std::string& entries) {
  int page = Add("<< /Type /Page /Parent 2 0 R " + entries + " >>");
  pages_.push_back(page);
  return page;
}

// The content stream is added first, so its number is one below the page's. The default /F1 font
// entry is added only when resources says nothing of /Font, so a caller giving its own Font
// dictionary must name F1 itself, as the fixtures do with "/F1 3 0 R".
int TRawPdf::AddPage(const std::string& content, const std::string& extra,
                     const std::string& resources) {
  int contents = AddStream("<< >>", content);
  std::string fonts = resources.find("/Font") == std::string::npos ? "/Font << /F1 3 0 R >> " : "";
  int page = Add("<< /Type /Page /Parent 2 0 R " + extra + " /Resources << " + fonts + resources +
                 " >> /Contents " + std::to_string(contents) + " 0 R >>");
  pages_.push_back(page);
  return page;
}

// Works on a copy, so objects_ is left as it was and repeated calls give the same bytes. The page
// tree lists pages in the order they were added unless pageTree_ replaces it, and an info
// dictionary is appended as the last object.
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
  // Each object's byte offset is taken before it is written, and these offsets make up the
  // cross-reference entries.
  for (size_t i = 0; i < objs.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  }
  // Stale bodies go into the file after the indexed objects but get no entry of their own; the
  // table keeps the offsets of the bodies in objs.
  for (const auto& [number, body] : stale_)
    out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
  // Inside "%PDF-": no object starts there.
  for (int number : misplaced_) offsets[static_cast<size_t>(number - 1)] = 1;
  size_t xref = out.size();
  // The table starts at object 0, the head of the free list, so it holds one entry more than there
  // are objects; each entry is a 10-digit offset padded to the 20 bytes per line the format
  // requires.
  out += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    out += line;
  }
  // /Size counts object 0 too, matching the table.
  out += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R ";
  if (infoNum) out += "/Info " + std::to_string(infoNum) + " 0 R ";
  out += ">>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// pdf_save_document writes to a path, so the bytes go through a file made by mkstemp, which is
// closed at once, overwritten by MuPDF, read back and removed. The copy is encrypted with AES-128
// under the given user password.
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
    // -1 sets every permission bit, so the encrypted copy allows everything once opened.
    opts.permissions = -1;
    pdf_save_document(ctx, doc, path, &opts);
  });
  // Drops run in reverse order of creation, since the document reads from the stream and the
  // stream from the buffer.
  pdf_drop_document(ctx, doc);
  fz_drop_stream(ctx, stm);
  fz_drop_buffer(ctx, buf);
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::remove(file.c_str());
  return ss.str();
}

// Shows text in font F1 at (x, y); the text goes into a literal string as given, so parentheses or
// backslashes in it must already be escaped. std::to_string writes six decimals, so 72 becomes
// 72.000000.
std::string Helvetica(double x, double y, double size, const std::string& text) {
  return "BT /F1 " + std::to_string(size) + " Tf " + std::to_string(x) + " " + std::to_string(y) + " Td (" + text +
         ") Tj ET\n";
}

// Three pages, of which only the middle one is broken. It is built with AddPageObject so that its
// resources, contents array and annotations can refer to object numbers that do not exist; each
// missing(k) is a distinct number, for example missing(3) is "9993 0 R".
std::string PagesWithMissingObjects() {
  TRawPdf raw;
  raw.AddPage(Helvetica(72, 700, 20, "The first page is sound."));
  // Numbers far past the file's last object.
  auto missing = [](int k) { return std::to_string(9990 + k) + " 0 R"; };
  // A font whose Widths is a missing object; the page names it F2 for the "Kept widths" line.
  const int font = raw.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 126 /Widths " +
                           missing(0) + " >>");
  // A 2 x 2 RGB picture at 8 bits needs 2 * 2 * 3 = 12 sample bytes; its SMask is missing.
  const int picture = raw.AddStream("<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
                                    "/BitsPerComponent 8 /SMask " + missing(1) + " >>",
                                    std::string(12, '\x80'));
  const int form = raw.AddStream("<< /Type /XObject /Subtype /Form /BBox [0 0 50 50] /Resources << /ExtGState << /G " +
                                     missing(2) + " >> >> >>",
                                 "/G gs 0 1 0 rg 0 0 50 50 re f");
  const int appearance = raw.AddStream(
      "<< /Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources << /ExtGState << /G " + missing(3) + " >> >> >>",
      "/G gs 1 1 0 rg 0 0 100 20 re f");
  const int annot = raw.Add("<< /Type /Annot /Subtype /Square /Rect [400 100 500 120] /AP << /N " +
                            std::to_string(appearance) + " 0 R >> >>");
  // The first stream sets G1, a missing graphics state, and draws Im1, the picture with the
  // missing mask.
  const int first = raw.AddStream("<< >>", Helvetica(72, 700, 20, "The second page names missing objects.") +
                                               "q /G1 gs 0 0 1 rg 72 300 200 100 re f Q\n"
                                               "q 100 0 0 100 300 300 cm /Im1 Do Q\n");
  // The second stream draws Fm1, whose own G is missing, then the missing Gone, fills with the
  // missing colour space CS0, and shows text in F2.
  const int second = raw.AddStream("<< >>", "q 1 0 0 1 72 150 cm /Fm1 Do /Gone Do Q\n"
                                            "q /CS0 cs 0.5 scn 300 600 40 40 re f Q\n"
                                            "BT /F2 20 Tf 72 600 Td (Kept widths) Tj ET\n" +
                                                Helvetica(72, 500, 20, "Its text is read all the same."));
  // The contents array has a missing stream between the two real ones, and the annotations list a
  // missing object before the real annotation, whose appearance uses a missing G.
  raw.AddPageObject("/MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R /F2 " + std::to_string(font) +
                    " 0 R >> /ExtGState << /G1 " + missing(4) + " >> /ColorSpace << /CS0 " + missing(5) +
                    " >> /XObject << /Im1 " + std::to_string(picture) + " 0 R /Fm1 " + std::to_string(form) +
                    " 0 R /Gone " + missing(6) + " >> >> /Contents [" + std::to_string(first) + " 0 R " + missing(7) +
                    " " + std::to_string(second) + " 0 R] /Annots [" + missing(8) + " " + std::to_string(annot) +
                    " 0 R]");
  raw.AddPage(Helvetica(72, 700, 20, "The third page is sound too."));
  return raw.Bytes();
}

// The text a reader should extract from WordGlyphsPage's ToUnicode map.
const char* const WordGlyphsText =
    "\u062D\u064E\u0628\u064A\u0628\u064A \u0645\u0631\u062D\u0628\u0627";

// Single-byte codes are mapped by bfchar: A and B to the two words' code points, space to space,
// and x to the replacement character FFFD. cmapOnOneLine puts the whole CMap on one line so its
// parser is exercised without line breaks; the count of 4 before beginbfchar must match the four
// entries.
std::string WordGlyphsPage(bool cmapOnOneLine, bool turned) {
  const std::string separator = cmapOnOneLine ? " " : "\n";
  // The first word (with a fatha), the second, a space, and the glyphs
  // that stand for nothing.
  const std::string entries = "<41> <062D064E0628064A0628064A>" + separator + "<42> <06450631062D06280627>" +
                              separator + "<20> <0020>" + separator + "<78> <FFFD>" + separator;
  TRawPdf raw;
  const int cmap = raw.AddStream("<< >>", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap" + separator +
                                              "/CMapName /Test def 1 begincodespacerange <00> <FF> endcodespacerange" +
                                              separator + "4 beginbfchar" + separator + entries + "endbfchar" +
                                              separator + "endcmap CMapName currentdict /CMap defineresource pop end end");
  const int font =
      raw.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode " + std::to_string(cmap) + " 0 R >>");
  // Drawn left to right as shown: the second word, a space, the first
  // word; on the turned page the text is turned back, so that it stands
  // upright as the page is shown (a landscape page).
  const std::string fonts = "/Font << /F1 3 0 R /F2 " + std::to_string(font) + " 0 R >>";
  // On the turned page the matrix 0 1 -1 0 runs the glyphs up the 100 x 300 page from (50, 10),
  // and /Rotate 90 turns the page so they read across.
  if (turned)
    raw.AddPage("BT /F2 20 Tf 0 1 -1 0 50 10 Tm (xxxB xxxxA) Tj ET", "/MediaBox [0 0 100 300] /Rotate 90", fonts);
  else
    raw.AddPage("BT /F2 20 Tf 10 50 Td (xxxB xxxxA) Tj ET", "/MediaBox [0 0 300 100]", fonts);
  return raw.Bytes();
}

// The data is a real JPEG made at the same size, so the width and height in the dictionary match
// the picture's own.
int TRawPdf::AddJpeg(int width, int height) {
  return AddStream("<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                       std::to_string(height) +
                       " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode >>",
                   MakeJpeg(width, height));
}

// The left half is red and the right half blue, with width - width / 2 covering odd widths (width
// 5 gives 2 and 3 pixels); the top quarter is painted green last, over both. The painter is ended
// before saving so all painting is in the image, which is saved as JPEG at quality 95.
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

// Each line is 10-point text at x 40, going down 14 points from y 800, so the 58th line stands at
// y 2. The text includes non-Latin letters, so fontFile must cover those glyphs. EPdfError is
// thrown when saving fails.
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

namespace {

// Sets the text matrix, then shows the text as given; the text is not escaped.
std::string Line(const char* matrix, const char* text) {
  return std::string(matrix) + " Tm (" + text + ") Tj\n";
}

}  // namespace

// One page laid out like a paper: a bold heading in F2, body lines whose matrices scale some lines
// to 0.99 or 1.01 of their width, a vector diagram, labels, a caption, a bar chart drawn by a form
// XObject, and a closing paragraph.
std::string PaperPageWithDiagram() {
  TRawPdf raw;
  int bold = raw.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
  int shading = raw.Add(
      "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [110 0 490 0] /Function << /FunctionType 2 "
      "/Domain [0 1] /C0 [0.9 0.3 0.2] /C1 [0.2 0.3 0.9] /N 1 >> >>");
  int figure = raw.AddStream(
      "<< /Type /XObject /Subtype /Form /BBox [0 0 150 125] /Resources << /Font << /F1 3 0 R >> >> >>",
      "0 0 0 RG 0.5 w 10 10 m 10 110 l S 10 10 m 140 10 l S\n"
      "0.3 0.6 0.3 rg 20 10 20 40 re f 50 10 20 70 re f 80 10 20 55 re f 110 10 20 90 re f\n"
      "BT /F1 8 Tf 20 114 Td (Results) Tj ET");
  std::string c;
  c += "BT /F2 14.35 Tf 1 0 0 1 72 720 Tm (1 Introduction) Tj ET\n";
  c += "BT /F1 10.91 Tf\n";
  c += Line("1 0 0 1 72 690", "Diagrams in technical writing show how the parts of a system");
  c += Line("0.99 0 0 1 72 676.4", "relate to one another. The figure below draws the flow of");
  c += Line("1.01 0 0 1 72 662.8", "data from the input through two stages to the output, with");
  c += Line("1 0 0 1 72 649.2", "a feedback path drawn as a dashed curve.");
  c += "ET\n";
  // The diagram.
  c += "q 1 0 0 1 110 430 cm\n"
       "0.2 0.4 0.8 RG 1.2 w 0.85 0.9 1 rg 0 150 100 50 re B 160 150 100 50 re B\n"
       "0 0 0 RG 0.8 w 100 175 m 155 175 l S 0 g 160 175 m 152 179 l 152 171 l h f\n"
       "260 175 m 315 175 l S 320 175 m 312 179 l 312 171 l h f\n"
       "[3 2] 0 d 210 150 m 210 75 50 75 50 150 c S [] 0 d\n"
       "1 0.8 0.3 rg 380 175 m 380 191.6 366.6 205 350 205 c 333.4 205 320 191.6 320 175 c "
       "320 158.4 333.4 145 350 145 c 366.6 145 380 158.4 380 175 c f\n"
       "q 0 20 380 20 re W n /Sh1 sh Q\n"
       "Q\n";
  // The diagram is shifted by (110, 430), so its boxes span page y 580 to 630; labels at baseline
  // 601 fall inside the two boxes (x 110 to 210 and 270 to 370) and the disc centred at x 460.
  c += "BT /F1 9 Tf 1 0 0 1 140 601 Tm (Input) Tj 1 0 0 1 300 601 Tm (Stage) Tj 1 0 0 1 452 601 Tm (Out) Tj ET\n";
  c += "BT /F1 9 Tf 1 0 0 1 72 425 Tm (Figure 1: The flow of data through the two stages.) Tj ET\n";
  // The chart form is placed with its 150 x 125 box at (400, 250), and brings its own F1 resource
  // for the "Results" label.
  c += "q 1 0 0 1 400 250 cm /Fm1 Do Q\n";
  c += "BT /F1 10.91 Tf\n";
  c += Line("1 0 0 1 72 360", "The bars on the right give the results of");
  c += Line("1.01 0 0 1 72 346.4", "four runs. Each bar stands for one run and");
  c += Line("0.99 0 0 1 72 332.8", "its height for the work done in it.");
  c += Line("1 0 0 1 72 200", "A closing paragraph follows the figure and ends the page.");
  c += "ET\n";
  raw.AddPage(c, "/MediaBox [0 0 612 792]",
              "/Font << /F1 3 0 R /F2 " + std::to_string(bold) + " 0 R >> /Shading << /Sh1 " +
                  std::to_string(shading) + " 0 R >> /XObject << /Fm1 " + std::to_string(figure) + " 0 R >>");
  return raw.Bytes();
}

// Pixels closer than 28 to the centre (31.5, 31.5) get a colour ramp and full alpha, those between
// 28 and 30 are black with half alpha, and the rest are black and fully transparent. For example
// (0, 0) lies about 44.5 away, so it gets 0, 0, 0 with alpha 0.
std::string TransparentPicturePage() {
  // 64 x 64 samples: a colour ramp on black, shown only inside a disc.
  const int n = 64;
  std::string rgb, alpha;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const double d = std::hypot(x - 31.5, y - 31.5);
      const bool in = d < 28;
      rgb += static_cast<char>(in ? 40 + x * 3 : 0);
      rgb += static_cast<char>(in ? 60 : 0);
      rgb += static_cast<char>(in ? 250 - y * 3 : 0);
      alpha += static_cast<char>(in ? 255 : (d < 30 ? 128 : 0));
    }
  TRawPdf raw;
  int smask = raw.AddStream(
      "<< /Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
      alpha);
  int image = raw.AddStream(
      "<< /Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask " +
          std::to_string(smask) + " 0 R >>",
      rgb);
  int maskGroup = raw.AddStream(
      "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency /CS /DeviceGray >> >>",
      "1 g 420 470 100 50 re f 0.3 g 420 420 100 50 re f");
  std::string c;
  c += "BT /F1 12 Tf 14 TL 72 720 Td (A picture with transparency stands on a coloured panel below.) Tj "
       "T* (Its corners must show the panel, not a black square.) Tj ET\n";
  // The pale yellow panel spans 60 to 540 across and 380 to 620 up, under the 200 x 200 picture at
  // (110, 400) and both squares.
  c += "1 1 0.6 rg 60 380 480 240 re f\n";
  c += "q 200 0 0 200 110 400 cm /Im1 Do Q\n";
  // GS1 draws the blue square at constant alpha 0.5; GS2 masks the red square by the luminosity of
  // the mask group, whose white upper half lets it through fully and whose 0.3 grey lower half
  // lets through about a third.
  c += "q /GS1 gs 0 0 1 rg 300 420 100 100 re f Q\n";
  c += "q /GS2 gs 0.8 0 0 rg 420 420 100 100 re f Q\n";
  c += "BT 0 g /F1 10 Tf 72 360 Td (Figure 2: A picture with a soft mask over a panel.) Tj ET\n";
  raw.AddPage(c, "/MediaBox [0 0 612 792]",
              "/XObject << /Im1 " + std::to_string(image) + " 0 R >> /ExtGState << /GS1 << /ca 0.5 /CA 0.5 >> "
              "/GS2 << /SMask << /S /Luminosity /G " + std::to_string(maskGroup) + " 0 R >> >> >>");
  return raw.Bytes();
}

namespace {

// A PDF file's bytes opened by MuPDF for the readings below; EPdfError when
// they cannot be opened.
class TOpenedPdf {
 public:
  // Any part made before a failure is dropped before EPdfError is thrown; the members start out
  // null and MuPDF's drop functions accept null.
  explicit TOpenedPdf(const std::string& pdf) : ctx(PdfContext()) {
    const unsigned char* data = reinterpret_cast<const unsigned char*>(pdf.data());
    const size_t size = pdf.size();
    char message[256];
    auto body = [&] {
      buf_ = fz_new_buffer_from_copied_data(ctx, data, size);
      stm_ = fz_open_buffer(ctx, buf_);
      doc = pdf_open_document_with_stream(ctx, stm_);
    };
    if (!FzRun(ctx, body, message, sizeof message)) {
      Drop();
      throw EPdfError(message);
    }
  }
  ~TOpenedPdf() { Drop(); }
  TOpenedPdf(const TOpenedPdf&) = delete;
  TOpenedPdf& operator=(const TOpenedPdf&) = delete;

  fz_context* ctx;
  pdf_document* doc = nullptr;

 private:
  // Drops in reverse order of creation, since the document reads from the stream and the stream
  // from the buffer.
  void Drop() {
    pdf_drop_document(ctx, doc);
    fz_drop_stream(ctx, stm_);
    fz_drop_buffer(ctx, buf_);
  }
  fz_buffer* buf_ = nullptr;
  fz_stream* stm_ = nullptr;
};

// fz_device must be the first member, so that the fz_device pointer MuPDF passes to each callback
// can be cast back to the whole structure; counts points at the caller's totals.
struct CountingDevice {
  fz_device super;
  TDrawingCounts* counts;
  float height;  // of the page
};

// Every callback reaches the totals through the cast described on CountingDevice.
TDrawingCounts& Counts(fz_device* dev) { return *reinterpret_cast<CountingDevice*>(dev)->counts; }

// MuPDF's page space runs downward, so y is flipped to PDF's upward space as height - y: on a
// 792-point page a box from y 0 to 10 is stored as 792 and 782, top edge first.
void NotePath(fz_context* ctx, fz_device* dev, fz_rect r) {
  const float h = reinterpret_cast<CountingDevice*>(dev)->height;
  TDrawingCounts& c = Counts(dev);
  FzCallbackStep(ctx, [&] { c.paths.push_back({r.x0, h - r.y0, r.x1, h - r.y1}); }, "out of memory");
}

// smallestGlyph keeps the least vertical em size over spans that hold glyphs, with 0 meaning none
// has been seen yet.
void CountGlyphs(fz_device* dev, const fz_text* text, fz_matrix ctm) {
  TDrawingCounts& c = Counts(dev);
  for (fz_text_span* span = text->head; span; span = span->next) {
    c.glyphs += span->len;
    const float size = VerticalEmSize(fz_concat(span->trm, ctm));
    if (span->len > 0 && (c.smallestGlyph == 0 || size < c.smallestGlyph)) c.smallestGlyph = size;
  }
}

}  // namespace

// page is 1-based. Only the callbacks set below are counted; any other drawing operation passes
// without being counted. The device and page are dropped outside FzRun, so they are released on
// failure too, before EPdfError is thrown.
TDrawingCounts CountDrawing(const std::string& pdf, int page) {
  TDrawingCounts counts;
  TDrawingCounts* out = &counts;
  TOpenedPdf opened(pdf);
  fz_context* ctx = opened.ctx;
  fz_document* doc = &opened.doc->super;
  fz_page* p = nullptr;
  CountingDevice* dev = nullptr;
  char message[256];
  auto body = [&] {
    p = fz_load_page(ctx, doc, page - 1);
    dev = fz_new_derived_device(ctx, CountingDevice);
    dev->counts = out;
    // The page bound's bottom edge is used as the page height for flipping y in NotePath.
    dev->height = fz_bound_page(ctx, p).y1;
    dev->super.fill_path = [](fz_context* c, fz_device* d, const fz_path* path, int, fz_matrix ctm, fz_colorspace*,
                              const float*, float, fz_color_params) {
      ++Counts(d).fills;
      NotePath(c, d, fz_bound_path(c, path, nullptr, ctm));
    };
    dev->super.stroke_path = [](fz_context* c, fz_device* d, const fz_path* path, const fz_stroke_state* st,
                                fz_matrix ctm, fz_colorspace*, const float*, float, fz_color_params) {
      ++Counts(d).strokes;
      // A stroke counts as dashed only when its stroke state has a dash pattern.
      if (st && st->dash_len > 0) ++Counts(d).dashedStrokes;
      NotePath(c, d, fz_bound_path(c, path, st, ctm));
    };
    dev->super.clip_path = [](fz_context*, fz_device* d, const fz_path*, int, fz_matrix, fz_rect) {
      ++Counts(d).clips;
    };
    dev->super.fill_text = [](fz_context*, fz_device* d, const fz_text* t, fz_matrix ctm, fz_colorspace*,
                              const float*, float, fz_color_params) { CountGlyphs(d, t, ctm); };
    dev->super.stroke_text = [](fz_context*, fz_device* d, const fz_text* t, const fz_stroke_state*,
                                fz_matrix ctm, fz_colorspace*, const float*, float,
                                fz_color_params) { CountGlyphs(d, t, ctm); };
    dev->super.fill_shade = [](fz_context*, fz_device* d, fz_shade*, fz_matrix, float, fz_color_params) {
      ++Counts(d).shadings;
    };
    dev->super.fill_image = [](fz_context*, fz_device* d, fz_image* image, fz_matrix, float,
                               fz_color_params) {
      ++Counts(d).images;
      // An image counts as masked when MuPDF has attached a mask to it, such as one read from an
      // SMask.
      if (image->mask) ++Counts(d).maskedImages;
    };
    dev->super.begin_mask = [](fz_context*, fz_device* d, fz_rect, int, fz_colorspace*, const float*,
                               fz_color_params) { ++Counts(d).softMasks; };
    dev->super.begin_group = [](fz_context*, fz_device* d, fz_rect, fz_colorspace*, int, int, int, float) {
      ++Counts(d).groups;
    };
    // Running with the identity matrix keeps every bound in page points.
    fz_run_page(ctx, p, &dev->super, fz_identity, nullptr);
    fz_close_device(ctx, &dev->super);
  };
  bool ok = FzRun(ctx, body, message, sizeof message);
  fz_drop_device(ctx, dev ? &dev->super : nullptr);
  fz_drop_page(ctx, p);
  if (!ok) throw EPdfError(message);
  return counts;
}

// Returns the decoded bytes of the page's contents (page is 1-based); pdf_open_contents_stream
// also accepts an array of streams. The bytes are copied out before the buffer is dropped, and
// EPdfError is thrown only after cleanup.
std::string PageContent(const std::string& pdf, int page) {
  TOpenedPdf opened(pdf);
  fz_context* ctx = opened.ctx;
  pdf_document* doc = opened.doc;
  fz_stream* stm = nullptr;
  fz_buffer* content = nullptr;
  char message[256];
  auto body = [&] {
    pdf_obj* contents = pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, doc, page - 1), PDF_NAME(Contents));
    stm = pdf_open_contents_stream(ctx, doc, contents);
    content = fz_read_all(ctx, stm, 1024);
  };
  const bool ok = FzRun(ctx, body, message, sizeof message);
  fz_drop_stream(ctx, stm);
  std::string out;
  if (ok) {
    unsigned char* bytes = nullptr;
    const size_t len = fz_buffer_storage(ctx, content, &bytes);
    out.assign(reinterpret_cast<const char*>(bytes), len);
  }
  fz_drop_buffer(ctx, content);
  if (!ok) throw EPdfError(message);
  return out;
}

// Replaces the shared context's error and warning callbacks with one that collects messages, then
// loads the page, runs it through a bounding-box device and extracts its text. Failures of those
// steps are added as one more message, and the old callbacks are restored before returning.
std::vector<std::string> ReaderComplaints(const std::string& pdf, int page) {
  fz_context* ctx = PdfContext();
  std::vector<std::string> complaints;
  auto note = [](void* user, const char* message) {
    static_cast<std::vector<std::string>*>(user)->push_back(message);
  };
  void* oldErrorUser = nullptr;
  void* oldWarningUser = nullptr;
  fz_error_cb* oldError = fz_error_callback(ctx, &oldErrorUser);
  fz_warning_cb* oldWarning = fz_warning_callback(ctx, &oldWarningUser);
  fz_set_error_callback(ctx, note, &complaints);
  fz_set_warning_callback(ctx, note, &complaints);
  auto read = [&] {
    TOpenedPdf opened(pdf);
    fz_page* p = nullptr;
    fz_device* dev = nullptr;
    fz_stext_page* text = nullptr;
    fz_rect bounds = fz_empty_rect;
    fz_rect* boundsp = &bounds;
    fz_document* doc = &opened.doc->super;
    char message[256];
    auto body = [&] {
      p = fz_load_page(ctx, doc, page - 1);
      dev = fz_new_bbox_device(ctx, boundsp);
      fz_run_page(ctx, p, dev, fz_identity, nullptr);
      fz_close_device(ctx, dev);
      text = fz_new_stext_page_from_page(ctx, p, nullptr);
    };
    if (!FzRun(ctx, body, message, sizeof message)) complaints.push_back(message);
    fz_drop_stext_page(ctx, text);
    fz_drop_device(ctx, dev);
    fz_drop_page(ctx, p);
  };
  // TOpenedPdf throws when the bytes cannot be opened; catching it here keeps the message and
  // still reaches the restoring of the callbacks.
  try {
    read();
  } catch (const EPdfError& e) {
    complaints.push_back(e.what());
  }
  // Flushed before the callbacks are restored, so warnings MuPDF is still holding back reach the
  // collected list.
  fz_flush_warnings(ctx);
  fz_set_error_callback(ctx, oldError, oldErrorUser);
  fz_set_warning_callback(ctx, oldWarning, oldWarningUser);
  return complaints;
}

namespace {

// Inside fz_try: checks the operators of one content stream against Res,
// following the forms it draws (to a depth of 8).
void WalkContent(fz_context* ctx, pdf_obj* res, fz_stream* stm, std::vector<std::string>* missing, int depth) {
  // The lexer's buffer is freed in fz_always, so it is released whether the walk ends normally or
  // by an error, which is then rethrown.
  pdf_lexbuf lex;
  pdf_lexbuf_init(ctx, &lex, PDF_LEXBUF_SMALL);
  fz_try(ctx) {
    // The operands of the operator to come: the last names and how many
    // tokens stood between.
    constexpr int Kept = 8;
    char names[Kept][128];
    int isName[Kept] = {0};
    int count = 0;
    // Operands are kept in a ring of 8 slots; count is the number of operands since the last
    // operator, so slot count % 8 is the next one written. A name longer than 127 bytes is cut
    // when copied.
    for (pdf_token tok = pdf_lex(ctx, stm, &lex); tok != PDF_TOK_EOF; tok = pdf_lex(ctx, stm, &lex)) {
      if (tok != PDF_TOK_KEYWORD) {
        const int at = count % Kept;
        isName[at] = tok == PDF_TOK_NAME;
        if (isName[at]) fz_strlcpy(names[at], lex.scratch, sizeof names[at]);
        ++count;
        continue;
      }
      const char* op = lex.scratch;
      // The name N places before the operator, or nullptr.
      auto name = [&](int back) -> const char* {
        // back 1 is the last operand. For "/F1 12 Tf", count is 2 and name(2) reads slot 0, giving
        // F1; the result is null when fewer operands came, when the operand is further back than
        // the ring holds, or when it is not a name.
        if (back > count || back > Kept) return nullptr;
        const int at = (count - back) % Kept;
        return isName[at] ? names[at] : nullptr;
      };
      // Looks the key up in the resources' dictionary of that kind and records "Kind/key" when it
      // is absent, for example "Font/F2"; a null key, where the operand was not a name, is not
      // checked.
      auto need = [&](pdf_obj* kind, const char* key) -> pdf_obj* {
        if (!key) return nullptr;
        pdf_obj* found = pdf_dict_gets(ctx, pdf_dict_get(ctx, res, kind), key);
        if (!found) missing->push_back(std::string(pdf_to_name(ctx, kind)) + "/" + key);
        return found;
      };
      if (!strcmp(op, "Tf")) {
        need(PDF_NAME(Font), name(2));
      } else if (!strcmp(op, "Do")) {
        pdf_obj* x = need(PDF_NAME(XObject), name(1));
        // Only forms are followed, and only below depth 8. A form walks with its own resources or,
        // when it has none, with those of the stream that drew it.
        if (x && depth < 8 && pdf_name_eq(ctx, pdf_dict_get(ctx, x, PDF_NAME(Subtype)), PDF_NAME(Form))) {
          pdf_obj* own = pdf_dict_get(ctx, x, PDF_NAME(Resources));
          fz_stream* inner = pdf_open_stream(ctx, x);
          fz_try(ctx) WalkContent(ctx, own ? own : res, inner, missing, depth + 1);
          fz_always(ctx) fz_drop_stream(ctx, inner);
          fz_catch(ctx) fz_rethrow(ctx);
        }
      } else if (!strcmp(op, "gs")) {
        need(PDF_NAME(ExtGState), name(1));
      } else if (!strcmp(op, "sh")) {
        need(PDF_NAME(Shading), name(1));
      } else if (!strcmp(op, "cs") || !strcmp(op, "CS")) {
        const char* cs = name(1);
        // The device colour spaces and Pattern are names of the format itself, not resource keys,
        // so they are not looked up.
        if (cs && strcmp(cs, "DeviceGray") && strcmp(cs, "DeviceRGB") && strcmp(cs, "DeviceCMYK") &&
            strcmp(cs, "Pattern"))
          need(PDF_NAME(ColorSpace), cs);
      } else if (!strcmp(op, "scn") || !strcmp(op, "SCN")) {
        // Only a name operand is checked, so "0.5 scn" checks nothing.
        need(PDF_NAME(Pattern), name(1));
      } else if (!strcmp(op, "BDC") || !strcmp(op, "DP")) {
        // Only a property list given by name is checked; an inline dictionary leaves no name as
        // the last operand.
        need(PDF_NAME(Properties), name(1));
      } else if (!strcmp(op, "ID")) {
        // Inline image data runs to an EI standing alone.
        int before = ' ', last = fz_read_byte(ctx, stm);
        for (int c = fz_read_byte(ctx, stm); c != EOF; c = fz_read_byte(ctx, stm)) {
          if (isspace(before) && last == 'E' && c == 'I') break;
          before = last;
          last = c;
        }
      }
      // Every operator consumes the operands before it, so the count starts again at zero.
      count = 0;
    }
  }
  fz_always(ctx) pdf_lexbuf_fin(ctx, &lex);
  fz_catch(ctx) fz_rethrow(ctx);
}

}  // namespace

// page is 1-based, and Resources may be inherited from the page tree above the page. Each use of
// an absent name adds one "Kind/name" entry, so a name used twice is listed twice; EPdfError is
// thrown after the stream is dropped.
std::vector<std::string> MissingResources(const std::string& pdf, int page) {
  TOpenedPdf opened(pdf);
  fz_context* ctx = opened.ctx;
  pdf_document* doc = opened.doc;
  std::vector<std::string> missing;
  std::vector<std::string>* out = &missing;
  fz_stream* content = nullptr;
  char message[256];
  auto body = [&] {
    pdf_obj* p = pdf_lookup_page_obj(ctx, doc, page - 1);
    content = pdf_open_contents_stream(ctx, doc, pdf_dict_get(ctx, p, PDF_NAME(Contents)));
    WalkContent(ctx, pdf_dict_get_inheritable(ctx, p, PDF_NAME(Resources)), content, out, 0);
  };
  const bool ok = FzRun(ctx, body, message, sizeof message);
  fz_drop_stream(ctx, content);
  if (!ok) throw EPdfError(message);
  return missing;
}

// A fixed system path, so tests that draw with this font need that file installed.
std::string TestFontFile() { return "/usr/share/fonts/truetype/nanum/NanumGothic.ttf"; }

// All numbers are reserved first, so each form can refer to the next. Every form but the last
// draws its child twice, so the leaf runs 2^(depth - 1) times: depth 3 runs it 4 times. depth must
// be at least 1, since the page draws forms[0].
std::string NestedFormsPdf(int depth, const std::string& leaf) {
  TRawPdf raw;
  std::vector<int> forms;
  for (int i = 0; i < depth; ++i) forms.push_back(raw.Reserve());
  for (int i = 0; i < depth; ++i) {
    const std::string dict = "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200]";
    if (i + 1 < depth)
      raw.SetStream(forms[i], dict + " /Resources << /XObject << /X " + std::to_string(forms[i + 1]) + " 0 R >> >> >>",
                    "/X Do /X Do");
    else
      raw.SetStream(forms[i], dict + " /Resources << /Font << /F1 3 0 R >> >> >>", leaf);
  }
  raw.AddPage(Helvetica(20, 170, 12, "Above the forms") + "\nq /X Do Q", "/MediaBox [0 0 200 200]",
              "/XObject << /X " + std::to_string(forms[0]) + " 0 R >>");
  return raw.Bytes();
}

// The output is sized by fz_deflate_bound, then fz_deflate writes the compressed length back into
// size and the string is cut to that length.
std::string Deflated(const std::string& data) {
  fz_context* ctx = PdfContext();
  size_t size = fz_deflate_bound(ctx, data.size());
  std::string out(size, '\0');
  auto body = [&] {
    fz_deflate(ctx, reinterpret_cast<unsigned char*>(out.data()), &size,
               reinterpret_cast<const unsigned char*>(data.data()), data.size(), FZ_DEFLATE_BEST);
  };
  FzCall(ctx, body);
  out.resize(size);
  return out;
}

// A perString of zero or less puts all glyphs in one string. The loop writes full strings and then
// a shorter last one: 10 glyphs at 4 per string give strings of 4, 4 and 2, and 0 glyphs give
// none. The stream is compressed, so the file stays small even with very many glyphs.
std::string ManyGlyphsPdf(long long glyphs, long long perString) {
  if (perString <= 0) perString = glyphs;
  std::string content = Helvetica(20, 760, 12, "Before the glyphs") + "BT /F1 2 Tf 20 700 Td\n";
  // The longest string is built once and each Tj copies a prefix of it.
  const std::string full(static_cast<size_t>(perString), 'a');
  for (long long left = glyphs; left > 0; left -= perString) {
    content += "(";
    content.append(full, 0, static_cast<size_t>(std::min(left, perString)));
    content += ") Tj\n";
  }
  content += "ET\n";
  TRawPdf raw;
  const int stream = raw.AddStream("<< /Filter /FlateDecode >>", Deflated(content));
  raw.AddPageObject("/MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                    std::to_string(stream) + " 0 R");
  return raw.Bytes();
}

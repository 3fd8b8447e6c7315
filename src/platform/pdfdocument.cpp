// TPdf: opening and closing documents, pages, rendering and information.
#include "platform/pdfdocument.h"

#include <QFile>
#include <QString>
#include <algorithm>
#include <atomic>

#include "platform/pdfpage.h"
#include "platform/pdfwrite.h"

namespace {

// Every opening gets its own number (bookmark handles carry it); 0 is never
// given out.
uint32_t NextGeneration() {
  static std::atomic<uint32_t> last{0};
  uint32_t g = ++last;
  // If the counter wraps round to 0, it is incremented once more, so the first number after the
  // wrap is 1 and not 0.
  return g != 0 ? g : ++last;
}

}  // namespace

// Each handle takes a new generation when it is built, so a document opened or created later never
// shares a number with an earlier one.
TPdfDocHandle::TPdfDocHandle(fz_context* context, pdf_document* document)
    : ctx(context), doc(document), generation(NextGeneration()) {}

TPdf::TPdf() = default;
TPdf::~TPdf() = default;

bool TPdf::Active() const { return doc_ != nullptr; }

// Every public reader calls this first, so any call without an open document throws one EPdfError
// with PdfNotActiveMessage.
void TPdf::Require() const {
  if (!doc_) throw EPdfError(PdfNotActiveMessage);
}

// CreateDocument leaves pageNumber_ at 0, so calls that use the current page throw here until a
// page exists.
void TPdf::RequirePage() const {
  Require();
  if (pageNumber_ < 1) throw EPdfError(PdfNoPageMessage);
}

// The path under construction and the running search go with the document, so nothing built on the
// old document carries over to the next one.
void TPdf::Close() {
  doc_.reset();
  pageNumber_ = 0;
  path_.reset();
  DropSearch();
}

void TPdf::SetActive(bool active) {
  if (!active) {
    Close();
    return;
  }
  // Activating an open document does nothing: it does not read FileName again.
  if (doc_) return;
  QFile file(QString::fromStdString(fileName_));
  // The short-circuit means open is only tried when the name is not empty; both cases report
  // Unreadable.
  if (fileName_.empty() || !file.open(QIODevice::ReadOnly))
    throw EPdfError(PdfCannotReadMessage(fileName_), TPdfFault::Unreadable);
  QByteArray data = file.readAll();
  LoadDocument(data);
}

void TPdf::LoadDocument(const QByteArray& data) {
  // The QByteArray's bytes are copied into a std::string so that both overloads share OpenBytes.
  OpenBytes(std::string(data.constData(), static_cast<size_t>(data.size())));
}

void TPdf::LoadDocument(const std::string& data) { OpenBytes(data); }

namespace {

// The first page whose place in the page tree can be found (1-based), or
// 0 when there is none.
int FirstReadablePage(fz_context* ctx, pdf_document* doc, int count) {
  char message[256];
  // Indexes are 0-based for MuPDF and the result is 1-based: if count is 3, index 0 throws and
  // index 1 is found, the result is 2.
  for (int index = 0; index < count; ++index) {
    auto body = [&] { pdf_lookup_page_obj(ctx, doc, index); };
    if (FzRun(ctx, body, message, sizeof message)) return index + 1;
  }
  return 0;
}

}  // namespace

void TPdf::OpenBytes(const std::string& data) {
  // Closing first means a failed open leaves no document active, not the one that was open before.
  Close();
  fz_context* ctx = PdfContext();
  fz_buffer* buf = nullptr;
  fz_stream* stm = nullptr;
  pdf_document* doc = nullptr;
  // authenticated starts at 1 so a file without a password counts as authenticated; count stays 0
  // when the password is refused.
  int needsPassword = 0, authenticated = 1, count = 0;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data.data());
  size_t size = data.size();
  const char* password = password_.c_str();
  char message[256];
  auto body = [&] {
    buf = fz_new_buffer_from_copied_data(ctx, bytes, size);
    stm = fz_open_buffer(ctx, buf);
    doc = pdf_open_document_with_stream(ctx, stm);
    needsPassword = pdf_needs_password(ctx, doc);
    if (needsPassword) authenticated = pdf_authenticate_password(ctx, doc, password);
    // Every page is an object of the file: a tree that claims more pages
    // than the file has objects is damaged, and the rest cannot be read.
    if (authenticated) count = std::min(pdf_count_pages(ctx, doc), pdf_xref_len(ctx, doc));
  };
  message[0] = 0;
  int code = 0;
  // Empty data never runs the body: ok is false with code 0 and an empty message, so it is
  // reported as Damaged.
  bool ok = size > 0 && FzRun(ctx, body, message, sizeof message, &code);
  fz_drop_stream(ctx, stm);
  fz_drop_buffer(ctx, buf);
  auto handle = std::make_shared<TPdfDocHandle>(ctx, doc);  // drops the document on every path
  // Running out of memory is reported as a library error, not as a damaged file.
  if (!ok && code == FZ_ERROR_MEMORY) throw PdfLibraryError(code, message);
  // MuPDF's words (an unknown encryption, a broken cross-reference table)
  // follow as the detail.
  if (!ok) throw EPdfError(PdfFormatMessage, TPdfFault::Damaged, 0, message);
  // authenticated is 0 only when a password was needed and pdf_authenticate_password refused it.
  if (!authenticated) throw EPdfError(PdfPasswordMessage, TPdfFault::Password);
  // A page tree MuPDF cannot read leaves no page to show.
  int first = count > 0 ? FirstReadablePage(ctx, doc, count) : 0;
  // This covers both an empty page tree (count 0) and a tree in which no page can be looked up.
  if (first == 0) throw EPdfError(PdfNoPagesMessage, TPdfFault::NoPages);
  // pageCount and doc_ are set only after every check has passed, so a throw above leaves TPdf
  // closed.
  handle->pageCount = count;
  doc_ = handle;
  pageNumber_ = first;
}

void TPdf::CreateDocument() {
  Close();
  fz_context* ctx = PdfContext();
  pdf_document* doc = nullptr;
  // The new document has no pages; pageNumber_ stays 0 below until one is added.
  FzCall(ctx, [&] { doc = pdf_create_document(ctx); });
  doc_ = std::make_shared<TPdfDocHandle>(ctx, doc);
  pageNumber_ = 0;
}

int TPdf::GetPageCount() const {
  Require();
  return doc_->pageCount;
}

void TPdf::SetPageNumber(int page) {
  Require();
  if (page < 1 || page > GetPageCount()) throw EPdfError("Page number out of range");
  // Setting the page it is already on keeps the running search.
  if (page != pageNumber_) DropSearch();
  pageNumber_ = page;
}

std::shared_ptr<TPdfPageData> TPdf::PageData(int page) const {
  Require();
  if (page < 1 || page > GetPageCount()) throw EPdfError("Page number out of range");
  auto& loaded = doc_->loadedPages;
  // Entries whose page data has been released are pruned on every call, so the map holds only
  // pages still in use.
  std::erase_if(loaded, [](const auto& entry) { return entry.second.expired(); });
  std::shared_ptr<TPdfPageData> data = loaded[page].lock();
  // Page data built under a revision other than the document's is rebuilt and stored in place of
  // the old entry.
  if (!data || data->Revision != doc_->revision) {
    data = std::make_shared<TPdfPageData>(doc_, page);
    loaded[page] = data;
  }
  return data;
}

namespace {

void PageSize(const std::shared_ptr<TPdfDocHandle>& doc, int page, double& w, double& h) {
  fz_context* ctx = doc->ctx;
  pdf_document* pdf = doc->doc;
  fz_rect box{};
  char message[256];
  auto body = [&] {
    pdf_obj* obj = pdf_lookup_page_obj(ctx, pdf, page - 1);
    fz_rect media;
    fz_matrix ctm;
    // The media box is transformed by the page's matrix, so with /Rotate 90 a 612 x 792 page
    // measures 792 wide and 612 high.
    pdf_page_obj_transform(ctx, obj, &media, &ctm);
    box = fz_transform_rect(media, ctm);
  };
  // A page whose object cannot be found throws with its number and does not change the page count.
  if (!FzRun(ctx, body, message, sizeof message))
    throw EPdfError(PdfPageUnreadableMessage(page), TPdfFault::PageUnreadable, page);
  w = box.x1 - box.x0;
  h = box.y1 - box.y0;
}

}  // namespace

double TPdf::GetPageWidth(int page) const {
  Require();
  if (page < 1 || page > GetPageCount()) throw EPdfError("Page number out of range");
  double w, h;
  PageSize(doc_, page, w, h);
  return w;
}

double TPdf::GetPageHeight(int page) const {
  Require();
  if (page < 1 || page > GetPageCount()) throw EPdfError("Page number out of range");
  double w, h;
  PageSize(doc_, page, w, h);
  return h;
}

double TPdf::GetPageWidth() const {
  RequirePage();
  return GetPageWidth(pageNumber_);
}

double TPdf::GetPageHeight() const {
  RequirePage();
  return GetPageHeight(pageNumber_);
}

QImage TPdf::RenderPage(int left, int top, int width, int height, TRotation rotation,
                        TRenderOptions options, TColor color, TPdfPassCut* cut) {
  RequirePage();
  auto page = PageData(pageNumber_);
  // The layout is computed for the requested size, rotation and offset, and then passed to Render
  // with the same size.
  return page->Render(page->Layout(width, height, rotation, left, top), width, height, options, color, cut);
}

TPdfVersion TPdf::GetPdfVersion() const {
  Require();
  int v = 0;
  fz_context* ctx = doc_->ctx;
  pdf_document* doc = doc_->doc;
  FzCall(ctx, [&] { v = pdf_version(ctx, doc); });
  // pdf_version gives major*10+minor, so 14 maps to pv10 + 4; anything outside 1.0 to 1.7, such as
  // 20, is pvUnknown.
  if (v < 10 || v > 17) return pvUnknown;
  return static_cast<TPdfVersion>(pv10 + (v - 10));
}

namespace {

std::string InfoEntry(const std::shared_ptr<TPdfDocHandle>& doc, const char* key) {
  fz_context* ctx = doc->ctx;
  pdf_document* pdf = doc->doc;
  const char* text = nullptr;
  FzCall(ctx, [&] {
    pdf_obj* info = pdf_dict_get(ctx, pdf_trailer(ctx, pdf), PDF_NAME(Info));
    pdf_obj* value = pdf_dict_gets(ctx, info, key);
    // A missing Info dictionary or key leaves text null, which gives an empty string.
    if (value) text = pdf_to_text_string(ctx, value);
  });
  return text ? std::string(text) : std::string();
}

}  // namespace

std::string TPdf::GetAuthor() const { Require(); return InfoEntry(doc_, "Author"); }
std::string TPdf::GetTitle() const { Require(); return InfoEntry(doc_, "Title"); }
std::string TPdf::GetSubject() const { Require(); return InfoEntry(doc_, "Subject"); }
std::string TPdf::GetKeywords() const { Require(); return InfoEntry(doc_, "Keywords"); }
std::string TPdf::GetCreator() const { Require(); return InfoEntry(doc_, "Creator"); }
std::string TPdf::GetProducer() const { Require(); return InfoEntry(doc_, "Producer"); }
std::string TPdf::GetCreationDate() const { Require(); return InfoEntry(doc_, "CreationDate"); }
std::string TPdf::GetModifiedDate() const { Require(); return InfoEntry(doc_, "ModDate"); }

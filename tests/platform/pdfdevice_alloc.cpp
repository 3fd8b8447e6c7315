// The pass-through device's glyph recorder, and the operators that follow a
// page's states and forms while its content is copied, when memory runs
// out. MuPDF calls them from its C interpreter: the failure must come back
// through MuPDF's own error path, not as a C++ exception unwinding C frames.
// A test program of its own, because it replaces the global operator new to
// make allocations fail on demand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "core/errortext.h"
#include "platform/pdfdocument.h"
#include "platform/pdfpage.h"
#include "platform/pdfpass.h"
#include "platform/pdfview.h"
#include "support/pdffixtures.h"
#include "support/tempdir.h"

namespace {
thread_local bool failAllocations = false;
// The allocation that fails next: after this many more succeeded (-1: none).
thread_local int allocationsBeforeFailure = -1;
}  // namespace

void* operator new(std::size_t size) {
  if (allocationsBeforeFailure == 0) {
    allocationsBeforeFailure = -1;
    throw std::bad_alloc();
  }
  if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
  if (!failAllocations)
    if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Runs the page's contents through a pass-through device that records glyph
// boxes into Boxes, with every C++ allocation failing when Fail is set;
// MuPDF's error code (FZ_ERROR_NONE when it ran through).
int RunRecording(fz_context* ctx, fz_page* page, TGlyphBoxes& boxes, bool fail) {
  fz_device* bbox = nullptr;
  fz_device* pass = nullptr;
  fz_rect area = fz_empty_rect;
  int code = FZ_ERROR_NONE;
  fz_var(bbox);
  fz_var(pass);
  fz_try(ctx) {
    bbox = fz_new_bbox_device(ctx, &area);
    pass = NewPassDevice(ctx, bbox, false, &boxes);
    failAllocations = fail;
    fz_run_page_contents(ctx, page, pass, fz_identity, nullptr);
    failAllocations = false;
    fz_close_device(ctx, pass);
    fz_close_device(ctx, bbox);
  }
  fz_always(ctx) {
    failAllocations = false;
    fz_drop_device(ctx, pass);
    fz_drop_device(ctx, bbox);
  }
  fz_catch(ctx) { code = fz_caught(ctx); }
  return code;
}

TEST(PassDevice, FailedAllocationIsMuPdfsMemoryError) {
  TRawPdf raw;
  raw.AddPage(Helvetica(72, 700, 12, "Hello world"));
  const std::string pdf = raw.Bytes();

  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  ASSERT_NE(ctx, nullptr);
  fz_register_document_handlers(ctx);
  fz_buffer* buffer = nullptr;
  fz_stream* stream = nullptr;
  fz_document* doc = nullptr;
  fz_page* page = nullptr;
  fz_var(buffer);
  fz_var(stream);
  fz_var(doc);
  fz_var(page);
  fz_try(ctx) {
    buffer = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(pdf.data()), pdf.size());
    stream = fz_open_buffer(ctx, buffer);
    doc = fz_open_document_with_stream(ctx, "application/pdf", stream);
    page = fz_load_page(ctx, doc, 0);
  }
  fz_catch(ctx) { page = nullptr; }
  ASSERT_NE(page, nullptr);

  TGlyphBoxes failed;
  EXPECT_EQ(RunRecording(ctx, page, failed, true), FZ_ERROR_MEMORY);
  EXPECT_TRUE(failed.byOrigin.empty());

  // MuPDF's error state is intact: the same context runs the page again.
  TGlyphBoxes boxes;
  EXPECT_EQ(RunRecording(ctx, page, boxes, false), FZ_ERROR_NONE);
  size_t glyphs = 0;
  for (const auto& [origin, list] : boxes.byOrigin) glyphs += list.size();
  EXPECT_EQ(glyphs, std::string("Hello world").size());

  fz_drop_page(ctx, page);
  fz_drop_document(ctx, doc);
  fz_drop_stream(ctx, stream);
  fz_drop_buffer(ctx, buffer);
  fz_drop_context(ctx);
}

// The copy of a page follows where its content draws forms and where the
// glyphs it keeps stand: a C++ allocation of the copy fails (the first
// saved state, the first form drawn, or a later state when earlier ones
// hold memory), and the copy fails with MuPDF's memory error, which says
// that memory ran out; what the copy held is freed (the sanitizers' leak
// check), and the same documents copy the page afterwards.
TEST(PageCopy, FailedAllocationIsMuPdfsMemoryError) {
  // The watch of passes is started before, so that the failures fall
  // inside the copy.
  StartPdfPassWatch();
  struct Case {
    const char* Name;
    const char* Content;  // the page's drawing; /Fm is a form
    bool KeepText;        // the glyphs of "Hi" stay with the drawing
    int Before;           // allocations of the copy that succeed first
  } cases[] = {
      {"a state saved first", "q 1 0 0 1 100 300 cm /Fm Do Q", false, 0},
      {"a form drawn first", "/Fm Do q Q", false, 0},
      {"a second state saved", "q 1 0 0 1 100 300 cm q /Fm Do Q Q", false, 1},
      // The kept counts, then the first state twice (places, text states).
      {"a second state saved where glyphs stay", "q BT /F1 12 Tf 72 700 Td (Hi) Tj ET q /Fm Do Q Q", true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TRawPdf raw;
    const int form = raw.AddStream("<< /Type /XObject /Subtype /Form /BBox [0 0 200 100] >>", "0 0 200 100 re f");
    raw.AddPage(c.Content, "/MediaBox [0 0 612 792]", "/XObject << /Fm " + std::to_string(form) + " 0 R >>");
    TPdf source;
    source.LoadDocument(raw.Bytes());
    TPdf target;
    target.CreateDocument();
    target.AddPage(1, 612, 792);
    std::string message;
    const std::vector<TPdfRectangle> keep =
        c.KeepText ? std::vector<TPdfRectangle>{{60, 730, 120, 680}} : std::vector<TPdfRectangle>{};
    allocationsBeforeFailure = c.Before;
    try {
      target.CopyPageGraphics(source, 1, 0, keep);
    } catch (const EPdfError& e) {
      message = e.what();
    }
    allocationsBeforeFailure = -1;
    EXPECT_EQ(message.rfind(OutOfMemoryMessage, 0), 0u) << message;
    target.AddPage(2, 612, 792);
    EXPECT_NO_THROW(target.CopyPageGraphics(source, 1, 0));
  }
}

// A layer copy that fails inside MuPDF's interpreter leaves nothing of
// itself behind for the passes after it on the same thread: a piece pass
// that follows draws its glyphs (and only them) as one that ran first does.
TEST(PageCopy, PiecePassAfterAFailedLayerCopy) {
  TRawPdf raw;
  const int form = raw.AddStream("<< /Type /XObject /Subtype /Form /BBox [0 0 200 100] >>", "0 0 200 100 re f");
  raw.AddPage("q 1 0 0 1 100 300 cm /Fm Do Q " + Helvetica(72, 700, 12, "Hi there"), "/MediaBox [0 0 612 792]",
              "/XObject << /Fm " + std::to_string(form) + " 0 R >>");
  TPdf source;
  source.LoadDocument(raw.Bytes());
  TPdf::TSourcePiece piece;
  {
    TPdfView view(72);
    view.SetDocument(&source);
    view.SetActive(true);
    for (int i = 0; i < 2; ++i) {  // "Hi"
      const TPdfRectangle r = view.GetCharacterPageRectangle(i);
      piece.Glyphs.push_back({r.Left - 0.5, r.Top + 0.5, r.Right + 0.5, r.Bottom - 0.5});
    }
  }
  piece.Clip = {70, 715, 84, 695};
  piece.FromX = 72;
  piece.FromY = 700;
  piece.ToX = 300;
  piece.ToY = 400;
  const auto drawPiece = [&](TPdf& target, bool prepared) {
    if (prepared) target.PrepareSourcePieces(source, 1, {piece});
    return target.DrawSourcePieces(source, 1, {piece});
  };
  for (const bool prepared : {false, true}) {
    SCOPED_TRACE(prepared ? "made ready first" : "filtered on its own");
    TPdf fresh;
    fresh.CreateDocument();
    fresh.AddPage(1, 612, 792);
    const std::vector<int> want = drawPiece(fresh, prepared);
    ASSERT_EQ(want, std::vector<int>{2});

    TPdf target;
    target.CreateDocument();
    target.AddPage(1, 612, 792);
    std::string message;
    allocationsBeforeFailure = 0;  // the first state the layer copy saves
    try {
      target.CopyPageGraphics(source, 1, 0);
    } catch (const EPdfError& e) {
      message = e.what();
    }
    allocationsBeforeFailure = -1;
    ASSERT_EQ(message.rfind(OutOfMemoryMessage, 0), 0u) << message;
    target.AddPage(2, 612, 792);
    EXPECT_EQ(drawPiece(target, prepared), want);
    TempDir dir;
    ASSERT_TRUE(target.SaveAs(dir.File("target.pdf")));
    const TDrawingCounts counts = CountDrawing(ReadFileText(dir.File("target.pdf")), 2);
    EXPECT_EQ(counts.glyphs, 2);
    EXPECT_EQ(counts.fills, 0) << "the page's drawing is no part of the piece";
  }
}

}  // namespace

#include "tools/textexport.h"

#include <QString>
#include <cstdio>

#include "core/filenames.h"
#include "core/filereplace.h"
#include "core/sentence.h"
#include "core/textsplit.h"
#include "layout/grouping.h"
#include "layout/pagelayout.h"
#include "platform/pdfview.h"
#include "tools/pagerestore.h"

namespace {

// A second view over the same document at 100 %, which the grouping reads,
// so the shown view's zoom plays no part.
class TGroupingView {
 public:
  explicit TGroupingView(const TPdfView& shown) : view_(shown.PixelsPerInch()) {
    view_.SetDocument(shown.Document());
  }
  // Groups Page into Blocks(); false for a page without characters.
  bool Group(int page) {
    view_.SetPageNumber(page);
    blocks_.clear();
    if (view_.GetCharacterCount() == 0) return false;
    // Read as the page creator reads it: a table's cells come apart. Text
    // set at an angle (a stamp across the page) joins no block of the
    // upright text; it comes after it.
    TPageLayout layout = ShownPageLayout(view_);
    blocks_ = std::move(layout.Blocks);
    for (size_t k = 0; k < layout.Angled.size(); ++k) blocks_.push_back(BlockOfLines(layout.Angled, {k}));
    return true;
  }
  const TArrayPdfRect& Blocks() const { return blocks_; }

 private:
  TPdfView view_;
  TArrayPdfRect blocks_;
};

std::string Reflow(const std::string& text) {
  TSentenceParser parser(text);
  parser.Parse();
  return parser.GetAsText();
}

}  // namespace

std::vector<std::string> PageTextLines(TPdfView& View) {
  std::vector<std::string> out;
  if (!View.Active()) return out;
  TGroupingView grouping(View);
  grouping.Group(View.PageNumber());
  for (const TTextRect& block : grouping.Blocks())
    for (std::string& line : txt::SplitLines(Reflow(txt::Trim(txt::ReplaceAll(block.Text, "\x02", "")))))
      if (!line.empty()) out.push_back(std::move(line));
  return out;
}

std::vector<std::string> DocumentTextLines(TPdfView& View, const std::function<void(int, int)>& OnPage,
                                           const std::function<bool()>& Cancelled) {
  std::vector<std::string> out;
  if (!View.Active()) return out;
  TPageRestore<TPdfView> restore(View);
  TGroupingView grouping(View);
  const int count = View.GetPageCount();
  for (int page = 1; page <= count; ++page) {
    if (Cancelled && Cancelled()) break;
    View.SetPageNumber(page);
    if (!grouping.Group(page)) continue;
    if (OnPage) OnPage(page, count);
    for (const TTextRect& block : grouping.Blocks()) {
      TSentenceParser parser(TrimText(block.Text));
      parser.Parse();
      for (const std::string& sentence : parser.Lines())
        if (!txt::Trim(sentence).empty()) out.push_back(sentence);
    }
  }
  return out;
}

std::string TextExportStatus(int Page, int PageCount) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%d / %d 페이지 텍스트 추출 중...", Page, PageCount);
  return buf;
}

std::string TextExportFileName(const std::string& PdfFileName) { return DocumentBaseName(PdfFileName) + ".txt"; }

bool SaveTextLines(const std::vector<std::string>& Lines, const std::string& FileName, std::string* Error) {
  std::string text;
  for (const std::string& line : Lines) {
    text += line;
    text += '\n';
  }
  return ReplaceFileContents(FileName, text, Error);
}

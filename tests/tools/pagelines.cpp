#include "pagelines.h"

#include <algorithm>

#include "core/utf.h"
#include "platform/pdfview.h"

std::vector<TPageLine> PageLines(TPdf& pdf, int page) {
  TPdfView view(72);
  view.SetDocument(&pdf);
  view.SetActive(true);
  view.SetPageNumber(page);
  // The characters come line by line, each line ended by a line break.
  std::vector<TPageLine> lines;
  bool open = false;
  const int count = view.GetCharacterCount();
  for (int i = 0; i < count; ++i) {
    const char16_t c = view.GetCharacter(i);
    if (c == u'\r' || c == u'\n') {
      open = false;
      continue;
    }
    const TPdfRectangle r = view.GetCharacterPageRectangle(i);
    if (!open) {
      lines.push_back({});
      lines.back().Left = r.Left;
      lines.back().Baseline = -1e9;
      open = true;
    }
    TPageLine& line = lines.back();
    line.Text += Utf16ToUtf8(std::u16string(1, c));
    line.Right = std::max(line.Right, r.Right);
    // Letters stand on the baseline; the flat-bottomed ones reach it.
    if (c != u' ') line.Baseline = std::max(line.Baseline, r.Bottom);
  }
  return lines;
}

std::string PageText(TPdf& pdf, int page) {
  std::string text;
  for (const TPageLine& line : PageLines(pdf, page)) text += (text.empty() ? "" : "\n") + line.Text;
  return text;
}

/*
 * Formats the OCR prompts and status texts and decides the steps of a run. These cover the range
 * typed and what happens when a recognition ends. They also cover which page follows a built one
 * and whether a rubber band is usable.
 */
#include "ui/models/ocrmodel.h"

#include <algorithm>

namespace {
std::string Num(int v) { return std::to_string(v); }
}  // namespace

std::string OcrRangePrompt(int PageCount) { return "OCR할 페이지 범위를 입력하세요.(1 ~ " + Num(PageCount) + ")"; }
std::string OcrRangePreset(int PageCount) { return "1-" + Num(PageCount); }
std::string OcrFirstPageCaption(int Page) { return "문서 - " + Num(Page) + "번째 페이지를 OCR 작업중입니다."; }
std::string OcrNextPageCaption(int Page) { return "문서 - " + Num(Page) + " 페이지를 OCR 작업중입니다."; }
std::string OcrPageStatus(int Page) { return Num(Page) + " 페이지를 OCR 처리중입니다..."; }
std::string OcrPageDoneStatus(int Page) { return Num(Page) + " 페이지 OCR 작업이 완료되었습니다."; }

TPageRange ParseOcrPageRange(const std::string& Answer, int PageCount, int CurrentPage) {
  TPageRange r = ParsePageRange(Answer, PageCount, CurrentPage);
  // Last is raised to First, so First 7 and Last 3 give page 7 alone.
  r.Last = std::max(r.First, r.Last);
  return r;
}

std::string OcrDocumentName(const std::string& FileName) { return DocumentBaseName(FileName) + "_ocr.pdf"; }

TOcrEndAction OcrEndAction(bool TextEmpty, bool DocumentOCR, bool Region) {
  // An empty result during a document OCR still builds the page, so every page of the range is
  // produced.
  if (TextEmpty && !DocumentOCR) return TOcrEndAction::NoText;
  if (Region) return TOcrEndAction::ShowRegion;
  return TOcrEndAction::BuildPage;
}

TOcrNextStep OcrNextStep(bool Stopped, int BuiltPage, const TPageRange& Range) {
  TOcrNextStep s;
  if (Stopped) {
    s.Kind = TOcrNextKind::Cancelled;
  } else if (BuiltPage < Range.Last) {
    s.Kind = TOcrNextKind::NextPage;
    s.Page = BuiltPage + 1;
    // Position counts from the range start: in range 3-8, after page 3 the result is Page 4 and
    // Position 2.
    s.Position = s.Page - Range.First + 1;
  }
  return s;
}

TOcrRegionCheck CheckOcrRegion(bool Selecting, TRect& Rect) {
  // A Left of 0 stands for no pending band.
  if (!Selecting || Rect.Left == 0) return TOcrRegionCheck::None;
  if (Rect.Left > Rect.Right) std::swap(Rect.Left, Rect.Right);
  if (Rect.Top > Rect.Bottom) std::swap(Rect.Top, Rect.Bottom);
  // The check runs after the corners are ordered: Left 40 and Right 45 is 5 wide and gives
  // TooSmall.
  if (Rect.Right - Rect.Left < 10 || Rect.Bottom - Rect.Top < 10) return TOcrRegionCheck::TooSmall;
  return TOcrRegionCheck::Ok;
}

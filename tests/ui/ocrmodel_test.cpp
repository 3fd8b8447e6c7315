// The plain rules of the OCR commands.
#include <gtest/gtest.h>

#include "ui/models/ocrmodel.h"

// Each answer is parsed for a 12-page document at page 4. An empty or unreadable single answer
// gives the current page, and a missing end gives the first or last page. An end past 12 is cut to
// 12, an end before the start leaves the start alone, and spaces around the numbers are ignored.
TEST(OcrModel, PageRangeAnswers) {
  // A document of 12 pages shown at page 4.
  struct Case {
    const char* Answer;
    int First, Last;
  } cases[] = {
      {"1-12", 1, 12}, {"3", 3, 3},  {"", 4, 4},     {"-5", 1, 5},  {"7-", 7, 12},
      {"2-99", 2, 12}, {"x-y", 1, 12}, {"5-3", 5, 5}, {" 2 - 6 ", 2, 6}, {"x", 4, 4},
      // A first page outside the document stays outside: the run refuses it.
      {"15-20", 15, 15}, {"13", 13, 13},
  };
  for (const Case& c : cases) {
    // The arguments are the typed answer, the page count and the current page.
    const TPageRange r = ParseOcrPageRange(c.Answer, 12, 4);
    EXPECT_EQ(r.First, c.First) << c.Answer;
    EXPECT_EQ(r.Last, c.Last) << c.Answer;
  }
}

TEST(OcrModel, TextsAndNames) {
  EXPECT_EQ(OcrRangePrompt(12), "OCR할 페이지 범위를 입력하세요.(1 ~ 12)");
  EXPECT_EQ(OcrRangePreset(12), "1-12");
  EXPECT_EQ(OcrFirstPageCaption(5), "문서 - 5번째 페이지를 OCR 작업중입니다.");
  EXPECT_EQ(OcrNextPageCaption(6), "문서 - 6 페이지를 OCR 작업중입니다.");
  EXPECT_EQ(OcrPageStatus(3), "3 페이지를 OCR 처리중입니다...");
  EXPECT_EQ(OcrPageDoneStatus(3), "3 페이지 OCR 작업이 완료되었습니다.");
  // Only the base name is kept and only its last extension is replaced, so report.final.pdf
  // becomes report.final_ocr.pdf; a name without an extension just gains _ocr.pdf.
  EXPECT_EQ(OcrDocumentName("/scan/report.final.pdf"), "report.final_ocr.pdf");
  EXPECT_EQ(OcrDocumentName("/scan/README"), "README_ocr.pdf");
}

// An empty result gives NoText unless it comes from a document run, where the page is still built;
// text from a region is shown, and any other text builds a page.
TEST(OcrModel, EndEventBranchesOnTheRecognitionsOwnFlag) {
  struct Case {
    bool Empty, Document, Region;
    TOcrEndAction Action;
  } cases[] = {
      {true, false, false, TOcrEndAction::NoText},
      {true, false, true, TOcrEndAction::NoText},
      {true, true, false, TOcrEndAction::BuildPage},  // an empty page goes on in a run
      {false, false, false, TOcrEndAction::BuildPage},
      {false, true, false, TOcrEndAction::BuildPage},
      {false, false, true, TOcrEndAction::ShowRegion},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OcrEndAction(c.Empty, c.Document, c.Region), c.Action) << c.Empty << c.Document << c.Region;
}

TEST(OcrModel, ARunGoesOnPageByPage) {
  const TPageRange run{5, 8};
  struct Case {
    bool Stopped;
    int Built;
    TOcrNextKind Kind;
    // Page is the next page to recognise and Position is its place in the run counting from 1, so
    // page 6 of the run 5..8 is 2; both are 0 once the run stops.
    int Page, Position;
  } cases[] = {
      {false, 5, TOcrNextKind::NextPage, 6, 2},
      {false, 7, TOcrNextKind::NextPage, 8, 4},
      {false, 8, TOcrNextKind::Finished, 0, 0},
      {true, 6, TOcrNextKind::Cancelled, 0, 0},
      // Cancel while the last page is recognised: cancelled, no save.
      {true, 8, TOcrNextKind::Cancelled, 0, 0},
  };
  for (const Case& c : cases) {
    const TOcrNextStep s = OcrNextStep(c.Stopped, c.Built, run);
    EXPECT_EQ(s.Kind, c.Kind) << c.Built;
    EXPECT_EQ(s.Page, c.Page) << c.Built;
    EXPECT_EQ(s.Position, c.Position) << c.Built;
  }
}

// Corners given in either order come back ordered, so 200,300,20,40 becomes 20,40,200,300. A side
// under 10 pixels is TooSmall, while no selection, or a Left of 0, gives None and leaves the
// rectangle as is.
TEST(OcrModel, RegionRubberBand) {
  struct Case {
    bool Selecting;
    TRect In;
    TOcrRegionCheck Check;
    TRect Out;
  } cases[] = {
      {false, {20, 20, 200, 200}, TOcrRegionCheck::None, {20, 20, 200, 200}},
      {true, {0, 20, 200, 200}, TOcrRegionCheck::None, {0, 20, 200, 200}},
      {true, {200, 300, 20, 40}, TOcrRegionCheck::Ok, {20, 40, 200, 300}},
      {true, {20, 20, 29, 200}, TOcrRegionCheck::TooSmall, {20, 20, 29, 200}},
      {true, {20, 20, 200, 29}, TOcrRegionCheck::TooSmall, {20, 20, 200, 29}},
      {true, {20, 20, 30, 30}, TOcrRegionCheck::Ok, {20, 20, 30, 30}},
  };
  for (Case& c : cases) {
    // A copy, since the check may reorder the rectangle in place.
    TRect r = c.In;
    EXPECT_EQ(CheckOcrRegion(c.Selecting, r), c.Check) << c.In.Left << "," << c.In.Top;
    EXPECT_EQ(r.Left, c.Out.Left);
    EXPECT_EQ(r.Top, c.Out.Top);
    EXPECT_EQ(r.Right, c.Out.Right);
    EXPECT_EQ(r.Bottom, c.Out.Bottom);
  }
}

// The plain rules of the language-model commands: which engines they serve,
// the page range of a document summary and how its pages are sent. No
// widgets here.
#pragma once

#include <string>

#include "core/globaltypes.h"

// The commands serve OpenAI, Gemini, Claude and Ollama only.
bool IsLLMEngine(int Engine);
inline constexpr const char* LLMEngineOnlyMessage = "이 기능은 OpenAI, Gemini, Claude, Ollama에서만 사용할 수 있습니다.";
// The explanation needs selected text.
inline constexpr const char* ExplainNeedsSelectionMessage = "원문 PDF에서 설명할 요청할 텍스트를 먼저 선택하세요!";

// The input dialog that asks for the document summary's page range.
struct TSummaryRangeQuery {
  std::string Caption;
  std::string Prompt;
  std::string Default;
};
// Ollama is offered the whole document, the paid services MaxPage pages.
TSummaryRangeQuery SummaryRangeQuery(TTranslationEngine Engine, int MaxPage, int PageCount);

// What a document summary does with the range typed.
struct TDocumentSummaryPlan {
  std::string Warning;   // not empty: show it as a warning and send nothing
  int First = 1;         // pages of the document, 1-based, both included
  int Last = 0;
  bool InBlocks = false; // more pages than MaxPage (Ollama): block summaries first
  int Count() const { return Last - First + 1; }
};
// "a-b": a (1 when not a number) to b (10 when not a number); a single "n":
// page n (the current page when not a number). The range is held to the
// document: a first page below 1 becomes 1, a last page above the count
// becomes the count; a range that is empty then is refused. OpenAI, Gemini
// and Claude are refused more than MaxPage pages of it.
TDocumentSummaryPlan PlanDocumentSummary(const std::string& Answer, TTranslationEngine Engine, int PageCount,
                                         int CurrentPage, int MaxPage);
// Shown for a range outside the document or with its first page after its last.
inline constexpr const char* SummaryRangeInvalidMessage = "요약할 페이지 범위가 올바르지 않습니다.";
// How a document summary ended, left in the status panel.
inline constexpr const char* SummaryDoneStatus = "문서 요약이 완료되었습니다.";
inline constexpr const char* SummaryCancelledStatus = "문서 요약이 취소되었습니다.";
inline constexpr const char* SummaryFailedStatus = "문서 요약에 실패했습니다.";

// The text of a summary sent in one request: one space before each page's
// text (each page read whole and passed through TrimText), in order.
std::string JoinSummaryPages(const TStringArray& Pages);

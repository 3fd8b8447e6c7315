/*
 * Decides the summary steps of the language-model commands. SummaryRangeQuery proposes a page
 * range, and PlanDocumentSummary parses the answer. It then chooses between a warning, a single
 * request and block summaries. JoinSummaryPages builds the single request's text.
 */
#include "ui/models/llmmodel.h"

#include "ui/models/translatemodel.h"

namespace {

// Where an "a-" range ends when no last page is typed.
constexpr int SummaryMissingLast = 10;

std::string Range(int Last) { return "1-" + std::to_string(Last); }

}  // namespace

// The range test accepts every enum value from teOpenAI through teOllama.
bool IsLLMEngine(int Engine) { return Engine >= teOpenAI && Engine <= teOllama; }

TSummaryRangeQuery SummaryRangeQuery(TTranslationEngine Engine, int MaxPage, int PageCount) {
  TSummaryRangeQuery q;
  q.Caption = "페이지 범위";
  if (Engine == teOllama) {
    q.Prompt = "요약할 페이지 범위를 입력하세요. (" + Range(PageCount) + ")";
    q.Default = Range(PageCount);
  } else {
    q.Prompt = "요약할 페이지 범위를 입력하세요. 최대 " + std::to_string(MaxPage) + "페이지(" + Range(PageCount) + ")";
    // Paid engines get a default capped at MaxPage: with MaxPage 20 and 150 pages, the default is
    // 1-20 while the prompt names 1-150.
    q.Default = Range(MaxPage);
  }
  return q;
}

TDocumentSummaryPlan PlanDocumentSummary(const std::string& Answer, TTranslationEngine Engine, int PageCount,
                                         int CurrentPage, int MaxPage) {
  TDocumentSummaryPlan plan;
  const TPageRange range = ParsePageRange(Answer, PageCount, CurrentPage, SummaryMissingLast);
  plan.First = range.First;
  plan.Last = range.Last;
  if (plan.First > plan.Last) {
    plan.Warning = SummaryRangeInvalidMessage;
  } else if (plan.Count() > MaxPage) {
    if (Engine == teOllama)
      plan.InBlocks = true;
    else
      plan.Warning = "요약은 API 비용 때문에 최대 " + std::to_string(MaxPage) + "페이지까지만 가능합니다.";
  }
  return plan;
}

std::string JoinSummaryPages(const TStringArray& Pages) {
  std::string text;
  // Each page is preceded by a space, so the result also starts with one.
  for (const std::string& page : Pages) text += " " + page;
  return text;
}

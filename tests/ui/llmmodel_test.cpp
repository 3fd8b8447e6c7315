/*
 * Checks the pure helpers behind the LLM summary commands: which engines serve them, the
 * page-range prompt, how a typed range becomes a planned span that is refused, limited or split
 * into blocks, and how pages are joined into one request text. Each helper is called directly with
 * fixed numbers, so no window or engine is involved.
 */
#include "ui/models/llmmodel.h"

#include <gtest/gtest.h>

TEST(LLMCommands, ServeTheFourLanguageModelEnginesOnly) {
  // Indices 0 to 2 are not served and 3 to 6 are; a mismatch prints the engine's caption.
  const bool served[EngineCount] = {false, false, false, true, true, true, true};
  for (int e = 0; e < EngineCount; ++e) EXPECT_EQ(IsLLMEngine(e), served[e]) << EngineCaptions[e];
  EXPECT_FALSE(IsLLMEngine(-1));
  EXPECT_FALSE(IsLLMEngine(EngineCount));
}

TEST(LLMCommands, RangeQuery) {
  // The arguments are the engine, the page limit 20 and the document's 57 pages: Ollama is offered
  // the whole document, Gemini only the first 20 pages, and only Gemini's prompt names the limit.
  TSummaryRangeQuery ollama = SummaryRangeQuery(teOllama, 20, 57);
  EXPECT_EQ(ollama.Caption, "페이지 범위");
  EXPECT_EQ(ollama.Prompt, "요약할 페이지 범위를 입력하세요. (1-57)");
  EXPECT_EQ(ollama.Default, "1-57");
  TSummaryRangeQuery gemini = SummaryRangeQuery(teGemini, 20, 57);
  EXPECT_EQ(gemini.Caption, "페이지 범위");
  EXPECT_EQ(gemini.Prompt, "요약할 페이지 범위를 입력하세요. 최대 20페이지(1-57)");
  EXPECT_EQ(gemini.Default, "1-20");
}

TEST(LLMCommands, DocumentSummaryPlan) {
  const std::string invalid = SummaryRangeInvalidMessage;
  const std::string limit20 = "요약은 API 비용 때문에 최대 20페이지까지만 가능합니다.";
  struct Case {
    const char* answer;
    TTranslationEngine engine;
    int pageCount;
    int first, last;
    bool inBlocks;
    std::string warning;
  } cases[] = {
      // The range as typed (current page 7, MaxPage 20).
      {"3", teGemini, 40, 3, 3, false, ""},
      {"5-", teGemini, 40, 5, 10, false, ""},
      {"-4", teGemini, 40, 1, 4, false, ""},
      {"x-y", teGemini, 40, 1, 10, false, ""},
      {"abc", teGemini, 40, 7, 7, false, ""},
      {" 2 - 6 ", teClaude, 40, 2, 6, false, ""},
      // The page limit: paid services are refused, Ollama goes by blocks.
      {"1-20", teOpenAI, 40, 1, 20, false, ""},
      {"1-21", teGemini, 40, 1, 21, false, limit20},
      {"1-21", teClaude, 40, 1, 21, false, limit20},
      {"1-21", teOpenAI, 40, 1, 21, false, limit20},
      {"1-21", teOllama, 40, 1, 21, true, ""},
      {"1-20", teOllama, 40, 1, 20, false, ""},
      // Held to the document; the limit counts the pages it has.
      {"0-5", teGemini, 40, 1, 5, false, ""},
      {"1-100", teGemini, 15, 1, 15, false, ""},
      {"5-", teGemini, 7, 5, 7, false, ""},
      {"10-60", teGemini, 25, 10, 25, false, ""},
      {"1-100", teGemini, 25, 1, 25, false, limit20},
      {"1-100", teOllama, 25, 1, 25, true, ""},
      // Nothing left of it: refused before the limit.
      {"9-3", teGemini, 40, 9, 3, false, invalid},
      {"50-60", teOllama, 40, 50, 40, false, invalid},
      {"41", teGemini, 40, 41, 40, false, invalid},
      {"0", teGemini, 40, 1, 0, false, invalid},
  };
  for (const Case& c : cases) {
    // Every case plans with current page 7 and limit 20. For example, "1-100" on 25 pages is cut
    // to 1-25, which is still more than 20, so paid engines warn while Ollama goes by blocks;
    // "50-60" on 40 pages keeps the cut 50 and 40 and is refused as empty.
    TDocumentSummaryPlan p = PlanDocumentSummary(c.answer, c.engine, c.pageCount, 7, 20);
    EXPECT_EQ(p.First, c.first) << c.answer << " " << c.engine;
    EXPECT_EQ(p.Last, c.last) << c.answer << " " << c.engine;
    EXPECT_EQ(p.InBlocks, c.inBlocks) << c.answer << " " << c.engine;
    EXPECT_EQ(p.Warning, c.warning) << c.answer << " " << c.engine;
  }
  EXPECT_EQ(PlanDocumentSummary("1-6", teGemini, 40, 1, 5).Warning,
            "요약은 API 비용 때문에 최대 5페이지까지만 가능합니다.");
}

TEST(LLMCommands, OneRequestTextStartsEachPageWithASpace) {
  // Each page gets a leading space, the empty middle one too, so two spaces stand between the
  // first and third text.
  EXPECT_EQ(JoinSummaryPages({"첫 쪽", "", "셋째"}), " 첫 쪽  셋째");
  EXPECT_EQ(JoinSummaryPages({}), "");
}

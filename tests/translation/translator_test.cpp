#include "translation/translator.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <limits>
#include <map>
#include <thread>

#include "core/htmltext.h"
#include "support/fakepage.h"
#include "support/ratelimitwait.h"
#include "support/waituntil.h"
#include "servicetest.h"

using Json = nlohmann::ordered_json;

namespace {

TFakeReply Local(const std::string& text) { return TFakeReply::Json(Json{{"translated_text", text}}.dump()); }
TFakeReply Chat(const std::string& text) {
  return TFakeReply::Json(Json{{"choices", Json::array({{{"message", {{"content", text}}}}})}}.dump());
}
TFakeReply Broken() { return TFakeReply::Text("<html>down</html>", 500, "Internal Server Error"); }

// The blocks' translations, in order.
std::vector<std::string> Targets(const TArrayPdfRect& r) {
  std::vector<std::string> out;
  for (const TTextRect& b : r) out.push_back(b.TargetText);
  return out;
}

std::string LocalQ(const TRecordedRequest& r) { return Json::parse(r.Body)["q"]; }
std::string ChatPrompt(const TRecordedRequest& r) { return Json::parse(r.Body)["messages"][1]["content"]; }

// Answers each request to the local server by its text; an unknown text
// gets Broken(). No answer goes out before Together requests have come, so
// the requests a page sends at once are all seen whatever their order.
void AnswerByText(TFakeService& fake, std::map<std::string, TFakeReply> replies, size_t together = 1) {
  fake.Respond([&fake, replies = std::move(replies), together](const TRecordedRequest& r) {
    WaitUntil([&] { return fake.RequestCount() >= together; });
    auto it = replies.find(LocalQ(r));
    return it != replies.end() ? it->second : Broken();
  });
}

}  // namespace

class TranslatorTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    tr_.PdfView = &page_;
    tr_.Server = fake_.Url();
    tr_.Endpoints = endpoints_;
    tr_.SourceLang = "English";
    tr_.TargetLang = "Korean";
  }
  FakePage page_;
  TTranslator tr_;
};

// ---- Dispatch -------------------------------------------------------------------

TEST_F(TranslatorTest, MissingSettingsRaiseBeforeAnyRequest) {
  const std::string noKey = "환경 설정에서 API 키를 먼저 설정해 주세요.";
  struct Case {
    TTranslationEngine engine;
    std::string key, model, server, message;
  } cases[] = {
      {teDeepL, "", "m", "s", noKey},
      {teOpenAI, "", "m", "s", noKey},
      {teOpenAI, "k", "", "s", "환경 설정에서 번역 모델을 먼저 설정해 주세요."},
      {teGemini, "", "m", "s", noKey},
      {teClaude, "", "m", "s", noKey},
      {teOllama, "k", "m", "", "환경 설정에서 Ollama URL를 먼저 설정해 주세요."},
  };
  for (const auto& c : cases) {
    tr_.TranslationEngine = c.engine;
    tr_.APIKey = c.key;
    tr_.Model = c.model;
    tr_.Server = c.server;
    std::string error;
    try {
      tr_.TranslateText("Hello", error);
      ADD_FAILURE() << "engine " << c.engine << " did not raise";
    } catch (const ETranslatorError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  EXPECT_EQ(fake_.RequestCount(), 0u);
}

TEST_F(TranslatorTest, LineBreaksOfTheResultBecomeSpacesUnlessDottedLeader) {
  fake_.Script({Local("one\r\ntwo\nthree\rfour"), Local("Intro . . . . 1\r\nEnd . . . . 2")});
  std::string error;
  EXPECT_EQ(tr_.TranslateText("x", error), "one two three\rfour");
  EXPECT_EQ(tr_.TranslateText("y", error), "Intro . . . . 1\r\nEnd . . . . 2");
}

TEST_F(TranslatorTest, GeminiWithEmptyModelIsSent) {
  tr_.TranslationEngine = teGemini;
  tr_.APIKey = "k";
  fake_.Reply(TFakeReply::Json(R"({"candidates":[{"content":{"parts":[{"text":"ok"}]}}]})"));
  std::string error;
  EXPECT_EQ(tr_.TranslateText("x", error), "ok");
  EXPECT_EQ(fake_.Last().Path, "/v1beta/models/:generateContent");
}

// ---- Layout regions ---------------------------------------------------------------

TEST_F(TranslatorTest, NoViewRaises) {
  tr_.PdfView = nullptr;
  EXPECT_THROW(tr_.Translate(TYOLODetections{}), ETranslatorError);
  EXPECT_THROW(tr_.Translate(TArrayPdfRect{}), ETranslatorError);
}

TEST_F(TranslatorTest, RegionClassesNumbersAndOrder) {
  page_.Text(u"Fig", 0, 0, 12, 10, 12);
  page_.Text(u"Hello\nworld", 0, 100, 12, 10, 12);
  page_.Text(u"2023.", 0, 200, 12, 10, 12);
  page_.Text(u"E=mc", 0, 300, 12, 10, 12);
  page_.Text(u"cell", 0, 400, 12, 10, 12);
  tr_.Table = false;
  fake_.Reply(Local("안녕 세계"));
  TYOLODetections d = {
      Det("figure", 0, 0, 100, 20, "Fig"),
      Det("plain text", -0.8, 99.5, 200, 130.1, "Hello world"),
      Det("plain text", 0, 200, 100, 220, "2023."),
      Det("isolate_formula", 0, 300, 100, 320, "E=mc"),
      Det("table", 0, 400, 100, 420, "cell"),
  };
  TArrayPdfRect r = tr_.Translate(d);
  ASSERT_EQ(r.size(), 2u);
  // Numbers and signs come first, kept as they are and sent nowhere.
  EXPECT_EQ(r[0].Text, "2023.");
  EXPECT_EQ(r[0].TargetText, "2023.");
  EXPECT_EQ(r[1].Text, "Hello\nworld");
  EXPECT_EQ(r[1].TargetText, "안녕 세계");
  EXPECT_EQ(r[1].Left, 0);
  EXPECT_EQ(r[1].Top, 100);
  EXPECT_EQ(r[1].Right, 200);
  EXPECT_EQ(r[1].Bottom, 131);
  EXPECT_DOUBLE_EQ(r[1].Area, (200 + 0.8) * (130.1 - 99.5));
  EXPECT_FLOAT_EQ(r[1].FontSize, 12);
  ASSERT_EQ(fake_.RequestCount(), 1u);
  EXPECT_EQ(LocalQ(fake_.Last()), "Hello world");
}

TEST_F(TranslatorTest, FailedBlockKeepsItsCleanedSourceText) {
  page_.Text(u" A\u0002B\nC ", 0, 0, 12, 10, 12);
  page_.Text(u"Next", 0, 100, 12, 10, 12);
  AnswerByText(fake_, {{"Next", Local("다음")}});
  TArrayPdfRect r = tr_.Translate(TYOLODetections{Det("title", 0, 0, 100, 40), Det("title", 0, 100, 100, 120)});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].TargetText, "AB C");
  EXPECT_EQ(r[1].TargetText, "다음");
}

// ---- Pages whose requests fail -----------------------------------------------------

class PageFailureTest : public TranslatorTest {
 protected:
  void SetUp() override {
    TranslatorTest::SetUp();
    page_.Text(u"One", 0, 0, 12, 10, 12);
    page_.Text(u"Two", 0, 100, 12, 10, 12);
    page_.Text(u"Three", 0, 200, 12, 10, 12);
    page_.Text(u"42", 0, 300, 12, 10, 12);  // kept as it is, never sent
    regions_ = {Det("title", 0, 0, 100, 20), Det("title", 0, 100, 100, 120), Det("title", 0, 200, 100, 220),
                Det("title", 0, 300, 100, 320, "42")};
    tr_.DeadlineMs = 2000;  // long enough for a loaded machine to answer, short for a test
  }
  TYOLODetections regions_;
};

TEST_F(PageFailureTest, PageFailsWhenNoBlockCameBackTranslated) {
  const std::string down = "서버로부터 번역 결과를 받아오는 데 실패했습니다.";
  const std::string refused = "번역 요청 중 에러가 발생했습니다.";
  // The three blocks go out together; each is asked whatever became of
  // the others, and one whose request failed keeps its text and is counted.
  struct Case {
    const char* what;
    std::map<std::string, TFakeReply> replies;  // by block text; others Broken()
    size_t requests;
    std::string failure;               // the page's message, or "" when it is built
    std::vector<std::string> targets;  // the blocks of a built page
    int kept;                          // blocks of a built page that kept their text
    std::string reason;                // the first of their failures
  } cases[] = {
      {"every block refused", {}, 3, refused, {}, 0, ""},
      {"one block translated: the others keep their text", {{"Two", Local("둘")}}, 3, "",
       {"42", "One", "둘", "Three"}, 2, refused},
      {"a connection dropped: the other blocks are still asked",
       {{"One", TFakeReply::Dropped()}, {"Two", Local("둘")}, {"Three", Local("셋")}}, 3, "",
       {"42", "One", "둘", "셋"}, 1, down},
      {"a block's answer never comes: the other blocks are still asked",
       {{"One", Local("하나")}, {"Two", TFakeReply::Silent()}, {"Three", Local("셋")}}, 3, "",
       {"42", "하나", "Two", "셋"}, 1, down + " (응답 시간 초과: 2초 안에 응답이 끝나지 않았습니다.)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TFakeService fake;
    AnswerByText(fake, c.replies, 3);
    tr_.Server = fake.Url();
    const auto start = std::chrono::steady_clock::now();
    if (!c.failure.empty()) {
      try {
        tr_.Translate(regions_);
        ADD_FAILURE() << "the page was built";
      } catch (const EPageNotTranslated& e) {
        EXPECT_EQ(std::string(e.what()).rfind(c.failure, 0), 0u) << e.what();
      }
    } else {
      EXPECT_EQ(Targets(tr_.Translate(regions_)), c.targets);
      EXPECT_EQ(tr_.KeptSourceBlocks(), c.kept);
      EXPECT_EQ(tr_.KeptSourceReason(), c.reason);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(fake.RequestCount(), c.requests);
  }
}

TEST_F(PageFailureTest, TimeOutEndsThePageWithItsMessage) {
  TFakeService fake;
  fake.Reply(TFakeReply::Silent());
  tr_.Server = fake.Url();
  try {
    tr_.Translate(regions_);
    ADD_FAILURE() << "the page was built";
  } catch (const EPageNotTranslated& e) {
    EXPECT_STREQ(e.what(),
                 "서버로부터 번역 결과를 받아오는 데 실패했습니다. (응답 시간 초과: 2초 안에 응답이 끝나지 않았습니다.)");
  }
  // The page's three blocks went out together.
  EXPECT_EQ(fake.RequestCount(), 3u);
}

TEST_F(PageFailureTest, TimedOutBatchOrTableIsNotSentAgainPieceByPiece) {
  TFakeService fake;
  fake.Reply(TFakeReply::Silent());
  tr_.Endpoints.OpenAI = fake.Url();
  // A language-model engine: one request for the page.
  tr_.TranslationEngine = teOpenAI;
  tr_.APIKey = "k";
  tr_.Model = "m";
  EXPECT_THROW(tr_.Translate(regions_), EPageNotTranslated);
  EXPECT_EQ(fake.RequestCount(), 1u);
  // A table: one request for its cells.
  tr_.TranslationEngine = teDefault;
  tr_.Server = fake.Url();
  page_.Text(u"ab", 0, 400, 10, 10, 12);
  page_.Text(u"cd", 40, 400, 10, 10, 12);
  EXPECT_THROW(tr_.Translate(TYOLODetections{Det("table", 0, 400, 100, 420)}), EPageNotTranslated);
  EXPECT_EQ(fake.RequestCount(), 2u);
}

TEST_F(PageFailureTest, PageWithNothingToSendIsBuilt) {
  TFakeService fake;
  fake.Reply(Broken());
  tr_.Server = fake.Url();
  // Numbers only, and a table without characters: nothing is sent, nothing failed.
  TArrayPdfRect r = tr_.Translate(TYOLODetections{regions_[3], Det("table", 500, 500, 600, 600)});
  EXPECT_EQ(Targets(r), std::vector<std::string>{"42"});
  // A failed block beside an empty table still fails the page.
  EXPECT_THROW(tr_.Translate(TYOLODetections{regions_[0], Det("table", 500, 500, 600, 600)}), EPageNotTranslated);
  EXPECT_EQ(fake.RequestCount(), 1u);
}

TEST_F(TranslatorTest, DuplicateRegions) {
  struct Case {
    double firstOrigin;  // the earlier region's box starts here on both axes
    size_t kept;
  } cases[] = {
      {40.1, 1},  // centres 50.1 and 55: 4.9 apart, the later one is dropped
      {40.0, 2},  // 5.0 apart: both kept
  };
  fake_.Reply(Local("x"));
  for (const auto& c : cases) {
    TYOLODetections d = {Det("title", c.firstOrigin, c.firstOrigin, c.firstOrigin + 20, c.firstOrigin + 20, "dup"),
                         Det("title", 45, 45, 65, 65, "dup")};
    EXPECT_EQ(tr_.Translate(d).size(), c.kept) << c.firstOrigin;
  }
}

TEST_F(TranslatorTest, RegionsInsideTextRegions) {
  fake_.Reply(Local("x"));
  // Inside a taller text region: dropped.
  TArrayPdfRect r = tr_.Translate(TYOLODetections{Det("plain text", 0, 0, 200, 100), Det("title", 10, 10, 100, 30)});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].Right, 200);
  // Centre inside a lower text region: kept.
  EXPECT_EQ(tr_.Translate(TYOLODetections{Det("plain text", 0, 0, 200, 100), Det("title", 10, 10, 100, 150)}).size(),
            2u);
  // Two text regions of equal height holding each other's centres: only
  // the later one is dropped, the text of the first survives.
  r = tr_.Translate(TYOLODetections{Det("plain text", 0, 0, 100, 50), Det("figure_caption", 10, 0, 110, 50)});
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].Left, 0);
}

TEST_F(TranslatorTest, CoordinatesBeyondTheIntegerRangeAreHeldAtItsEnds) {
  // A layout reply may carry any number; the region still covers the page.
  page_.Text(u"Hello", 0, 0, 12, 10, 12);
  page_.Text(u"12", 0, 50, 12, 10, 12);
  fake_.Reply(Local("안녕"));
  TArrayPdfRect r = tr_.Translate(TYOLODetections{Det("title", -1e300, -1e300, 1e300, 40, "Hello"),
                                                  Det("title", 0, 50, 1e19, 1e30, "12")});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].Text, "12");
  EXPECT_EQ(r[0].Right, std::numeric_limits<int>::max());
  EXPECT_EQ(r[1].Text, "Hello");
  EXPECT_EQ(r[1].TargetText, "안녕");
  EXPECT_EQ(fake_.RequestCount(), 1u);

  // Absurd font sizes in a table do not overflow the column test.
  FakePage huge;
  huge.Text(u"ab", 0, 0, 1e12, 10, 12);
  huge.Text(u"cd", 40, 0, 1e12, 10, 12);
  tr_.PdfView = &huge;
  TArrayPdfRect cells = tr_.ExtractTableText(Det("table", 0, 0, 100, 20));
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_EQ(cells[0].Text, "abcd");
}

TEST_F(TranslatorTest, GroupedBlocks) {
  page_.Text(u"12%", 0, 0, 12, 10, 12);
  page_.Text(u"Text", 0, 50, 12, 10, 12);
  fake_.Reply(Local("텍스트"));
  TTextRect numbers, words;
  numbers.Left = 0, numbers.Top = 0, numbers.Right = 30.5, numbers.Bottom = 12, numbers.Text = "12%";
  words.Left = 0, words.Top = 50, words.Right = 40, words.Bottom = 62, words.Text = "Text";
  words.MaxLength = 4, words.Count = 1;
  TArrayPdfRect r = tr_.Translate(TArrayPdfRect{words, numbers});
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].TargetText, "12%");
  EXPECT_EQ(r[0].Right, 31);
  EXPECT_DOUBLE_EQ(r[0].Area, 30.5 * 12);
  EXPECT_EQ(r[1].TargetText, "텍스트");
  EXPECT_EQ(r[1].MaxLength, 0);
  EXPECT_EQ(r[1].Count, 0);
  EXPECT_EQ(fake_.RequestCount(), 1u);
}

// ---- Page batches ------------------------------------------------------------------

class BatchTest : public TranslatorTest {
 protected:
  void SetUp() override {
    TranslatorTest::SetUp();
    tr_.TranslationEngine = teOpenAI;
    tr_.APIKey = "k";
    tr_.Model = "m";
    page_.Text(u"First\nline", 0, 0, 12, 10, 12);
    page_.Text(u"Contents . . . . 1\nMore . . . . 2", 0, 100, 12, 10, 12);
    page_.Text(u"Third <b>", 0, 200, 12, 10, 12);
    regions_ = {Det("title", 0, 0, 100, 40), Det("title", 0, 100, 300, 140), Det("title", 0, 200, 100, 220)};
  }
  TYOLODetections regions_;
};

TEST_F(BatchTest, OnePageOneRequest) {
  fake_.Reply(Chat("<p>첫째 줄</p>\n<p>목차</p>\n<p>셋째 &lt;b&gt;</p>"));
  TArrayPdfRect r = tr_.Translate(regions_);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].TargetText, "첫째 줄");
  EXPECT_EQ(r[1].TargetText, "목차");
  EXPECT_EQ(r[2].TargetText, "셋째 <b>");
  ASSERT_EQ(fake_.RequestCount(), 1u);
  std::string prompt = ChatPrompt(fake_.Last());
  EXPECT_NE(prompt.find("<p>First line</p>\r\n<p>Contents . . . . 1 More . . . . 2</p>\r\n<p>Third &lt;b></p>\r\n"),
            std::string::npos)
      << prompt;
}

TEST_F(BatchTest, MiscountedReplyFallsBackToOneRequestPerBlock) {
  fake_.Script({Chat("<p>하나</p><p>둘</p>"), Chat("첫째"), Broken(), Chat("셋째")});
  TArrayPdfRect r = tr_.Translate(regions_);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].TargetText, "첫째");
  // The failed block keeps its source text, dotted leader and line break included.
  EXPECT_EQ(r[1].TargetText, "Contents . . . . 1\nMore . . . . 2");
  EXPECT_EQ(r[2].TargetText, "셋째");
  auto reqs = fake_.Requests();
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_NE(ChatPrompt(reqs[1]).find("First line"), std::string::npos);
  EXPECT_NE(ChatPrompt(reqs[2]).find("Contents . . . . 1\nMore . . . . 2"), std::string::npos);
}

TEST_F(BatchTest, EmptyPageStillSendsTheBatch) {
  fake_.Reply(Chat(""));
  EXPECT_TRUE(tr_.Translate(TYOLODetections{}).empty());
  EXPECT_EQ(fake_.RequestCount(), 1u);
}

TEST_F(TranslatorTest, DottedLeaderKeepsLineBreaksInASingleRequest) {
  tr_.TranslationEngine = teDeepL;
  tr_.APIKey = "k";
  page_.Text(u"Contents . . . . 1\nMore . . . . 2", 0, 0, 12, 10, 12);
  page_.Text(u"Plain\ntext", 0, 100, 12, 10, 12);
  fake_.Reply(TFakeReply::Json(R"({"translations":[{"text":"x"}]})"));
  tr_.Translate(TYOLODetections{Det("title", 0, 0, 300, 40), Det("title", 0, 100, 300, 140)});
  std::vector<std::string> bodies;
  for (const TRecordedRequest& r : fake_.Requests()) bodies.push_back(r.Body);
  std::sort(bodies.begin(), bodies.end());
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[0].rfind("text=Contents%20.%20.%20.%20.%201%0AMore", 0), 0u) << bodies[0];
  EXPECT_EQ(bodies[1].rfind("text=Plain%20text&", 0), 0u) << bodies[1];
}

// ---- Font size --------------------------------------------------------------------

TEST_F(TranslatorTest, FontSizeEstimate) {
  page_.Add(u'a', {0, 0, 10, 12}, 12);     // H 12, fs 12 -> 12
  page_.Add(u'b', {10, 0, 20, 12}, 12);    // -> 12
  page_.Add(u'c', {0, 100, 10, 114}, 10);  // H 14, fs 10 -> 11
  page_.Add(u'd', {10, 100, 20, 114}, 0);  // no size, H 14
  page_.Add(u'e', {0, 200, 10, 201}, 0);   // no size, H 1
  struct Case {
    TYOLODetection region;
    std::string text;
    float expected;
  } cases[] = {
      {Det("t", 0, 0, 30, 20), "ab", 12},
      {Det("t", 0, 100, 30, 120), "cd", (11 + 14 + 14) / 3.0f},  // second pass continues the first
      {Det("t", 0, 100, 30, 120), "c", (11 + 14) / 2.0f},
      {Det("t", 0, 200, 30, 220), "e", 0},
      {Det("t", 500, 500, 600, 600), "zz", 0},  // no character starts inside
      {Det("t", 0, 0, 30, 20), "a", 12},        // text length limits the characters read
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(tr_.GetFontSize(c.region, c.text), c.expected) << c.text;
}

// ---- Tables -----------------------------------------------------------------------

class TableTest : public TranslatorTest {
 protected:
  void SetUp() override {
    TranslatorTest::SetUp();
    // Font size 10, so a gap wider than 13 pixels separates columns.
    const int x = 10, y = 100;
    page_.Text(u"ab", x, y, 10, 10, 12);
    page_.Text(u"cd", x + 34, y, 10, 10, 12);  // gap 14: a new cell
    page_.Add(u'\n', {x + 54, y, x + 54, y + 12}, 0);
    page_.Text(u"gh", x + 34, y + 16, 10, 10, 12);  // wrapped line of the "cd" cell
    page_.Add(u'\n', {x + 54, y + 16, x + 54, y + 28}, 0);
    page_.Text(u"ij", x, y + 32, 10, 10, 12);       // next row, at the left margin
    page_.Text(u"kl", x + 32, y + 32, 10, 10, 12);  // gap 12: same cell
    page_.Text(u"   ", x + 70, y + 32, 10, 10, 12);
    page_.Text(u"zz", x, y + 300, 10, 10, 12);     // outside the table
    page_.Text(u"in", x + 60, y + 40, 10, 10, 12);  // inside again, but after the first outside
    table_ = Det("table", x, y, x + 100, y + 50);
  }
  TYOLODetection table_;
};

TEST_F(TableTest, CellsFromCharacterPositions) {
  TArrayPdfRect cells = tr_.ExtractTableText(table_);
  std::vector<std::string> texts;
  for (const auto& c : cells) texts.push_back(c.Text);
  EXPECT_EQ(texts, (std::vector<std::string>{"ab", "cd\ngh\n", "ijkl", "   "}));
  ASSERT_GE(cells.size(), 3u);
  EXPECT_EQ(cells[1].Left, 44);
  EXPECT_EQ(cells[1].Top, 100);
  EXPECT_EQ(cells[1].Right, 64);
  EXPECT_EQ(cells[1].Bottom, 128);
  EXPECT_FLOAT_EQ(cells[1].FontSize, 10);
}

TEST_F(TableTest, AllCellsInOneRequest) {
  fake_.Reply(Local("<p>AB</p><p>CD GH</p><p>IJKL</p>"));
  TArrayPdfRect r = tr_.Translate(TYOLODetections{table_});
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].TargetText, "AB");
  EXPECT_EQ(r[1].TargetText, "CD GH");
  EXPECT_EQ(r[2].TargetText, "IJKL");
  float tableFont = tr_.GetFontSize(table_, Utf16ToUtf8(page_.TextInRectangle(10, 100, 110, 150)));
  for (const auto& c : r) EXPECT_FLOAT_EQ(c.FontSize, tableFont);
  ASSERT_EQ(fake_.RequestCount(), 1u);
  EXPECT_EQ(LocalQ(fake_.Last()), "<p>ab</p> <p>cd gh</p> <p>ijkl</p> ");
}

TEST_F(TableTest, MiscountedReplyFallsBackToOneRequestPerCell) {
  fake_.Script({Local("<p>AB</p><p>CD GH</p>"), Local("AB"), Broken(), Local("IJKL")});
  TArrayPdfRect r = tr_.Translate(TYOLODetections{table_});
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].TargetText, "AB");
  EXPECT_EQ(r[1].TargetText, "cd gh");
  EXPECT_EQ(r[2].TargetText, "IJKL");
  EXPECT_EQ(fake_.RequestCount(), 4u);
}

TEST_F(TableTest, TableWithoutCharactersAddsNothing) {
  TArrayPdfRect r = tr_.Translate(TYOLODetections{Det("table", 500, 500, 600, 600)});
  EXPECT_TRUE(r.empty());
  EXPECT_EQ(fake_.RequestCount(), 0u);  // the local engine sends no blank text
}

// ---- Requests of a page side by side ------------------------------------------------

class SideBySideTest : public TranslatorTest {
 protected:
  void SetUp() override {
    TranslatorTest::SetUp();
    for (int i = 1; i <= 8; ++i) {
      const std::u16string text = u"B" + std::u16string(1, static_cast<char16_t>(u'0' + i));
      page_.Text(text, 0, i * 100, 12, 10, 12);
      regions_.push_back(Det("title", 0, i * 100, 100, i * 100 + 20));
    }
  }
  TYOLODetections regions_;
};

TEST_F(SideBySideTest, AnswersLandInTheirOwnBlocks) {
  std::map<std::string, TFakeReply> replies;
  std::vector<std::string> expected;
  for (int i = 1; i <= 8; ++i) {
    TFakeReply reply = Local("T" + std::to_string(i));
    reply.DelayMs = (8 - i) * 10;  // the later blocks answer first
    replies["B" + std::to_string(i)] = reply;
    expected.push_back("T" + std::to_string(i));
  }
  AnswerByText(fake_, replies, MaxRequestsAtOnce);
  EXPECT_EQ(Targets(tr_.Translate(regions_)), expected);
  EXPECT_EQ(fake_.RequestCount(), 8u);
  EXPECT_EQ(fake_.PeakInFlight(), MaxRequestsAtOnce);
}

TEST_F(SideBySideTest, AFailureAmongThemKeepsOneBlockAndTheOthersAreStillAsked) {
  // B3 finds the connection dropped while B1..B6 are in flight: it keeps
  // its text, and every other block, B7 and B8 too, is asked and
  // translated.
  fake_.Respond([this](const TRecordedRequest& r) {
    const std::string q = LocalQ(r);
    WaitUntil([&] { return fake_.RequestCount() >= MaxRequestsAtOnce; });
    if (q == "B3") return TFakeReply::Dropped();
    return Local("T" + q.substr(1));
  });
  EXPECT_EQ(Targets(tr_.Translate(regions_)),
            (std::vector<std::string>{"T1", "T2", "B3", "T4", "T5", "T6", "T7", "T8"}));
  EXPECT_EQ(fake_.RequestCount(), 8u);
  EXPECT_EQ(tr_.KeptSourceBlocks(), 1);
  EXPECT_EQ(tr_.KeptSourceReason().rfind("서버로부터 번역 결과를 받아오는 데 실패했습니다.", 0), 0u);
}

TEST_F(SideBySideTest, HostileServicesLeaveNoBlockUntranslatedWithoutAWord) {
  // Services and local servers that misbehave as real ones do. A block
  // either comes back translated or keeps its text and is counted, with
  // the first failure's message; none is lost without a word.
  const std::string down = "서버로부터 번역 결과를 받아오는 데 실패했습니다.";
  TFakeReply tooMany = TFakeReply::Text("slow down", 429, "Too Many Requests");
  tooMany.Headers.push_back({"Retry-After", "2"});
  auto answer = [](const std::string& q) { return Local("T" + q.substr(1)); };
  struct Case {
    const char* what;
    std::function<TFakeReply(size_t n, const std::string& q)> reply;  // n counts from 1
    size_t inFlightLimit;  // 0: none
    int kept;
    std::string reason;  // what the first kept block's message starts with
  } cases[] = {
      {"429 with Retry-After when more than two are in flight",
       [&](size_t, const std::string& q) {
         TFakeReply r = answer(q);
         r.DelayMs = 20;
         return r;
       },
       2, 0, ""},
      {"a reset in the middle of every 4th answer",
       [&](size_t n, const std::string& q) {
         TFakeReply r = answer(q);
         r.ResetMidway = n % 4 == 0;
         return r;
       },
       0, 2, down},
      {"500 to every 3rd request", [&](size_t n, const std::string& q) { return n % 3 == 0 ? Broken() : answer(q); },
       0, 2, "번역 요청 중 에러가 발생했습니다."},
      {"answers dribbled a byte at a time, one past the deadline",
       [&](size_t, const std::string& q) {
         const std::string pad(q == "B5" ? 400 : 1, 'x');
         return TFakeReply::Trickle(Json{{"translated_text", "T" + q.substr(1)}, {"pad", pad}}.dump(), 20);
       },
       0, 1, down + " (응답 시간 초과: 3초"},
      {"each kept connection closed 0-20 ms after its answer, unasked",
       [&](size_t n, const std::string& q) {
         TFakeReply r = answer(q);
         r.CloseAfterMs = static_cast<int>(n * 7 % 21);
         return r;
       },
       0, 0, ""},
      {"head and body written apart without TCP_NODELAY",
       [&](size_t, const std::string& q) {
         TFakeReply r = answer(q);
         r.SplitWrites = true;
         return r;
       },
       0, 0, ""},
  };
  tr_.DeadlineMs = 3000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TFakeService fake;
    fake.SetKeepAlive(true);
    if (c.inFlightLimit) fake.SetInFlightLimit(c.inFlightLimit, tooMany);
    std::atomic<size_t> n{0};
    fake.Respond([&](const TRecordedRequest& r) { return c.reply(++n, LocalQ(r)); });
    tr_.Server = fake.Url();
    const std::vector<std::string> targets = Targets(tr_.Translate(regions_));
    ASSERT_EQ(targets.size(), 8u);
    int kept = 0;
    for (size_t i = 0; i < targets.size(); ++i) {
      const std::string block = std::to_string(i + 1);
      if (targets[i] == "B" + block) {
        ++kept;
      } else {
        EXPECT_EQ(targets[i], "T" + block);
      }
    }
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(tr_.KeptSourceBlocks(), c.kept);
    EXPECT_EQ(tr_.KeptSourceReason().rfind(c.reason, 0), 0u) << tr_.KeptSourceReason();
    if (c.inFlightLimit) {
      EXPECT_GT(fake.RefusedCount(), 0u);
    }
  }
}

TEST_F(SideBySideTest, CancelEndsThePageAndTheStatusNamesTheBlock) {
  fake_.Reply(TFakeReply::Silent());
  bool cancel = false;
  std::vector<std::pair<size_t, size_t>> waits;
  tr_.Waiting = [&](size_t block, size_t blocks) { waits.emplace_back(block, blocks); };
  tr_.Hook.Pump = [&] { cancel = fake_.RequestCount() == MaxRequestsAtOnce; };
  tr_.Hook.Cancelled = [&] { return cancel; };
  EXPECT_THROW(tr_.Translate(regions_), ERequestCancelled);
  ASSERT_FALSE(waits.empty());
  EXPECT_EQ(waits.front(), (std::pair<size_t, size_t>{1, 8}));
  EXPECT_TRUE(WaitUntil([&] { return fake_.AbandonedCount() == MaxRequestsAtOnce; }));
  EXPECT_EQ(fake_.RequestCount(), MaxRequestsAtOnce);

  // One block a request, one after the other (ChatGPT's fallback is the
  // same path): the status names the block, Cancel ends the page.
  cancel = false;
  waits.clear();
  tr_.TranslationEngine = teOpenAI;
  tr_.APIKey = "k";
  tr_.Model = "m";
  tr_.Endpoints.OpenAI = fake_.Url();
  tr_.Hook.Pump = [&] { cancel = fake_.RequestCount() == MaxRequestsAtOnce + 1; };
  EXPECT_THROW(tr_.Translate(regions_), ERequestCancelled);
  EXPECT_EQ(waits, (std::vector<std::pair<size_t, size_t>>{{0, 8}}));
}

// ---- The cells of a table among grouped blocks -----------------------------------

namespace {

// The blocks of a page: a heading, then a table of Cells labels, then a
// closing line; Tables lists the table's cells.
struct TGroupedTable {
  TArrayPdfRect blocks;
  std::vector<std::vector<size_t>> tables;
  explicit TGroupedTable(size_t cells) {
    auto block = [&](const std::string& text, double top) {
      TTextRect b;
      b.Left = 10, b.Top = top, b.Right = 90, b.Bottom = top + 10, b.Text = text;
      blocks.push_back(b);
    };
    block("Heading", 0);
    tables.emplace_back();
    for (size_t k = 0; k < cells; ++k) {
      tables.back().push_back(blocks.size());
      block("Label " + std::to_string(k), 20 + 12 * static_cast<double>(k));
    }
    block("The end", 1e6);
  }
};

// The local server's answer to a request: each paragraph "T " + its text,
// or one paragraph fewer when Short is set and the request holds several.
void AnswerParagraphs(TFakeService& fake, bool shortOfOne = false) {
  fake.Respond([shortOfOne](const TRecordedRequest& r) {
    std::vector<std::string> paragraphs = SplitPageText(LocalQ(r));
    if (paragraphs.empty()) return Local("T " + LocalQ(r));
    if (shortOfOne && paragraphs.size() > 1) paragraphs.pop_back();
    for (std::string& p : paragraphs) p = "T " + p;
    return Local(JoinText(paragraphs));
  });
}

}  // namespace

// A table's cells go to an engine that takes one block a request together,
// as paragraphs of one request (or of as few as the request size allows),
// and each translation comes back to its own cell; the other blocks are
// asked one by one as before.
TEST_F(TranslatorTest, TableCellsGoTogetherAndComeBackEachToItsCell) {
  struct Case {
    size_t cells;
    size_t fewest, most;  // requests for the table
  };
  const Case cases[] = {{1, 1, 1}, {240, 1, 1}, {5000, 2, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cells);
    const size_t before = fake_.RequestCount();
    AnswerParagraphs(fake_);
    const TGroupedTable page(c.cells);
    std::vector<size_t> order;
    const TArrayPdfRect r = tr_.Translate(page.blocks, &order, page.tables);
    ASSERT_EQ(r.size(), page.blocks.size());
    ASSERT_EQ(order.size(), r.size());
    for (size_t k = 0; k < r.size(); ++k) EXPECT_EQ(r[k].TargetText, "T " + page.blocks[order[k]].Text);
    const std::vector<TRecordedRequest> requests = fake_.Requests();
    const size_t tableRequests = requests.size() - before - 2;
    EXPECT_GE(tableRequests, c.fewest);
    EXPECT_LE(tableRequests, c.most);
    for (size_t k = before; k < requests.size(); ++k)
      EXPECT_LE(LocalQ(requests[k]).size(), CellsRequestBytes(teDefault));
    EXPECT_EQ(tr_.CellRequestsAskedAgain(), 0);
    EXPECT_EQ(tr_.KeptSourceBlocks(), 0);
  }
}

// A reply to a table's request that does not split into as many cells is
// asked again one cell a request, and that is counted for the page to say.
TEST_F(TranslatorTest, MiscountedCellsReplyIsAskedAgainCellByCell) {
  AnswerParagraphs(fake_, true);
  const TGroupedTable page(5);
  std::vector<size_t> order;
  const TArrayPdfRect r = tr_.Translate(page.blocks, &order, page.tables);
  ASSERT_EQ(r.size(), page.blocks.size());
  for (size_t k = 0; k < r.size(); ++k) EXPECT_EQ(r[k].TargetText, "T " + page.blocks[order[k]].Text);
  EXPECT_EQ(fake_.RequestCount(), 2u + 1u + 5u);
  EXPECT_EQ(tr_.CellRequestsAskedAgain(), 1);
}

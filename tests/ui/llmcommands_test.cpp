// The language-model commands over a stand-in window, with scripted dialogs
// and the services on the loopback fake.
#include "ui/commands/llmcommands.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <stdexcept>

#include "scripteddialogs.h"
#include "translation/servicetest.h"
#include "ui/models/llmmodel.h"

using Json = nlohmann::ordered_json;

namespace {

// A stand-in for the main window: a document of page texts, a selection,
// the answer panel's widgets, and a record of what the commands did to it.
class TFakeLLMWindow : public TLLMContext {
 public:
  TFakeLLMWindow() {
    tabs = new QTabWidget(&window);
    tabPdf = new QWidget;
    tabs->addTab(tabPdf, "PDF");
    tabs->addTab(new QWidget, "번역");
    tabs->setCurrentIndex(1);
    panel = new QWidget(&window);
    splitter = new QWidget(&window);
    question = new QPlainTextEdit(&window);
    answer = new QTextEdit(&window);
    answer->setReadOnly(true);
    for (QWidget* widget : std::initializer_list<QWidget*>{panel, splitter, question}) widget->hide();
  }

  TEngineInfo EngineInfo() const override { return Info; }
  int MaxPage() const override { return Max; }
  bool DocumentActive() const override { return Active; }
  int PageCount() const override { return static_cast<int>(Pages.size()); }
  int PageNumber() const override { return Page; }
  void SetPageNumber(int page) override {
    EXPECT_TRUE(page >= 1 && page <= PageCount()) << "page " << page;
    PagesShown.push_back(page);
    Page = page;
    Selection.reset();
  }
  std::string PageText() override {
    if (OnPageText) OnPageText(Page);
    return Pages.at(Page - 1);
  }
  std::optional<std::string> SelectedText() override { return Selection; }
  TLLMPanel Panel() override { return {tabs, tabPdf, panel, splitter, question, answer}; }
  void HourGlass(bool on) override {
    HourGlassDepth += on ? 1 : -1;
    if (on) ++HourGlassUses;
  }
  bool BeginSummaryLoop() override {
    if (LoopHeld || OtherRunHoldsLoop) return false;
    LoopHeld = true;
    Cancel = false;
    return true;
  }
  void EndSummaryLoop() override { LoopHeld = false; }
  void Pump() override {
    ++Pumps;
    if (OnPump) OnPump();
  }
  bool Cancelled() const override { return Cancel; }

  bool Shown(QWidget* w) const { return !w->isHidden(); }

  TEngineInfo Info;
  int Max = 20;
  bool Active = true;
  TStringArray Pages;
  int Page = 1;
  std::optional<std::string> Selection;
  std::function<void(int)> OnPageText;
  std::function<void()> OnPump;
  std::vector<int> PagesShown;
  int HourGlassDepth = 0;
  int HourGlassUses = 0;
  bool LoopHeld = false;
  bool OtherRunHoldsLoop = false;
  bool Cancel = false;
  int Pumps = 0;

  QWidget window;
  QTabWidget* tabs;
  QWidget* tabPdf;
  QWidget* panel;
  QWidget* splitter;
  QPlainTextEdit* question;
  QTextEdit* answer;
};

class LLMCommandsTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    for (int i = 1; i <= 25; ++i) w.Pages.push_back("page " + std::to_string(i) + "\r\nend");
    w.Page = 4;
    UseEngine(teGemini);
  }
  void TearDown() override {
    EXPECT_EQ(w.HourGlassDepth, 0) << "hour-glass left on";
    EXPECT_FALSE(w.LoopHeld) << "guard left held";
    ServiceTest::TearDown();
  }
  void UseEngine(TTranslationEngine engine) {
    w.Info = TEngineInfo();
    w.Info.Engine = engine;
    w.Info.Model = "m";
    w.Info.APIKey = "k";
    w.Info.Server = fake_.Url().substr(0, fake_.Url().size() - 1);
  }
  // The prompt of a Gemini or Ollama request (the one text they carry).
  static std::string PromptOf(const TRecordedRequest& r) {
    Json body = Json::parse(r.Body);
    if (body.contains("contents")) return body["contents"][0]["parts"][0]["text"];
    return body["messages"][0]["content"];
  }
  std::vector<std::string> Messages(TMsgKind kind) const {
    std::vector<std::string> out;
    for (const auto& m : dialogs.Messages)
      if (m.Kind == kind) out.push_back(m.Text);
    return out;
  }
  bool PanelShown() const { return w.Shown(w.panel); }

  TFakeLLMWindow w;
  TScriptedDialogs dialogs;
  TLLMCommands commands{w};
};

const std::string SummaryHead =
    "아래 텍스트를 요약해줘.\r1.주요 내용과 핵심 포인트를 중심으로 정리해줘.\r2.요약 결과는 한국어로 작성해줘.\r3."
    "결과물의 형식은 markdown 형식으로 작성해줘.\r\r텍스트:\r";

}  // namespace

TEST_F(LLMCommandsTest, OtherEnginesAreRefusedBeforeAnyRequest) {
  w.Selection = "선택";
  fake_.Reply(LLMAnswer("답"));
  struct Command {
    const char* name;
    std::function<void()> run;
  } runs[] = {
      {"page summary", [&] { commands.mnuLLMPageSummaryClick(); }},
      {"document summary", [&] { commands.mnuLLMSummrizeClick(); }},
      {"explain", [&] { commands.mnuLLMExplainClick(); }},
      {"question", [&] { commands.mmQuestionKeyDown(Qt::Key_Return); }},
  };
  for (TTranslationEngine engine : {teDefault, teGoogle, teDeepL}) {
    UseEngine(engine);
    for (const Command& c : runs) {
      dialogs.Messages.clear();
      c.run();
      EXPECT_EQ(Messages(TMsgKind::Information), std::vector<std::string>{LLMEngineOnlyMessage}) << c.name;
      EXPECT_EQ(w.HourGlassUses, 0) << c.name;
    }
  }
  EXPECT_TRUE(dialogs.Queries.empty());
  EXPECT_EQ(fake_.RequestCount(), 0u);
  EXPECT_FALSE(PanelShown());
}

TEST_F(LLMCommandsTest, PageSummaryShowsTheRenderedAnswerInThePanel) {
  fake_.Reply(LLMAnswer("# 요약\n핵심은 **굵게** 표시"));
  w.answer->setPlainText("이전 답");
  commands.mnuLLMPageSummaryClick();
  EXPECT_EQ(PromptOf(fake_.Last()), SummaryHead + "page 4\r\nend");  // the whole page, not trimmed
  EXPECT_EQ(w.tabs->currentWidget(), w.tabPdf);
  EXPECT_TRUE(PanelShown());
  EXPECT_TRUE(w.Shown(w.splitter));
  EXPECT_TRUE(w.Shown(w.answer));
  EXPECT_FALSE(w.Shown(w.question));
  const QTextDocument* doc = w.answer->document();
  EXPECT_EQ(doc->begin().text().toStdString(), "요약");
  EXPECT_EQ(doc->begin().begin().fragment().charFormat().fontPointSize(), 18);
  EXPECT_EQ(doc->begin().next().text().toStdString(), "핵심은 굵게 표시");
  EXPECT_EQ(w.answer->textCursor().position(), 1);
  EXPECT_EQ(w.HourGlassUses, 1);
  EXPECT_TRUE(dialogs.Messages.empty());
}

TEST_F(LLMCommandsTest, FailedRequestWarnsAndLeavesThePanelAlone) {
  fake_.Reply(TFakeReply::Json(R"({"error":{"message":"API key not valid"}})", 400, "Bad Request"));
  w.answer->setPlainText("이전 답");
  commands.mnuLLMPageSummaryClick();
  EXPECT_EQ(Messages(TMsgKind::Warning), std::vector<std::string>{"API key not valid"});
  EXPECT_FALSE(PanelShown());
  EXPECT_TRUE(w.answer->document()->isEmpty());  // emptied before the request
  // Without a document nothing happens at all.
  w.Active = false;
  dialogs.Messages.clear();
  commands.mnuLLMPageSummaryClick();
  commands.mnuLLMSummrizeClick();
  EXPECT_TRUE(dialogs.Messages.empty());
  EXPECT_EQ(fake_.RequestCount(), 1u);
}

TEST_F(LLMCommandsTest, ExplainNeedsASelectionFirst) {
  UseEngine(teGoogle);
  commands.mnuLLMExplainClick();
  EXPECT_EQ(Messages(TMsgKind::Information), std::vector<std::string>{ExplainNeedsSelectionMessage});

  UseEngine(teOpenAI);
  w.Selection = "Entropy";
  fake_.Reply(LLMAnswer("설명"));
  commands.mnuLLMExplainClick();
  Json body = Json::parse(fake_.Last().Body);
  EXPECT_EQ(body["messages"][0]["content"], "아래 텍스트에 대해 자세히 설명해줘.");
  EXPECT_EQ(body["messages"][1]["content"],
            "1.주요 개념, 의도, 배경까지 분석해줘.\r2.요약 결과는 한국어로 작성해줘.\r3.결과물의 형식은 markdown "
            "형식으로 작성해줘.\r\r텍스트:\rEntropy");
  EXPECT_TRUE(PanelShown());
  EXPECT_EQ(w.answer->document()->begin().text().toStdString(), "설명");
}

TEST_F(LLMCommandsTest, QuestionBoxSendsOnEnterAndKeepsTheQuestion) {
  w.answer->setPlainText("old");
  commands.mnuLLMAskClick();
  EXPECT_EQ(w.tabs->currentWidget(), w.tabPdf);
  EXPECT_TRUE(PanelShown());
  EXPECT_TRUE(w.Shown(w.question));
  EXPECT_FALSE(w.Shown(w.answer));
  EXPECT_TRUE(w.Shown(w.splitter));
  EXPECT_EQ(fake_.RequestCount(), 0u);

  fake_.Reply(LLMAnswer("**답**"));
  QTest::keyClicks(w.question, "why");
  EXPECT_EQ(fake_.RequestCount(), 0u);  // other keys send nothing
  QTest::keyClick(w.question, Qt::Key_Return);
  ASSERT_EQ(fake_.RequestCount(), 1u);
  EXPECT_EQ(PromptOf(fake_.Last()), "why");  // no selection: the bare question
  EXPECT_EQ(w.question->toPlainText().toStdString(), "why\n");
  EXPECT_TRUE(w.Shown(w.answer));
  EXPECT_EQ(w.answer->document()->begin().text().toStdString(), "답");

  // A later Enter sends the earlier question again with the new line, and
  // the selected text as context.
  w.Selection = "문맥";
  QTest::keyClicks(w.question, "how");
  QTest::keyClick(w.question, Qt::Key_Enter);
  EXPECT_EQ(PromptOf(fake_.Last()), "아래 텍스트를 읽고 내 질문에 답해 줘.\r문맥\r\r질문: why\nhow");
}

TEST_F(LLMCommandsTest, DocumentSummaryRangeQueryAndPageLimit) {
  dialogs.InputAnswers = {std::nullopt, std::string("1-21")};
  commands.mnuLLMSummrizeClick();  // Cancel
  commands.mnuLLMSummrizeClick();
  ASSERT_EQ(dialogs.Queries.size(), 2u);
  EXPECT_EQ(dialogs.Queries[0].Caption, "페이지 범위");
  EXPECT_EQ(dialogs.Queries[0].Prompt, "요약할 페이지 범위를 입력하세요. 최대 20페이지(1-25)");
  EXPECT_EQ(dialogs.Queries[0].Preset, "1-20");
  EXPECT_EQ(Messages(TMsgKind::Warning),
            std::vector<std::string>{"요약은 API 비용 때문에 최대 20페이지까지만 가능합니다."});
  EXPECT_EQ(fake_.RequestCount(), 0u);
  EXPECT_TRUE(w.PagesShown.empty());
}

TEST_F(LLMCommandsTest, DocumentSummaryInOneRequest) {
  fake_.Reply(LLMAnswer("요약"));
  struct Case {
    const char* range;
    std::string text;
  } cases[] = {
      {"3", " page 3 end"},
      {"-2", " page 1 end page 2 end"},
      {"24-30", " page 24 end page 25 end"},  // held to the document
  };
  for (const Case& c : cases) {
    dialogs.InputAnswers = {std::string(c.range)};
    w.PagesShown.clear();
    commands.mnuLLMSummrizeClick();
    EXPECT_EQ(PromptOf(fake_.Last()), SummaryHead + c.text) << c.range;
    EXPECT_EQ(w.Page, 4) << "back on the page shown before";
    EXPECT_EQ(w.PagesShown.back(), 4);
  }
}

TEST_F(LLMCommandsTest, DocumentSummaryRangeOutsideTheDocumentIsRefused) {
  for (const char* range : {"30-40", "9-3", "0"}) {
    dialogs.InputAnswers = {std::string(range)};
    dialogs.Messages.clear();
    commands.mnuLLMSummrizeClick();
    EXPECT_EQ(Messages(TMsgKind::Warning), std::vector<std::string>{SummaryRangeInvalidMessage}) << range;
  }
  EXPECT_TRUE(w.PagesShown.empty());
  EXPECT_EQ(fake_.RequestCount(), 0u);
}

TEST_F(LLMCommandsTest, OllamaSummarisesLongRangesInBlocks) {
  UseEngine(teOllama);
  fake_.Script({LLMAnswer("S0"), LLMAnswer("S1"), LLMAnswer("S2"), LLMAnswer("# 전체")});
  dialogs.InputAnswers = {std::string("1-21")};
  commands.mnuLLMSummrizeClick();
  EXPECT_EQ(dialogs.Queries[0].Prompt, "요약할 페이지 범위를 입력하세요. (1-25)");
  EXPECT_EQ(dialogs.Queries[0].Preset, "1-25");
  EXPECT_EQ(fake_.RequestCount(), 4u);
  std::vector<int> expected;
  for (int p = 1; p <= 21; ++p) expected.push_back(p);
  expected.push_back(4);
  EXPECT_EQ(w.PagesShown, expected);
  EXPECT_EQ(w.Pumps, 3);
  EXPECT_NE(PromptOf(fake_.Requests()[0]).find("page 9 end page 10 end"), std::string::npos);
  EXPECT_NE(PromptOf(fake_.Requests()[2]).find("(2번째 블록)"), std::string::npos);
  EXPECT_EQ(w.answer->document()->begin().text().toStdString(), "전체");
  EXPECT_TRUE(PanelShown());
}

TEST_F(LLMCommandsTest, DocumentSummaryFailuresStillRestoreThePage) {
  UseEngine(teOllama);
  fake_.Script({LLMAnswer("S0"), TFakeReply::Json(R"({"error":"busy"})", 503, "Service Unavailable")});
  dialogs.InputAnswers = {std::string("1-25")};
  commands.mnuLLMSummrizeClick();
  EXPECT_EQ(fake_.RequestCount(), 2u);
  EXPECT_EQ(Messages(TMsgKind::Warning), std::vector<std::string>{"API 호출 오류: Ollama API 오류: busy"});
  EXPECT_EQ(w.Page, 4);
  EXPECT_FALSE(PanelShown());

  // An exception while the pages are read ends the command in an error box.
  w.OnPageText = [](int page) {
    if (page == 3) throw std::runtime_error("page unreadable");
  };
  dialogs.InputAnswers = {std::string("1-5")};
  dialogs.Messages.clear();
  RunCommand([&] { commands.mnuLLMSummrizeClick(); });
  EXPECT_EQ(Messages(TMsgKind::Error), std::vector<std::string>{"page unreadable"});
  EXPECT_EQ(w.Page, 4);
  EXPECT_EQ(fake_.RequestCount(), 2u);
}

TEST_F(LLMCommandsTest, DocumentSummaryUnderAnotherRunOrCancelled) {
  UseEngine(teOllama);
  fake_.Reply(LLMAnswer("S"));
  w.OtherRunHoldsLoop = true;
  commands.mnuLLMSummrizeClick();
  EXPECT_TRUE(dialogs.Queries.empty());
  w.OtherRunHoldsLoop = false;

  // The window closes while the block summaries are joined.
  w.OnPump = [&] { w.Cancel = true; };
  dialogs.InputAnswers = {std::string("1-25")};
  commands.mnuLLMSummrizeClick();
  EXPECT_EQ(fake_.RequestCount(), 3u);  // the blocks, no overall request
  EXPECT_TRUE(dialogs.Messages.empty());
  EXPECT_FALSE(PanelShown());
  EXPECT_EQ(w.Page, 4);
}

TEST_F(LLMCommandsTest, ClosedOllamaPortGivesTheTwoLineMessage) {
  UseEngine(teOllama);
  w.Info.Server = TFakeService::ClosedPortUrl();
  commands.mnuLLMPageSummaryClick();
  std::vector<std::string> warnings = Messages(TMsgKind::Warning);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind("HTTP 오류: ", 0), 0u);
  const std::string hint = "\r\nOllama 서버가 실행 중인지 확인해주세요.";
  EXPECT_EQ(warnings[0].substr(warnings[0].size() - hint.size()), hint);
}

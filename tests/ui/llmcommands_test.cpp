// The language-model commands in the main window, with scripted dialogs and
// the services on the loopback fake.
#include "ui/commands/llmcommands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "core/inifile.h"
#include "core/programdir.h"
#include "core/settings.h"
#include "jobs/jobseam.h"
#include "scripteddialogs.h"
#include "support/fakeservice.h"
#include "support/ratelimitwait.h"
#include "support/pdffixtures.h"
#include "support/tempdir.h"
#include "ui/commands/documents.h"
#include "ui/commands/engines.h"
#include "ui/mainfrm.h"
#include "ui/models/llmmodel.h"
#include "ui/widgets/pdfviewer.h"
#include "ui/widgets/scrollbox.h"
#include "ui/widgets/splitterbar.h"
#include "ui/widgets/statuspanels.h"
#include "windowfixture.h"

using Json = nlohmann::ordered_json;

namespace {

// Fixed head of every summary prompt, lines split by a bare \r; the page text follows it directly,
// so tests compare whole prompts as SummaryHead plus the expected text.
const std::string SummaryHead =
    "아래 텍스트를 요약해줘.\r1.주요 내용과 핵심 포인트를 중심으로 정리해줘.\r2.요약 결과는 한국어로 작성해줘.\r3."
    "결과물의 형식은 markdown 형식으로 작성해줘.\r\r텍스트:\r";

// Each test gets a main window over a 25-page PDF opened at page 4, the page multi-page commands
// must return to, with every language-model service pointed at the loopback fake, page changes
// recorded in shown, and Gemini checked so commands pass the engine check.
class LLMCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramDir(dir.Path().string());
    SetScreenPixelsPerInch(96);
    // Every page: "Page n text." over "end".
    TRawPdf raw;
    // Two text runs at different heights: a single page reads back as "Page n text." and "end" on
    // two lines, while the document summary joins them with spaces.
    for (int i = 1; i <= 25; ++i)
      raw.AddPage(Helvetica(72, 700, 20, "Page " + std::to_string(i) + " text.") + Helvetica(72, 660, 20, "end"));
    WriteFileText(dir.File("doc.pdf"), raw.Bytes());

    window = std::make_unique<TfrmMain>();
    ServerAlreadyAnswering(*window, dir.Path().string());
    window->show();
    QApplication::processEvents();
    TIniFile& c = *ConfigIni;
    // The three cloud services get the fake as endpoint and a dummy key; the Ollama entry itself
    // is the server address, so it gets the fake's address too.
    for (const StrKey* k : {&cfg::EndpointOpenAI, &cfg::EndpointGemini, &cfg::EndpointClaude}) Write(c, *k, fake.Url());
    for (const StrKey* k : {&cfg::OpenAIAPIKey, &cfg::Gemini, &cfg::Claude}) Write(c, *k, "k");
    Write(c, cfg::Ollama, fake.Url());
    window->Documents().OpenPdf(dir.File("doc.pdf"));
    View().SetPageNumber(4);
    // Every page shown, in order.
    auto handler = View().OnPageChange;
    // The viewer's own handler is kept and called last, so the test hook runs first and a throw
    // from onPage skips the original reaction.
    View().OnPageChange = [this, handler] {
      shown.push_back(View().PageNumber());
      if (onPage) onPage(View().PageNumber());
      handler();
    };
    UseEngine(teGemini);
  }
  void TearDown() override {
    // Every command, failure paths included, must give back the wait cursor and the jobs guard;
    // the two process-wide settings are then reset for later tests.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "hour-glass left on";
    EXPECT_FALSE(window->Jobs().Busy()) << "guard left held";
    window.reset();
    SetScreenPixelsPerInch(0);
    SetProgramDir("");
  }

  TfrmMain& W() { return *window; }
  TPdfViewer& View() { return *window->Docs().PdfView; }
  TControls& Ui() { return window->Ui(); }
  void UseEngine(TTranslationEngine engine) { W().Action(TEngineCommands::EngineItemNames[engine])->trigger(); }
  void Trigger(const char* item) { W().Action(item)->trigger(); }
  // Selects the characters of Text on the shown page.
  void Select(const std::u16string& text) {
    TPdfView& v = View().View();
    // Searches the whole text of the shown page and selects the first occurrence only; a missing
    // text fails the assertion, which returns from Select alone.
    const int at = static_cast<int>(v.Text(0, v.GetCharacterCount()).find(text));
    ASSERT_GE(at, 0);
    // Either order of the two ends reads the same text.
    W().Docs().SelectionStart = at + static_cast<int>(text.size()) - 1;
    W().Docs().SelectionEnd = at;
  }
  // The prompt of a Gemini or Ollama request (the one text they carry).
  static std::string PromptOf(const TRecordedRequest& r) {
    Json body = Json::parse(r.Body);
    // Gemini bodies carry contents with parts, Ollama bodies a messages list; only the first entry
    // is read, so OpenAI's two-message body is checked by hand instead.
    if (body.contains("contents")) return body["contents"][0]["parts"][0]["text"];
    return body["messages"][0]["content"];
  }
  std::vector<std::string> Messages(TMsgKind kind) const {
    std::vector<std::string> out;
    for (const auto& m : dialogs.Messages)
      if (m.Kind == kind) out.push_back(m.Text);
    return out;
  }
  // isHidden reads the widget's own flag, so a child counts as shown even while its parent is
  // hidden; PanelShown does the same for the panel.
  bool Shown(QWidget* w) const { return !w->isHidden(); }
  bool PanelShown() const { return !window->Ui().plLLM->isHidden(); }
  std::string AnswerLine(int n) {
    // Walks N blocks from the first; past the end the invalid block gives an empty string.
    QTextBlock b = Ui().mmAnswer->document()->begin();
    for (int i = 0; i < n; ++i) b = b.next();
    return b.text().toStdString();
  }

  TempDir dir;
  // Stands in for message boxes and input queries: Messages keeps kind and text in order, and
  // InputAnswers feeds queries, nullopt meaning Cancel.
  TScriptedDialogs dialogs;
  TFakeService fake;
  std::unique_ptr<TfrmMain> window;
  std::vector<int> shown;
  std::function<void(int)> onPage;
};

}  // namespace

TEST_F(LLMCommandsTest, OtherEnginesAreRefusedBeforeAnyRequest) {
  Select(u"text");
  fake.Reply(TFakeReply::LLMAnswer("답"));
  // Each of the three engines that are not language models gets one information box per command,
  // Enter in the question box included, with no range query, no request and the panel left hidden.
  for (TTranslationEngine engine : {teDefault, teGoogle, teDeepL}) {
    UseEngine(engine);
    for (const char* item : {"mnuLLMPageSummary", "mnuLLMSummrize", "mnuLLMExplain"}) {
      dialogs.Messages.clear();
      Trigger(item);
      EXPECT_EQ(Messages(TMsgKind::Information), std::vector<std::string>{LLMEngineOnlyMessage}) << item;
    }
    dialogs.Messages.clear();
    W().LLM().mmQuestionKeyDown(Qt::Key_Return);
    EXPECT_EQ(Messages(TMsgKind::Information), std::vector<std::string>{LLMEngineOnlyMessage});
  }
  EXPECT_TRUE(dialogs.Queries.empty());
  EXPECT_EQ(fake.RequestCount(), 0u);
  EXPECT_FALSE(PanelShown());
}

TEST_F(LLMCommandsTest, PageSummaryRendersTheAnswerInThePanel) {
  fake.Reply(TFakeReply::LLMAnswer("# 요약\n핵심은 **굵게** 표시"));
  Ui().mmAnswer->setPlainText("이전 답");
  Ui().PageControl1->setCurrentIndex(2);
  Trigger("mnuLLMPageSummary");
  // The whole page, not trimmed.
  EXPECT_EQ(PromptOf(fake.Last()), SummaryHead + "Page 4 text.\r\nend");
  EXPECT_EQ(Ui().PageControl1->currentWidget(), Ui().TabPDF);
  EXPECT_TRUE(PanelShown());
  EXPECT_TRUE(Shown(Ui().SplitterLLM));
  EXPECT_TRUE(Shown(Ui().mmAnswer));
  EXPECT_FALSE(Shown(Ui().mmQuestion));
  // The markdown is rendered: the heading becomes an 18-point bold block without its hash, and the
  // asterisks around bold text are dropped.
  EXPECT_EQ(AnswerLine(0), "요약");
  const QTextCharFormat heading = Ui().mmAnswer->document()->begin().begin().fragment().charFormat();
  EXPECT_EQ(heading.fontPointSize(), 18);
  EXPECT_EQ(heading.fontWeight(), QFont::Bold);
  EXPECT_EQ(AnswerLine(1), "핵심은 굵게 표시");
  EXPECT_EQ(Ui().mmAnswer->textCursor().position(), 1);
  EXPECT_TRUE(dialogs.Messages.empty());
  // The source view's box makes room for the panel.
  QApplication::processEvents();
  // Layout only settles after events run; then the scroll box must end left of the panel.
  EXPECT_LT(Ui().ScrollBox->geometry().right(), Ui().plLLM->geometry().left());
}

TEST_F(LLMCommandsTest, FailedRequestWarnsAndLeavesThePanelAlone) {
  fake.Reply(TFakeReply::Json(R"({"error":{"message":"API key not valid"}})", 400, "Bad Request"));
  Ui().mmAnswer->setPlainText("이전 답");
  Trigger("mnuLLMPageSummary");
  // The message inside the service's error body becomes the warning, and the failed answer is not
  // shown.
  EXPECT_EQ(Messages(TMsgKind::Warning), std::vector<std::string>{"API key not valid"});
  EXPECT_FALSE(PanelShown());
  EXPECT_TRUE(Ui().mmAnswer->document()->isEmpty());  // emptied before the request

  // Without a document nothing happens at all.
  W().Documents().mnuCloseFileClick();
  // With no document both commands return silently: no box, and the request count stays at the
  // single failed request.
  dialogs.Messages.clear();
  W().LLM().mnuLLMPageSummaryClick();
  W().LLM().mnuLLMSummrizeClick();
  EXPECT_TRUE(dialogs.Messages.empty());
  EXPECT_EQ(fake.RequestCount(), 1u);
}

TEST_F(LLMCommandsTest, ExplainNeedsASelectionFirst) {
  UseEngine(teGoogle);
  // Google is not a language-model engine, yet the selection message answers, so the selection
  // check runs before the engine check.
  Trigger("mnuLLMExplain");
  EXPECT_EQ(Messages(TMsgKind::Information), std::vector<std::string>{ExplainNeedsSelectionMessage});

  UseEngine(teOpenAI);
  Select(u"Page 4 text");
  fake.Reply(TFakeReply::LLMAnswer("설명"));
  Trigger("mnuLLMExplain");
  Json body = Json::parse(fake.Last().Body);
  // OpenAI gets the instruction as the first message and the numbered rules with the selected text
  // as the second.
  EXPECT_EQ(body["messages"][0]["content"], "아래 텍스트에 대해 자세히 설명해줘.");
  EXPECT_EQ(body["messages"][1]["content"],
            "1.주요 개념, 의도, 배경까지 분석해줘.\r2.요약 결과는 한국어로 작성해줘.\r3.결과물의 형식은 markdown "
            "형식으로 작성해줘.\r\r텍스트:\rPage 4 text");
  EXPECT_TRUE(PanelShown());
  EXPECT_EQ(AnswerLine(0), "설명");
}

TEST_F(LLMCommandsTest, CtrlUOpensTheQuestionBoxAndEnterSends) {
  // The Ctrl+U shortcut only fires in the active window, so the test waits for activation first.
  W().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&W()));
  Ui().mmAnswer->setPlainText("old");
  Ui().PageControl1->setCurrentIndex(1);
  QTest::keyClick(&W(), Qt::Key_U, Qt::ControlModifier);
  EXPECT_EQ(Ui().PageControl1->currentWidget(), Ui().TabPDF);
  EXPECT_TRUE(PanelShown());
  EXPECT_TRUE(Shown(Ui().mmQuestion));
  EXPECT_FALSE(Shown(Ui().mmAnswer));
  EXPECT_TRUE(Shown(Ui().SplitterLLM));
  EXPECT_TRUE(Ui().mmQuestion->hasFocus());
  // The box stands at the top of the panel, also while the answer is hidden.
  QApplication::processEvents();
  EXPECT_LE(Ui().mmQuestion->y(), 10);
  EXPECT_EQ(fake.RequestCount(), 0u);

  fake.Reply(TFakeReply::LLMAnswer("**답**"));
  QTest::keyClicks(Ui().mmQuestion, "why");
  EXPECT_EQ(fake.RequestCount(), 0u);  // other keys send nothing
  QTest::keyClick(Ui().mmQuestion, Qt::Key_Return);
  ASSERT_EQ(fake.RequestCount(), 1u);
  EXPECT_EQ(PromptOf(fake.Last()), "why");  // no selection: the bare question
  // Return is kept in the box as a new line and the question stays, so a later Enter resends the
  // whole text.
  EXPECT_EQ(Ui().mmQuestion->toPlainText().toStdString(), "why\n");
  EXPECT_TRUE(Shown(Ui().mmAnswer));
  EXPECT_EQ(AnswerLine(0), "답");

  // A later Enter sends the earlier question again with the new line, and
  // the selected text as context.
  Select(u"end");
  QTest::keyClicks(Ui().mmQuestion, "how");
  QTest::keyClick(Ui().mmQuestion, Qt::Key_Enter);
  // With a selection the prompt gains a fixed lead-in and the selected text before the question;
  // Key_Enter sends as Return does.
  EXPECT_EQ(PromptOf(fake.Last()), "아래 텍스트를 읽고 내 질문에 답해 줘.\rend\r\r질문: why\nhow");
  // Opening the box again empties it.
  Trigger("mnuLLMAsk");
  EXPECT_TRUE(Ui().mmQuestion->toPlainText().isEmpty());
}

TEST_F(LLMCommandsTest, DocumentSummaryRangeQueryAndPageLimit) {
  Write(*ConfigIni, cfg::MaxPage, 20);
  // The first query is cancelled; the second asks for 21 pages against a limit of 20 and gets the
  // limit warning with no request.
  dialogs.InputAnswers = {std::nullopt, std::string("1-21")};
  Trigger("mnuLLMSummrize");  // Cancel
  Trigger("mnuLLMSummrize");
  ASSERT_EQ(dialogs.Queries.size(), 2u);
  EXPECT_EQ(dialogs.Queries[0].Caption, "페이지 범위");
  EXPECT_EQ(dialogs.Queries[0].Prompt, "요약할 페이지 범위를 입력하세요. 최대 20페이지(1-25)");
  // The preset covers page 1 up to the limit, and the prompt shows both the limit and the
  // document's range.
  EXPECT_EQ(dialogs.Queries[0].Preset, "1-20");
  EXPECT_EQ(Messages(TMsgKind::Warning),
            std::vector<std::string>{"요약은 API 비용 때문에 최대 20페이지까지만 가능합니다."});
  // The limit comes from the settings.
  Write(*ConfigIni, cfg::MaxPage, 3);
  dialogs.InputAnswers = {std::nullopt};
  Trigger("mnuLLMSummrize");
  EXPECT_EQ(dialogs.Queries.back().Prompt, "요약할 페이지 범위를 입력하세요. 최대 3페이지(1-25)");
  EXPECT_EQ(fake.RequestCount(), 0u);
  EXPECT_TRUE(shown.empty());
}

TEST_F(LLMCommandsTest, DocumentSummaryInOneRequestComesBackToThePage) {
  fake.Reply(TFakeReply::LLMAnswer("요약"));
  struct Case {
    const char* range;
    std::string text;
    std::vector<int> shown;
  } cases[] = {
      {"3", " Page 3 text. end", {3, 4}},
      {"-2", " Page 1 text. end Page 2 text. end", {1, 2, 4}},
      {"24-30", " Page 24 text. end Page 25 text. end", {24, 25, 4}},  // held to the document
  };
  // Each page in the range is shown in turn and page 4 again at the end; "-2" starts at page 1,
  // and page texts are joined with leading spaces.
  for (const Case& c : cases) {
    dialogs.InputAnswers = {std::string(c.range)};
    shown.clear();
    Select(u"end");
    Trigger("mnuLLMSummrize");
    EXPECT_EQ(PromptOf(fake.Last()), SummaryHead + c.text) << c.range;
    EXPECT_EQ(shown, c.shown) << c.range;
    EXPECT_EQ(View().PageNumber(), 4) << "back on the page shown before";
    EXPECT_EQ(W().Docs().SelectionStart, -1) << "page changes clear the selection";
    EXPECT_EQ(W().Status().Text(4).toStdString(), SummaryDoneStatus);
  }
  EXPECT_TRUE(PanelShown());
  EXPECT_EQ(AnswerLine(0), "요약");
}

TEST_F(LLMCommandsTest, DocumentSummaryRangeOutsideTheDocumentIsRefused) {
  // A start past the end, a reversed range and page 0 are all refused before any page is shown or
  // request sent.
  for (const char* range : {"30-40", "9-3", "0"}) {
    dialogs.InputAnswers = {std::string(range)};
    dialogs.Messages.clear();
    Trigger("mnuLLMSummrize");
    EXPECT_EQ(Messages(TMsgKind::Warning), std::vector<std::string>{SummaryRangeInvalidMessage}) << range;
  }
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(fake.RequestCount(), 0u);
}

TEST_F(LLMCommandsTest, OllamaSummarisesLongRangesInBlocks) {
  UseEngine(teOllama);
  fake.Script({TFakeReply::LLMAnswer("S0"), TFakeReply::LLMAnswer("S1"), TFakeReply::LLMAnswer("S2"),
               TFakeReply::LLMAnswer("# 전체")});
  dialogs.InputAnswers = {std::string("1-21")};
  Trigger("mnuLLMSummrize");
  // Ollama has no page limit: the prompt omits it and the preset is the whole document.
  EXPECT_EQ(dialogs.Queries[0].Prompt, "요약할 페이지 범위를 입력하세요. (1-25)");
  EXPECT_EQ(dialogs.Queries[0].Preset, "1-25");
  // Pages 1 to 21 go out in three block requests plus one last request, all on Ollama's chat path;
  // the panel shows the last answer.
  ASSERT_EQ(fake.RequestCount(), 4u);
  EXPECT_EQ(fake.Last().Path, "/api/chat");
  std::vector<int> expected;
  for (int p = 1; p <= 21; ++p) expected.push_back(p);
  expected.push_back(4);
  EXPECT_EQ(shown, expected);
  // The first block reaches at least page 10, and the third request carries a block marker in its
  // prompt.
  EXPECT_NE(PromptOf(fake.Requests()[0]).find("Page 9 text. end Page 10 text. end"), std::string::npos);
  EXPECT_NE(PromptOf(fake.Requests()[2]).find("(2번째 블록)"), std::string::npos);
  EXPECT_EQ(AnswerLine(0), "전체");
  EXPECT_TRUE(PanelShown());
}

TEST_F(LLMCommandsTest, DocumentSummaryFailuresStillRestoreThePage) {
  // A refusal scripted as final ends the request without waiting.
  const TShortRateLimitWait shortWait;
  UseEngine(teOllama);
  fake.Script({TFakeReply::LLMAnswer("S0"), TFakeReply::Json(R"({"error":"busy"})", 503, "Service Unavailable")});
  dialogs.InputAnswers = {std::string("1-25")};
  Trigger("mnuLLMSummrize");
  // The second block's 503 ends the run: the warning wraps the service's text, page 4 comes back,
  // the panel stays hidden and the status reports failure.
  EXPECT_EQ(fake.RequestCount(), 2u);  // stops at the first failing block
  EXPECT_EQ(Messages(TMsgKind::Warning), std::vector<std::string>{"API 호출 오류: Ollama API 오류: busy"});
  EXPECT_EQ(View().PageNumber(), 4);
  EXPECT_FALSE(PanelShown());
  EXPECT_EQ(W().Status().Text(4).toStdString(), SummaryFailedStatus);

  // An error while the pages are read ends the command in an error box.
  onPage = [](int page) {
    if (page == 3) throw std::runtime_error("page unreadable");
  };
  // Throwing on page 3 of 1-5 fails before any request, so the count stays at 2 and page 4 is
  // shown again.
  dialogs.InputAnswers = {std::string("1-5")};
  dialogs.Messages.clear();
  Trigger("mnuLLMSummrize");
  EXPECT_EQ(Messages(TMsgKind::Error), std::vector<std::string>{"page unreadable"});
  EXPECT_EQ(View().PageNumber(), 4);
  EXPECT_EQ(fake.RequestCount(), 2u);
}

TEST_F(LLMCommandsTest, DocumentSummaryUnderAnotherRunOrClosedMidway) {
  UseEngine(teOllama);
  fake.Reply(TFakeReply::LLMAnswer("S"));
  {
    // While another run holds the jobs guard the command does nothing, not even the range query;
    // the guard is released when the loop leaves scope.
    TJobSeam::TLoop other(W().Jobs(), TJobKind::Translation);
    Trigger("mnuLLMSummrize");
    EXPECT_TRUE(dialogs.Queries.empty());
  }

  // The document is closed while the first block's request waits for its
  // answer: the request ends at once, no other is sent, nothing is shown,
  // and the document closes once the run has ended.
  fake.Reply(TFakeReply::Silent());
  // The reply never comes; a 5 ms timer waits for the first request and then closes the document
  // from inside the run.
  QTimer watch;
  watch.setInterval(5);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (fake.RequestCount() < 1) return;
    watch.stop();
    W().Documents().mnuCloseFileClick();
  });
  watch.start();
  dialogs.InputAnswers = {std::string("1-25")};
  Trigger("mnuLLMSummrize");
  EXPECT_EQ(fake.RequestCount(), 1u);
  EXPECT_TRUE(dialogs.Messages.empty());
  // Cancelling shows in the status bar only, with no message box.
  EXPECT_EQ(W().Status().Text(4).toStdString(), SummaryCancelledStatus);
  EXPECT_FALSE(PanelShown());
  EXPECT_EQ(View().PageNumber(), 4);
  QApplication::processEvents();
  EXPECT_FALSE(View().Active());
}

TEST_F(LLMCommandsTest, ClosedOllamaPortGivesTheTwoLineMessage) {
  UseEngine(teOllama);
  Write(*ConfigIni, cfg::Ollama, TFakeService::ClosedPortUrl());
  Trigger("mnuLLMPageSummary");
  std::vector<std::string> warnings = Messages(TMsgKind::Warning);
  ASSERT_EQ(warnings.size(), 1u);
  // A refused connection gives a warning that starts with the HTTP error prefix and ends with a
  // second line asking to check the Ollama server.
  EXPECT_EQ(warnings[0].rfind("HTTP 오류: ", 0), 0u);
  const std::string hint = "\r\nOllama 서버가 실행 중인지 확인해주세요.";
  EXPECT_EQ(warnings[0].substr(warnings[0].size() - hint.size()), hint);
}

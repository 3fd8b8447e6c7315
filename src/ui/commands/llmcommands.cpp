#include "ui/commands/llmcommands.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextEdit>

#include "core/textsplit.h"
#include "llm/llmagent.h"
#include "llm/markdown.h"
#include "ui/dialogs/dialogs.h"
#include "ui/models/llmmodel.h"

namespace {

// The hour-glass until the scope ends.
class THourGlass {
 public:
  explicit THourGlass(TLLMContext& Context) : FContext(Context) { FContext.HourGlass(true); }
  ~THourGlass() { FContext.HourGlass(false); }
  THourGlass(const THourGlass&) = delete;
  THourGlass& operator=(const THourGlass&) = delete;

 private:
  TLLMContext& FContext;
};

// Holds the long-run guard until the scope ends.
class TSummaryLoop {
 public:
  explicit TSummaryLoop(TLLMContext& Context) : FContext(Context), FHeld(Context.BeginSummaryLoop()) {}
  ~TSummaryLoop() {
    if (FHeld) FContext.EndSummaryLoop();
  }
  TSummaryLoop(const TSummaryLoop&) = delete;
  TSummaryLoop& operator=(const TSummaryLoop&) = delete;
  explicit operator bool() const { return FHeld; }

 private:
  TLLMContext& FContext;
  bool FHeld;
};

// Brings the view back to the page it showed, on every path, as long as the
// document still has that page.
class TPageRestore {
 public:
  explicit TPageRestore(TLLMContext& Context) : FContext(Context), FPage(Context.PageNumber()) {}
  ~TPageRestore() {
    if (FContext.DocumentActive() && FPage >= 1 && FPage <= FContext.PageCount() && FContext.PageNumber() != FPage)
      FContext.SetPageNumber(FPage);
  }
  TPageRestore(const TPageRestore&) = delete;
  TPageRestore& operator=(const TPageRestore&) = delete;

 private:
  TLLMContext& FContext;
  int FPage;
};

bool IsEnterKey(int Key) { return Key == Qt::Key_Return || Key == Qt::Key_Enter; }

}  // namespace

void ShowMarkdownAnswer(QTextEdit* View, const std::string& Markdown) {
  View->setUpdatesEnabled(false);
  View->setTextCursor(ParseAndShowMarkdown(*View->document(), Markdown));
  View->setUpdatesEnabled(true);
  View->ensureCursorVisible();
}

TLLMCommands::TLLMCommands(TLLMContext& Context, QObject* parent) : QObject(parent), FContext(Context) {
  if (QPlainTextEdit* question = FContext.Panel().mmQuestion) question->installEventFilter(this);
}

bool TLLMCommands::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched == FContext.Panel().mmQuestion) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    RunCommand([&] { mmQuestionKeyDown(key); });
  }
  return QObject::eventFilter(watched, event);
}

std::optional<TEngineInfo> TLLMCommands::ServedEngine() const {
  TEngineInfo info = FContext.EngineInfo();
  if (!IsLLMEngine(info.Engine)) {
    Dialogs().MessageBox(TMsgKind::Information, LLMEngineOnlyMessage);
    return std::nullopt;
  }
  return info;
}

void TLLMCommands::ShowAnswer(const std::string& Answer, const std::string& ErrorMessage, bool WholePanel) {
  if (Answer.empty() && !ErrorMessage.empty()) {
    Dialogs().MessageBox(TMsgKind::Warning, ErrorMessage);
    return;
  }
  const TLLMPanel panel = FContext.Panel();
  if (WholePanel) {
    panel.PageControl->setCurrentWidget(panel.TabPDF);
    panel.plLLM->show();
    panel.mmQuestion->hide();
    panel.mmAnswer->show();
    ShowMarkdownAnswer(panel.mmAnswer, Answer);
    panel.SplitterLLM->show();
  } else {
    ShowMarkdownAnswer(panel.mmAnswer, Answer);
    panel.mmAnswer->show();
  }
}

void TLLMCommands::mnuLLMPageSummaryClick() {
  if (!FContext.DocumentActive()) return;
  const std::optional<TEngineInfo> info = ServedEngine();
  if (!info) return;
  THourGlass wait(FContext);
  FContext.Panel().mmAnswer->clear();
  TLLMAgent agent(*info);
  const std::string answer = agent.Summarize(FContext.PageText());
  ShowAnswer(answer, agent.ErrorMessage(), true);
}

void TLLMCommands::mnuLLMExplainClick() {
  const std::optional<std::string> selected = FContext.SelectedText();
  if (!selected) {
    Dialogs().MessageBox(TMsgKind::Information, ExplainNeedsSelectionMessage);
    return;
  }
  const std::optional<TEngineInfo> info = ServedEngine();
  if (!info) return;
  THourGlass wait(FContext);
  TLLMAgent agent(*info);
  const std::string answer = agent.Explain(*selected);
  ShowAnswer(answer, agent.ErrorMessage(), true);
}

void TLLMCommands::mnuLLMAskClick() {
  const TLLMPanel panel = FContext.Panel();
  panel.PageControl->setCurrentWidget(panel.TabPDF);
  panel.plLLM->show();
  panel.mmQuestion->clear();
  panel.mmQuestion->show();
  panel.mmAnswer->hide();
  panel.SplitterLLM->show();
  panel.mmQuestion->setFocus();
}

void TLLMCommands::mmQuestionKeyDown(int Key) {
  if (!IsEnterKey(Key)) return;
  const std::string context = FContext.SelectedText().value_or("");
  const std::optional<TEngineInfo> info = ServedEngine();
  if (!info) return;
  THourGlass wait(FContext);
  TLLMAgent agent(*info);
  const std::string answer = agent.Ask(FContext.Panel().mmQuestion->toPlainText().toStdString(), context);
  ShowAnswer(answer, agent.ErrorMessage(), false);
}

void TLLMCommands::mnuLLMSummrizeClick() {
  if (!FContext.DocumentActive()) return;
  const std::optional<TEngineInfo> info = ServedEngine();
  if (!info) return;
  // Pages are stepped and the queue is pumped: no other long run under it.
  TSummaryLoop loop(FContext);
  if (!loop) return;

  const int maxPage = FContext.MaxPage();
  const int pageCount = FContext.PageCount();
  const TSummaryRangeQuery query = SummaryRangeQuery(info->Engine, maxPage, pageCount);
  std::string range = query.Default;
  if (!Dialogs().InputQuery(query.Caption, query.Prompt, range)) return;
  const TDocumentSummaryPlan plan = PlanDocumentSummary(range, info->Engine, pageCount, FContext.PageNumber(), maxPage);
  if (!plan.Warning.empty()) {
    Dialogs().MessageBox(TMsgKind::Warning, plan.Warning);
    return;
  }

  THourGlass wait(FContext);
  FContext.Panel().mmAnswer->clear();
  TPageRestore restore(FContext);
  TStringArray pages;
  for (int page = plan.First; page <= plan.Last; ++page) {
    FContext.SetPageNumber(page);
    pages.push_back(TrimText(FContext.PageText()));
  }
  TLLMAgent agent(*info);
  agent.Pump = [this] { FContext.Pump(); };
  agent.Cancelled = [this] { return FContext.Cancelled(); };
  const std::string answer = plan.InBlocks ? agent.SummarizePDF(pages) : agent.Summarize(JoinSummaryPages(pages));
  // Stopped because the window is closing: nothing more to show.
  if (FContext.Cancelled()) return;
  ShowAnswer(answer, agent.ErrorMessage(), true);
}

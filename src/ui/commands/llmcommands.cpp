/*
 * Runs the language-model commands. Each command checks that there is a page or selection to work
 * on and that the chosen engine is a language model. It then holds the job seam with a Summary
 * loop, so no other long run starts while the request pumps the window's events. An agent built by
 * WaitingAgent makes the request, and EndWait decides whether the answer is shown in the side
 * panel as markdown. The document summary first asks for a page range and steps the source view
 * through those pages to gather their text.
 */
#include "ui/commands/llmcommands.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextEdit>

#include "core/inifile.h"
#include "core/textsplit.h"
#include "core/utf.h"
#include "jobs/jobseam.h"
#include "llm/llmagent.h"
#include "llm/markdown.h"
#include "tools/pagerestore.h"
#include "ui/commands/engines.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/waitcursor.h"
#include "ui/models/llmmodel.h"
#include "ui/qtext.h"
#include "ui/widgets/pdfviewer.h"
#include "ui/widgets/splitterbar.h"
#include "ui/widgets/statuspanels.h"

namespace {

bool IsEnterKey(int Key) { return Key == Qt::Key_Return || Key == Qt::Key_Enter; }

}  // namespace

void ShowMarkdownAnswer(QTextEdit* View, const std::string& Markdown) {
  // Updates are off while the document is rebuilt, so the view repaints once, then it scrolls to
  // wherever the returned cursor sits.
  View->setUpdatesEnabled(false);
  View->setTextCursor(ParseAndShowMarkdown(*View->document(), Markdown));
  View->setUpdatesEnabled(true);
  View->ensureCursorVisible();
}

TLLMCommands::TLLMCommands(TCommandContext& context) : TCommandGroup(context) {}

void TLLMCommands::Bind() {
  Ctx.BindItem("mnuLLMPageSummary", [this] { mnuLLMPageSummaryClick(); });
  Ctx.BindItem("mnuLLMSummrize", [this] { mnuLLMSummrizeClick(); });
  Ctx.BindItem("mnuLLMExplain", [this] { mnuLLMExplainClick(); });
  Ctx.BindItem("mnuLLMAsk", [this] { mnuLLMAskClick(); });
  Ctx.Ui.mmQuestion->installEventFilter(this);
}

bool TLLMCommands::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched == Ctx.Ui.mmQuestion) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Every key press in the question box is passed on, and the base filter's result is returned,
    // so the box still receives the key.
    RunCommand([&] { mmQuestionKeyDown(key); });
  }
  return QObject::eventFilter(watched, event);
}

std::optional<TEngineInfo> TLLMCommands::ServedEngine() const {
  TEngineInfo info = Ctx.Groups.Engines->GetEngineInfo();
  if (!IsLLMEngine(info.Engine)) {
    Ctx.Dialogs().MessageBox(TMsgKind::Information, LLMEngineOnlyMessage);
    return std::nullopt;
  }
  return info;
}

std::string TLLMCommands::PageText() const {
  TPdfView& view = Ctx.Docs.PdfView->View();
  return Utf16ToUtf8(view.ReadableText(0, view.GetCharacterCount()));
}

void TLLMCommands::ShowAnswer(const std::string& Answer, const std::string& ErrorMessage, bool WholePanel) {
  // The warning appears only when there is no answer at all; an answer that comes with an error
  // message is still shown.
  if (Answer.empty() && !ErrorMessage.empty()) {
    Ctx.Dialogs().MessageBox(TMsgKind::Warning, ErrorMessage);
    return;
  }
  TControls& ui = Ctx.Ui;
  // The whole panel switches to the PDF tab and hides the question box; otherwise only the answer
  // view is refreshed, leaving the question box as it is.
  if (WholePanel) {
    ui.PageControl1->setCurrentWidget(ui.TabPDF);
    ui.plLLM->show();
    ui.mmQuestion->hide();
    ui.mmAnswer->show();
    ShowMarkdownAnswer(ui.mmAnswer, Answer);
    ui.SplitterLLM->show();
  } else {
    ShowMarkdownAnswer(ui.mmAnswer, Answer);
    ui.mmAnswer->show();
  }
}

TLLMAgent TLLMCommands::WaitingAgent(const TEngineInfo& Info) const {
  TLLMAgent agent(Info);
  agent.Pump = Ctx.Jobs.Pumper();
  agent.Cancelled = [this] { return Ctx.Jobs.Cancelled(); };
  Ctx.ShowWaiting(Info.Engine, 0, 0);
  return agent;
}

bool TLLMCommands::EndWait() const {
  if (!Ctx.Jobs.Cancelled()) {
    Ctx.Status.SetText(4, QString());
    return true;
  }
  Ctx.Status.SetText(4, QStringLiteral("요청이 취소되었습니다."));
  return false;
}

void TLLMCommands::mnuLLMPageSummaryClick() {
  if (!Ctx.Docs.PdfView->Active()) return;
  const std::optional<TEngineInfo> info = ServedEngine();
  if (!info) return;
  // The request pumps the window's events: no other run starts under it.
  TJobSeam::TLoop loop(Ctx.Jobs, TJobKind::Summary);
  // When another run holds the seam, the command ends without a word.
  if (!loop) return;
  TWaitCursor wait;
  Ctx.Ui.mmAnswer->clear();
  TLLMAgent agent = WaitingAgent(*info);
  const std::string answer = agent.Summarize(PageText());
  if (EndWait()) ShowAnswer(answer, agent.ErrorMessage(), true);
}

void TLLMCommands::mnuLLMExplainClick() {
  const std::optional<std::string> selected = Ctx.Docs.SelectedText();
  if (!selected) {
    Ctx.Dialogs().MessageBox(TMsgKind::Information, ExplainNeedsSelectionMessage);
    return;
  }
  const std::optional<TEngineInfo> info = ServedEngine();
  if (!info) return;
  TJobSeam::TLoop loop(Ctx.Jobs, TJobKind::Summary);
  if (!loop) return;
  TWaitCursor wait;
  TLLMAgent agent = WaitingAgent(*info);
  const std::string answer = agent.Explain(*selected);
  if (EndWait()) ShowAnswer(answer, agent.ErrorMessage(), true);
}

void TLLMCommands::mnuLLMAskClick() {
  TControls& ui = Ctx.Ui;
  ui.PageControl1->setCurrentWidget(ui.TabPDF);
  ui.plLLM->show();
  ui.mmQuestion->clear();
  ui.mmQuestion->show();
  ui.mmAnswer->hide();
  ui.SplitterLLM->show();
  ui.mmQuestion->setFocus();
}

void TLLMCommands::mmQuestionKeyDown(int Key) {
  if (!IsEnterKey(Key)) return;
  // With nothing selected the question is asked with empty context.
  const std::string context = Ctx.Docs.SelectedText().value_or("");
  const std::optional<TEngineInfo> info = ServedEngine();
  if (!info) return;
  TJobSeam::TLoop loop(Ctx.Jobs, TJobKind::Summary);
  if (!loop) return;
  TWaitCursor wait;
  TLLMAgent agent = WaitingAgent(*info);
  const std::string answer = agent.Ask(Ctx.Ui.mmQuestion->toPlainText().toStdString(), context);
  if (EndWait()) ShowAnswer(answer, agent.ErrorMessage(), false);
}

void TLLMCommands::mnuLLMSummrizeClick() {
  TPdfViewer& view = *Ctx.Docs.PdfView;
  if (!view.Active()) return;
  const std::optional<TEngineInfo> info = ServedEngine();
  if (!info) return;
  // Pages are stepped and the queue is pumped: no other long run under it.
  TJobSeam::TLoop loop(Ctx.Jobs, TJobKind::Summary);
  if (!loop) return;

  const int maxPage = Read(Ctx.Config(), cfg::MaxPage);
  const int pageCount = view.GetPageCount();
  const TSummaryRangeQuery query = SummaryRangeQuery(info->Engine, maxPage, pageCount);
  std::string range = query.Default;
  // Cancelling the range dialog ends the command before any page is touched.
  if (!Ctx.Dialogs().InputQuery(query.Caption, query.Prompt, range)) return;
  const TDocumentSummaryPlan plan = PlanDocumentSummary(range, info->Engine, pageCount, view.PageNumber(), maxPage);
  if (!plan.Warning.empty()) {
    Ctx.Dialogs().MessageBox(TMsgKind::Warning, plan.Warning);
    return;
  }

  TWaitCursor wait;
  Ctx.Ui.mmAnswer->clear();
  // Returns the view to the page it showed when this function leaves, on every path after this
  // point.
  TPageRestore<TPdfViewer> restore(view);
  TStringArray pages;
  // PageText reads only the shown page, so each page in First..Last, both inclusive, is shown in
  // turn.
  for (int page = plan.First; page <= plan.Last; ++page) {
    view.SetPageNumber(page);
    pages.push_back(TrimText(PageText()));
  }
  TLLMAgent agent = WaitingAgent(*info);
  // InBlocks hands the pages over one by one; otherwise they are joined into one text first.
  const std::string answer = plan.InBlocks ? agent.SummarizePDF(pages) : agent.Summarize(JoinSummaryPages(pages));
  // Stopped by Esc, or because the document or the window is closing:
  // nothing more to show.
  if (Ctx.Jobs.Cancelled()) {
    Ctx.Status.SetText(4, Q(SummaryCancelledStatus));
    return;
  }
  // Failure means an empty answer with an error message; ShowAnswer then shows that message as a
  // warning.
  const bool failed = answer.empty() && !agent.ErrorMessage().empty();
  Ctx.Status.SetText(4, Q(failed ? SummaryFailedStatus : SummaryDoneStatus));
  ShowAnswer(answer, agent.ErrorMessage(), true);
}

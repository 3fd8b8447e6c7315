// The language-model commands of the "LLM(&L)" menu: page summary, document
// summary, explanation of the selected text and questions about it, with
// the answer panel on the right of the PDF tab.
#pragma once

#include <QObject>
#include <optional>
#include <string>

#include "core/settings.h"
#include "llm/llmagent.h"
#include "ui/commands/commandcontext.h"

class QTextEdit;

class TLLMCommands : public QObject, public TCommandGroup {
  Q_OBJECT
 public:
  explicit TLLMCommands(TCommandContext& context);
  // Binds the four menu items and watches the question box for its Enter key.
  void Bind() override;

  void mnuLLMPageSummaryClick();
  void mnuLLMSummrizeClick();
  void mnuLLMExplainClick();
  void mnuLLMAskClick();
  // Key is a Qt key code; Return and Enter send the question. The key is
  // never consumed: the box receives it afterwards.
  void mmQuestionKeyDown(int Key);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The engine, or none after telling the user it is not served.
  std::optional<TEngineInfo> ServedEngine() const;
  // The whole text of the page the source view shows, UTF-8.
  std::string PageText() const;
  // A failed request's message, or the answer in the panel.
  void ShowAnswer(const std::string& Answer, const std::string& ErrorMessage, bool WholePanel);
  // An agent whose requests pump the window and end on Cancel (Esc), with
  // the status bar saying what it waits for.
  TLLMAgent WaitingAgent(const TEngineInfo& Info) const;
  // Clears the waiting text; false, saying so, when the run was cancelled.
  bool EndWait() const;
};

// Renders a markdown answer into the answer view and scrolls it to its top.
void ShowMarkdownAnswer(QTextEdit* View, const std::string& Markdown);

// The language-model commands of the "LLM(&L)" menu: page summary, document
// summary, explanation of the selected text and questions about it, with
// the answer panel on the right of the PDF tab. They reach the window only
// through TLLMContext.
#pragma once

#include <QObject>
#include <optional>
#include <string>

#include "core/settings.h"

class QPlainTextEdit;
class QTabWidget;
class QTextEdit;
class QWidget;

// The answer panel and the tab it stands on.
struct TLLMPanel {
  QTabWidget* PageControl = nullptr;
  QWidget* TabPDF = nullptr;
  QWidget* plLLM = nullptr;        // the panel
  QWidget* SplitterLLM = nullptr;  // its splitter
  QPlainTextEdit* mmQuestion = nullptr;
  QTextEdit* mmAnswer = nullptr;
};

// What the commands need of the main window.
class TLLMContext {
 public:
  virtual ~TLLMContext() = default;

  // The engine ticked in the engine menu, with its key, model and address.
  virtual TEngineInfo EngineInfo() const = 0;
  // "MaxPage" of section "LLM".
  virtual int MaxPage() const = 0;

  // The main view over the opened document; pages count from 1.
  virtual bool DocumentActive() const = 0;
  virtual int PageCount() const = 0;
  virtual int PageNumber() const = 0;
  // Shows the page and runs the page-change handling (which clears the
  // selection).
  virtual void SetPageNumber(int Page) = 0;
  // The whole text of the page shown, UTF-8.
  virtual std::string PageText() = 0;
  // The selected characters of the page shown, UTF-8; none without a selection.
  virtual std::optional<std::string> SelectedText() = 0;

  virtual TLLMPanel Panel() = 0;

  // The hour-glass cursor on or off.
  virtual void HourGlass(bool On) = 0;

  // The long-run guard for the document summary: false (and nothing
  // changed) while another long run holds it. Pump lets the message queue
  // run; Cancelled is set when the window closes under the run.
  virtual bool BeginSummaryLoop() = 0;
  virtual void EndSummaryLoop() = 0;
  virtual void Pump() = 0;
  virtual bool Cancelled() const = 0;
};

class TLLMCommands : public QObject {
  Q_OBJECT
 public:
  // Watches the question box for its Enter key.
  explicit TLLMCommands(TLLMContext& Context, QObject* parent = nullptr);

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
  // A failed request's message, or the answer in the panel.
  void ShowAnswer(const std::string& Answer, const std::string& ErrorMessage, bool WholePanel);

  TLLMContext& FContext;
};

// Renders a markdown answer into the answer view and scrolls it to its top.
void ShowMarkdownAnswer(QTextEdit* View, const std::string& Markdown);

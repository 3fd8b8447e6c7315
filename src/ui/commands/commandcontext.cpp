/*
 * Gives the commands' shared helpers their bodies: the source view's selected text, the wait hook
 * for network requests, status panel 4 messages, guarded binding of menu items and buttons, and
 * enabling of the document controls.
 */
#include "ui/commands/commandcontext.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

#include "core/utf.h"
#include "jobs/jobseam.h"
#include "ui/dialogs/dialogs.h"
#include "ui/models/translatemodel.h"
#include "ui/qtext.h"
#include "ui/widgets/statuspanels.h"
#include "ui/menus.h"
#include "ui/widgets/pdfviewer.h"

std::optional<std::string> TDocuments::SelectedText() const {
  if (SelectionStart == -1 || SelectionEnd == -1 || !PdfView->Active()) return std::nullopt;
  const int from = std::min(SelectionStart, SelectionEnd);
  // The ends may stand in either order: start 7, end 3 gives from 3 and count 5, both ends
  // included.
  const int count = std::abs(SelectionEnd - SelectionStart) + 1;
  return Utf16ToUtf8(PdfView->View().ReadableText(from, count));
}

TDialogs& TCommandContext::Dialogs() const { return ::Dialogs(); }

TIniFile* TCommandContext::Config() const { return ConfigIni; }

TWaitHook TCommandContext::NetworkWait() const {
  // The hook refers to the seam itself, so it stays valid only while the context's job seam lives.
  TJobSeam& jobs = Jobs;
  return TWaitHook{jobs.Pumper(), [&jobs] { return jobs.Cancelled(); }};
}

void TCommandContext::ShowWaiting(TTranslationEngine Engine, size_t Block, size_t Blocks) const {
  Status.SetText(4, Q(WaitingStatusText(Engine, Block, Blocks)));
}

void TCommandContext::ShowLayoutWaiting() const {
  Status.SetText(4, Q(LayoutWaitingStatus));
  // Painted at once, not left for the event loop, so the message shows while the layout request
  // waits.
  Status.Panel(4)->repaint();
}

void TCommandContext::BindItem(const std::string& name, std::function<void()> handler) const {
  Menus.Bind(name, std::move(handler));
}

void TCommandContext::BindButton(QAbstractButton* button, std::function<void()> handler) const {
  // The button is the connection's context, so the handler is dropped along with the button.
  QObject::connect(button, &QAbstractButton::clicked, button, [handler] { RunCommand(handler); });
}

void TCommandContext::UpdateControlStates() const {
  const bool open = Docs.PdfView->Active();
  // Menu items and tool-bar controls both follow the source view's Active state.
  for (const std::string& name : Menus.DocumentItems()) Menus.Action(name)->setEnabled(open);
  for (QWidget* w : Ui.DocumentControls) w->setEnabled(open);
}

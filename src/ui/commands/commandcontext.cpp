#include "ui/commands/commandcontext.h"

#include <QAbstractButton>
#include <QAction>
#include <QWidget>

#include "ui/dialogs/dialogs.h"
#include "ui/menus.h"
#include "ui/widgets/pdfviewer.h"

TDialogs& TCommandContext::Dialogs() const { return ::Dialogs(); }

TIniFile* TCommandContext::Config() const { return ConfigIni; }

void TCommandContext::BindItem(const std::string& name, std::function<void()> handler) const {
  Menus.Bind(name, std::move(handler));
}

void TCommandContext::BindButton(QAbstractButton* button, std::function<void()> handler) const {
  QObject::connect(button, &QAbstractButton::clicked, button, [handler] { RunCommand(handler); });
}

void TCommandContext::UpdateControlStates() const {
  const bool open = Docs.PdfView->Active();
  for (const std::string& name : Menus.DocumentItems()) Menus.Action(name)->setEnabled(open);
  for (QWidget* w : Ui.DocumentControls) w->setEnabled(open);
}

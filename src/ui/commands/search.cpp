/*
 * Wires the search box, the search item and its button to a walk over the document. Editing the
 * box cancels a running search and clears the shown hit. A search starts from the hit kept in the
 * document's SearchStart and SearchEnd and stores the next hit there for the view to paint.
 */
#include "ui/commands/search.h"

#include <QLineEdit>
#include <QToolButton>

#include "jobs/jobseam.h"
#include "ui/dialogs/dialogs.h"
#include "ui/models/navigation.h"
#include "ui/models/searchwalk.h"
#include "ui/widgets/pdfviewer.h"

void TSearchCommands::Bind() {
  QLineEdit* edit = Ctx.Ui.EditSearch;
  QObject::connect(edit, &QLineEdit::textChanged, edit, [this] { RunCommand([this] { EditSearchChange(); }); });
  QObject::connect(edit, &QLineEdit::returnPressed, edit, [this] { RunCommand([this] { EditSearchReturn(); }); });
  Ctx.BindItem("mnuSearch", [this] { mnuSearchClick(); });
  Ctx.BindButton(Ctx.Ui.SpeedButtonSearch, [this] { SpeedButtonSearchClick(); });
}

void TSearchCommands::EditSearchChange() {
  TDocuments& d = Ctx.Docs;
  // A walk still looking for the old text would show a hit of it.
  if (Ctx.Jobs.Kind() == TJobKind::Search) Ctx.Jobs.Cancel();
  // -1 marks "no hit"; the view is repainted only when a hit was actually shown.
  if (d.SearchStart != -1) {
    d.SearchStart = d.SearchEnd = -1;
    d.PdfView->Invalidate();
  }
  Ctx.Ui.SpeedButtonSearch->setEnabled(!Ctx.Ui.EditSearch->text().isEmpty());
}

void TSearchCommands::EditSearchReturn() {
  // Enter with an empty box does nothing, matching the disabled button.
  if (!Ctx.Ui.EditSearch->text().isEmpty()) SpeedButtonSearchClick();
}

void TSearchCommands::mnuSearchClick() {
  std::string text;
  if (!Ctx.Dialogs().InputQuery(SearchQueryCaption, SearchQueryPrompt, text)) return;
  Ctx.Ui.EditSearch->setText(QString::fromStdString(text));
  SpeedButtonSearchClick();
}

void TSearchCommands::SpeedButtonSearchClick() {
  TDocuments& d = Ctx.Docs;
  const std::u16string text = Ctx.Ui.EditSearch->text().toStdU16String();
  if (!d.PdfView->Active() || text.empty()) return;
  TJobSeam::TLoop loop(Ctx.Jobs, TJobKind::Search);
  if (!loop) return;

  // The old hit is cleared before the walk, so a walk that finds nothing or is cancelled leaves no
  // stale highlight; its start is still passed on, so the walk looks past it.
  const int shownHit = d.SearchStart;
  d.SearchStart = d.SearchEnd = -1;
  TSearchWalk walk(d.Pdf, Ctx.Jobs.Pumper(), [this] { return Ctx.Jobs.Cancelled(); });
  const TSearchResult r = walk.Next(text, d.PdfView->PageNumber(), shownHit);
  // The view is checked again because the walk pumps the window's events, and the document may
  // have been closed meanwhile.
  if (r.Result == TSearchResult::Found && d.PdfView->Active()) {
    // Another page first: its page change clears the hit fields.
    if (r.Page != d.PdfView->PageNumber()) d.PdfView->SetPageNumber(r.Page);
    d.SearchStart = r.Start;
    d.SearchEnd = r.End;
  }
  d.PdfView->Invalidate();
}

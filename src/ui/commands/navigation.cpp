#include "ui/commands/navigation.h"

#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>

#include "jobs/jobseam.h"
#include "ui/commands/view.h"
#include "ui/dialogs/dialogs.h"
#include "ui/widgets/pdfviewer.h"

void TNavigationCommands::Bind() {
  TControls& ui = Ctx.Ui;
  Ctx.BindItem("mnuNavFirst", [this] { SpeedButtonFirstPageClick(); });
  Ctx.BindItem("mnuNavPrev", [this] { SpeedButtonPreviousPageClick(); });
  Ctx.BindItem("mnuNavNext", [this] { SpeedButtonNextPageClick(); });
  Ctx.BindItem("mnuNavLast", [this] { SpeedButtonLastPageClick(); });
  Ctx.BindButton(ui.SpeedButtonFirstPage, [this] { SpeedButtonFirstPageClick(); });
  Ctx.BindButton(ui.SpeedButtonPreviousPage, [this] { SpeedButtonPreviousPageClick(); });
  Ctx.BindButton(ui.SpeedButtonNextPage, [this] { SpeedButtonNextPageClick(); });
  Ctx.BindButton(ui.SpeedButtonLastPage, [this] { SpeedButtonLastPageClick(); });
  Ctx.BindItem("mnuPopupFirst", [this] { mnuPopupFirstClick(); });
  Ctx.BindItem("mnuPopupPrev", [this] { mnuPopupPrevClick(); });
  Ctx.BindItem("mnuPopupNext", [this] { mnuPopupNextClick(); });
  Ctx.BindItem("mnuPopupLast", [this] { mnuPopupLastClick(); });
  QObject::connect(ui.TreeViewBookmarks, &QTreeWidget::itemExpanded, ui.TreeViewBookmarks,
                   [this](QTreeWidgetItem* node) { RunCommand([this, node] { TreeViewBookmarksExpanding(node); }); });
}

void TNavigationCommands::SpeedButtonFirstPageClick() {
  TPdfViewer* v = Ctx.Docs.PdfView;
  if (v->Active() && !Ctx.Jobs.Busy()) v->SetPageNumber(1);
}

void TNavigationCommands::SpeedButtonPreviousPageClick() {
  TPdfViewer* v = Ctx.Docs.PdfView;
  if (v->Active() && !Ctx.Jobs.Busy() && v->PageNumber() > 1) v->SetPageNumber(v->PageNumber() - 1);
}

void TNavigationCommands::SpeedButtonNextPageClick() {
  TPdfViewer* v = Ctx.Docs.PdfView;
  if (v->Active() && !Ctx.Jobs.Busy() && v->GetPageCount() > v->PageNumber())
    v->SetPageNumber(v->PageNumber() + 1);
}

void TNavigationCommands::SpeedButtonLastPageClick() {
  TPdfViewer* v = Ctx.Docs.PdfView;
  if (v->Active() && !Ctx.Jobs.Busy()) v->SetPageNumber(v->GetPageCount());
}

void TNavigationCommands::mnuPopupFirstClick() {
  TPdfViewer* v = Ctx.Docs.PdfViewKR;
  if (v->Active()) v->SetPageNumber(1);
}

void TNavigationCommands::mnuPopupPrevClick() {
  TPdfViewer* v = Ctx.Docs.PdfViewKR;
  if (v->Active() && v->PageNumber() > 1) v->SetPageNumber(v->PageNumber() - 1);
}

void TNavigationCommands::mnuPopupNextClick() {
  TPdfViewer* v = Ctx.Docs.PdfViewKR;
  if (v->Active() && v->GetPageCount() > v->PageNumber()) v->SetPageNumber(v->PageNumber() + 1);
}

void TNavigationCommands::mnuPopupLastClick() {
  TPdfViewer* v = Ctx.Docs.PdfViewKR;
  if (v->Active()) v->SetPageNumber(v->GetPageCount());
}

void TNavigationCommands::AddBookmarks(QTreeWidgetItem* node, const std::vector<TBookmark>& bookmarks) {
  QTreeWidget* tree = Ctx.Ui.TreeViewBookmarks;
  tree->setUpdatesEnabled(false);
  for (const TBookmark& b : bookmarks) {
    auto* item = node ? new QTreeWidgetItem(node) : new QTreeWidgetItem(tree);
    item->setText(0, QString::fromStdU16String(b.Title));
    item->setToolTip(0, item->text(0));
    item->setData(0, Qt::UserRole, QVariant::fromValue(b.Handle));
    item->setIcon(0, tree->style()->standardIcon(QStyle::SP_FileIcon));
    item->setChildIndicatorPolicy(Ctx.Docs.Pdf.GetHasBookmarkChildren(b)
                                      ? QTreeWidgetItem::ShowIndicator
                                      : QTreeWidgetItem::DontShowIndicatorWhenChildless);
  }
  tree->setUpdatesEnabled(true);
}

void TNavigationCommands::TreeViewBookmarksExpanding(QTreeWidgetItem* node) {
  // Children are loaded once, when a node first expands.
  if (node->childCount() > 0 || !Ctx.Docs.Pdf.Active()) return;
  TBookmark b;
  b.Handle = node->data(0, Qt::UserRole).value<TBookmarkHandle>();
  AddBookmarks(node, Ctx.Docs.Pdf.GetBookmarkChildren(b));
}

bool TNavigationCommands::FormKeyUp(int key) {
  if (key == Qt::Key_Escape && Ctx.Groups.View->IsFullScreenView()) {
    Ctx.Groups.View->FullScreen(false);
    return true;
  }
  return false;
}

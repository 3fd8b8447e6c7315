/*
 * Connects the page buttons, the page menu items and the pop-up items to page moves, fills the
 * bookmark tree one level at a time, and turns key, wheel and click events inside the main window
 * into commands. Every move first needs an active view, and the moves of the source view also need
 * a free job seam, checked again after each modal prompt. FilterWindowEvent is where input enters.
 * Key presses and releases go to FormKeyDown and FormKeyUp, which take a decision from
 * WindowKeyDown or WindowKeyUp and the current KeyContext, then run its command through
 * RunCommand.
 */
#include "ui/commands/navigation.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWheelEvent>

#include "jobs/jobseam.h"
#include "ui/commands/search.h"
#include "ui/commands/translation.h"
#include "ui/commands/view.h"
#include "ui/dialogs/dialogs.h"
#include "ui/models/bookmarktree.h"
#include "ui/widgets/pdfviewer.h"
#include "ui/widgets/scrollbox.h"

namespace {

// A control the user types into: the plus and minus keys are text there.
bool IsTextField(const QWidget* w) {
  // With no focused widget, the keys count as window keys.
  if (!w) return false;
  if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)) return true;
  // Only an editable combo takes typed text, so plus and minus still act as window keys on a plain
  // drop-down.
  if (auto* combo = qobject_cast<const QComboBox*>(w)) return combo->isEditable();
  // A read-only text box shows text but takes no typing, so it does not hold back the window keys.
  if (auto* edit = qobject_cast<const QTextEdit*>(w)) return !edit->isReadOnly();
  if (auto* edit = qobject_cast<const QPlainTextEdit*>(w)) return !edit->isReadOnly();
  return false;
}

}  // namespace

TNavigationCommands::TNavigationCommands(TCommandContext& context) : TCommandGroup(context) {}

TNavigationCommands::~TNavigationCommands() = default;

void TNavigationCommands::Bind() {
  TControls& ui = Ctx.Ui;
  // The menu items and the speed buttons share one handler per move, so both obey the same busy
  // check.
  Ctx.BindItem("mnuNavFirst", [this] { SpeedButtonFirstPageClick(); });
  Ctx.BindItem("mnuNavPrev", [this] { SpeedButtonPreviousPageClick(); });
  Ctx.BindItem("mnuNavNext", [this] { SpeedButtonNextPageClick(); });
  Ctx.BindItem("mnuNavLast", [this] { SpeedButtonLastPageClick(); });
  Ctx.BindItem("mnuGotoPage", [this] { mnuGotoPageClick(); });
  Ctx.BindButton(ui.SpeedButtonFirstPage, [this] { SpeedButtonFirstPageClick(); });
  Ctx.BindButton(ui.SpeedButtonPreviousPage, [this] { SpeedButtonPreviousPageClick(); });
  Ctx.BindButton(ui.SpeedButtonPageNumber, [this] { SpeedButtonPageNumberClick(); });
  Ctx.BindButton(ui.SpeedButtonNextPage, [this] { SpeedButtonNextPageClick(); });
  Ctx.BindButton(ui.SpeedButtonLastPage, [this] { SpeedButtonLastPageClick(); });
  // These pop-up moves act on PdfViewKR and do not check the job seam.
  Ctx.BindItem("mnuPopupFirst", [this] { mnuPopupFirstClick(); });
  Ctx.BindItem("mnuPopupPrev", [this] { mnuPopupPrevClick(); });
  Ctx.BindItem("mnuPopupNext", [this] { mnuPopupNextClick(); });
  Ctx.BindItem("mnuPopupLast", [this] { mnuPopupLastClick(); });

  QTreeWidget* tree = ui.TreeViewBookmarks;
  TPdf& pdf = Ctx.Docs.Pdf;
  // The two loaders give no children when the document is inactive, so a node expanded after a
  // close stays empty. They capture Ctx.Docs.Pdf by reference, so that object must outlive
  // FBookmarks.
  FBookmarks = std::make_unique<TBookmarkTree>(
      tree, [&pdf](const TBookmark& b) { return pdf.Active() ? pdf.GetBookmarkChildren(b) : std::vector<TBookmark>{}; },
      [&pdf](const TBookmark& b) { return pdf.Active() && pdf.GetHasBookmarkChildren(b); },
      tree->style()->standardIcon(QStyle::SP_FileIcon));
  // Giving the tree as the context object drops the connection when the tree is destroyed.
  QObject::connect(tree, &QTreeWidget::itemExpanded, tree,
                   [this](QTreeWidgetItem* node) { RunCommand([this, node] { TreeViewBookmarksExpanding(node); }); });
  QObject::connect(tree, &QTreeWidget::itemClicked, tree,
                   [this](QTreeWidgetItem* node) { RunCommand([this, node] { TreeViewBookmarksClick(node); }); });
}

// --- Page moves ---

void TNavigationCommands::Move(TPdfViewer* view, TPageMove move) {
  if (!view->Active()) return;
  // PageAfterMove works out the target from the current page and the count. Setting the page only
  // on a change means First on page 1 leaves the view untouched.
  const int page = PageAfterMove(move, view->PageNumber(), view->GetPageCount());
  if (page != view->PageNumber()) view->SetPageNumber(page);
}

void TNavigationCommands::SpeedButtonFirstPageClick() {
  if (!Ctx.Jobs.Busy()) Move(Ctx.Docs.PdfView, TPageMove::First);
}

void TNavigationCommands::SpeedButtonPreviousPageClick() {
  if (!Ctx.Jobs.Busy()) Move(Ctx.Docs.PdfView, TPageMove::Previous);
}

void TNavigationCommands::SpeedButtonNextPageClick() {
  if (!Ctx.Jobs.Busy()) Move(Ctx.Docs.PdfView, TPageMove::Next);
}

void TNavigationCommands::SpeedButtonLastPageClick() {
  if (!Ctx.Jobs.Busy()) Move(Ctx.Docs.PdfView, TPageMove::Last);
}

void TNavigationCommands::mnuPopupFirstClick() { Move(Ctx.Docs.PdfViewKR, TPageMove::First); }
void TNavigationCommands::mnuPopupPrevClick() { Move(Ctx.Docs.PdfViewKR, TPageMove::Previous); }
void TNavigationCommands::mnuPopupNextClick() { Move(Ctx.Docs.PdfViewKR, TPageMove::Next); }
void TNavigationCommands::mnuPopupLastClick() { Move(Ctx.Docs.PdfViewKR, TPageMove::Last); }

void TNavigationCommands::SpeedButtonPageNumberClick() {
  TPdfViewer* v = Ctx.Docs.PdfView;
  if (!v->Active() || Ctx.Jobs.Busy()) return;
  // The prompt starts with the page now shown.
  std::string text = std::to_string(v->PageNumber());
  if (!Ctx.Dialogs().InputQuery(PageButtonCaption, PageButtonPrompt, text)) return;
  // The page loop may have started, or the document closed, meanwhile.
  if (!v->Active() || Ctx.Jobs.Busy()) return;
  if (std::optional<int> page = PageButtonTarget(text, v->PageNumber(), v->GetPageCount()))
    if (*page != v->PageNumber()) v->SetPageNumber(*page);
}

void TNavigationCommands::mnuGotoPageClick() {
  TPdfViewer* v = Ctx.Docs.PdfView;
  if (!v->Active() || Ctx.Jobs.Busy()) return;
  std::string text = GotoPagePreset;
  if (!Ctx.Dialogs().InputQuery(GotoPageCaption, GotoPagePrompt(v->GetPageCount()), text)) return;
  if (!v->Active() || Ctx.Jobs.Busy()) return;
  // BadNumber is the only outcome that is reported. Any other outcome that is not Go ends
  // silently.
  TGotoPage go = GotoPageTarget(text, v->GetPageCount());
  if (go.Action == TGotoPage::BadNumber) {
    Ctx.Dialogs().MessageBox(TMsgKind::Warning, BadPageNumberMessage);
  } else if (go.Action == TGotoPage::Go && go.Page != v->PageNumber()) {
    v->SetPageNumber(go.Page);
  }
}

void TNavigationCommands::ScrollBoxClick() {
  // A hidden view is not given focus.
  if (Ctx.Docs.PdfView->isVisible()) Ctx.Docs.PdfView->setFocus();
}

// --- Bookmarks ---

void TNavigationCommands::AddBookmarks(QTreeWidgetItem* node, const std::vector<TBookmark>& bookmarks) {
  FBookmarks->AddBookmarks(node, bookmarks);
}

void TNavigationCommands::TreeViewBookmarksExpanding(QTreeWidgetItem* node) { FBookmarks->Expanding(node); }

void TNavigationCommands::TreeViewBookmarksClick(QTreeWidgetItem* node) {
  TPdfViewer* v = Ctx.Docs.PdfView;
  // Once the view is active, focus returns to it even when the node is null or the seam is busy
  // and no move is made.
  if (!v->Active()) return;
  if (node && !Ctx.Jobs.Busy())
    if (std::optional<int> page = TBookmarkTree::TargetPage(node, v->GetPageCount()))
      if (*page != v->PageNumber()) v->SetPageNumber(*page);
  v->setFocus();
}

// --- Window keys and wheel ---

TKeyContext TNavigationCommands::KeyContext() const {
  const TControls& ui = Ctx.Ui;
  TKeyContext c;
  // focusWidget can be null, and IsTextField accepts that.
  c.TextFieldFocused = IsTextField(QApplication::focusWidget());
  c.SearchEnabled = ui.SpeedButtonSearch->isEnabled();
  c.ZoomInEnabled = ui.SpeedButtonZoomIn->isEnabled();
  c.ZoomOutEnabled = ui.SpeedButtonZoomOut->isEnabled();
  c.EditSearchEnabled = ui.EditSearch->isEnabled();
  c.FullScreen = Ctx.Groups.View->IsFullScreenView();
  return c;
}

void TNavigationCommands::RunKeyCommand(TKeyCommand command) {
  switch (command) {
    case TKeyCommand::None:
      break;
    case TKeyCommand::Search:
      Ctx.Groups.Search->SpeedButtonSearchClick();
      break;
    case TKeyCommand::ZoomIn:
      Ctx.Groups.View->SpeedButtonZoomInClick();
      break;
    case TKeyCommand::ZoomOut:
      Ctx.Groups.View->SpeedButtonZoomOutClick();
      break;
    case TKeyCommand::FocusSearch:
      Ctx.Ui.EditSearch->setFocus(Qt::ShortcutFocusReason);
      break;
    case TKeyCommand::LeaveFullScreen:
      Ctx.Groups.View->FullScreen(false);
      break;
    case TKeyCommand::TranslatePage:
      Ctx.Groups.Translation->mnuTranslatePageClick();
      break;
  }
}

bool TNavigationCommands::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  // A menu shortcut takes its key press before any control sees it; an F5
  // press seen here was taken by none.
  if (key == Qt::Key_F5) FF5Pressed = true;
  // Esc anywhere in the window stops a run in progress (a page waiting for
  // its translation, a summary waiting for its answer).
  if (key == Qt::Key_Escape && Ctx.Jobs.Busy()) Ctx.Jobs.Cancel();
  const TKeyDecision d = WindowKeyDown(key, modifiers, KeyContext());
  // Swallow and Command are separate, so a key can run a command and still reach the focused
  // control.
  if (d.Command != TKeyCommand::None) RunCommand([this, &d] { RunKeyCommand(d.Command); });
  return d.Swallow;
}

bool TNavigationCommands::FormKeyUp(int key, Qt::KeyboardModifiers modifiers) {
  TKeyDecision d = WindowKeyUp(key, modifiers, KeyContext());
  // An F5 press that a menu shortcut answered never reaches FormKeyDown, so FF5Pressed stays
  // false. Its release still arrives here, and the TranslatePage it would start is dropped. The
  // flag is reset at every F5 release.
  if (key == Qt::Key_F5) {
    // F5 whose press a menu shortcut answered must not translate twice.
    if (!FF5Pressed && d.Command == TKeyCommand::TranslatePage) d.Command = TKeyCommand::None;
    FF5Pressed = false;
  }
  // The key goes on to the focused control and up to the window: the
  // command runs once, after that delivery.
  if (d.Command != TKeyCommand::None && !FKeyUpPending) {
    FKeyUpPending = true;
    // A zero-delay timer runs after the current event delivery has finished. The command is copied
    // because d no longer exists by then. With the window as context, the call is dropped if the
    // window is destroyed first.
    QTimer::singleShot(0, Ctx.Ui.Window, [this, command = d.Command] {
      FKeyUpPending = false;
      RunCommand([this, command] { RunKeyCommand(command); });
    });
  }
  return d.Swallow;
}

void TNavigationCommands::FormMouseWheel(int angleDeltaY) {
  QScrollBar* bar = Ctx.Ui.ScrollBox->verticalScrollBar();
  // WheelScrollPosition maps the current value and the wheel delta to a new position, and
  // QScrollBar::setValue keeps the result within the bar's range.
  bar->setValue(WheelScrollPosition(bar->value(), angleDeltaY));
}

bool TNavigationCommands::FilterWindowEvent(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Every other event type passes through untouched.
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::Wheel &&
      type != QEvent::MouseButtonPress)
    return false;
  if (!watched->isWidgetType()) return false;
  auto* w = static_cast<QWidget*>(watched);
  // Only widgets of the main window are handled, so events in other top-level windows go on
  // unchanged.
  if (w->window() != Ctx.Ui.Window) return false;
  switch (type) {
    case QEvent::KeyPress: {
      // Swallowed keys stop here; the others travel on from the focused
      // control to the window and are seen again, with the same decision.
      auto* k = static_cast<QKeyEvent*>(event);
      // Returning false lets the press travel on to its target.
      if (!FormKeyDown(k->key(), k->modifiers())) return false;
      k->accept();
      return true;
    }
    case QEvent::KeyRelease: {
      auto* k = static_cast<QKeyEvent*>(event);
      // Auto-repeat releases are ignored, so a held key runs its key-up command once, on the real
      // release.
      if (k->isAutoRepeat() || !FormKeyUp(k->key(), k->modifiers())) return false;
      k->accept();
      return true;
    }
    case QEvent::Wheel:
      // Only a turn that no control used reaches the window itself.
      if (w == Ctx.Ui.Window)
        RunCommand([this, event] { FormMouseWheel(static_cast<QWheelEvent*>(event)->angleDelta().y()); });
      return false;
    default:
      // A mouse press on the scroll box's viewport or content, outside the view, focuses the
      // source view. The press itself goes on.
      if (w == Ctx.Ui.ScrollBox->viewport() || w == Ctx.Ui.ScrollBox->Content()) RunCommand([this] { ScrollBoxClick(); });
      return false;
  }
}

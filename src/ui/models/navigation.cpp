/*
 * Pure decision functions that the main window calls with its current state. They compute the page
 * after a move or a typed number, and which command a key produces. They also decide whether the
 * focused control still sees the key. Nothing here keeps state; the caller applies each result.
 */
#include "ui/models/navigation.h"

#include "core/inifile.h"

int PageAfterMove(TPageMove move, int page, int pageCount) {
  switch (move) {
    case TPageMove::First:
      // With zero pages, First and Last leave the page unchanged.
      return pageCount > 0 ? 1 : page;
    case TPageMove::Previous:
      return page > 1 ? page - 1 : page;
    case TPageMove::Next:
      // Next stops at the last page, so page 5 of 5 stays 5.
      return pageCount > page ? page + 1 : page;
    case TPageMove::Last:
      return pageCount > 0 ? pageCount : page;
  }
  return page;
}

std::optional<int> PageButtonTarget(const std::string& text, int currentPage, int pageCount) {
  int n = currentPage;
  // n is reassigned whenever parsing fails, so bad text always falls back to the current page.
  if (!ParseInt(text, n)) n = currentPage;
  if (n < 1 || n > pageCount) return std::nullopt;
  return n;
}

std::string GotoPagePrompt(int pageCount) {
  return "이동할 페이지 번호를 입력하세요.(1 ~ " + std::to_string(pageCount) + ")";
}

TGotoPage GotoPageTarget(const std::string& text, int pageCount) {
  int n = 0;
  // A typed 0 counts as cancellation, not as an error.
  if (!ParseInt(text, n) || n == 0) return {};
  if (n < 0 || n > pageCount) return {TGotoPage::BadNumber, n};
  return {TGotoPage::Go, n};
}

namespace {

bool IsMainKeyboard(Qt::KeyboardModifiers modifiers) { return !(modifiers & Qt::KeypadModifier); }

}  // namespace

TKeyDecision WindowKeyDown(int key, Qt::KeyboardModifiers modifiers, const TKeyContext& c) {
  if (key == Qt::Key_F3) return {c.SearchEnabled ? TKeyCommand::Search : TKeyCommand::None, true};
  const bool plus = key == Qt::Key_Plus || key == Qt::Key_Equal;
  const bool minus = key == Qt::Key_Minus || key == Qt::Key_Underscore;
  // The = and _ keys are accepted alongside + and -, but keypad presses are excluded.
  if ((plus || minus) && IsMainKeyboard(modifiers)) {
    if (c.TextFieldFocused) return {};  // typed into the field
    if (plus) return {c.ZoomInEnabled ? TKeyCommand::ZoomIn : TKeyCommand::None, true};
    return {c.ZoomOutEnabled ? TKeyCommand::ZoomOut : TKeyCommand::None, true};
  }
  if (key == Qt::Key_F && (modifiers & Qt::ControlModifier))
    return {c.EditSearchEnabled ? TKeyCommand::FocusSearch : TKeyCommand::None, true};
  return {};
}

TKeyDecision WindowKeyUp(int key, Qt::KeyboardModifiers, const TKeyContext& c) {
  // Outside full screen, key releases produce nothing. Swallow stays false so the focused control
  // still sees Esc and F5.
  if (!c.FullScreen) return {};
  if (key == Qt::Key_Escape) return {TKeyCommand::LeaveFullScreen, false};
  if (key == Qt::Key_F5) return {TKeyCommand::TranslatePage, false};
  return {};
}

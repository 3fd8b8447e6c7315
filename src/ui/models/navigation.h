// The plain rules of page navigation: page moves, the two page-number
// prompts, the window-level keys and the mouse wheel. No widgets here.
#pragma once

#include <Qt>
#include <optional>
#include <string>

// --- Page moves (the four buttons, their menu items and the pop-up menu) ---
enum class TPageMove { First, Previous, Next, Last };
// The page after the move; the same page when the move goes nowhere.
int PageAfterMove(TPageMove move, int page, int pageCount);

// --- The page-number button: caption "페이지 선택", prompt "페이지 번호: " ---
inline constexpr const char* PageButtonCaption = "페이지 선택";
inline constexpr const char* PageButtonPrompt = "페이지 번호: ";
// The typed number, or the current page when the text is no number; nothing
// (and no message) when that lies outside 1..PageCount.
std::optional<int> PageButtonTarget(const std::string& text, int currentPage, int pageCount);

// --- "페이지 찾아가기": caption "페이지 번호", preset text "1" ---
inline constexpr const char* GotoPageCaption = "페이지 번호";
inline constexpr const char* GotoPagePreset = "1";
inline constexpr const char* BadPageNumberMessage = "잘못된 페이지 번호입니다.";
std::string GotoPagePrompt(int pageCount);  // "이동할 페이지 번호를 입력하세요.(1 ~ N)"
struct TGotoPage {
  enum Kind { Nothing, Go, BadNumber } Action = Nothing;
  int Page = 0;
};
// Nothing for 0 or a text that is no number; BadNumber (warning) below 0 or
// above PageCount; otherwise Go.
TGotoPage GotoPageTarget(const std::string& text, int pageCount);

// --- "찾기": caption and prompt of the input box ---
inline constexpr const char* SearchQueryCaption = "찾기";
inline constexpr const char* SearchQueryPrompt = "찾을 단어를 입력하세요!";

// --- Keys the main window sees before the focused control ---
enum class TKeyCommand { None, Search, ZoomIn, ZoomOut, FocusSearch, LeaveFullScreen, TranslatePage };
struct TKeyContext {
  bool TextFieldFocused = false;   // an edit (search box, question box...) has the focus
  bool SearchEnabled = false;      // the search button
  bool ZoomInEnabled = false;
  bool ZoomOutEnabled = false;
  bool EditSearchEnabled = false;  // the search box
  bool FullScreen = false;         // maximised view: the menu is removed
};
struct TKeyDecision {
  TKeyCommand Command = TKeyCommand::None;
  bool Swallow = false;  // the focused control does not see the key
};
// Key press: F3 searches (swallowed even while searching is disabled, also
// from a text field); the plus and minus keys of the main keyboard (not the
// keypad) zoom unless a text field has the focus, where they are typed as
// usual; Ctrl+F puts the focus in the search box.
TKeyDecision WindowKeyDown(int key, Qt::KeyboardModifiers modifiers, const TKeyContext& context);
// Key release in the maximised view: Esc leaves it, F5 translates the page
// (the menu and its shortcuts are gone there). Both pass on.
TKeyDecision WindowKeyUp(int key, Qt::KeyboardModifiers modifiers, const TKeyContext& context);

// The source scroll box's new vertical position for a wheel turn (a notch is
// 120: away from the user scrolls up by 120 pixels).
inline int WheelScrollPosition(int position, int angleDeltaY) { return position - angleDeltaY; }

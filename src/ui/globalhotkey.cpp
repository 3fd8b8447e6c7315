/*
 * Grabs Ctrl+Shift plus one letter on every X11 root window through the application's xcb
 * connection, and turns matching key presses into a queued call of the callback. The constructor
 * looks up the letter's key codes and the NumLock modifier bit, grabs each code under four
 * modifier sets, and only then installs itself as a native event filter. The destructor removes
 * the filter before it ungrabs. FGrabs holds exactly the grabs that succeeded, and both the filter
 * and Release work from it.
 */
#include "ui/globalhotkey.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// Replies and errors of xcb are allocated with malloc.
struct TFree {
  // Lets unique_ptr free xcb replies, so every early return releases them.
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using TReply = std::unique_ptr<T, TFree>;

constexpr uint32_t KeysymNumLock = 0xff7f;

// The key codes whose first two symbols (plain and shifted, first group)
// include one of the symbols.
std::vector<uint8_t> KeyCodesOf(xcb_connection_t* c, std::initializer_list<uint32_t> symbols) {
  // Fetches the mapping of every key code in one request; the keysyms come as one row of
  // keysyms_per_keycode entries per code, so code first + i starts at index i * per.
  std::vector<uint8_t> codes;
  const xcb_setup_t* setup = xcb_get_setup(c);
  const int first = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
  TReply<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
      c, xcb_get_keyboard_mapping(c, static_cast<xcb_keycode_t>(first), static_cast<uint8_t>(count)), nullptr));
  // A failed request or an empty mapping yields no codes, and then Grab does nothing.
  if (!map || map->keysyms_per_keycode == 0) return codes;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
  const int per = map->keysyms_per_keycode;
  const int n = xcb_get_keyboard_mapping_keysyms_length(map.get()) / per;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < std::min(per, 2); ++j)
      if (std::find(symbols.begin(), symbols.end(), syms[i * per + j]) != symbols.end()) {
        codes.push_back(static_cast<uint8_t>(first + i));
        break;
      }
  return codes;
}

// The modifier bit that NumLock sets; the usual Mod2 when the mapping does
// not say.
uint16_t NumLockMask(xcb_connection_t* c) {
  // The modifier map has eight rows (Shift, Lock, Control, Mod1..Mod5) of keycodes_per_modifier
  // codes each, and the row holding a NumLock code gives the bit. Example: NumLock in row 4 yields
  // 1 << 4, the Mod2 mask.
  const std::vector<uint8_t> numLock = KeyCodesOf(c, {KeysymNumLock});
  TReply<xcb_get_modifier_mapping_reply_t> map(
      xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
  if (map && !numLock.empty()) {
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map.get());
    const int per = map->keycodes_per_modifier;
    for (int mod = 0; mod < 8; ++mod)
      for (int k = 0; k < per; ++k)
        if (std::find(numLock.begin(), numLock.end(), codes[mod * per + k]) != numLock.end())
          return static_cast<uint16_t>(1u << mod);
  }
  return XCB_MOD_MASK_2;
}

}  // namespace

TGlobalHotKey::TGlobalHotKey(char Letter, std::function<void()> OnPressed, QObject* parent)
    : QObject(parent), FOnPressed(std::move(OnPressed)) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return;
  FConnection = x11->connection();
  Grab(Letter);
  qGuiApp->installNativeEventFilter(this);
}

TGlobalHotKey::~TGlobalHotKey() {
  if (!FConnection) return;
  if (qGuiApp) qGuiApp->removeNativeEventFilter(this);
  Release();
}

void TGlobalHotKey::Grab(char Letter) {
  // For a Latin letter the keysym equals its ASCII code, so setting or clearing the 0x20 bit gives
  // both cases: 'c' yields 'c' and 'C'.
  const uint32_t lower = static_cast<uint32_t>(Letter | 0x20), upper = static_cast<uint32_t>(Letter & ~0x20);
  const std::vector<uint8_t> codes = KeyCodesOf(FConnection, {lower, upper});
  if (codes.empty()) return;
  const uint16_t base = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;
  const uint16_t num = NumLockMask(FConnection);
  // The X server matches modifiers exactly, so each code is grabbed with and without CapsLock and
  // NumLock.
  const uint16_t variants[] = {base, static_cast<uint16_t>(base | XCB_MOD_MASK_LOCK),
                               static_cast<uint16_t>(base | num),
                               static_cast<uint16_t>(base | XCB_MOD_MASK_LOCK | num)};
  // Drops to false on any refused grab; with no key codes it stays false and nothing is grabbed.
  FRegistered = true;
  for (xcb_screen_iterator_t s = xcb_setup_roots_iterator(xcb_get_setup(FConnection)); s.rem;
       xcb_screen_next(&s)) {
    const xcb_window_t root = s.data->root;
    for (uint8_t code : codes)
      for (uint16_t mods : variants) {
        // A checked request: a key that another client holds comes back as
        // an error here, not as an error event that the toolkit would
        // report.
        xcb_void_cookie_t cookie = xcb_grab_key_checked(FConnection, 0, root, mods, code,
                                                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        TReply<xcb_generic_error_t> error(xcb_request_check(FConnection, cookie));
        if (error) FRegistered = false;
        else FGrabs.push_back({root, code, mods});
      }
  }
}

void TGlobalHotKey::Release() {
  // FGrabs holds only grabs that succeeded, so a key held by another client is not ungrabbed; the
  // flush sends the requests now, as nothing waits for a reply.
  for (const TGrab& g : FGrabs) xcb_ungrab_key(FConnection, g.KeyCode, g.Root, g.Modifiers);
  FGrabs.clear();
  xcb_flush(FConnection);
}

bool TGlobalHotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  // Non-xcb events, and every event while nothing is grabbed, pass on untouched.
  if (FGrabs.empty() || eventType != "xcb_generic_event_t") return false;
  auto* event = static_cast<xcb_generic_event_t*>(message);
  // The high bit of response_type marks an event sent by another client; masking it off catches
  // those presses too.
  if ((event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
  auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
  auto grabbed = std::find_if(FGrabs.begin(), FGrabs.end(), [key](const TGrab& g) {
    // The low eight state bits are the keyboard modifiers; matching them exactly accepts only the
    // four grabbed modifier sets.
    return g.Root == key->event && g.KeyCode == key->detail && g.Modifiers == (key->state & 0xff);
  });
  if (grabbed == FGrabs.end()) return false;
  // The command hides and shows windows and waits: it runs after this event.
  QMetaObject::invokeMethod(
      this, [this] { if (FOnPressed) FOnPressed(); }, Qt::QueuedConnection);
  // Returning true keeps the press from reaching Qt.
  return true;
}

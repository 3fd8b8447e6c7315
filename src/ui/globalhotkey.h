// A desktop-wide hot key on X11: Ctrl+Shift+<letter> grabbed on the root
// window, so that it reaches the program whichever window has the focus.
// The grab is repeated with CapsLock and NumLock on, which the X server
// counts as modifiers. A key that another program holds already is left to
// it without a word; on a platform other than X11 nothing is grabbed.
// Under Wayland the program runs through XWayland, where the key arrives
// only while an X11 window has the focus.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>
#include <functional>
#include <vector>

struct xcb_connection_t;

class TGlobalHotKey : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT
 public:
  // Letter is a Latin letter ('c'); OnPressed runs from the event loop, after
  // the key event has been handled.
  TGlobalHotKey(char Letter, std::function<void()> OnPressed, QObject* parent = nullptr);
  // Releases the grabs this program holds.
  ~TGlobalHotKey() override;
  TGlobalHotKey(const TGlobalHotKey&) = delete;
  TGlobalHotKey& operator=(const TGlobalHotKey&) = delete;

  // True when every variant of the key was grabbed.
  bool Registered() const { return FRegistered; }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  struct TGrab {
    uint32_t Root;
    uint8_t KeyCode;
    uint16_t Modifiers;
  };
  void Grab(char Letter);
  void Release();

  xcb_connection_t* FConnection = nullptr;
  std::vector<TGrab> FGrabs;
  bool FRegistered = false;
  std::function<void()> FOnPressed;
};

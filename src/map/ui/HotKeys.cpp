/*
 * Grabs two keys on the X11 root window and turns their press events into Qt signals. Register
 * finds each key's code, grabs it and installs the native event filter; nativeEventFilter then
 * matches incoming presses against the stored codes. A code of 0 means "not held" throughout, and
 * Unregister undoes the filter and the grabs together.
 */
#include "map/ui/HotKeys.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>

#include "foundation/Log.h"

namespace corvane {

namespace {

constexpr unsigned int kKeysymS = 0x0073;  // XK_s
constexpr unsigned int kKeysymH = 0x0068;  // XK_h
// Alt with every combination of Caps Lock and Num Lock, which X11 counts
// as modifiers of their own.
constexpr uint16_t kModifiers[] = {XCB_MOD_MASK_1, XCB_MOD_MASK_1 | XCB_MOD_MASK_LOCK,
                                   XCB_MOD_MASK_1 | XCB_MOD_MASK_2,
                                   XCB_MOD_MASK_1 | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

xcb_connection_t* Connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

xcb_window_t RootWindow(xcb_connection_t* c) {
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  return screen ? screen->root : 0;
}

// Searches the server's keyboard table, which holds keysyms_per_keycode entries for each keycode.
// With min_keycode 8, a match in row k = 31 gives keycode 39; 0 means no key produces the symbol.
unsigned char KeycodeOf(xcb_connection_t* c, unsigned int keysym) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  const int count = setup->max_keycode - setup->min_keycode + 1;
  auto* reply = xcb_get_keyboard_mapping_reply(
      c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<uint8_t>(count)), nullptr);
  if (reply == nullptr) return 0;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
  unsigned char found = 0;
  for (int k = 0; k < count && found == 0; ++k) {
    for (int i = 0; i < reply->keysyms_per_keycode; ++i) {
      if (syms[k * reply->keysyms_per_keycode + i] == keysym) {
        found = static_cast<unsigned char>(setup->min_keycode + k);
        break;
      }
    }
  }
  // xcb hands the reply to the caller, who must free it; syms points into it, so this comes after
  // the search.
  std::free(reply);
  return found;
}

}  // namespace

HotKeys::HotKeys(QObject* parent) : QObject(parent) {}

HotKeys::~HotKeys() { Unregister(); }

void HotKeys::Register() {
  Unregister();
  showKey_ = Grab(kKeysymS);
  if (showKey_ == 0) MB_TRACE(true, "注册热键 ATL + S 失败!");
  hideKey_ = Grab(kKeysymH);
  if (hideKey_ == 0) MB_TRACE(true, "注册热键 ATL + H 失败!");
  // One held key is enough to need the filter. Unregister uses the same test, so the filter is
  // removed exactly when it was installed.
  if (showKey_ != 0 || hideKey_ != 0) QCoreApplication::instance()->installNativeEventFilter(this);
}

void HotKeys::Apply(bool on) {
  if (!on)
    Unregister();
  else if (!HasShowKey() && !HasHideKey())
    Register();
}

void HotKeys::Unregister() {
  if (showKey_ == 0 && hideKey_ == 0) return;
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
  Ungrab(showKey_);
  Ungrab(hideKey_);
  showKey_ = hideKey_ = 0;
}

unsigned char HotKeys::Grab(unsigned int keysym) {
  xcb_connection_t* c = Connection();
  if (c == nullptr) return 0;  // not an X11 session
  const unsigned char keycode = KeycodeOf(c, keysym);
  if (keycode == 0) return 0;
  const xcb_window_t root = RootWindow(c);
  bool ok = true;
  for (uint16_t mods : kModifiers) {
    xcb_void_cookie_t cookie =
        xcb_grab_key_checked(c, 1, root, mods, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // Waits for the server's answer to this grab, so a refusal is known before the keycode is
    // returned.
    if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
      ok = false;  // BadAccess: another program holds the key
      std::free(error);
    }
  }
  if (!ok) {
    // Some modifier combinations may have been granted before one was refused; they are given
    // back, so a key is held with all four or not at all.
    Ungrab(keycode);
    return 0;
  }
  return keycode;
}

void HotKeys::Ungrab(unsigned char keycode) {
  xcb_connection_t* c = Connection();
  if (c == nullptr || keycode == 0) return;
  for (uint16_t mods : kModifiers) xcb_ungrab_key(c, keycode, RootWindow(c), mods);
  xcb_flush(c);
}

bool HotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  auto* event = static_cast<xcb_generic_event_t*>(message);
  // The top bit only marks events sent by another client, so it is masked off before the type is
  // compared.
  if ((event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
  auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
  // The same keycode also arrives without Alt when the program's own window has the focus; that is
  // ordinary typing and passes through.
  if ((key->state & XCB_MOD_MASK_1) == 0) return false;
  if (showKey_ != 0 && key->detail == showKey_) {
    emit showPressed();
    return true;
  }
  if (hideKey_ != 0 && key->detail == hideKey_) {
    emit hidePressed();
    return true;
  }
  return false;
}

}  // namespace corvane

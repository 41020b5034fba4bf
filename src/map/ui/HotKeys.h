// The system-wide hot keys Alt+S (show) and Alt+H (hide): an X11 key grab on
// the root window through xcb. Without X11, or when another program holds a
// key, the failure is logged and the program runs without that key.
// UI thread only.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

namespace corvane {

class HotKeys : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT
 public:
  explicit HotKeys(QObject* parent = nullptr);
  ~HotKeys() override;  // ungrabs

  // Grabs both keys; logs "注册热键 ATL + S 失败!" / "注册热键 ATL + H 失败!"
  // at level Trace for each key that could not be grabbed.
  void Register();
  void Unregister();
  // The [Meshboard] IsHotKey switch: grabs when on (and not yet held),
  // releases both keys when off, so Alt+H reaches the menu again.
  void Apply(bool on);
  bool HasShowKey() const { return showKey_ != 0; }
  bool HasHideKey() const { return hideKey_ != 0; }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 signals:
  void showPressed();
  void hidePressed();

 private:
  unsigned char Grab(unsigned int keysym);
  void Ungrab(unsigned char keycode);

  unsigned char showKey_ = 0;
  unsigned char hideKey_ = 0;
};

}  // namespace corvane

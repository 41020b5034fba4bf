// One Meshboard per user: the first instance listens on a local socket named
// after the mutex "Corvane_2012"; a second instance connects, hands over its
// show signal (and the map path of its command line) and ends.
//
// The message is one line of at most kMaxMessage bytes: "6 0\n" (show) or
// "6 1 <path>\n" (show and open; the path is UTF-8). Anything else is logged
// and refused. UI thread only.
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace corvane::ui {

struct ShowSignal {
  int wParam = 0;
  int lParam = 0;
  QString path;
};

// Parses one message; false for anything that is not a well-formed show
// signal line (no line end, too long, not numbers, lParam not 0 or 1, a
// path with lParam 0, a NUL byte, invalid UTF-8).
bool ParseShowSignal(const QByteArray& line, ShowSignal* signal);
QByteArray ComposeShowSignal(const QString& path);

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  static constexpr int kMaxMessage = 8192;

  explicit SingleInstance(QObject* parent = nullptr);
  ~SingleInstance() override;

  // "Corvane_2012-<uid>", or the override set for tests.
  static QString ServerName();

  // True when another instance already listens (this one must end); else
  // starts listening and returns false.
  bool AnotherIsRunning();
  // Second instance: sends the show signal; false when it could not be sent.
  static bool SendShowSignal(const QString& path, int timeoutMs = 2000);

 signals:
  // A well-formed show signal arrived (wParam 6).
  void showRequested(const QString& path);

 private:
  void Accept();
  void Read(QLocalSocket* socket);

  QLocalServer* server_ = nullptr;
};

}  // namespace corvane::ui

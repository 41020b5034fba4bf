// One Meshboard per user: the first instance listens on a local socket named
// after the mutex "Corvane_2012"; a second instance connects, hands over its
// show signal (and the map path of its command line) and ends.
//
// The socket and its start lock live in the user's private runtime folder
// (foundation/RuntimeFolder.h). Both ends check with SO_PEERCRED that the
// other runs as the same user before anything is handed over: a socket
// bound by another user is an error, never a reason to end quietly.
//
// The message is one line of at most kMaxMessage bytes: "6 0\n" (show) or
// "6 1 <path>\n" (show and open; the path is UTF-8). Anything else is logged
// and refused. UI thread only.
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace corvane {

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

  enum class Start { kFirst, kAnotherRuns, kUnsafe };

  // The socket's path: "<runtime folder>/Corvane_2012"; the name of the
  // test override CORVANE_INSTANCE_NAME in its place (an absolute override
  // is the whole path). Empty, with `error` set, when the runtime folder is
  // unusable.
  static QString ServerName(QString* error = nullptr);

  // kAnotherRuns: another instance of this user listens (this one must
  // end). kFirst: this one now listens. kUnsafe: neither can be done
  // safely; UnsafeReason() says why.
  Start Begin();
  bool AnotherIsRunning() { return Begin() != Start::kFirst; }
  const QString& UnsafeReason() const { return unsafeReason_; }
  // Second instance: sends the show signal; false when it could not be sent
  // (or the listener is not this user's: logged at Error).
  static bool SendShowSignal(const QString& path, int timeoutMs = 2000);

 signals:
  // A well-formed show signal arrived (wParam 6).
  void showRequested(const QString& path);

 private:
  void Accept();
  void Read(QLocalSocket* socket);

  QLocalServer* server_ = nullptr;
  QString unsafeReason_;
};

}  // namespace corvane

/*
 * Decides whether this process is the first of its user and carries a show request from a later
 * process to that first one. Begin takes a start lock, probes the socket and either reports
 * another instance or listens itself. A later process calls SendShowSignal, which writes one
 * composed line; in the listener, Accept, Read and ParseShowSignal take it in and it leaves as
 * showRequested. Both sides derive the socket path from ServerName, so they must see the same
 * override and runtime folder.
 */
#include "map/ui/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStringDecoder>
#include <QVariant>

#include "foundation/Log.h"
#include "foundation/RuntimeFolder.h"

namespace corvane {

namespace {

// Holds an exclusive lock on a file for the check-and-listen step, so that
// two programs started at the same moment never both become the first.
class StartLock {
 public:
  explicit StartLock(const QString& path) {
    fd_ = OpenLockFile(QFile::encodeName(path).toStdString());
    // Blocks until a starter that already holds the lock lets go of it.
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~StartLock() {
    // Closing the descriptor also releases the flock; the lock file itself stays on disk for the
    // next start.
    if (fd_ >= 0) close(fd_);
  }
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

bool SameUser(const QLocalSocket& socket) { return PeerUid(static_cast<int>(socket.socketDescriptor())) == getuid(); }

}  // namespace

// Splits at the first two spaces only, so a path may contain spaces: "6 1 /a b\n" gives 6, 1 and
// "/a b". `signal` is written after the last check, so a refused line leaves it untouched.
bool ParseShowSignal(const QByteArray& line, ShowSignal* signal) {
  if (line.size() > SingleInstance::kMaxMessage || !line.endsWith('\n') || line.contains('\0')) return false;
  const QByteArray body = line.left(line.size() - 1);
  const int first = body.indexOf(' ');
  if (first <= 0) return false;
  const int second = body.indexOf(' ', first + 1);
  const QByteArray w = body.left(first);
  const QByteArray l = second < 0 ? body.mid(first + 1) : body.mid(first + 1, second - first - 1);
  bool okW = false;
  bool okL = false;
  const int wParam = w.toInt(&okW);
  const int lParam = l.toInt(&okL);
  if (!okW || !okL || (lParam != 0 && lParam != 1)) return false;
  QString path;
  if (second >= 0) {
    // Stateless makes a UTF-8 sequence cut off at the end count as an error instead of being held
    // back for a next call.
    auto decode = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    path = decode(body.mid(second + 1));
    if (decode.hasError() || path.isEmpty()) return false;
  }
  // A path and lParam 1 must come together; "6 1\n" is refused here just as "6 0 /a\n" is.
  if ((lParam == 1) != !path.isEmpty()) return false;
  signal->wParam = wParam;
  signal->lParam = lParam;
  signal->path = path;
  return true;
}

QByteArray ComposeShowSignal(const QString& path) {
  if (path.isEmpty()) return "6 0\n";
  return "6 1 " + path.toUtf8() + "\n";
}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::ServerName(QString* error) {
  QString name = QStringLiteral("Corvane_2012");
  const QByteArray override = qgetenv("CORVANE_INSTANCE_NAME");  // tests run their own instances
  if (!override.isEmpty()) {
    name = QString::fromUtf8(override);
    // An absolute override returns before the runtime folder is asked for, so it works even where
    // that folder is unusable.
    if (name.startsWith('/')) return name;
  }
  const RuntimeFolder folder = PrivateRuntimeFolder();
  if (folder.path.empty()) {
    if (error) *error = QString::fromStdString(folder.error);
    return {};
  }
  return QString::fromStdString(folder.path) + "/" + name;
}

SingleInstance::Start SingleInstance::Begin() {
  const QString name = ServerName(&unsafeReason_);
  if (name.isEmpty()) return Start::kUnsafe;
  // Held until Begin returns, so it covers the probe, the removal and the listen. A second starter
  // waits here and then finds the socket of the first.
  StartLock lock(name + ".lock");
  if (!lock.held()) {
    unsafeReason_ = QStringLiteral("无法打开启动锁 %1.lock: %2").arg(name, QString::fromLocal8Bit(std::strerror(errno)));
    return Start::kUnsafe;
  }
  QLocalSocket probe;
  probe.connectToServer(name);
  if (probe.waitForConnected(1000)) {
    // The peer is checked before abort(), which closes the descriptor the check reads.
    const bool same = SameUser(probe);
    probe.abort();
    if (same) return Start::kAnotherRuns;
    unsafeReason_ = QStringLiteral("单实例套接字 %1 属于其他用户").arg(name);
    return Start::kUnsafe;
  }
  QLocalServer::removeServer(name);  // a socket left by an ended instance
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  server_->setMaxPendingConnections(8);
  if (!server_->listen(name)) {
    MB_ERROR(true, "单实例监听失败: %s", server_->errorString().toUtf8().constData());
    return Start::kFirst;
  }
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::Accept);
  return Start::kFirst;
}

bool SingleInstance::SendShowSignal(const QString& path, int timeoutMs) {
  const QString name = ServerName();
  if (name.isEmpty()) return false;
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(timeoutMs)) return false;
  if (!SameUser(socket)) {
    socket.abort();
    MB_ERROR(false, "单实例套接字 %s 属于其他用户, 不发送显示信号", name.toUtf8().constData());
    return false;
  }
  // The length limit is applied to the composed bytes, not to the characters of the path, since
  // one character can take several bytes in UTF-8.
  const QByteArray message = ComposeShowSignal(path);
  if (message.size() > kMaxMessage) return false;
  socket.write(message);
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  socket.disconnectFromServer();
  // The disconnect may already be complete, and Qt does not allow waiting for it in the
  // unconnected state.
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
  return true;
}

void SingleInstance::Accept() {
  // One newConnection signal can stand for several waiting connections, so the queue is emptied.
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    if (!SameUser(*socket)) {
      MB_WARNING(false, "拒绝其他用户的本地连接");
      socket->abort();
      socket->deleteLater();
      continue;
    }
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
    // Bytes that came in before the connect above raise no further readyRead, so they are read
    // here.
    if (socket->bytesAvailable() > 0) Read(socket);
  }
}

// A line may arrive in pieces, which are kept in the socket's "buffer" property: "6 1 /a" waits,
// and a following "/b\n" completes "6 1 /a/b\n". Waiting ends with a line end or once more than
// kMaxMessage bytes are held.
void SingleInstance::Read(QLocalSocket* socket) {
  QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
  const int end = buffer.indexOf('\n');
  if (end < 0 && buffer.size() <= kMaxMessage) {
    socket->setProperty("buffer", buffer);
    return;
  }
  ShowSignal signal;
  // The line end must be the last byte, so two lines in one buffer are refused.
  const bool ok = end >= 0 && end + 1 == buffer.size() && ParseShowSignal(buffer, &signal);
  socket->setProperty("buffer", QByteArray());
  // One message per connection: the socket is closed whether the line was good or not, and its
  // disconnected signal then deletes it.
  socket->disconnectFromServer();
  if (!ok) {
    MB_WARNING(false, "拒绝本地连接的无效消息 (%d 字节)", static_cast<int>(buffer.size()));
    return;
  }
  if (signal.wParam != 6) return;
  emit showRequested(signal.lParam == 1 ? signal.path : QString());
}

}  // namespace corvane

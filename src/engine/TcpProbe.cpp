/*
 * Times a single TCP connect by making the socket non-blocking and waiting for it with poll. Probe
 * resolves the name, starts the connect and lets AwaitConnect wait for success, failure, the
 * deadline or an abort signal. The time spent resolving counts in the result but not against the
 * limit.
 */
#include "engine/TcpProbe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "engine/HostAddress.h"
#include "foundation/Log.h"
#include "foundation/SteadyClock.h"

namespace corvane {
namespace {

// Waits until `fd` is writable; true when the connection completed.
bool AwaitConnect(int fd, int abortFd, int64_t deadline) {
  for (;;) {
    // Recomputed in each round, so interrupted or early waits do not extend the limit.
    int64_t left = deadline - SteadyMs();
    if (left < 0) return false;
    pollfd fds[2] = {{fd, POLLOUT, 0}, {abortFd, POLLIN, 0}};
    // The cap keeps the wait within poll's int; a longer limit just takes another round.
    int n = poll(fds, abortFd >= 0 ? 2 : 1, static_cast<int>(std::min<int64_t>(left, 1 << 30)));
    if (n < 0 && errno != EINTR) return false;
    if (n <= 0) continue;
    // An abort wins over a connection that completed in the same poll. Nothing is read here, so
    // abortFd stays readable.
    if (abortFd >= 0 && (fds[1].revents & POLLIN)) return false;
    if (fds[0].revents & (POLLOUT | POLLERR | POLLHUP)) {
      // A refused connection makes the socket writable too: only SO_ERROR 0 is a connection.
      int error = -1;
      socklen_t len = sizeof error;
      return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
    }
  }
}

}  // namespace

int TcpProbe::Probe(const std::string& host, int port) {
  const int64_t start = SteadyMs();
  std::string address = ResolveHostAddress(host, true);
  if (address.empty()) return -1;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    MB_SYSTEM(true, "Create socket error!");
    return -1;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    MB_SYSTEM(true, "ioctlsocket Error: ");
    close(fd);
    return -1;
  }
  int result = -1;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  // A bad port or address skips the connect and still reaches the close and the trace with -1.
  if (port >= 1 && port <= 65535 && inet_pton(AF_INET, address.c_str(), &to.sin_addr) == 1) {
    to.sin_port = htons(static_cast<uint16_t>(port));
    int rc = connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (rc == 0 || errno == EINPROGRESS) {
      int64_t deadline = SteadyMs() + static_cast<int64_t>(std::max(options_.tcpConnectTimeoutS, 0)) * 1000;
      if (rc == 0 || AwaitConnect(fd, options_.abortFd, deadline))
        result = static_cast<int>(SteadyMs() - start);
    }
  }
  close(fd);
  MB_TRACE(true, "测试连接端口 %s : %d -->%d", address.c_str(), port, result);
  return result;
}

}  // namespace corvane

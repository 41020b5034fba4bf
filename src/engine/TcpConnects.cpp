/*
 * Runs non-blocking TCP connects side by side for a caller that does the polling. Start resolves
 * the host and begins a connect; one decided at once goes to ended_, one still pending to flight_
 * with its descriptor and deadline. The caller polls what AddPollFds lists and passes the same
 * entries to TakeEnded, which reports results and closes the sockets.
 */
#include "engine/TcpConnects.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "engine/HostAddress.h"
#include "foundation/Log.h"
#include "foundation/SteadyClock.h"

namespace corvane {
TcpConnects::~TcpConnects() {
  for (const Attempt& a : flight_) close(a.fd);
}

void TcpConnects::End(const Attempt& a, int ms, std::vector<Ended>& out) {
  MB_TRACE(true, "测试连接端口 %s : %d -->%d", a.address.c_str(), a.port, ms);
  out.push_back({a.tag, ms});
}

void TcpConnects::Start(uint64_t tag, const std::string& host, int port) {
  const int64_t start = SteadyMs();
  Attempt a{tag, -1, start, 0, ResolveHostAddress(host, true), port};
  if (a.address.empty()) {
    ended_.push_back({tag, -1});
    return;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  // The range is checked before the cast to 16 bits, which would turn 65536 into port 0.
  if (port < 1 || port > 65535 || inet_pton(AF_INET, a.address.c_str(), &to.sin_addr) != 1) {
    End(a, -1, ended_);
    return;
  }
  to.sin_port = htons(static_cast<uint16_t>(port));
  a.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (a.fd < 0) {
    MB_SYSTEM(true, "Create socket error!");
    ended_.push_back({tag, -1});
    return;
  }
  const int rc = connect(a.fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
  if (rc == 0 || errno != EINPROGRESS) {
    End(a, rc == 0 ? static_cast<int>(SteadyMs() - start) : -1, ended_);
    close(a.fd);
    return;
  }
  // The limit counts from here, but the reported time from before name resolution: 200 ms to
  // resolve and 50 ms to connect give 250.
  a.deadlineMs = SteadyMs() + static_cast<int64_t>(std::max(options_.tcpConnectTimeoutS, 0)) * 1000;
  flight_.push_back(std::move(a));
}

void TcpConnects::AddPollFds(std::vector<pollfd>& fds) const {
  for (const Attempt& a : flight_) fds.push_back({a.fd, POLLOUT, 0});
}

void TcpConnects::TakeEnded(std::span<const pollfd> fds, int64_t nowMs, std::vector<Ended>& out) {
  out.insert(out.end(), ended_.begin(), ended_.end());
  ended_.clear();
  std::vector<Attempt> still;
  for (size_t i = 0; i < flight_.size(); ++i) {
    const Attempt& a = flight_[i];
    // Entries pair with flight_ by index; an attempt started after AddPollFds has none and counts
    // as not ready.
    const short revents = i < fds.size() && fds[i].fd == a.fd ? fds[i].revents : 0;
    if (revents & (POLLOUT | POLLERR | POLLHUP)) {
      // A refused connection makes the socket writable too: only SO_ERROR 0 is a connection.
      int error = -1;
      socklen_t len = sizeof error;
      const bool connected = getsockopt(a.fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
      End(a, connected ? static_cast<int>(SteadyMs() - a.startMs) : -1, out);
      close(a.fd);
    } else if (a.deadlineMs < nowMs) {
      // Readiness is tested first, so a finished connection counts even past its deadline.
      End(a, -1, out);
      close(a.fd);
    } else {
      still.push_back(a);
    }
  }
  flight_.swap(still);
}

// Does not cover results waiting in ended_, so check HasEnded before sleeping until this time.
std::optional<int64_t> TcpConnects::NextDeadline() const {
  std::optional<int64_t> next;
  for (const Attempt& a : flight_)
    if (!next || a.deadlineMs < *next) next = a.deadlineMs;
  return next;
}

}  // namespace corvane

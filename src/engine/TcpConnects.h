// TcpConnects: many TCP connection attempts in flight at once, each as
// TcpProbe::Probe times it (name resolution included, TcpConnectTimeout
// seconds), waited for by the caller's poll over their descriptors.
//
// Threads: belongs to the worker that created it.
#pragma once

#include <poll.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/ProbeOptions.h"

namespace corvane {

class TcpConnects {
 public:
  struct Ended {
    uint64_t tag = 0;
    int ms = -1;  // connection time, -1: none
  };

  explicit TcpConnects(ProbeOptions options) : options_(options) {}
  ~TcpConnects();
  TcpConnects(const TcpConnects&) = delete;
  TcpConnects& operator=(const TcpConnects&) = delete;

  // Starts a connection named `tag`; one that cannot start, or completes at
  // once, is ended by the next TakeEnded.
  void Start(uint64_t tag, const std::string& host, int port);
  // Appends a pollfd per attempt in flight, in their order.
  void AddPollFds(std::vector<pollfd>& fds) const;
  // Ends the attempts that `fds` (what AddPollFds appended, polled) shows
  // done and those past their time limit; appends them.
  void TakeEnded(std::span<const pollfd> fds, int64_t nowMs, std::vector<Ended>& out);
  std::optional<int64_t> NextDeadline() const;
  bool HasEnded() const { return !ended_.empty(); }
  size_t InFlight() const { return flight_.size(); }

 private:
  struct Attempt {
    uint64_t tag;
    int fd;
    int64_t startMs;
    int64_t deadlineMs;
    std::string address;
    int port;
  };
  void End(const Attempt& a, int ms, std::vector<Ended>& out);

  ProbeOptions options_;
  std::vector<Attempt> flight_;
  std::vector<Ended> ended_;
};

}  // namespace corvane

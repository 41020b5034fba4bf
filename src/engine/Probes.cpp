/*
 * Runs tagged echoes and TCP connects and returns their results through Collect, which appends to
 * the caller's list. The Probes versions do the work inside the start call and just hand over what
 * has ended. The SystemProbes versions start the work and let Collect wait for both kinds in one
 * poll loop.
 */
#include "engine/Probes.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "foundation/SteadyClock.h"

namespace corvane {
void Probes::StartEcho(uint64_t tag, const std::string& host, int ttl) {
  std::string from;
  int rtt = -1;
  Echo(host, ttl, from, rtt);
  ended_.push_back({tag, rtt});
}

void Probes::StartProbe(uint64_t tag, const std::string& host, int port) {
  ended_.push_back({tag, Probe(host, port)});
}

void Probes::Collect(int, std::vector<ProbeEnded>& out) {
  out.insert(out.end(), ended_.begin(), ended_.end());
  ended_.clear();
}

void SystemProbes::StartEcho(uint64_t tag, const std::string& host, int ttl) {
  // An echo that cannot be sent is kept as a -1 result, so its tag still comes back from Collect.
  if (!pinger_.StartEcho(tag, host, ttl)) unsent_.push_back({tag, -1});
}

void SystemProbes::StartProbe(uint64_t tag, const std::string& host, int port) {
  connects_.Start(tag, host, port);
}

void SystemProbes::Collect(int ms, std::vector<ProbeEnded>& out) {
  const size_t before = out.size();
  out.insert(out.end(), unsent_.begin(), unsent_.end());
  unsent_.clear();
  const int64_t end = SteadyMs() + std::max(ms, 0);
  for (;;) {
    const int64_t now = SteadyMs();
    int64_t until = end;
    // With 500 ms allowed and a deadline 200 ms away, poll waits 201 ms and wakes just past the
    // deadline.
    if (auto d = pinger_.NextDeadline()) until = std::min(until, *d + 1);
    if (auto d = connects_.NextDeadline()) until = std::min(until, *d + 1);
    fds_.clear();
    // The order matters: entries 0 and 1 are read by index below, and the connects start at 2.
    // Poll ignores an entry whose descriptor is -1.
    fds_.push_back({pinger_.Fd(), POLLIN, 0});
    fds_.push_back({options_.abortFd, POLLIN, 0});
    connects_.AddPollFds(fds_);
    const bool wait = out.size() == before && !connects_.HasEnded();
    const int timeout = wait ? static_cast<int>(std::max<int64_t>(until - now, 0)) : 0;
    // Polling without a wait first means beforeWait runs only when nothing is ready.
    int n = poll(fds_.data(), fds_.size(), 0);
    if (n == 0 && timeout > 0) {
      if (options_.beforeWait) options_.beforeWait();
      n = poll(fds_.data(), fds_.size(), timeout);
    }
    if (n < 0 && errno != EINTR) return;
    const int64_t after = SteadyMs();
    echoes_.clear();
    connections_.clear();
    if (n > 0 && (fds_[0].revents & POLLERR)) pinger_.ReadAnswers(true, echoes_);
    if (n > 0 && (fds_[0].revents & POLLIN)) pinger_.ReadAnswers(false, echoes_);
    pinger_.TakeTimedOut(after, echoes_);
    connects_.TakeEnded(std::span<const pollfd>(fds_).subspan(2), after, connections_);
    for (const auto& e : echoes_) out.push_back({e.tag, e.rtt});
    for (const auto& c : connections_) out.push_back({c.tag, c.ms});
    if (out.size() > before || (n > 0 && (fds_[1].revents & POLLIN)) || after >= end) return;
    if (pinger_.InFlight() == 0 && connects_.InFlight() == 0) return;
  }
}

}  // namespace corvane

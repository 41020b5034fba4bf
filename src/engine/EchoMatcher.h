// EchoMatcher: the echo requests in flight on one ICMP socket, by sequence
// number, and the answer each packet read from the socket gives to one of
// them. An answer counts only when its identifier, sequence and source (or
// quoted destination) are those of a request in flight; each request is
// answered at most once. Pure bookkeeping: no socket, no clock.
//
// Threads: belongs to the IcmpPinger that owns the socket.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "engine/IcmpPacket.h"

namespace corvane {

class EchoMatcher {
 public:
  struct InFlight {
    uint64_t tag = 0;  // the caller's name for the echo
    uint32_t destination = 0;
    int64_t sentNs = 0;
    int64_t deadlineMs = 0;
  };
  struct Found {
    InFlight echo;
    IcmpMatch match;
  };

  explicit EchoMatcher(uint16_t id) : id_(id) {}

  // A sequence number no request in flight has (none when 65536 are).
  std::optional<uint16_t> FreeSequence();
  void Add(uint16_t sequence, const InFlight& echo) { flight_[sequence] = echo; }
  // The request a packet answers, taken out of the table. `from` is the
  // sender of a datagram reply; `queued` the error-queue message whose
  // quoted part `packet` is (form kQueued).
  std::optional<Found> Match(std::span<const uint8_t> packet, IcmpPacketForm form, uint32_t from = 0,
                             const QueuedIcmpError* queued = nullptr);
  // Takes out the requests whose deadline is before `nowMs`.
  void TakeExpired(int64_t nowMs, std::vector<InFlight>& out);
  std::optional<int64_t> NextDeadline() const;
  size_t InFlightCount() const { return flight_.size(); }
  uint16_t Id() const { return id_; }

 private:
  uint16_t id_;
  uint16_t next_ = 0;
  std::unordered_map<uint16_t, InFlight> flight_;
};

}  // namespace corvane

/*
 * Pairs incoming ICMP packets with the requests recorded by Add. Match reads the sequence number
 * out of a packet, finds the table entry with it, and then checks the whole packet against a key
 * built from that entry. Entries leave the table through Match or TakeExpired.
 */
#include "engine/EchoMatcher.h"

namespace corvane {

// The number is not reserved until Add. ++next_ wraps from 65535 to 0, and the first number given
// is 1.
std::optional<uint16_t> EchoMatcher::FreeSequence() {
  for (int tries = 0; tries < 65536; ++tries) {
    const uint16_t candidate = ++next_;
    if (!flight_.contains(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<EchoMatcher::Found> EchoMatcher::Match(std::span<const uint8_t> packet, IcmpPacketForm form,
                                                     uint32_t from, const QueuedIcmpError* queued) {
  const std::optional<uint16_t> sequence = AnsweredSequence(packet, form);
  if (!sequence) return std::nullopt;
  auto it = flight_.find(*sequence);
  if (it == flight_.end()) return std::nullopt;
  const EchoRequestKey key{id_, *sequence, it->second.destination};
  IcmpMatch match;
  switch (form) {
    case IcmpPacketForm::kRaw:
      match = MatchRawPacket(packet, key);
      break;
    case IcmpPacketForm::kDatagram:
      match = MatchDatagramPacket(packet, from, key);
      break;
    case IcmpPacketForm::kQueued:
      if (queued) match = MatchQueuedError(*queued, key);
      break;
  }
  // On a mismatch the entry stays, so a stray packet cannot end the request.
  if (match.answer == IcmpAnswer::kNone) return std::nullopt;
  Found found{it->second, match};
  flight_.erase(it);
  return found;
}

void EchoMatcher::TakeExpired(int64_t nowMs, std::vector<InFlight>& out) {
  for (auto it = flight_.begin(); it != flight_.end();) {
    // A deadline of 1000 expires at 1001, not at 1000.
    if (it->second.deadlineMs < nowMs) {
      out.push_back(it->second);
      it = flight_.erase(it);
    } else {
      ++it;
    }
  }
}

std::optional<int64_t> EchoMatcher::NextDeadline() const {
  std::optional<int64_t> next;
  for (const auto& [sequence, echo] : flight_)
    if (!next || echo.deadlineMs < *next) next = echo.deadlineMs;
  return next;
}

}  // namespace corvane

// ICMP echo packets: building our request and recognising the answer to it
// among everything an ICMP socket receives. Pure functions over bytes from
// the network; they never read outside the span they are given.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace corvane {

inline constexpr int kIcmpEchoReply = 0;
inline constexpr int kIcmpUnreachable = 3;
inline constexpr int kIcmpEchoRequest = 8;
inline constexpr int kIcmpTimeExceeded = 11;
inline constexpr size_t kMaxPingBytes = 65500;

// The Internet checksum (one's complement sum of 16-bit words).
uint16_t IcmpChecksum(std::span<const uint8_t> data);

// An echo request: type 8, code 0, identifier, sequence (both in network
// order on the wire), then `dataBytes` bytes of 'a' (at most 65500).
std::vector<uint8_t> BuildEchoRequest(uint16_t id, uint16_t sequence, size_t dataBytes);

enum class IcmpAnswer {
  kNone,          // not an answer to our request
  kEchoReply,     // the destination answered
  kTimeExceeded,  // a router on the way: the TTL ran out
  kUnreachable,   // destination unreachable for our request
};

struct IcmpMatch {
  IcmpAnswer answer = IcmpAnswer::kNone;
  uint32_t from = 0;  // answering address, network byte order
};

// Our request as the answer must name it. Addresses in network byte order.
struct EchoRequestKey {
  uint16_t id = 0;
  uint16_t sequence = 0;
  uint32_t destination = 0;
};

// A packet read from a raw ICMP socket: IPv4 header, then ICMP. An echo
// reply counts when its checksum holds, id and sequence are ours and it
// comes from the destination; a time-exceeded or unreachable message counts
// when the IP header plus 8 bytes it quotes are our request.
IcmpMatch MatchRawPacket(std::span<const uint8_t> packet, const EchoRequestKey& key);

// A packet read from a datagram ICMP socket (ICMP header first, the kernel
// has checked it) that came from `from`.
IcmpMatch MatchDatagramPacket(std::span<const uint8_t> packet, uint32_t from, const EchoRequestKey& key);

// One error-queue message of a datagram ICMP socket: the ICMP type and code
// of the extended error (origin ICMP), the offender, the destination the
// message names and the quoted part of our request (ICMP header first).
struct QueuedIcmpError {
  int origin = 0;  // SO_EE_ORIGIN_*
  int type = 0;
  int code = 0;
  uint32_t offender = 0;
  uint32_t destination = 0;
  std::span<const uint8_t> quoted;
};
IcmpMatch MatchQueuedError(const QueuedIcmpError& error, const EchoRequestKey& key);

// Where a packet was read: it tells where the echo header to look at is.
enum class IcmpPacketForm {
  kRaw,       // IPv4 header first; an echo reply, or an error quoting our request
  kDatagram,  // an echo reply, ICMP header first
  kQueued,    // the quoted request of an error-queue message, ICMP header first
};
// The sequence number of the request a packet may answer (before it is
// checked against that request's key with the Match functions); none when
// the packet is too short or no echo reply or ICMP error.
std::optional<uint16_t> AnsweredSequence(std::span<const uint8_t> packet, IcmpPacketForm form);

}  // namespace corvane

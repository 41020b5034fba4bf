/*
 * Builds echo requests and decides whether a received message answers a given one.
 * AnsweredSequence is the cheap first step that only extracts a sequence number; the Match
 * functions then compare identifier, sequence and address with the full key. Both rest on
 * IpHeaderLength, whose nonzero result guarantees that the fixed 20 header bytes are there to
 * read. No state is kept between calls.
 */
#include "engine/IcmpPacket.h"

#include <time.h>
// after time.h: errqueue.h needs struct timespec
#include <linux/errqueue.h>

#include <algorithm>
#include <cstring>

namespace corvane {
namespace {

constexpr size_t kIcmpHeader = 8;
constexpr size_t kMinIpHeader = 20;
constexpr uint8_t kProtoIcmp = 1;

uint16_t Read16(std::span<const uint8_t> p, size_t at) {
  return static_cast<uint16_t>(p[at] << 8 | p[at + 1]);
}

uint32_t ReadAddr(std::span<const uint8_t> p, size_t at) {
  uint32_t v;
  std::memcpy(&v, p.data() + at, 4);  // stays in network order
  return v;
}

// Length of the IPv4 header at the start of `p`, or 0 when it is no valid one.
size_t IpHeaderLength(std::span<const uint8_t> p) {
  if (p.size() < kMinIpHeader || (p[0] >> 4) != 4) return 0;
  // The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20 bytes, 0x4f gives 60, and 0x44
  // gives 16, which is refused.
  size_t ihl = static_cast<size_t>(p[0] & 0x0f) * 4;
  if (ihl < kMinIpHeader || ihl > p.size()) return 0;
  return ihl;
}

bool IsOurEchoHeader(std::span<const uint8_t> icmp, const EchoRequestKey& key, int type) {
  // The size test must come first, since it covers the reads at offsets 4 to 7.
  return icmp.size() >= kIcmpHeader && icmp[0] == type && icmp[1] == 0 && Read16(icmp, 4) == key.id &&
         Read16(icmp, 6) == key.sequence;
}

// The IP header plus at least 8 bytes quoted by an ICMP error: our request?
bool QuotesOurRequest(std::span<const uint8_t> quoted, const EchoRequestKey& key) {
  size_t ihl = IpHeaderLength(quoted);
  // The quoted packet is the one we sent, so its destination (offset 16) is compared, not its
  // source.
  if (ihl == 0 || quoted[9] != kProtoIcmp || ReadAddr(quoted, 16) != key.destination) return false;
  return IsOurEchoHeader(quoted.subspan(ihl), key, kIcmpEchoRequest);
}

IcmpAnswer ErrorAnswer(int type) {
  if (type == kIcmpTimeExceeded) return IcmpAnswer::kTimeExceeded;
  if (type == kIcmpUnreachable) return IcmpAnswer::kUnreachable;
  return IcmpAnswer::kNone;
}

}  // namespace

uint16_t IcmpChecksum(std::span<const uint8_t> data) {
  uint32_t sum = 0;
  size_t i = 0;
  for (; i + 1 < data.size(); i += 2) sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
  // An odd last byte counts as the high half of a word padded with zero.
  if (i < data.size()) sum += static_cast<uint32_t>(data[i] << 8);
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  // Carries are folded until none is left, and one pass may not do: 0x1ffff becomes 0x10000, then
  // 1, and the result is 0xfffe.
  return static_cast<uint16_t>(~sum);
}

std::vector<uint8_t> BuildEchoRequest(uint16_t id, uint16_t sequence, size_t dataBytes) {
  dataBytes = std::min(dataBytes, kMaxPingBytes);
  std::vector<uint8_t> packet(kIcmpHeader + dataBytes, 'a');
  packet[0] = kIcmpEchoRequest;
  packet[1] = 0;
  // The checksum is computed with its own field at zero. For id 0x1234, sequence 1 and two data
  // bytes the words 0800, 0000, 1234, 0001 and 6161 add up to 7b96, so 8469 is stored.
  packet[2] = packet[3] = 0;
  packet[4] = static_cast<uint8_t>(id >> 8);
  packet[5] = static_cast<uint8_t>(id);
  packet[6] = static_cast<uint8_t>(sequence >> 8);
  packet[7] = static_cast<uint8_t>(sequence);
  uint16_t sum = IcmpChecksum(packet);
  packet[2] = static_cast<uint8_t>(sum >> 8);
  packet[3] = static_cast<uint8_t>(sum);
  return packet;
}

IcmpMatch MatchRawPacket(std::span<const uint8_t> packet, const EchoRequestKey& key) {
  size_t ihl = IpHeaderLength(packet);
  if (ihl == 0 || packet[9] != kProtoIcmp) return {};
  size_t total = Read16(packet, 2);
  // Padding would otherwise enter the checksum. With a total of 60 and 64 bytes read, the last 4
  // are cut; a total smaller than the header is ignored.
  if (total >= ihl && total < packet.size()) packet = packet.first(total);  // drop link padding
  std::span<const uint8_t> icmp = packet.subspan(ihl);
  if (icmp.size() < kIcmpHeader) return {};
  uint32_t source = ReadAddr(packet, 12);
  if (icmp[0] == kIcmpEchoReply) {
    // Summing a message with its checksum field included gives 0 when it is intact, so a reply cut
    // short by the reader's buffer normally fails here too.
    if (!IsOurEchoHeader(icmp, key, kIcmpEchoReply) || source != key.destination || IcmpChecksum(icmp) != 0)
      return {};
    return {IcmpAnswer::kEchoReply, source};
  }
  IcmpAnswer answer = ErrorAnswer(icmp[0]);
  // The sender is not compared with the destination, because an error usually comes from a router
  // on the way.
  if (answer == IcmpAnswer::kNone || !QuotesOurRequest(icmp.subspan(kIcmpHeader), key)) return {};
  return {answer, source};
}

IcmpMatch MatchDatagramPacket(std::span<const uint8_t> packet, uint32_t from, const EchoRequestKey& key) {
  if (!IsOurEchoHeader(packet, key, kIcmpEchoReply) || from != key.destination) return {};
  return {IcmpAnswer::kEchoReply, from};
}

IcmpMatch MatchQueuedError(const QueuedIcmpError& error, const EchoRequestKey& key) {
  // Errors of another origin, such as those the local host raises itself, are no answer from the
  // network.
  if (error.origin != SO_EE_ORIGIN_ICMP || error.destination != key.destination) return {};
  if (!IsOurEchoHeader(error.quoted, key, kIcmpEchoRequest)) return {};
  IcmpAnswer answer = ErrorAnswer(error.type);
  if (answer == IcmpAnswer::kNone) return {};
  return {answer, error.offender};
}

std::optional<uint16_t> AnsweredSequence(std::span<const uint8_t> packet, IcmpPacketForm form) {
  if (form != IcmpPacketForm::kRaw) {
    if (packet.size() < kIcmpHeader) return std::nullopt;
    return Read16(packet, 6);
  }
  size_t ihl = IpHeaderLength(packet);
  if (ihl == 0 || packet[9] != kProtoIcmp) return std::nullopt;
  std::span<const uint8_t> icmp = packet.subspan(ihl);
  if (icmp.size() < kIcmpHeader) return std::nullopt;
  if (icmp[0] == kIcmpEchoReply) return Read16(icmp, 6);
  if (ErrorAnswer(icmp[0]) == IcmpAnswer::kNone) return std::nullopt;
  std::span<const uint8_t> quoted = icmp.subspan(kIcmpHeader);
  size_t quotedIhl = IpHeaderLength(quoted);
  // The shortest raw error that passes has 20 + 8 + 20 + 8 = 56 bytes, with the sequence at offset
  // 54.
  if (quotedIhl == 0 || quoted.size() < quotedIhl + kIcmpHeader) return std::nullopt;
  return Read16(quoted, quotedIhl + 6);
}

}  // namespace corvane

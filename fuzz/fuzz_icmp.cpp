// The ICMP answer matchers on arbitrary bytes: the first 8 bytes choose the
// request key, the rest is the packet as a raw socket, a datagram socket and
// an error queue would deliver it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/IcmpPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  corvane::EchoRequestKey key;
  std::memcpy(&key.id, data, 2);
  std::memcpy(&key.sequence, data + 2, 2);
  std::memcpy(&key.destination, data + 4, 4);
  std::vector<uint8_t> packet(data + 8, data + size);  // exact size: overreads are caught
  corvane::MatchRawPacket(packet, key);
  corvane::MatchDatagramPacket(packet, key.destination, key);
  corvane::QueuedIcmpError error{2, packet.empty() ? 11 : packet[0], 0, 1, key.destination, packet};
  corvane::MatchQueuedError(error, key);
  return 0;
}

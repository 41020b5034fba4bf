/*
 * Builds ICMP packets in memory and checks which of them count as the answer to a request, without
 * opening a socket. Small helpers put together IP headers, echo replies and router errors, and the
 * tests then spoil one property at a time. Raw packets start with the IP header; datagram ones
 * start with the ICMP header, and their sender is passed separately. The first tests match single
 * packets against one fixed key. The EchoMatcher tests keep several requests in flight, where a
 * match removes its request, so the order of the packets matters.
 */
#include "engine/IcmpPacket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <time.h>
// after time.h: errqueue.h needs struct timespec
#include <linux/errqueue.h>

#include <cstring>

#include "engine/EchoMatcher.h"

namespace corvane {
namespace {

// The result is in network byte order, as inet_pton writes it, so it can be copied into a header
// or compared with a packet's address without conversion. Text that is no address gives 0.
uint32_t Addr(const char* dotted) {
  uint32_t a = 0;
  inet_pton(AF_INET, dotted, &a);
  return a;
}

// A 20-byte header without options: 0x45 is version 4 and a length of 5 words of 4 bytes. The
// total length goes in high byte first, so a payload of 40 gives 60, stored as 0 and 60. The
// header checksum stays zero.
std::vector<uint8_t> IpHeader(const char* from, const char* to, size_t payload, uint8_t protocol = 1) {
  std::vector<uint8_t> h(20, 0);
  h[0] = 0x45;
  size_t total = 20 + payload;
  h[2] = static_cast<uint8_t>(total >> 8);
  h[3] = static_cast<uint8_t>(total);
  h[8] = 64;
  h[9] = protocol;
  uint32_t s = Addr(from), d = Addr(to);
  std::memcpy(&h[12], &s, 4);
  std::memcpy(&h[16], &d, 4);
  return h;
}

// Takes `a` by value, so the caller's vector is unchanged and `x = Cat(x, y)` works.
std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Makes the reply out of the matching request, so identifier, sequence and payload agree with what
// was sent.
std::vector<uint8_t> EchoReply(uint16_t id, uint16_t seq, size_t bytes) {
  std::vector<uint8_t> p = BuildEchoRequest(id, seq, bytes);
  p[0] = kIcmpEchoReply;
  // The sum covers its own field, so the old checksum must be zeroed before the new one is worked
  // out.
  p[2] = p[3] = 0;
  uint16_t sum = IcmpChecksum(p);
  p[2] = static_cast<uint8_t>(sum >> 8);
  p[3] = static_cast<uint8_t>(sum);
  return p;
}

// An ICMP error from `router` quoting our request (IP header + 8 bytes).
std::vector<uint8_t> IcmpError(int type, const char* router, const char* dest, uint16_t id, uint16_t seq) {
  // A request of 8 + 32 bytes, of which the error quotes the first 8. The quoted IP header still
  // gives the full length of 60, as the original packet did. The whole error is 20 + 8 + 20 + 8 =
  // 56 bytes.
  std::vector<uint8_t> request = BuildEchoRequest(id, seq, 32);
  std::vector<uint8_t> quoted = Cat(IpHeader("192.0.2.1", dest, request.size()),
                                    std::vector<uint8_t>(request.begin(), request.begin() + 8));
  // The error's own 8-byte header: type, code 0, then checksum and the remaining four bytes left
  // at zero.
  std::vector<uint8_t> icmp = {static_cast<uint8_t>(type), 0, 0, 0, 0, 0, 0, 0};
  icmp = Cat(icmp, quoted);
  return Cat(IpHeader(router, "192.0.2.1", icmp.size()), icmp);
}

// The request the single-packet tests wait for: identifier, sequence and destination. An answer
// must agree in all three, and the cases below change one of them at a time.
const EchoRequestKey kKey{0x1234, 7, Addr("203.0.113.2")};

TEST(IcmpPacket, EchoRequestCarriesIdSequenceAndLetterA) {
  std::vector<uint8_t> p = BuildEchoRequest(0x1234, 0x0102, 5);
  // 8 bytes of header and 5 of payload.
  ASSERT_EQ(p.size(), 13u);
  EXPECT_EQ(p[0], 8);
  EXPECT_EQ(p[4], 0x12);
  EXPECT_EQ(p[5], 0x34);
  EXPECT_EQ(p[6], 0x01);
  EXPECT_EQ(p[7], 0x02);
  EXPECT_EQ(std::string(p.begin() + 8, p.end()), "aaaaa");
  EXPECT_EQ(IcmpChecksum(p), 0) << "a packet with its checksum sums to zero";
  // A size beyond the limit is cut to kMaxPingBytes, not refused.
  EXPECT_EQ(BuildEchoRequest(1, 1, 100000).size(), 8 + kMaxPingBytes);
}

TEST(IcmpPacket, RawPacketsAreTakenOnlyWhenTheyAnswerOurRequest) {
  auto reply = [](const char* from, uint16_t id, uint16_t seq) {
    auto icmp = EchoReply(id, seq, 32);
    return Cat(IpHeader(from, "192.0.2.1", icmp.size()), icmp);
  };
  auto badSum = reply("203.0.113.2", 0x1234, 7);
  // Byte 30 lies behind the 20 bytes of IP and 8 of ICMP header, in the payload. Identifier,
  // sequence and sender stay right, so the checksum alone can give it away.
  badSum[30] ^= 0xff;
  auto tcp = reply("203.0.113.2", 0x1234, 7);
  // Protocol 6 is TCP; everything else still looks like our reply.
  tcp[9] = 6;
  // Carries the right identifier, sequence and sender but is of type echo request, so the type has
  // to be checked too.
  auto request = Cat(IpHeader("203.0.113.2", "192.0.2.1", 40), BuildEchoRequest(0x1234, 7, 32));
  struct Case {
    const char* what;
    std::vector<uint8_t> packet;
    IcmpAnswer answer;
    const char* from;
  } cases[] = {
      {"our reply", reply("203.0.113.2", 0x1234, 7), IcmpAnswer::kEchoReply, "203.0.113.2"},
      {"another identifier", reply("203.0.113.2", 0x1235, 7), IcmpAnswer::kNone, nullptr},
      {"an older sequence", reply("203.0.113.2", 0x1234, 6), IcmpAnswer::kNone, nullptr},
      {"a reply from another host", reply("198.51.100.9", 0x1234, 7), IcmpAnswer::kNone, nullptr},
      {"a broken checksum", badSum, IcmpAnswer::kNone, nullptr},
      {"not ICMP", tcp, IcmpAnswer::kNone, nullptr},
      {"our own request looped back", request, IcmpAnswer::kNone, nullptr},
      {"TTL expired at a router", IcmpError(11, "192.0.2.6", "203.0.113.2", 0x1234, 7),
       IcmpAnswer::kTimeExceeded, "192.0.2.6"},
      {"unreachable", IcmpError(3, "192.0.2.6", "203.0.113.2", 0x1234, 7), IcmpAnswer::kUnreachable,
       "192.0.2.6"},
      {"expiry of another program's echo", IcmpError(11, "192.0.2.6", "203.0.113.2", 0x9999, 7),
       IcmpAnswer::kNone, nullptr},
      {"expiry of an echo to elsewhere", IcmpError(11, "192.0.2.6", "198.51.100.2", 0x1234, 7),
       IcmpAnswer::kNone, nullptr},
      {"a redirect", IcmpError(5, "192.0.2.6", "203.0.113.2", 0x1234, 7), IcmpAnswer::kNone, nullptr},
  };
  for (const auto& c : cases) {
    IcmpMatch m = MatchRawPacket(c.packet, kKey);
    EXPECT_EQ(m.answer, c.answer) << c.what;
    if (c.from) {
      // For an error this is the router that sent it, not the destination of the echo.
      EXPECT_EQ(m.from, Addr(c.from)) << c.what;
    }
  }
}

TEST(IcmpPacket, EveryTruncationOfAnAnswerIsNoAnswer) {
  auto icmp = EchoReply(0x1234, 7, 32);
  std::vector<std::vector<uint8_t>> answers = {Cat(IpHeader("203.0.113.2", "192.0.2.1", icmp.size()), icmp),
                                               IcmpError(11, "192.0.2.6", "203.0.113.2", 0x1234, 7)};
  for (const auto& full : answers) {
    // The whole packet must match first, or the cut ones would prove nothing.
    ASSERT_NE(MatchRawPacket(full, kKey).answer, IcmpAnswer::kNone);
    // Starts with an empty packet and ends one byte short. The error of 56 bytes cut to 55 loses
    // the low byte of the quoted sequence, so it can no longer be tied to a request.
    for (size_t n = 0; n < full.size(); ++n) {
      std::vector<uint8_t> cut(full.begin(),
                               full.begin() + static_cast<long>(n));  // own buffer: ASan sees overreads
      EXPECT_EQ(MatchRawPacket(cut, kKey).answer, IcmpAnswer::kNone) << n << " bytes";
    }
  }
}

TEST(IcmpPacket, DatagramRepliesAndQueuedErrors) {
  auto reply = EchoReply(0x1234, 7, 32);
  EXPECT_EQ(MatchDatagramPacket(reply, kKey.destination, kKey).answer, IcmpAnswer::kEchoReply);
  EXPECT_EQ(MatchDatagramPacket(reply, Addr("192.0.2.6"), kKey).answer, IcmpAnswer::kNone);
  // One byte less than an ICMP header.
  EXPECT_EQ(MatchDatagramPacket(std::span(reply).first(7), kKey.destination, kKey).answer, IcmpAnswer::kNone);
  EXPECT_EQ(MatchDatagramPacket(EchoReply(0x1234, 8, 32), kKey.destination, kKey).answer, IcmpAnswer::kNone);

  auto request = BuildEchoRequest(0x1234, 7, 32);
  // A queued error quotes the request from its ICMP header on, without an IP header, so the
  // destination comes as a field of its own. `quoted` only refers to the bytes, so `request` must
  // live as long as the error is used.
  QueuedIcmpError error{SO_EE_ORIGIN_ICMP, 11, 0, Addr("192.0.2.10"), kKey.destination, request};
  IcmpMatch m = MatchQueuedError(error, kKey);
  EXPECT_EQ(m.answer, IcmpAnswer::kTimeExceeded);
  EXPECT_EQ(m.from, Addr("192.0.2.10"));
  QueuedIcmpError local = error;
  // An error raised by this machine itself is not an answer from the network, even with type and
  // quoted request unchanged.
  local.origin = SO_EE_ORIGIN_LOCAL;
  EXPECT_EQ(MatchQueuedError(local, kKey).answer, IcmpAnswer::kNone);
  QueuedIcmpError elsewhere = error;
  elsewhere.destination = Addr("198.51.100.2");
  EXPECT_EQ(MatchQueuedError(elsewhere, kKey).answer, IcmpAnswer::kNone);
  auto other = BuildEchoRequest(0x1234, 6, 32);
  QueuedIcmpError older = error;
  older.quoted = other;
  EXPECT_EQ(MatchQueuedError(older, kKey).answer, IcmpAnswer::kNone);
  QueuedIcmpError cut = error;
  // Six bytes still hold the identifier (bytes 4 and 5) but not the sequence (6 and 7).
  cut.quoted = std::span(request).first(6);
  EXPECT_EQ(MatchQueuedError(cut, kKey).answer, IcmpAnswer::kNone);
}

// Several echoes in flight on one socket: each answer is taken by the
// request it names, whatever order they come in, and only from the address
// that request went to.
TEST(EchoMatcher, RepliesAreMatchedByIdentifierSequenceAndSource) {
  auto raw = [](const char* from, uint16_t id, uint16_t seq) {
    auto icmp = EchoReply(id, seq, 32);
    return Cat(IpHeader(from, "192.0.2.1", icmp.size()), icmp);
  };
  struct Packet {
    const char* what;
    std::vector<uint8_t> bytes;
    IcmpPacketForm form;
    uint32_t from;    // datagram sender
    int expectedTag;  // -1: taken by nobody
    IcmpAnswer expected;
  };
  EchoMatcher m(0x1234);
  std::vector<uint16_t> seq;
  const char* destinations[] = {"203.0.113.2", "198.51.100.2", "192.0.2.10", "192.0.2.6"};
  // The tag is also the index into `destinations` and `seq`, so the packets below name a request
  // by its number. A sequence counts as taken once Add has been called with it.
  for (uint64_t tag = 0; tag < 4; ++tag) {
    auto s = m.FreeSequence();
    ASSERT_TRUE(s);
    seq.push_back(*s);
    m.Add(*s, {tag, Addr(destinations[tag]), 0, 1000 + static_cast<int64_t>(tag)});
  }
  // The order is part of the test. A refused packet must leave its request in flight: the wrong
  // sender for seq[0] comes before the true reply, which still has to match. After that the same
  // reply finds nothing. The router's error comes from an address nobody sent to and is matched by
  // the destination it quotes.
  const Packet packets[] = {
      {"the last one first", raw("192.0.2.6", 0x1234, seq[3]), IcmpPacketForm::kRaw, 0, 3,
       IcmpAnswer::kEchoReply},
      {"from another address", raw("192.0.2.99", 0x1234, seq[0]), IcmpPacketForm::kRaw, 0, -1,
       IcmpAnswer::kNone},
      {"another's sequence from this address", raw("203.0.113.2", 0x1234, seq[1]), IcmpPacketForm::kRaw, 0,
       -1, IcmpAnswer::kNone},
      {"another program's identifier", raw("203.0.113.2", 0x4321, seq[0]), IcmpPacketForm::kRaw, 0, -1,
       IcmpAnswer::kNone},
      {"a sequence nobody sent", raw("203.0.113.2", 0x1234, static_cast<uint16_t>(seq[3] + 9)),
       IcmpPacketForm::kRaw, 0, -1, IcmpAnswer::kNone},
      {"the first", raw("203.0.113.2", 0x1234, seq[0]), IcmpPacketForm::kRaw, 0, 0, IcmpAnswer::kEchoReply},
      {"the first again (a duplicate)", raw("203.0.113.2", 0x1234, seq[0]), IcmpPacketForm::kRaw, 0, -1,
       IcmpAnswer::kNone},
      {"a router's time exceeded for the second", IcmpError(11, "192.0.2.2", "198.51.100.2", 0x1234, seq[1]),
       IcmpPacketForm::kRaw, 0, 1, IcmpAnswer::kTimeExceeded},
      {"a datagram reply from the wrong sender", EchoReply(0x1234, seq[2], 32), IcmpPacketForm::kDatagram,
       Addr("192.0.2.6"), -1, IcmpAnswer::kNone},
      {"a datagram reply from its destination", EchoReply(0x1234, seq[2], 32), IcmpPacketForm::kDatagram,
       Addr("192.0.2.10"), 2, IcmpAnswer::kEchoReply},
  };
  for (const Packet& p : packets) {
    auto found = m.Match(p.bytes, p.form, p.from);
    if (p.expectedTag < 0) {
      EXPECT_FALSE(found) << p.what;
      continue;
    }
    ASSERT_TRUE(found) << p.what;
    EXPECT_EQ(found->echo.tag, static_cast<uint64_t>(p.expectedTag)) << p.what;
    EXPECT_EQ(found->match.answer, p.expected) << p.what;
  }
  // Requests 3, 0, 1 and 2 were taken in that order, so none may be left.
  EXPECT_EQ(m.InFlightCount(), 0u) << "each request answered once";
}

TEST(EchoMatcher, UnansweredRequestsTimeOutAndTheirSequencesAreNotReusedMeanwhile) {
  EchoMatcher m(7);
  auto a = m.FreeSequence();
  m.Add(*a, {1, Addr("203.0.113.2"), 0, 100});
  auto b = m.FreeSequence();
  m.Add(*b, {2, Addr("203.0.113.3"), 0, 300});
  EXPECT_NE(*a, *b);
  EXPECT_EQ(m.NextDeadline(), 100);
  std::vector<EchoMatcher::InFlight> expired;
  // At time 200 the deadline of 100 has passed and that of 300 has not. The expired request is
  // handed out and removed, which moves the next deadline to 300.
  m.TakeExpired(200, expired);
  ASSERT_EQ(expired.size(), 1u);
  EXPECT_EQ(expired[0].tag, 1u);
  EXPECT_EQ(m.NextDeadline(), 300);
  // A sequence has 16 bits, so 70000 calls go through all 65536 values and must come past *b,
  // which is still waiting.
  for (int i = 0; i < 70000; ++i) {  // the counter wraps around: the one in flight is skipped
    auto s = m.FreeSequence();
    ASSERT_TRUE(s);
    ASSERT_NE(*s, *b);
  }
}

}  // namespace
}  // namespace corvane

#include "snmp/HeldAnswerAgent.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace corvane::test {
namespace {

// The request id of an SNMP v1 message: SEQUENCE { version, community,
// PDU { request id, ... } }, with short or long BER lengths; the whole
// INTEGER, tag and length included. Empty for a message too short.
std::string RequestIdField(const std::string& m) {
  size_t at = 0;
  auto header = [&](bool enter) {
    if (at + 2 > m.size()) return false;
    ++at;  // tag
    size_t len = static_cast<unsigned char>(m[at++]);
    if (len & 0x80) {
      const size_t bytes = len & 0x7f;
      len = 0;
      for (size_t i = 0; i < bytes && at < m.size(); ++i) len = len << 8 | static_cast<unsigned char>(m[at++]);
    }
    if (!enter) at += len;
    return at <= m.size();
  };
  if (!header(true) || !header(false) || !header(false) || !header(true)) return {};
  const size_t start = at;
  if (!header(false)) return {};
  return m.substr(start, at - start);
}

std::string Tlv(char tag, const std::string& body) { return std::string(1, tag) + char(body.size()) + body; }

// A GetResponse for `request` with one OCTET STRING binding of sysName.
std::string AnswerTo(const std::string& request, const std::string& value) {
  const std::string binding = Tlv(0x30, Tlv(0x06, std::string("\x2b\x06\x01\x02\x01\x01\x05\x00", 8)) + Tlv(0x04, value));
  const std::string pdu =
      Tlv('\xa2', RequestIdField(request) + std::string("\x02\x01\x00\x02\x01\x00", 6) + Tlv(0x30, binding));
  return Tlv(0x30, std::string("\x02\x01\x00", 3) + Tlv(0x04, "public") + pdu);
}

}  // namespace

HeldAnswerAgent::HeldAnswerAgent() {
  fd_ = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return;
  port_ = ntohs(a.sin_port);
  timeval tv{0, 100000};
  setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  thread_ = std::thread([this] { Serve(); });
}

HeldAnswerAgent::~HeldAnswerAgent() {
  done_ = true;
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) close(fd_);
}

void HeldAnswerAgent::Serve() {
  std::string held;
  char buffer[2048];
  while (!done_) {
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    const ssize_t n = recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n <= 0) continue;
    const std::string request(buffer, static_cast<size_t>(n));
    if (RequestIdField(request).empty()) continue;
    if (held.empty()) {
      held = request;
      firstHeld.Set();
      continue;
    }
    if (RequestIdField(request) == RequestIdField(held)) continue;  // a retransmission
    // The fresh answer a while after the late one: a conversation that took
    // the late one as its own would have ended before the fresh one comes.
    const std::string late = AnswerTo(held, "late"), fresh = AnswerTo(request, "fresh");
    sendto(fd_, late.data(), late.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    sendto(fd_, fresh.data(), fresh.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
    bothAnswered.Set();
  }
}

}  // namespace corvane::test

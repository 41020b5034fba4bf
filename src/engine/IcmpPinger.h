// IcmpPinger: one ICMP echo request at a time with a chosen TTL (Echo), or
// several in flight on the same socket (StartEcho, ReadAnswers). Uses a
// datagram ICMP socket when net.ipv4.ping_group_range admits the process's
// group, else a raw socket (needs CAP_NET_RAW); without either it is not
// ready, says so once (log and message box) and fails every echo.
//
// Threads: a pinger belongs to the worker thread that created it; it is not
// shared. Several pingers in one process never take each other's replies
// (identifier and sequence are matched).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/EchoMatcher.h"
#include "engine/IcmpPacket.h"
#include "engine/ProbeOptions.h"

namespace corvane {

// Echo status values.
inline constexpr int kEchoOk = 0;
inline constexpr int kEchoTtlExpired = 11013;
inline constexpr int kEchoGeneralFailure = 1;  // 11050 from the system: an answer of 1 ms
inline constexpr int kEchoFailed = -1;

class IcmpPinger {
 public:
  enum class SocketKind { kNone, kDatagram, kRaw };

  explicit IcmpPinger(ProbeOptions options);
  ~IcmpPinger();
  IcmpPinger(const IcmpPinger&) = delete;
  IcmpPinger& operator=(const IcmpPinger&) = delete;

  bool IsReady() const { return fd_ >= 0; }
  SocketKind Kind() const { return kind_; }

  // Sends one echo to the first address of `host` with TTL `ttl` (its low
  // 8 bits) and waits up to PingTimeOut ms. Returns 0 (the destination
  // answered), 11013 (a router answered: TTL expired) or -1; `from` gets the
  // answering address (empty on failure), `rtt` the round-trip time in ms
  // (-1 on failure or when above 100000).
  int Echo(const std::string& host, int ttl, std::string& from, int& rtt);

  // ---- several echoes in flight on the one socket (the concurrent check) ----
  // Not mixed with Echo on the same pinger.
  struct EchoEnded {
    uint64_t tag = 0;
    int status = kEchoFailed;
    int rtt = -1;  // as Echo's
  };
  // Sends an echo named `tag` to the first address of `host`, answered by
  // ReadAnswers or timed out by TakeTimedOut after PingTimeOut ms. False when
  // it could not be sent (not ready, not resolved, send failed).
  bool StartEcho(uint64_t tag, const std::string& host, int ttl);
  int Fd() const { return fd_; }
  size_t InFlight() const { return matcher_.InFlightCount(); }
  // Reads what waits on the socket (`errorQueue`: its error queue) and
  // appends the echoes it answers.
  void ReadAnswers(bool errorQueue, std::vector<EchoEnded>& out);
  void TakeTimedOut(int64_t nowMs, std::vector<EchoEnded>& out);
  std::optional<int64_t> NextDeadline() const { return matcher_.NextDeadline(); }

 private:
  enum class Wait { kAnswered, kTimedOut, kAborted };
  struct Answer {
    int status = kEchoFailed;
    uint32_t from = 0;
    int64_t receivedNs = 0;
  };
  Wait AwaitAnswer(uint16_t sequence, uint32_t destination, int64_t deadlineMs, Answer& answer);
  enum class Read { kEmpty, kOther, kOurs };
  Read ReadOne(bool errorQueue, uint16_t sequence, uint32_t destination, Answer& answer);
  // One message read from the socket, its data in buffer_.
  struct Received {
    std::span<const uint8_t> data;
    IcmpPacketForm form = IcmpPacketForm::kRaw;
    uint32_t peer = 0;
    QueuedIcmpError queued;
    int64_t receivedNs = 0;
  };
  // False when nothing waits; `usable` false for a message that is no answer.
  bool Receive(bool errorQueue, Received& r, bool& usable);
  EchoEnded Ended(const EchoMatcher::Found& found, int64_t receivedNs) const;
  bool SetTtl(int ttl);
  void ClearSocketError();
  // Sends an echo request; `sentNs` the real time of the send.
  bool Send(const std::vector<uint8_t>& request, uint32_t destination, int64_t& sentNs);
  // LookupIpv4 with at least one address.
  bool Resolve(const std::string& host, std::vector<uint32_t>& addresses);

  ProbeOptions options_;
  SocketKind kind_ = SocketKind::kNone;
  int fd_ = -1;
  uint16_t id_ = 0;
  uint16_t sequence_ = 0;
  int ttl_ = -1;
  std::vector<uint8_t> buffer_;
  EchoMatcher matcher_{0};
};

// Why no ICMP socket could be opened, as shown to the user (empty when one
// can be opened now).
std::string IcmpUnavailableReason();

}  // namespace corvane

#include "engine/IcmpPinger.h"

#include <arpa/inet.h>
#include <time.h>
// after time.h: errqueue.h needs struct timespec
#include <linux/errqueue.h>
#include <linux/filter.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "engine/HostAddress.h"
#include "engine/IcmpPacket.h"
#include "foundation/Log.h"
#include "foundation/SteadyClock.h"

namespace corvane {
namespace {

constexpr int64_t kMaxRttMs = 100000;
constexpr int kReadsPerWake = 64;                 // then the deadline is looked at again
constexpr size_t kHeaderSlack = 60 + 8 + 60 + 8;  // IP + ICMP + quoted IP + 8 bytes

// Wall clock on purpose: the kernel's SO_TIMESTAMPNS receive stamps use it, and a round-trip time
// needs both ends on one clock.
int64_t RealtimeNs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

uint16_t NextRawIdentifier() {
  static std::atomic<uint32_t> counter{static_cast<uint32_t>(getpid()) * 2654435761u};
  // Bits 8 to 23 of the counter become the identifier, so each call moves it on by 158 or 159
  // (40503 / 256 is about 158.2), modulo 65536. The process id sets the start, which spreads
  // processes apart, and the atomic add lets several threads open sockets at once.
  return static_cast<uint16_t>(counter.fetch_add(40503u) >> 8);
}

void EnableTimestamps(int fd) {
  int on = 1;
  // The result can be ignored because Receive takes the current time when a message carries no
  // stamp.
  setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
}

// Returns -1 when the kernel does not allow such a socket to this process or when any setup step
// fails, so that the caller can try a raw one. On success `id` is in host byte order, as
// BuildEchoRequest and the Match functions expect it.
int OpenDatagram(uint16_t& id) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) return -1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  socklen_t len = sizeof local;
  int on = 1;
  // Binding to port 0 makes the kernel choose a free identifier, which getsockname then reads
  // back. IP_RECVERR is required as well: without it, time-exceeded messages would not reach the
  // error queue that Receive reads.
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0 ||
      setsockopt(fd, SOL_IP, IP_RECVERR, &on, sizeof on) != 0) {
    close(fd);
    return -1;
  }
  id = ntohs(local.sin_port);  // the kernel puts the socket's port into the identifier
  return fd;
}

// A raw socket receives every ICMP packet of the host: the kernel drops
// what does not carry our identifier before it fills our receive buffer
// (under a flood of other programs' replies ours were lost). An error
// (ICMP_FILTER lets only unreachable and time exceeded through) counts by
// the identifier of the request it quotes; one whose quoted IP header has
// options is kept and checked when read.
void AttachIdentifierFilter(int fd, uint16_t id) {
  constexpr uint32_t kDrop = 0, kKeep = 0xFFFFFFFFu;
  // Jump offsets count from the following instruction: at 2, a false offset of 2 leads to 5. BPF
  // loads convert to host order, so `id` is compared as it is. With a 20-byte IP header, a reply's
  // identifier is read at 20 + 4 = 24 and a quoted one at 20 + 8 + 20 + 4 = 52. A load past the
  // end of the packet drops it. Inserting an instruction means recounting every jump across it.
  sock_filter code[] = {
      /* 0 */ BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),                    // X = IP header length
      /* 1 */ BPF_STMT(BPF_LD | BPF_B | BPF_IND, 0),                     // ICMP type
      /* 2 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP_ECHOREPLY, 0, 2),  // an error: 5
      /* 3 */ BPF_STMT(BPF_LD | BPF_H | BPF_IND, 4),                     // the reply's identifier
      /* 4 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, id, 7, 6),
      /* 5 */ BPF_STMT(BPF_LD | BPF_B | BPF_IND, 8),                     // quoted version and length
      /* 6 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0x45, 0, 5),           // options: keep
      /* 7 */ BPF_STMT(BPF_LD | BPF_B | BPF_IND, 8 + 9),                 // quoted protocol
      /* 8 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, IPPROTO_ICMP, 0, 2),
      /* 9 */ BPF_STMT(BPF_LD | BPF_H | BPF_IND, 8 + 20 + 4),            // quoted identifier
      /* 10 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, id, 1, 0),
      /* 11 */ BPF_STMT(BPF_RET | BPF_K, kDrop),
      /* 12 */ BPF_STMT(BPF_RET | BPF_K, kKeep),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
  // A failure is only logged: MatchRawPacket checks the identifier again, so the filter saves
  // buffer space but does not decide what counts.
  if (setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0)
    MB_SYSTEM(true, "SO_ATTACH_FILTER");
}

int OpenRaw(uint16_t& id) {
  int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) return -1;
  icmp_filter filter{};
  // A set bit blocks that ICMP type, hence the complement: types 0, 3 and 11 give 0x809, and the
  // mask becomes 0xfffff7f6.
  filter.data = ~((1u << ICMP_ECHOREPLY) | (1u << ICMP_DEST_UNREACH) | (1u << ICMP_TIME_EXCEEDED));
  setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
  id = NextRawIdentifier();
  AttachIdentifierFilter(fd, id);
  // Packets that came between socket() and the filter are queued already and
  // were never filtered: drop them before our first echo.
  char stale[1500];
  // Each recv removes one whole packet even if it is longer than the buffer, and MSG_DONTWAIT ends
  // the loop once the queue is empty.
  while (recv(fd, stale, sizeof stale, MSG_DONTWAIT) > 0) {
  }
  return fd;
}

std::string PingGroupRange() {
  std::ifstream in("/proc/sys/net/ipv4/ping_group_range");
  std::string low, high;
  in >> low >> high;
  // An unreadable file leaves `low` empty and gives "?".
  return low.empty() ? "?" : low + " " + high;
}

}  // namespace

// Finds out by opening a socket the same way as the constructor and closing it at once. An empty
// result means that one could be opened; otherwise the text names both ways to gain access.
std::string IcmpUnavailableReason() {
  uint16_t id;
  int fd = OpenDatagram(id);
  if (fd < 0) fd = OpenRaw(id);
  if (fd >= 0) {
    close(fd);
    return {};
  }
  char text[512];
  std::snprintf(text, sizeof text,
                "ICMP模块未加载: 无法打开ICMP套接字. 需要 CAP_NET_RAW 权限 (原始套接字), "
                "或 net.ipv4.ping_group_range (现为 %s) 包含本进程的组 %u (ICMP数据报套接字).",
                PingGroupRange().c_str(), static_cast<unsigned>(getgid()));
  return text;
}

IcmpPinger::IcmpPinger(ProbeOptions options) : options_(options) {
  // A negative size would become a huge one in the later casts to size_t.
  options_.pingBytes = std::clamp(options_.pingBytes, 0, static_cast<int>(kMaxPingBytes));
  fd_ = OpenDatagram(id_);
  if (fd_ >= 0) {
    kind_ = SocketKind::kDatagram;
  } else if ((fd_ = OpenRaw(id_)) >= 0) {
    kind_ = SocketKind::kRaw;
  } else {
    std::string reason = IcmpUnavailableReason();
    MB_SHOW(kLogError, true, "%s", reason.c_str());
    // fd_ is negative here, and the destructor then has nothing to close.
    return;
  }
  EnableTimestamps(fd_);
  // The identifier is known only once the socket is open, so the matcher is replaced here, before
  // any echo is recorded in it.
  matcher_ = EchoMatcher(id_);
  // Room for an error that quotes the whole request: 32 data bytes give 32 + 136 + 512 = 680.
  buffer_.resize(static_cast<size_t>(options_.pingBytes) + kHeaderSlack + 512);
}

IcmpPinger::~IcmpPinger() {
  if (fd_ >= 0) close(fd_);
}

bool IcmpPinger::Resolve(const std::string& host, std::vector<uint32_t>& addresses) {
  if (options_.beforeWait && !IsDottedIpv4(host)) options_.beforeWait();  // a name lookup may wait
  return LookupIpv4(host, addresses) && !addresses.empty();
}

bool IcmpPinger::SetTtl(int ttl) {
  // Only the low byte counts: 300 becomes 44.
  ttl &= 0xff;
  if (ttl == ttl_) return true;
  if (setsockopt(fd_, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0) return false;
  // Remembered only after the call succeeded, so a failed change is tried again next time. The TTL
  // belongs to the socket and holds for every later send, which is why each echo sets it just
  // before sending.
  ttl_ = ttl;
  return true;
}

int IcmpPinger::Echo(const std::string& host, int ttl, std::string& from, int& rtt) {
  from.clear();
  rtt = -1;
  if (!IsReady()) {
    MB_ERROR(true, "ICMP模块未加载.");
    return kEchoFailed;
  }
  std::vector<uint32_t> addresses;
  if (!Resolve(host, addresses)) {
    MB_TRACE(true, "域名解析错误.");
    return kEchoFailed;
  }
  const uint32_t destination = addresses.front();
  const uint16_t sequence = ++sequence_;
  const int64_t deadline = SteadyMs() + std::max(options_.pingTimeOutMs, 0);
  Answer answer;
  Wait result = Wait::kTimedOut;
  int64_t sentNs = 0;
  if (SetTtl(ttl)) {
    if (Send(BuildEchoRequest(id_, sequence, static_cast<size_t>(options_.pingBytes)), destination, sentNs))
      result = AwaitAnswer(sequence, destination, deadline, answer);
  }
  if (result != Wait::kAnswered) {
    MB_TRACE(true, "IcmpSendEcho return Failed!  %d", 0);
    return kEchoFailed;
  }
  if (answer.status != kEchoOk && answer.status != kEchoTtlExpired) return kEchoFailed;
  from = DottedAddress(answer.from);
  int64_t ms = std::max<int64_t>(answer.receivedNs - sentNs, 0) / 1000000;
  if (ms > kMaxRttMs) {
    MB_TRACE(true, "IcmpSendEcho Status: RTTime > 100000  ");
    rtt = -1;
  } else {
    rtt = static_cast<int>(ms);
  }
  return answer.status;
}

IcmpPinger::Wait IcmpPinger::AwaitAnswer(uint16_t sequence, uint32_t destination, int64_t deadlineMs,
                                         Answer& answer) {
  // Reads first: on loopback the answer is there before sendto returns, and
  // a poll would only say so.
  for (int i = 0; i < kReadsPerWake; ++i) {
    const Read r = ReadOne(false, sequence, destination, answer);
    if (r == Read::kOurs) return Wait::kAnswered;
    if (r == Read::kEmpty) break;
  }
  for (;;) {
    int64_t left = deadlineMs - SteadyMs();
    if (left < 0) return Wait::kTimedOut;
    pollfd fds[2] = {{fd_, POLLIN, 0}, {options_.abortFd, POLLIN, 0}};
    const nfds_t count = options_.abortFd >= 0 ? 2 : 1;
    int n = poll(fds, count, 0);
    if (n == 0 && left > 0) {
      if (options_.beforeWait) options_.beforeWait();
      n = poll(fds, count, static_cast<int>(std::min<int64_t>(left, 1 << 30)));
    }
    if (n < 0 && errno != EINTR) return Wait::kTimedOut;
    if (n <= 0) continue;
    if (options_.abortFd >= 0 && (fds[1].revents & POLLIN)) return Wait::kAborted;
    if (fds[0].revents & POLLERR) {
      // A datagram socket's ICMP errors wait in the error queue; drain it.
      Read r;
      for (int i = 0; i < kReadsPerWake && (r = ReadOne(true, sequence, destination, answer)) != Read::kEmpty;
           ++i)
        if (r == Read::kOurs) return Wait::kAnswered;
      // Taking the last queued error clears the socket's error; SO_ERROR
      // clears one that came without a queued message. Never a plain recv:
      // it would take (and lose) an answer waiting in the receive queue.
      ClearSocketError();
    }
    if (fds[0].revents & POLLIN) {
      Read r;
      for (int i = 0;
           i < kReadsPerWake && (r = ReadOne(false, sequence, destination, answer)) != Read::kEmpty; ++i)
        if (r == Read::kOurs) return Wait::kAnswered;
    }
  }
}

// An ICMP error that came for an earlier echo (a datagram socket's) leaves
// the socket's error set, and the next send fails with it once, clearing
// it: that send is tried again. The queued error stays to be read.
bool IcmpPinger::Send(const std::vector<uint8_t>& request, uint32_t destination, int64_t& sentNs) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = destination;
  for (int attempt = 0; attempt < 2; ++attempt) {
    sentNs = RealtimeNs();
    if (sendto(fd_, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
        static_cast<ssize_t>(request.size()))
      return true;
  }
  return false;
}

void IcmpPinger::ClearSocketError() {
  int error = 0;
  socklen_t len = sizeof error;
  getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len);
}

// Takes one message without blocking. False means that nothing was read; true with `usable` false
// means that a message was consumed but must be skipped. r.data and r.queued.quoted point into
// buffer_, so they hold only until the next call.
bool IcmpPinger::Receive(bool errorQueue, Received& r, bool& usable) {
  sockaddr_in peer{};
  iovec iov{buffer_.data(), buffer_.size()};
  // CMSG_FIRSTHDR treats the start of this array as a cmsghdr, which needs its alignment.
  alignas(cmsghdr) char control[512];
  msghdr msg{};
  msg.msg_name = &peer;
  msg.msg_namelen = sizeof peer;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t n = recvmsg(fd_, &msg, MSG_DONTWAIT | (errorQueue ? MSG_ERRQUEUE : 0));
  if (n < 0) return false;
  usable = true;
  r.receivedNs = 0;
  bool haveError = false;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS &&
        c->cmsg_len >= CMSG_LEN(sizeof(timespec))) {
      timespec ts;
      std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
      r.receivedNs = static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    } else if (c->cmsg_level == SOL_IP && c->cmsg_type == IP_RECVERR &&
               c->cmsg_len >= CMSG_LEN(sizeof(sock_extended_err) + sizeof(sockaddr_in))) {
      sock_extended_err ee;
      // The kernel puts the address of the host that sent the error right behind the
      // sock_extended_err. Copying avoids relying on the alignment of either one.
      std::memcpy(&ee, CMSG_DATA(c), sizeof ee);
      sockaddr_in offender;
      std::memcpy(&offender, CMSG_DATA(c) + sizeof ee, sizeof offender);
      r.queued.origin = ee.ee_origin;
      r.queued.type = ee.ee_type;
      r.queued.code = ee.ee_code;
      r.queued.offender = offender.sin_family == AF_INET ? offender.sin_addr.s_addr : 0;
      haveError = true;
    }
  }
  // No stamp came with the message. The time of reading is a little late but keeps the round-trip
  // time usable.
  if (r.receivedNs == 0) r.receivedNs = RealtimeNs();
  r.data = std::span<const uint8_t>(buffer_.data(), std::min(static_cast<size_t>(n), buffer_.size()));
  r.peer = peer.sin_addr.s_addr;
  if (errorQueue) {
    r.form = IcmpPacketForm::kQueued;
    if (!haveError) usable = false;
    // For an error-queue message the name field holds the destination of the original request, not
    // the sender of the error; that one is in `offender`.
    r.queued.destination = msg.msg_namelen >= sizeof peer ? peer.sin_addr.s_addr : 0;
    r.queued.quoted = r.data;
  } else if (kind_ == SocketKind::kRaw) {
    r.form = IcmpPacketForm::kRaw;
  } else {
    r.form = IcmpPacketForm::kDatagram;
    // There is no later checksum test for this form, so a cut reply is refused here. For a raw
    // socket MatchRawPacket does that test, and a queued error needs only the quoted echo header.
    if (msg.msg_flags & MSG_TRUNC) usable = false;
  }
  return true;
}

// Reads one waiting message; fills `answer` when it answers our request.
IcmpPinger::Read IcmpPinger::ReadOne(bool errorQueue, uint16_t sequence, uint32_t destination,
                                     Answer& answer) {
  Received r;
  bool usable = false;
  if (!Receive(errorQueue, r, usable)) return Read::kEmpty;
  if (!usable) return Read::kOther;
  EchoRequestKey key{id_, sequence, destination};
  IcmpMatch match;
  if (r.form == IcmpPacketForm::kQueued)
    match = MatchQueuedError(r.queued, key);
  else if (r.form == IcmpPacketForm::kRaw)
    match = MatchRawPacket(r.data, key);
  else
    match = MatchDatagramPacket(r.data, r.peer, key);
  switch (match.answer) {
    case IcmpAnswer::kEchoReply:
      answer = {kEchoOk, match.from, r.receivedNs};
      break;
    case IcmpAnswer::kTimeExceeded:
      answer = {kEchoTtlExpired, match.from, r.receivedNs};
      break;
    case IcmpAnswer::kUnreachable:
      // An unreachable message is ours and ends the wait at once, though the status is a failure.
      answer = {kEchoFailed, match.from, r.receivedNs};
      break;
    case IcmpAnswer::kNone:
      return Read::kOther;
  }
  return Read::kOurs;
}

// ---- several echoes in flight ----

bool IcmpPinger::StartEcho(uint64_t tag, const std::string& host, int ttl) {
  if (!IsReady()) return false;
  std::vector<uint32_t> addresses;
  if (!Resolve(host, addresses)) {
    MB_TRACE(true, "域名解析错误.");
    return false;
  }
  const std::optional<uint16_t> sequence = matcher_.FreeSequence();
  if (!sequence || !SetTtl(ttl)) return false;
  int64_t sentNs = 0;
  if (!Send(BuildEchoRequest(id_, *sequence, static_cast<size_t>(options_.pingBytes)), addresses.front(), sentNs))
    return false;
  matcher_.Add(*sequence, {tag, addresses.front(), sentNs, SteadyMs() + std::max(options_.pingTimeOutMs, 0)});
  return true;
}

IcmpPinger::EchoEnded IcmpPinger::Ended(const EchoMatcher::Found& found, int64_t receivedNs) const {
  EchoEnded e{found.echo.tag, kEchoFailed, -1};
  // Unreachable keeps the failed status and an rtt of -1, the same result as a timeout.
  if (found.match.answer == IcmpAnswer::kUnreachable) return e;
  e.status = found.match.answer == IcmpAnswer::kEchoReply ? kEchoOk : kEchoTtlExpired;
  const int64_t ms = std::max<int64_t>(receivedNs - found.echo.sentNs, 0) / 1000000;
  e.rtt = ms > kMaxRttMs ? -1 : static_cast<int>(ms);
  return e;
}

void IcmpPinger::ReadAnswers(bool errorQueue, std::vector<EchoEnded>& out) {
  Received r;
  bool usable = false;
  for (int i = 0; i < kReadsPerWake && Receive(errorQueue, r, usable); ++i) {
    if (!usable) continue;
    if (auto found = matcher_.Match(r.data, r.form, r.peer, &r.queued))
      out.push_back(Ended(*found, r.receivedNs));
  }
  if (errorQueue) ClearSocketError();  // as AwaitAnswer does
}

// `nowMs` must come from the clock of SteadyMs, which set the deadlines. An answer still unread
// when its request is taken out here finds no entry later and is dropped, so calling ReadAnswers
// first lets it count.
void IcmpPinger::TakeTimedOut(int64_t nowMs, std::vector<EchoEnded>& out) {
  std::vector<EchoMatcher::InFlight> expired;
  matcher_.TakeExpired(nowMs, expired);
  for (const auto& e : expired) out.push_back({e.tag, kEchoFailed, -1});
}

}  // namespace corvane

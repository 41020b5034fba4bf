// The probes against real counterparts: loopback, a listening and a closed
// TCP port, and the namespaced test network (TTL expiry, silent routers,
// both kinds of ICMP socket). Namespace tests need root and skip without.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "foundation/Event.h"
#include "engine/HostAddress.h"
#include "engine/IcmpPacket.h"
#include "engine/IcmpPinger.h"
#include "engine/TcpProbe.h"
#include "TestNetwork.h"

namespace corvane {
namespace {

using test::LogCapture;

// Limits short enough that an unanswered echo gives up after a second and a connect after two. A
// test that needs another echo wait passes it; the remaining options keep their defaults.
ProbeOptions Quick(int timeoutMs = 1000) {
  ProbeOptions o;
  o.pingTimeOutMs = timeoutMs;
  o.tcpConnectTimeoutS = 2;
  return o;
}

struct Echoed {
  int status;
  std::string from;
  int rtt;
};

// Gathers Echo's status and its two output arguments, so that a test can check them together or
// pick one. The result starts with rtt 0, so a -1 seen by a test was written by Echo itself.
Echoed EchoOnce(IcmpPinger& pinger, const std::string& host, int ttl = 64) {
  Echoed e{};
  e.status = pinger.Echo(host, ttl, e.from, e.rtt);
  return e;
}

// Read from the steady clock, so a change of the system time cannot upset a measured wait. Only
// the difference of two calls means anything.
int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A listening socket on a free loopback port, and one that is closed.
struct TcpPorts {
  int listener = -1;
  int open = 0;
  int closed = 0;
  TcpPorts() {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zeroed sin_port asks the kernel for any free port; getsockname below tells which one it
    // chose.
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener, 8);
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    open = ntohs(a.sin_port);
    int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The address still holds the listener's port. Back to 0, the kernel picks another one, which
    // must differ because the listener keeps its own.
    a.sin_port = 0;
    bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
    closed = ntohs(a.sin_port);
    close(probe);  // bound and closed without listening: nobody accepts there
  }
  ~TcpPorts() { close(listener); }
};

TEST(IcmpPinger, LoopbackAnswersWithTheDestinationAndAShortTime) {
  LogCapture log;
  IcmpPinger pinger(Quick());
  // Without a socket every echo fails, so a machine that allows neither kind skips the test rather
  // than failing it.
  if (!pinger.IsReady()) GTEST_SKIP() << "no ICMP socket here: " << IcmpUnavailableReason();
  for (const char* host : {"127.0.0.1", "localhost", "127.0.0.3"}) {
    Echoed e = EchoOnce(pinger, host);
    EXPECT_EQ(e.status, kEchoOk) << host;
    EXPECT_EQ(e.from, std::string(host) == "127.0.0.3" ? "127.0.0.3" : "127.0.0.1") << host;
    EXPECT_GE(e.rtt, 0) << host << ": a 0 ms answer is a valid one";
    EXPECT_LT(e.rtt, 1000) << host;
  }
  ProbeOptions big = Quick();
  // With the 8-byte ICMP header and a 20-byte IP header this makes 65528 bytes, just under the
  // 65535 an IPv4 packet can have.
  big.pingBytes = 65500;
  IcmpPinger bigPinger(big);
  EXPECT_EQ(EchoOnce(bigPinger, "127.0.0.1").status, kEchoOk) << "the largest data block";
  // The capture lives from before both pingers, so this covers the large echo too.
  EXPECT_EQ(log.Count("IcmpSendEcho return Failed!"), 0);
}

TEST(IcmpPinger, AnswersToOthersWaitingInTheSocketDoNotCrowdOutOurs) {
  // A raw socket receives every ICMP packet of the host: the replies to
  // another pinger's echoes pile up in it between two of our echoes.
  IcmpPinger busy(Quick()), quiet(Quick());
  if (!busy.IsReady()) GTEST_SKIP() << "no ICMP socket here: " << IcmpUnavailableReason();
  // `quiet` already has its socket open while these 2000 replies arrive; made after the loop it
  // would have nothing to wade through. ASSERT ends the test at the first failure instead of
  // reporting up to 2000.
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(EchoOnce(busy, "127.0.0.1").status, kEchoOk) << i;
  Echoed e = EchoOnce(quiet, "127.0.0.1");
  EXPECT_EQ(e.status, kEchoOk);
  EXPECT_EQ(e.from, "127.0.0.1");
}

TEST(IcmpPinger, OthersRepliesNeverReachItsSocket) {
  // The kernel drops them (a raw socket's filter on the identifier): they
  // cost no read and cannot fill the receive buffer.
  IcmpPinger busy(Quick()), quiet(Quick());
  if (!busy.IsReady()) GTEST_SKIP() << "no ICMP socket here: " << IcmpUnavailableReason();
  for (int i = 0; i < 20; ++i) ASSERT_EQ(EchoOnce(busy, "127.0.0.1").status, kEchoOk) << i;
  pollfd fd{quiet.Fd(), POLLIN, 0};
  // A return of 0 means that the full 100 ms passed with neither data nor an error on the socket.
  EXPECT_EQ(poll(&fd, 1, 100), 0) << "nothing waits in the quiet pinger's socket";
  // An empty socket alone would also fit a filter that drops everything; this echo shows that the
  // pinger's own reply still gets in.
  EXPECT_EQ(EchoOnce(quiet, "127.0.0.1").status, kEchoOk);
}

TEST(IcmpPinger, BadHostsFailWithTheResolutionLogLine) {
  LogCapture log;
  IcmpPinger pinger(Quick());
  if (!pinger.IsReady()) GTEST_SKIP() << "no ICMP socket here: " << IcmpUnavailableReason();
  for (const char* host : {"", "*", "*192.0.2.2", "127.0.0.1 ", "a\nb"}) {
    Echoed e = EchoOnce(pinger, host);
    EXPECT_EQ(e.status, kEchoFailed) << "'" << host << "'";
    EXPECT_EQ(e.from, "");
    // A failed echo must give -1, because 0 is a valid time for a fast answer.
    EXPECT_EQ(e.rtt, -1);
  }
  // One line for each of the five hosts, the empty one included.
  EXPECT_EQ(log.Count("域名解析错误."), 5);
}

TEST(IcmpPinger, WithoutAnIcmpSocketItSaysWhatIsMissingOnceAndFailsEveryEcho) {
  LogCapture log;
  std::vector<int> statuses;
  // Starts as true, so that the check for false below can only pass if the body really stored the
  // pinger's state.
  bool ready = true;
  // Capabilities and network namespaces belong to a thread. On its own thread the body can give
  // both up without spoiling the tests that run later.
  bool isolated = test::RunIsolated(CLONE_NEWNET, [&] {
    // A new namespace has ping_group_range "1 0": no datagram sockets; and
    // without CAP_NET_RAW no raw socket either.
    if (!test::DropNetRawCapability()) return;
    IcmpPinger pinger(Quick());
    ready = pinger.IsReady();
    std::string from;
    int rtt = 0;
    for (int i = 0; i < 3; ++i) statuses.push_back(pinger.Echo("127.0.0.1", 64, from, rtt));
  });
  // `statuses` is also empty when the capability could not be dropped, since the body then returns
  // before the first echo.
  if (!isolated || statuses.empty()) GTEST_SKIP() << "cannot make a namespace or drop CAP_NET_RAW here";
  EXPECT_FALSE(ready);
  EXPECT_EQ(statuses, (std::vector<int>{-1, -1, -1}));
  auto boxes = log.Boxes();
  ASSERT_EQ(boxes.size(), 1u) << "one message per pinger, i.e. per run";
  EXPECT_NE(boxes[0].find("CAP_NET_RAW"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("ping_group_range"), std::string::npos) << boxes[0];
  // Each of the three echoes logs its own short line, while the long explanation checked next
  // appears once, however many echoes fail.
  EXPECT_EQ(log.Count("ICMP模块未加载."), 3);
  EXPECT_EQ(log.Count("CAP_NET_RAW"), 1) << "the message is logged too";
}

TEST(TcpProbe, OpenPortConnectsAndClosedPortFailsAtOnce) {
  LogCapture log;
  TcpPorts ports;
  TcpProbe probe(Quick());
  int ms = probe.Probe("127.0.0.1", ports.open);
  EXPECT_GE(ms, 0);
  // The bound is the two-second connect limit from Quick().
  EXPECT_LT(ms, 2000);
  int64_t start = NowMs();
  EXPECT_EQ(probe.Probe("localhost", ports.closed), -1);
  EXPECT_LT(NowMs() - start, 1000) << "a refused connection must not wait for the time limit";
  EXPECT_EQ(probe.Probe("", ports.open), -1);
  EXPECT_EQ(probe.Probe("*127.0.0.1", ports.open), -1);
  // Port 0 fails as well, but its host resolves, so it adds nothing to the count of failed
  // resolutions below.
  EXPECT_EQ(probe.Probe("127.0.0.1", 0), -1);
  char line[96];
  std::snprintf(line, sizeof line, "测试连接端口 127.0.0.1 : %d -->-1", ports.closed);
  EXPECT_EQ(log.Count(line), 1) << line;
  // Two, for the empty host and the one with the leading asterisk.
  EXPECT_EQ(log.Count("解析域名失败: "), 2);
}

TEST(HostAddress, ResolvesNumbersAndLocalhostAndRefusesPseudoAddresses) {
  LogCapture log;
  EXPECT_EQ(ResolveHostAddress("127.0.0.1", true), "127.0.0.1");
  EXPECT_EQ(ResolveHostAddress("localhost", false), "127.0.0.1");
  EXPECT_EQ(FirstHostAddress("203.0.113.7"), "203.0.113.7");
  EXPECT_EQ(ResolveHostAddress("", true), "");
  EXPECT_EQ(ResolveHostAddress("*203.0.113.7", true), "");
  EXPECT_EQ(log.Count("域名解析：127.0.0.1 --> 127.0.0.1"), 1);
  EXPECT_EQ(log.Count("域名解析：localhost --> 127.0.0.1"), 1);
  EXPECT_EQ(log.Count("解析域名失败: *203.0.113.7"), 1);
  EXPECT_EQ(log.Count("FirstHostAddress"), 0);
}

// Names are looked up only in an isolated thread: a private /etc/hosts
// (mount namespace), a private host name (UTS namespace) and an empty network
// namespace, so that a failing lookup can reach no DNS server.
TEST(HostAddress, NamesFromThePrivateHostsFile) {
  // Filled on the isolated thread and checked after it has ended. `local` stays empty unless the
  // mounts and the host name worked, so it also serves as the sign that the lookups ran.
  std::string all, first, local, missing, missingFirst;
  bool isolated = test::RunIsolated(CLONE_NEWNS | CLONE_NEWUTS | CLONE_NEWNET, [&] {
    // On many systems the root mount is shared, and a bind mount made here would spread to the
    // host's own /etc/hosts. Making the whole tree private first keeps it inside this namespace,
    // so this must come before the other mount.
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
    char path[] = "/tmp/cvn-hosts-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return;
    std::string hosts =
        "127.0.0.1 localhost\n203.0.113.5 multi.test\n203.0.113.6 multi.test\n"
        "198.51.100.9 corvane-box\n";
    (void)!write(fd, hosts.data(), hosts.size());
    close(fd);
    if (mount(path, "/etc/hosts", nullptr, MS_BIND, nullptr) == 0 && sethostname("corvane-box", 11) == 0) {
      all = ResolveHostAddress("multi.test", false);
      first = ResolveHostAddress("multi.test", true);
      local = LocalHostAddress();
      missing = ResolveHostAddress("no-such-host.test", false);
      missingFirst = FirstHostAddress("no-such-host.test");
      umount("/etc/hosts");
    }
    // Reached whether or not the mount worked, so no temporary file is left behind by a run
    // without the needed rights.
    unlink(path);
  });
  if (!isolated || local.empty()) GTEST_SKIP() << "cannot make private namespaces here (needs root)";
  // With `false` all addresses come back, joined by commas in the order of the file; with `true`
  // only the first.
  EXPECT_EQ(all, "203.0.113.5,203.0.113.6");
  EXPECT_EQ(first, "203.0.113.5");
  EXPECT_EQ(local, "198.51.100.9");
  EXPECT_EQ(missing, "");
  EXPECT_EQ(missingFirst, "");
}

// Builds a new network for each test and sets it to allow the kind of ICMP socket named by the
// parameter, "datagram" or "raw". Tests go through WithPinger, so that their sockets are opened in
// the client namespace.
class IcmpInTestNetwork : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    std::string reason;
    net_ = test::TestNetwork::Build(reason);
    // A skip or a fatal failure in SetUp keeps the test body from running, so the bodies may use
    // net_ without checking it.
    if (!net_) GTEST_SKIP() << reason;
    ASSERT_TRUE(net_->Configure("icmp", GetParam()));
  }
  // Runs `body` with a pinger made in the client namespace.
  void WithPinger(const ProbeOptions& options, const std::function<void(IcmpPinger&)>& body) {
    // A socket stays in the network namespace of the thread that opened it. The pinger is
    // therefore made inside the lambda, and `body` runs on the same thread, so that further
    // pingers it makes land in the client namespace too.
    ASSERT_TRUE(test::RunInNamespace(net_->Namespace("c"), [&] {
      IcmpPinger pinger(options);
      // Leaves only the lambda: `body` is not run with an unusable pinger and the test is marked
      // as failed, but the code after WithPinger still runs.
      ASSERT_TRUE(pinger.IsReady());
      // Guards against a setting that had no effect; otherwise both parameters could quietly test
      // the same kind of socket.
      EXPECT_EQ(pinger.Kind(), std::string(GetParam()) == "datagram" ? IcmpPinger::SocketKind::kDatagram
                                                                     : IcmpPinger::SocketKind::kRaw);
      body(pinger);
    }));
  }
  std::unique_ptr<test::TestNetwork> net_;
};

TEST_P(IcmpInTestNetwork, TtlExpiryNamesEachRouterAndTheTargetAnswersAtItsDistance) {
  WithPinger(Quick(), [](IcmpPinger& pinger) {
    // Every router takes one off the TTL, so TTL 2 dies at the second router and 4 is the first
    // value that reaches the target.
    struct {
      int ttl;
      int status;
      const char* from;
    } hops[] = {{1, kEchoTtlExpired, test::kRouter1},
                {2, kEchoTtlExpired, test::kRouter2},
                {3, kEchoTtlExpired, test::kRouter3},
                {4, kEchoOk, test::kTarget},
                {260, kEchoOk, test::kTarget} /* low 8 bits: 4 */};
    for (const auto& h : hops) {
      Echoed e = EchoOnce(pinger, test::kTarget, h.ttl);
      EXPECT_EQ(e.status, h.status) << "TTL " << h.ttl;
      EXPECT_EQ(e.from, h.from) << "TTL " << h.ttl;
      EXPECT_GE(e.rtt, 0) << "TTL " << h.ttl;
    }
    // The second target lies behind the same routers, so TTL 3 ends at the third one here as well.
    EXPECT_EQ(EchoOnce(pinger, test::kTargetSecond, 3).from, test::kRouter3);
  });
}

TEST_P(IcmpInTestNetwork, ASilentRouterIsATimeoutAndAStopEndsTheWait) {
  ASSERT_TRUE(net_->Configure("silent", "r2"));
  // Lives outside the lambda because the pingers poll its descriptor; it must outlast them.
  Event stop(true);
  ProbeOptions options = Quick(400);
  options.abortFd = stop.PollFd();
  WithPinger(options, [&](IcmpPinger& pinger) {
    LogCapture log;
    int64_t start = NowMs();
    // TTL 2 expires at the router that was just silenced, so nothing comes back.
    Echoed e = EchoOnce(pinger, test::kTarget, 2);
    EXPECT_EQ(e.status, kEchoFailed);
    EXPECT_EQ(e.from, "");
    EXPECT_EQ(e.rtt, -1);
    // 10 ms less than the 400 ms limit, as room for rounding.
    EXPECT_GE(NowMs() - start, 390);
    EXPECT_EQ(log.Count("IcmpSendEcho return Failed!  0"), 1);
    // the next request is not confused by anything late
    EXPECT_EQ(EchoOnce(pinger, test::kTarget, 3).from, test::kRouter3);

    ProbeOptions slow = options;
    // Twenty seconds, so that an end within two can only come from the stop event and not from the
    // time limit.
    slow.pingTimeOutMs = 20000;
    IcmpPinger patient(slow);
    std::thread stopper([&] {
      // Gives the echo time to be waiting already when the event is set.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      stop.Set();
    });
    start = NowMs();
    EXPECT_EQ(EchoOnce(patient, test::kTarget, 2).status, kEchoFailed);
    EXPECT_LT(NowMs() - start, 2000) << "the stop event must end the wait";
    // The thread must be joined before its object goes, or std::terminate is called. The checks
    // above are therefore EXPECT: an ASSERT would return past this line.
    stopper.join();
  });
}

TEST_P(IcmpInTestNetwork, SeveralPingersInOneProcessNeverTakeEachOthersAnswers) {
  WithPinger(Quick(), [](IcmpPinger& first) {
    // Made on the thread that is inside the client namespace, so both sockets see the same
    // network.
    IcmpPinger second(Quick());
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (IcmpPinger* p : {&first, &second})
      threads.emplace_back([p, &wrong] {
        for (int i = 0; i < 20; ++i) {
          // Runs through 1, 2, 3, 4 and starts again: i = 5 gives TTL 2, which must name the
          // second router. An answer meant for the other pinger, usually at another TTL, would
          // name the wrong address.
          int ttl = 1 + i % 4;
          Echoed e = EchoOnce(*p, test::kTarget, ttl);
          const char* expected[] = {test::kRouter1, test::kRouter2, test::kRouter3, test::kTarget};
          // A lost answer counts as wrong too, since a failed echo leaves `from` empty.
          if (e.from != expected[ttl - 1]) ++wrong;
        }
      });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
  });
}

// Sends from a raw socket to 127.0.0.1 the host-unreachable a router
// would send for our echo request `id`/`sequence` to 203.0.113.9.
bool SendUnreachableFor(uint16_t id, uint16_t sequence) {
  int fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) return false;
  std::vector<uint8_t> quoted = BuildEchoRequest(id, sequence, 0);
  const uint8_t ip[20] = {0x45, 0, 0, 28, 0, 1, 0, 0, 64, IPPROTO_ICMP, 0, 0, 127, 0, 0, 1, 203, 0, 113, 9};
  std::vector<uint8_t> error = {3 /* unreachable */, 1 /* host */, 0, 0, 0, 0, 0, 0};
  error.insert(error.end(), ip, ip + sizeof ip);
  // An ICMP error quotes the IP header and the first 8 bytes of the packet it is about, here the
  // whole echo header with identifier and sequence. The kernel uses them to find the socket. The
  // message is 8 + 20 + 8 = 36 bytes long.
  error.insert(error.end(), quoted.begin(), quoted.begin() + 8);
  // Computed while the two checksum bytes are still 0, as the ICMP checksum requires, then stored
  // high byte first: 0x1234 becomes 0x12, 0x34.
  const uint16_t sum = IcmpChecksum(error);
  error[2] = static_cast<uint8_t>(sum >> 8);
  error[3] = static_cast<uint8_t>(sum);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool sent = sendto(fd, error.data(), error.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
                    static_cast<ssize_t>(error.size());
  close(fd);
  return sent;
}

TEST_P(IcmpInTestNetwork, ALateErrorForAnotherEchoNeverCostsTheAnswerBesideIt) {
  // A datagram socket keeps errors in a queue of their own and says so with
  // POLLERR; reading them must leave the answer in the receive queue there.
  if (std::string(GetParam()) != "datagram") GTEST_SKIP() << "a raw socket has no error queue";
  WithPinger(Quick(300), [](IcmpPinger& pinger) {
    sockaddr_in local{};
    socklen_t len = sizeof local;
    // For a datagram ICMP socket the local port is the echo identifier. The error must quote
    // exactly this one, or the kernel would not hand it to this socket.
    ASSERT_EQ(getsockname(pinger.Fd(), reinterpret_cast<sockaddr*>(&local), &len), 0);
    const uint16_t id = ntohs(local.sin_port);  // the kernel's identifier of the socket
    for (int round = 0; round < 5; ++round) {
      // Each round quotes another sequence number, 0x7000 to 0x7004, as that of an echo the pinger
      // is not waiting for.
      ASSERT_TRUE(SendUnreachableFor(id, static_cast<uint16_t>(0x7000 + round)));
      // No events are requested: poll reports POLLERR regardless, and a mere answer in the receive
      // queue cannot end this wait. Once it returns 1, the error is in place before the echo
      // starts.
      pollfd waiting{pinger.Fd(), 0, 0};
      ASSERT_EQ(poll(&waiting, 1, 1000), 1);
      ASSERT_TRUE(waiting.revents & POLLERR) << "the error waits in the socket";
      Echoed e = EchoOnce(pinger, "127.0.0.1");
      EXPECT_EQ(e.status, kEchoOk) << "round " << round;
      EXPECT_EQ(e.from, "127.0.0.1") << "round " << round;
    }
  });
}

// Runs each TEST_P of the fixture once per kind. The strings are both the argument of the "icmp"
// command and what WithPinger compares the socket kind with.
INSTANTIATE_TEST_SUITE_P(BothSockets, IcmpInTestNetwork, ::testing::Values("datagram", "raw"));

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(TcpProbeInTestNetwork, UnansweredConnectWaitsForTheLimitOrTheStopEvent) {
  std::string reason;
  auto net = test::TestNetwork::Build(reason);
  if (!net) GTEST_SKIP() << reason;
  ASSERT_TRUE(test::RunInNamespace(net->Namespace("c"), [] {
    // 203.0.113.99 does not exist: r3 finds no one to hand the SYN to.
    ProbeOptions options = Quick();
    options.tcpConnectTimeoutS = 1;
    int64_t start = NowMs();
    EXPECT_EQ(TcpProbe(options).Probe("203.0.113.99", 80), -1);
    // The limit is 1000 ms; 10 ms are left for rounding.
    EXPECT_GE(NowMs() - start, 990);
    EXPECT_LT(NowMs() - start, 2500);

    Event stop(true);
    // Far beyond the two seconds allowed below, so only the stop event can make the second probe
    // end in time.
    options.tcpConnectTimeoutS = 30;
    options.abortFd = stop.PollFd();
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      stop.Set();
    });
    start = NowMs();
    EXPECT_EQ(TcpProbe(options).Probe("203.0.113.99", 80), -1);
    EXPECT_LT(NowMs() - start, 2000) << "the stop event ends the wait";
    // Joined before `stop` and the thread object are destroyed, since the thread still refers to
    // the event.
    stopper.join();
  }));
}

}  // namespace
}  // namespace corvane

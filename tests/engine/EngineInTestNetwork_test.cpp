// The engine with the real probes in the namespaced test network: route
// discovery through three routers, the MaxHops cut-off, a silent router,
// loss and outage classification with nftables drops, and the concurrent
// check on both ICMP sockets. Needs root.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <tuple>

#include "engine/CheckAlarm.h"
#include "EngineHarness.h"
#include "TestNetwork.h"

namespace corvane {
namespace {

using test::EngineHarness;

// Every test builds its own network in SetUp and keeps it in net_, so what one test changes with
// Configure does not reach the next.
class EngineInTestNetwork : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    net_ = test::TestNetwork::Build(reason);
    // A null network means it could not be built, with the cause in `reason`. Skipping here keeps
    // gtest from running the test body, so the bodies use net_ without checking it.
    if (!net_) GTEST_SKIP() << reason;
  }
  // Runs `body` with an engine (real probes) living in the client namespace.
  void InClient(const std::function<void(EngineHarness&)>& body) {
    // The harness is made inside the callback, so engine and probes come to life in the client's
    // namespace. A failed ASSERT in `body` returns from `body` alone: StopEngine still runs, and
    // the test goes on after InClient.
    ASSERT_TRUE(test::RunInNamespace(net_->Namespace("c"), [&] {
      EngineHarness h(SystemProbesFactory());
      // Milliseconds one unanswered echo costs; the time limits in the tests below are worked out
      // from it.
      h.settings->PingTimeOut = 300;
      h.engine->StartEngine();
      body(h);
      h.engine->StopEngine();
    }));
  }
  std::unique_ptr<test::TestNetwork> net_;
};

// Shows a path by the address in slot 0 of each node. The local node is written as "local", so the
// expected lists need not know this machine's own address.
std::vector<std::string> PathAddresses(const std::vector<NodePtr>& path) {
  std::vector<std::string> out;
  for (const auto& n : path) out.push_back(n->nType == kNodeTypeLocal ? "local" : GetText(n->addr[0].szAddr));
  return out;
}

TEST_F(EngineInTestNetwork, RouteScanFindsEachRouter) {
  InClient([](EngineHarness& h) {
    NodePtr target = h.map->AddNode(test::kTarget, 600, 300, 0, "far", false, true);
    ASSERT_TRUE(h.RunScan());
    EXPECT_EQ(
        PathAddresses(h.map->CurrentPath()),
        (std::vector<std::string>{"local", test::kRouter1, test::kRouter2, test::kRouter3, test::kTarget}));
    // The local node is hop 0 and the three routers are 1 to 3, which leaves 4 for the target.
    EXPECT_EQ(target->nHop, 4);
    EXPECT_GE(target->nRtt, 0);
  });
}

TEST_F(EngineInTestNetwork, MaxHopsAndASilentRouter) {
  ASSERT_TRUE(net_->Configure("silent", "r2"));
  InClient([](EngineHarness& h) {
    // The target is four hops away, so a limit of 3 ends the trace at the third router, before any
    // echo can reach the target.
    h.settings->MaxHops = 3;
    h.settings->IsCreateNetOutNode = 1;
    NodePtr target = h.map->AddNode(test::kTarget, 600, 300, 0, "far", false, true);
    ASSERT_TRUE(h.RunScan());
    // A router that does not answer has no address to show. Its node is named after the last one
    // that did, with a star in front, so hop 2 is found under "*" and the address of router 1.
    const std::string pseudo = std::string("*") + test::kRouter1;
    EXPECT_EQ(PathAddresses(h.map->CurrentPath()),
              (std::vector<std::string>{"local", test::kRouter1, pseudo, test::kRouter3, test::kTarget}));
    // The target still closes the path, but with the hop count where the trace stopped and, as it
    // never answered, no response time.
    EXPECT_EQ(target->nHop, 3) << "cut off at MaxHops";
    EXPECT_EQ(target->nRtt, -1);
    NodePtr silent = h.map->FindByAddress(pseudo);
    ASSERT_TRUE(silent);
    EXPECT_EQ(silent->nHop, 2);
  });
}

TEST_F(EngineInTestNetwork, LossAndOutageAreClassified) {
  ASSERT_TRUE(net_->Configure("loss", "2"));  // every second echo to the target is dropped
  InClient([](EngineHarness& h) {
    h.settings->IsAlert = 1;
    h.settings->IsAlertPingLost = h.settings->IsAlertPingNetOut = 1;
    NodePtr good = h.Add(test::kRouter3, "r3");
    NodePtr lossy = h.Add(test::kTarget, "target");
    NodePtr down = h.Add("203.0.113.99", "nobody");
    ASSERT_TRUE(h.RunCheck());
    EXPECT_EQ(good->addr[0].nState, kStateGood);
    // An address that answers cleanly is done after three echoes; the lossy one below goes on to
    // five.
    EXPECT_EQ(good->addr[0].nSent, 3);
    EXPECT_EQ(lossy->addr[0].nState, kStateLossy);
    EXPECT_EQ(lossy->addr[0].nSent, 5);
    EXPECT_EQ(lossy->addr[0].nLost, 3) << "dropped: first, third, fifth";
    // 3 lost of 5 sent: 3 * 100 / 5 = 60 percent.
    EXPECT_EQ(lossy->addr[0].nLossRate, 60);
    EXPECT_EQ(down->addr[0].nState, kStateDown);
    EXPECT_EQ(down->nRtt, -1);
    // One alarm for the lossy address and one for the dead one; the good address raises none.
    EXPECT_EQ(h.alarm.calls.size(), 2u);
  });
}

// A TCP listener on the target host's second address, open while the object lives (the
// kernel completes connections without an accept).
class TargetListener {
 public:
  TargetListener(const test::TestNetwork& net, int port) {
    // A socket belongs to the network namespace it was created in, so it goes on listening there
    // after the callback has returned and can be closed from outside.
    test::RunInNamespace(net.Namespace("t"), [&] {
      fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in at{};
      at.sin_family = AF_INET;
      at.sin_port = htons(static_cast<uint16_t>(port));
      inet_pton(AF_INET, test::kTargetSecond, &at.sin_addr);
      int on = 1;
      setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      // Nobody accepts, so finished connections stay queued and the backlog has to hold those of
      // all the runs. If socket() failed, bind fails on -1 and ends in the same branch, which ok()
      // reports.
      if (bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(fd_, 64) != 0) {
        close(fd_);
        fd_ = -1;
      }
    });
  }
  ~TargetListener() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The same map checked one by one and with many in flight, on either ICMP
// socket: every address ends in the same state.
TEST_F(EngineInTestNetwork, ConcurrentCheckGivesEveryAddressTheStateOfTheOneByOneCheck) {
  ASSERT_TRUE(net_->Configure("loss", "2"));
  TargetListener listener(*net_, 8080);
  ASSERT_TRUE(listener.ok());
  // One table for all four runs (two socket kinds, each with concurrency 1 and 32). Neither the
  // way of sending nor the number in flight may change a state.
  struct Expected {
    const char* name;
    int state;
  } expected[] = {{"good", kStateGood},  {"lossy", kStateLossy},    {"down", kStateDown},
                  {"open", kStateGood},  {"closed", kStateTcpDown}, {"silent", kStateTcpDown},
                  {"second", kStateGood}};
  for (const char* socketKind : {"raw", "datagram"}) {
    ASSERT_TRUE(net_->Configure("icmp", socketKind));
    // 1 is the one-by-one check; 32 is more than the seven addresses, so none has to wait for a
    // free place.
    for (int concurrency : {1, 32}) {
      InClient([&](EngineHarness& h) {
        h.settings->CheckConcurrency = concurrency;
        // Keeps the attempt on "silent" short, where nothing answers at all. "closed" has a live
        // host without a listener, and both must end as kStateTcpDown.
        h.settings->TcpConnectTimeout = 1;
        h.Add(test::kRouter1, "good");
        h.Add(test::kTarget, "lossy");
        h.Add("203.0.113.99", "down");
        for (auto [name, port, address] :
             {std::tuple{"open", 8080, test::kTargetSecond}, std::tuple{"closed", 8081, test::kRouter3},
              std::tuple{"silent", 80, "203.0.113.98"}}) {
          NodePtr n = h.Add(address, name);
          // Set before RunCheck, so the check already finds a TCP address here.
          n->bTcpCheck = 1;
          n->nTcpPort = port;
        }
        h.Add(test::kRouter2, "second");
        ASSERT_TRUE(h.RunCheck());
        // Nodes are looked up by name because results may arrive in another order than the map's.
        for (const Expected& e : expected) {
          NodePtr n;
          for (size_t i = 0; i < h.map->NodeCount(); ++i)
            if (GetText(h.map->NodeAt(i)->szName) == e.name) n = h.map->NodeAt(i);
          ASSERT_TRUE(n) << e.name;
          EXPECT_EQ(n->addr[0].nState, e.state) << e.name << " at " << concurrency << " on " << socketKind;
        }
        // The harness records kCodeSlotDone plus the slot number. Each node here has one address,
        // in slot 0, so the plain code counts finished addresses.
        EXPECT_EQ(std::count_if(h.codes.begin(), h.codes.end(), [](int c) { return c == kCodeSlotDone; }), 7)
            << "one result per address at " << concurrency << " on " << socketKind;
      });
    }
  }
}

// Dead addresses first on the map, live ones after: with all in flight the
// live ones end first, and the whole check takes far less than the dead
// ones one after another (20 x 5 x 300 ms).
TEST_F(EngineInTestNetwork, ConcurrentCheckWaitsForTheDeadAddressesTogether) {
  InClient([](EngineHarness& h) {
    h.settings->CheckConcurrency = 32;
    std::vector<NodePtr> dead;
    for (int i = 0; i < 20; ++i) dead.push_back(h.Add("203.0.113." + std::to_string(100 + i), "dead"));
    NodePtr live1 = h.Add(test::kTarget, "live");
    NodePtr live2 = h.Add(test::kTargetSecond, "live");
    const auto start = std::chrono::steady_clock::now();
    // The wait is longer than the 15 seconds allowed below, so a slow check fails on its measured
    // time and not on the pump's timeout.
    ASSERT_TRUE(h.RunCheck(30000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    std::vector<int> doneOrder;
    for (const auto& m : h.messages)
      if (m.code == kCodeSlotDone) doneOrder.push_back(m.node);
    ASSERT_EQ(doneOrder.size(), 22u) << "each address once";
    EXPECT_EQ(std::set<int>(doneOrder.begin(), doneOrder.end()).size(), 22u);
    // Compared as a set, since either live address may finish first. A dead one needs five
    // timeouts of 300 ms, 1.5 seconds, before it is given up.
    EXPECT_EQ(std::set<int>(doneOrder.begin(), doneOrder.begin() + 2),
              (std::set<int>{live1->nId, live2->nId}));
    for (const NodePtr& n : dead) EXPECT_EQ(n->addr[0].nState, kStateDown);
    EXPECT_EQ(live1->addr[0].nState, kStateGood);
    EXPECT_EQ(live2->addr[0].nState, kStateGood);
  });
}

// The check hands its messages over in groups, but none waits while the
// check waits: an address whose echo goes unanswered is shown under way
// (frame and check line) long before its time-out.
TEST_F(EngineInTestNetwork, AnAddressIsShownUnderWayWhileItsEchoWaits) {
  for (int concurrency : {1, 32}) {
    InClient([&](EngineHarness& h) {
      h.settings->CheckConcurrency = concurrency;
      h.settings->PingTimeOut = 3000;
      h.settings->IsShowPingLine = 1;
      h.Add("203.0.113.99", "nobody");
      const auto start = std::chrono::steady_clock::now();
      h.engine->StartNetworkCheck();
      ASSERT_TRUE(h.PumpUntil([&] { return std::count(h.codes.begin(), h.codes.end(), kCodeCheckLine) > 0; }))
          << concurrency;
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500)) << concurrency;
      EXPECT_EQ(h.codes.front(), kCodeInProgress) << concurrency;
      EXPECT_EQ(std::count(h.codes.begin(), h.codes.end(), kCodeAttempt), 0) << "the echo still waits";
    });
  }
}

TEST_F(EngineInTestNetwork, EngineStopEndsAConcurrentCheckWithEchoesInFlight) {
  InClient([](EngineHarness& h) {
    h.settings->CheckConcurrency = 32;
    // With 20 seconds per echo no address can finish during the test, so the stop meets echoes
    // that are still waiting.
    h.settings->PingTimeOut = 20000;
    for (int i = 0; i < 40; ++i) h.Add("203.0.113." + std::to_string(100 + i), "dead");
    h.engine->StartNetworkCheck();
    // 32 of the 40 addresses fill every place while 8 still queue, so the stop has to end both
    // kinds.
    ASSERT_TRUE(
        h.PumpUntil([&] { return std::count(h.codes.begin(), h.codes.end(), kCodeInProgress) >= 32; }));
    const auto start = std::chrono::steady_clock::now();
    // Has to break off the wait for the echoes and not sit out their timeout. InClient stops the
    // engine once more afterwards, so a second stop must do no harm.
    h.engine->StopEngine();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kThreadStopWaitMs));
    // The end message may still be queued when StopEngine returns. The result is not looked at
    // here because the next line checks the count.
    h.PumpUntil([&] { return h.checkEnds == 1; }, 2000);
    EXPECT_EQ(h.checkEnds, 1);
    // Addresses broken off get no result, so a stop is not taken for an outage.
    EXPECT_EQ(std::count(h.codes.begin(), h.codes.end(), kCodeSlotDone), 0);
  });
}

}  // namespace
}  // namespace corvane

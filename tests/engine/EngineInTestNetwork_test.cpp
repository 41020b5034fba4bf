// The engine with the real probes in the namespaced test network: route
// discovery through three routers, the MaxHops cut-off, a silent router,
// and loss and outage classification with nftables drops. Needs root.
#include <gtest/gtest.h>

#include "engine/CheckAlarm.h"
#include "EngineHarness.h"
#include "TestNetwork.h"

namespace corvane {
namespace {

using test::EngineHarness;

class EngineInTestNetwork : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    net_ = test::TestNetwork::Build(reason);
    if (!net_) GTEST_SKIP() << reason;
  }
  // Runs `body` with an engine (real probes) living in the client namespace.
  void InClient(const std::function<void(EngineHarness&)>& body) {
    ASSERT_TRUE(test::RunInNamespace(net_->Namespace("c"), [&] {
      EngineHarness h(SystemProbesFactory());
      h.settings->PingTimeOut = 300;
      h.engine->StartEngine();
      body(h);
      h.engine->StopEngine();
    }));
  }
  std::unique_ptr<test::TestNetwork> net_;
};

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
    EXPECT_EQ(target->nHop, 4);
    EXPECT_GE(target->nRtt, 0);
  });
}

TEST_F(EngineInTestNetwork, MaxHopsAndASilentRouter) {
  ASSERT_TRUE(net_->Configure("silent", "r2"));
  InClient([](EngineHarness& h) {
    h.settings->MaxHops = 3;
    h.settings->IsCreateNetOutNode = 1;
    NodePtr target = h.map->AddNode(test::kTarget, 600, 300, 0, "far", false, true);
    ASSERT_TRUE(h.RunScan());
    const std::string pseudo = std::string("*") + test::kRouter1;
    EXPECT_EQ(PathAddresses(h.map->CurrentPath()),
              (std::vector<std::string>{"local", test::kRouter1, pseudo, test::kRouter3, test::kTarget}));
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
    EXPECT_EQ(good->addr[0].nSent, 3);
    EXPECT_EQ(lossy->addr[0].nState, kStateLossy);
    EXPECT_EQ(lossy->addr[0].nSent, 5);
    EXPECT_EQ(lossy->addr[0].nLost, 3) << "dropped: first, third, fifth";
    EXPECT_EQ(lossy->addr[0].nLossRate, 60);
    EXPECT_EQ(down->addr[0].nState, kStateDown);
    EXPECT_EQ(down->nRtt, -1);
    EXPECT_EQ(h.alarm.calls.size(), 2u);
  });
}

}  // namespace
}  // namespace corvane

/*
 * Checks how stored slot results turn into a node's health, the counts, the list of bad nodes and
 * the tooltip text. Nodes are built by hand, without an engine or probes, so each verdict depends
 * on the given slots alone. The helper Node fills them, and a kUnset slot keeps its address but no
 * check time, which is what marks it as unchecked.
 */
#include "engine/NodeHealth.h"

#include <gtest/gtest.h>

#include "engine/CheckAlarm.h"
#include "foundation/TextUtil.h"

namespace corvane {
namespace {

constexpr int kUnset = -100;  // slot never checked
constexpr int32_t kWhen = 1766100000;

struct Slot {
  const char* addr;
  int state;  // kUnset: never checked
  int avgRtt = 0;
};

// Builds a node from the listed slots, which must fit in HOSTINFO's addr array. The index moves on
// before the time is set, so slot 0 gets kWhen + 1 and slot 1 gets kWhen + 2; distinct times let a
// test tell which check was the latest.
NodePtr Node(const char* name, std::initializer_list<Slot> slots) {
  HOSTINFO h = ZeroHostInfo();
  SetText(h.szName, name);
  int i = 0;
  for (const Slot& s : slots) {
    ADDRINFO& a = h.addr[i++];
    SetText(a.szAddr, s.addr);
    // The skipped slot still counts in nAddrCount, since i has already advanced.
    if (s.state == kUnset) continue;
    a.nState = s.state;
    a.nAvgRtt = s.avgRtt;
    a.tChecked = kWhen + i;
  }
  h.nAddrCount = i;
  return std::make_shared<MapNode>(h);
}

TEST(NodeHealth, JudgesTheCheckedSlots) {
  struct Case {
    std::initializer_list<Slot> slots;
    NodeHealth health;
  } cases[] = {
      {{}, NodeHealth::kUnchecked},
      {{{"192.0.2.1", kUnset}}, NodeHealth::kUnchecked},
      {{{"192.0.2.1", kStateGood}}, NodeHealth::kGood},
      {{{"192.0.2.1", kStateSlow}}, NodeHealth::kWarning},
      {{{"192.0.2.1", kStateLossy}}, NodeHealth::kWarning},
      {{{"192.0.2.1", kStateDown}}, NodeHealth::kDown},
      {{{"192.0.2.1", kStateTcpDown}}, NodeHealth::kDown},  // red frame too
      // One bad slot makes the node bad; the worst counts.
      {{{"192.0.2.1", kStateGood}, {"192.0.2.2", kStateSlow}}, NodeHealth::kWarning},
      {{{"192.0.2.1", kStateSlow}, {"192.0.2.2", kStateDown}}, NodeHealth::kDown},
      // A slot not checked (yet) does not decide.
      {{{"192.0.2.1", kStateGood}, {"192.0.2.2", kUnset}}, NodeHealth::kGood},
  };
  for (const auto& c : cases) {
    const NodePtr node = Node("n", c.slots);
    EXPECT_EQ(HealthOf(*node), c.health) << AddressListText(*node);
  }
}

TEST(NodeHealth, CountsAndListsTheNodesNotGood) {
  const NodePtr good = Node("good", {{"192.0.2.1", kStateGood}});
  const NodePtr slow = Node("slow", {{"192.0.2.2", kStateSlow}});
  const NodePtr down1 = Node("down1", {{"192.0.2.3", kStateDown}});
  const NodePtr fresh = Node("fresh", {{"192.0.2.4", kUnset}});
  const NodePtr down2 = Node("down2", {{"192.0.2.5", kStateTcpDown}});
  const std::vector<NodePtr> nodes{good, slow, down1, fresh, down2};
  // The counts run good, warning, down. The unchecked node falls in none of them, so five nodes
  // add up to four.
  EXPECT_EQ(CountHealth(nodes), (HealthCounts{1, 1, 2}));
  EXPECT_EQ(HealthCountsText(CountHealth(nodes)), "正常 1  告警 1  中断 2");
  // Down nodes come first and keep their input order; slow follows although it precedes down1 in
  // the input.
  EXPECT_EQ(NodesNotGood(nodes), (std::vector<NodePtr>{down1, down2, slow}));
  EXPECT_EQ(NotGoodLine(*down1), "中断  down1 (192.0.2.3)");
  EXPECT_EQ(CountHealth({}), HealthCounts{});
}

TEST(NodeHealth, TooltipShowsEachAddressAndTheLastCheck) {
  const NodePtr node =
      Node("边界路由", {{"192.0.2.1", kStateGood, 12}, {"192.0.2.2", kStateDown, 0}, {"192.0.2.3", kUnset}});
  // The latest time is that of the second slot, kWhen + 2, even though that check found it down.
  // Formatting it with the same local-time function keeps the test independent of the time zone.
  const std::string when = LocalTimeText(static_cast<std::time_t>(kWhen + 2), kRecordTimeFormat);
  EXPECT_EQ(NodeTooltipText(*node),
            "边界路由\n"
            "192.0.2.1  网络良好  12 ms\n"
            "192.0.2.2  网络中断  无响应\n"
            "192.0.2.3  未检测\n"
            "最后检测: " +
                when);
  // No name: the addresses name it; never checked: said so.
  const NodePtr unnamed = Node("", {{"198.51.100.1", kUnset}});
  EXPECT_EQ(NodeTooltipText(*unnamed), "198.51.100.1\n198.51.100.1  未检测\n最后检测: 未检测");
}

}  // namespace
}  // namespace corvane

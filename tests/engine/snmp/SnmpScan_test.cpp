// The SNMP scan of the engine against a real snmpd: value texts into the
// monitors, thresholds and alarms, rows, the time-out and the next node.
#include <gtest/gtest.h>

#include <mutex>

#include "EngineHarness.h"
#include "TestNetwork.h"
#include "engine/SnmpThresholds.h"
#include "snmp/HeldAnswerAgent.h"
#include "snmp/SnmpAgent.h"

namespace corvane {
namespace {

using test::EngineHarness;
using test::SnmpAgent;

// Keeps the SNMP rows the engine hands over and accepts ping rows without storing them. The lock
// lets the engine record from a thread of its own; the tests read the rows once Scan has returned.
class SnmpRows : public ResultRecorder {
 public:
  bool RecordPing(const PingRow&) override { return true; }
  bool RecordSnmp(const SnmpRow& row) override {
    std::lock_guard lock(mutex);
    rows.push_back(row);
    return true;
  }
  std::mutex mutex;
  std::vector<SnmpRow> rows;
};

// One monitor to be set on a node. `cond` is a character: '>', '<' or '=' compares the value with
// the threshold, and '0' sets no condition, so the value is only read.
struct Monitor {
  const char* oid;
  int cond;
  int threshold;
};

class SnmpScanTest : public ::testing::Test {
 protected:
  // Recorder, port and switches are all in place before the engine starts. Without an agent the
  // engine is never started.
  void SetUp() override {
    if (!agent_.Available()) GTEST_SKIP() << agent_.Reason();
    h_.settings->SnmpPort = agent_.Port();  // the agents' port of the settings
    h_.engine->SetRecorder(&rows_);
    h_.settings->IsAlert = 1;
    h_.settings->IsAlertSnmp = 1;
    h_.settings->IsRecordSnmp = 1;
    h_.engine->StartEngine();
  }
  // Adds a node that is checked by SNMP and fills its monitors from the front, named "m1", "m2"
  // and so on, the names that appear in alarm texts. The list must fit into the node's snmpMon
  // array.
  NodePtr Node(const std::string& name, std::vector<Monitor> monitors,
               const std::string& community = "public") {
    // The map keeps addresses unique: each node is added with its own, then
    // pointed at the one agent.
    NodePtr n = h_.Add("127.0.1." + std::to_string(++nodes_), name);
    SetText(n->addr[0].szAddr, "127.0.0.1");
    n->bSnmpCheck = 1;
    SetText(n->szCommunity, community);
    for (size_t i = 0; i < monitors.size(); ++i) {
      SetText(n->snmpMon[i].szName, "m" + std::to_string(i + 1));
      SetText(n->snmpMon[i].szOid, monitors[i].oid);
      n->snmpMon[i].nCond = monitors[i].cond;
      n->snmpMon[i].nThreshold = monitors[i].threshold;
    }
    return n;
  }
  // Starts a scan and pumps until it is over; false when that takes too long. An end in runEnds
  // stays there unless a test clears it, so in a second scan it is snmpBusy that makes this wait.
  // The default leaves room for a node that uses up its 5 s wait.
  bool Scan(int timeoutMs = 15000) {
    h_.engine->StartSnmpScan();
    return h_.PumpUntil([&] { return h_.engine->runFlags.snmpBusy == 0 && !h_.runEnds.empty(); }, timeoutMs);
  }
  static std::string Value(const NodePtr& n, int i) { return GetText(n->snmpMon[i].szValue); }

  SnmpAgent agent_;
  EngineHarness h_;
  SnmpRows rows_;
  int nodes_ = 0;
};

TEST_F(SnmpScanTest, ValuesAlarmsAndRowsOfOneReply) {
  NodePtr n = Node("core", {{test::kAgentUpTimeOid, '0', 0},
                            {test::kAgentCounterOid, '>', 2000000000},
                            {test::kAgentStringOid, '=', 12}});
  ASSERT_TRUE(Scan());
  // The agent's fixed up time: 86400 + 3600 + 60 + 1 = 90061 seconds.
  EXPECT_EQ(Value(n, 0), "活动时间: 1天1小时1分1秒");
  // Above 2147483647, so a counter taken for a signed 32-bit number would come out negative here
  // and miss its alarm.
  EXPECT_EQ(Value(n, 1), "3000000000");
  EXPECT_EQ(Value(n, 2), "12abc value");
  EXPECT_GT(n->tSnmpChecked, 0);
  ASSERT_EQ(h_.alarm.calls.size(), 2u);  // '>' on the counter, '=' on the leading 12
  EXPECT_NE(
      h_.alarm.calls[0].text.find("| 127.0.0.1(core) 监测目标: m2 值: 3000000000 > 告警阀值: 2000000000"),
      std::string::npos)
      << h_.alarm.calls[0].text;
  EXPECT_NE(h_.alarm.calls[1].text.find("监测目标: m3 值: 12abc value = 告警阀值: 12"), std::string::npos);
  EXPECT_EQ(h_.alarm.calls[0].title, "Snmp告警");
  EXPECT_EQ(h_.alarm.calls[0].soundFile, h_.settings->MidFileForSnmpOut);
  // One row for the node, not one for each monitor; index 1 is the counter, in the order the
  // monitors were set.
  ASSERT_EQ(rows_.rows.size(), 1u);
  EXPECT_EQ(rows_.rows[0].monitors[1].value, "3000000000");
  // No memory: the next scan raises them again.
  ASSERT_TRUE(Scan());
  EXPECT_EQ(h_.alarm.calls.size(), 4u);
}

TEST_F(SnmpScanTest, ALongStringIsCutTo255Characters) {
  NodePtr n = Node("long", {{test::kAgentLongStringOid, '0', 0}, {test::kAgentObjectIdOid, '0', 0}});
  ASSERT_TRUE(Scan());
  EXPECT_EQ(Value(n, 0), std::string(255, 'x'));
  // The second value of the same reply shows that cutting the 300-character string before it
  // disturbs nothing. An object id is written without a leading dot.
  EXPECT_EQ(Value(n, 1), "1.3.6.1.4.1.8072");
}

TEST_F(SnmpScanTest, AMistypedOidSkipsOnlyItsNode) {
  NodePtr typo = Node("typo", {{"sysUpTime.0", '0', 0}});
  NodePtr next = Node("next", {{test::kAgentIntegerOid, '0', 0}});
  ASSERT_TRUE(Scan());
  // Still 0 because the node was never read. The agent is up, so this comes from the OID, which is
  // a name and not numeric.
  EXPECT_EQ(typo->tSnmpChecked, 0);
  EXPECT_EQ(Value(next, 0), "-42");
}

TEST_F(SnmpScanTest, AWrongCommunityTimesOutAndTheNextNodeIsRead) {
  test::LogCapture log;
  NodePtr silent = Node("silent", {{test::kAgentIntegerOid, '0', 0}}, "wrong");
  // Set beforehand, so that a time-out which cleared or overwrote the last value would show.
  SetText(silent->snmpMon[0].szValue, "old");
  NodePtr next = Node("next", {{test::kAgentIntegerOid, '<', 0}});
  ASSERT_TRUE(Scan());
  // snmpd does not answer a request with an unknown community, so the scan can only see it as a
  // time-out.
  EXPECT_EQ(log.Count("Snmp Receive TimeOut!"), 1);
  EXPECT_EQ(Value(silent, 0), "old");
  EXPECT_EQ(silent->tSnmpChecked, 0);
  EXPECT_EQ(Value(next, 0), "-42");
  // Only the second node has a condition, and -42 < 0 meets it.
  EXPECT_EQ(h_.alarm.calls.size(), 1u);
}

TEST_F(SnmpScanTest, SkippedNodesAndASecondScanRefused) {
  // The condition would raise an alarm if the node were read, as -42 < 0, so the empty alarm list
  // below proves that it was skipped.
  NodePtr off = Node("off", {{test::kAgentIntegerOid, '<', 0}});
  off->bSnmpCheck = 0;
  NodePtr noOid = Node("no oid", {{"", '<', 0}});
  ASSERT_TRUE(Scan());
  EXPECT_EQ(Value(off, 0), "");
  EXPECT_EQ(off->tSnmpChecked, 0);
  EXPECT_EQ(noOid->tSnmpChecked, 0);
  EXPECT_TRUE(h_.alarm.calls.empty());
  EXPECT_TRUE(rows_.rows.empty());

  // Drops the end of the first scan, so that the count of 1 below belongs to what follows.
  h_.runEnds.clear();
  NodePtr slow = Node("slow", {{test::kAgentIntegerOid, '0', 0}}, "wrong");  // a 5 s wait keeps the scan busy
  h_.engine->StartSnmpScan();
  h_.engine->StartSnmpScan();  // refused: the view re-arms timer 8 at once
  // This end comes from the refused start: the 3 s allowed here are shorter than the 5 s the
  // running scan waits, and snmpBusy is still 1 right after.
  ASSERT_TRUE(h_.PumpUntil([&] { return h_.runEnds.size() == 1; }, 3000));
  EXPECT_EQ(h_.engine->runFlags.snmpBusy, 1);
  h_.engine->StopEngine();  // ends the wait
  EXPECT_EQ(h_.engine->runFlags.snmpBusy, 0);
}

TEST_F(SnmpScanTest, WithAlarmsOffRowsAreStillRecorded) {
  // Only the SNMP switch goes off; IsAlert stays on. The value 80 meets its condition, so the
  // missing alarm is due to the switch alone.
  h_.settings->IsAlertSnmp = 0;
  Node("quiet", {{test::kAgentEightyOid, '=', 80}});
  ASSERT_TRUE(Scan());
  EXPECT_TRUE(h_.alarm.calls.empty());
  EXPECT_EQ(rows_.rows.size(), 1u);
}

// A node whose agent answers only after the 5 s wait ran out: the late
// answer, which comes on the scan's one transport just before the next
// node's own, is never written into the next node; the silent node keeps
// its old value.
TEST(SnmpScanLate, ALateAnswerNeverReachesTheNextNode) {
  // Declared before the harness and so destroyed after it: the agent is there for as long as the
  // engine may send.
  test::HeldAnswerAgent agent;
  ASSERT_GT(agent.Port(), 0);
  EngineHarness h;
  h.settings->SnmpPort = agent.Port();
  h.engine->StartEngine();
  test::LogCapture log;
  NodePtr nodes[2];
  // Both nodes point at the same agent. It holds the first node's request, and the second node's
  // request then brings "late" and, 200 ms after it, "fresh".
  for (int i = 0; i < 2; ++i) {
    nodes[i] = h.Add("127.0.1." + std::to_string(i + 1), "n" + std::to_string(i + 1));
    SetText(nodes[i]->addr[0].szAddr, "127.0.0.1");
    nodes[i]->bSnmpCheck = 1;
    SetText(nodes[i]->szCommunity, "public");
    SetText(nodes[i]->snmpMon[0].szOid, test::kHeldAnswerOid);
    SetText(nodes[i]->snmpMon[0].szValue, "old");
  }
  h.engine->StartSnmpScan();
  ASSERT_TRUE(h.PumpUntil([&] { return h.engine->runFlags.snmpBusy == 0 && !h.runEnds.empty(); }, 15000));
  // Only the first node times out; the second must go on waiting past the late answer until its
  // own arrives.
  EXPECT_EQ(log.Count("Snmp Receive TimeOut!"), 1);
  EXPECT_EQ(GetText(nodes[0]->snmpMon[0].szValue), "old");
  EXPECT_EQ(nodes[0]->tSnmpChecked, 0);
  EXPECT_EQ(GetText(nodes[1]->snmpMon[0].szValue), "fresh");
}

// The threshold rule without an agent: a table of values, conditions and
// thresholds.
TEST(SnmpThresholds, ComparisonOnTheLeadingNumber) {
  // Comparisons are strict, so 80 is neither above nor below 80. Text without a leading number
  // counts as 0, which is why "abc" meets both '= 0' and '< 1'. Conditions other than the three
  // signs give no alarm, nor does an OID that is empty or just "1".
  const struct {
    const char* oid;
    const char* value;
    int cond;
    int threshold;
    bool alarm;
  } cases[] = {
      {"1.3.6.1.2.1.1.3.0", "81", '>', 80, true},
      {"1.3.6.1.2.1.1.3.0", "80", '>', 80, false},
      {"1.3.6.1.2.1.1.3.0", "79", '<', 80, true},
      {"1.3.6.1.2.1.1.3.0", "80", '<', 80, false},
      {"1.3.6.1.2.1.1.3.0", "80", '=', 80, true},
      {"1.3.6.1.2.1.1.3.0", "12abc", '=', 12, true},
      {"1.3.6.1.2.1.1.3.0", "abc", '=', 0, true},
      {"1.3.6.1.2.1.1.3.0", "abc", '<', 1, true},
      {"1.3.6.1.2.1.1.3.0", "5", '0', 80, false},
      {"1.3.6.1.2.1.1.3.0", "5", 'x', 80, false},
      {"", "5", '<', 80, false},
      {"1", "5", '<', 80, false},
  };
  for (const auto& c : cases) {
    SNMPMONITOR m{};
    SetText(m.szOid, c.oid);
    SetText(m.szName, "cpu");
    SetText(m.szValue, c.value);
    m.nCond = c.cond;
    m.nThreshold = c.threshold;
    auto text = SnmpThresholdAlarmText(m, "20261218120000", "192.0.2.1", "r1");
    EXPECT_EQ(text.has_value(), c.alarm) << c.oid << " " << c.value << " " << char(c.cond) << c.threshold;
    // Among the '>' cases only 81 against 80 raises an alarm, so the expected text can hold fixed
    // numbers. Another alarming '>' row would need its own text here.
    if (text && c.cond == '>') {
      EXPECT_EQ(*text, "Snmp: 20261218120000 | 192.0.2.1(r1) 监测目标: cpu 值: 81 > 告警阀值: 80");
    }
  }
}

}  // namespace
}  // namespace corvane

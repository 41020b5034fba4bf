// The network check with several addresses in flight, against scripted
// probes: the same map gives the same result for every address, the same
// messages per node and the same log lines as the one-by-one check; a stop
// or a cancel ends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <regex>
#include <thread>

#include "EngineHarness.h"
#include "TestNetwork.h"
#include "engine/CheckAlarm.h"

namespace corvane {
namespace {

using test::EngineHarness;

// Runs one scripted map at several values of CheckConcurrency and compares what each run leaves
// behind with the run at 1. Check sets up a new harness, fills it through BuildMap, runs the check
// once or more and gathers the results in an Outcome. Lists whose order depends on which address
// finishes first are sorted, while messages keep their order within a node, so plain equality is
// enough. The last two tests break off a running check, one with StopEngine and one with StopScan,
// and count what was posted.
struct Outcome {
  std::map<std::string, std::vector<int>> slots;  // address: sent, lost, rate, min, max, avg, state, prev
  std::map<int, std::vector<std::pair<int, int>>> perNode;  // nId: (code, rtt) in order
  std::vector<std::string> logLines;                        // sorted
  std::vector<std::string> alarms;                          // sorted
  std::vector<std::string> rows;                            // sorted
  int checkEnds = 0;
};

// A map with every answer pattern, TCP nodes, a node of several addresses
// whose first is down, and nodes the check leaves alone.
void BuildMap(EngineHarness& h) {
  struct Echo {
    const char* address;
    // Answers in order of the attempts, -1 for none; a single value serves every attempt.
    std::vector<int> rtts;
  } echoes[] = {
      {"192.0.2.10", {10}},           {"192.0.2.11", {-1}},         {"192.0.2.12", {-1, 20, -1, -1, -1}},
      {"192.0.2.13", {301}},          {"192.0.2.14", {10, -1, 10}}, {"192.0.2.15", {-2}},
      {"192.0.2.16", {-1}},           {"192.0.2.17", {5}},          {"198.51.100.18", {7, 8, 9}},
      {"198.51.100.19", {-1, -1, 4}}, {"203.0.113.20", {0}},
  };
  for (const Echo& e : echoes) h.net.SetEcho(e.address, e.rtts);
  int i = 0;
  for (const char* a : {"192.0.2.10", "192.0.2.11", "192.0.2.12", "192.0.2.13", "192.0.2.14", "192.0.2.15",
                        "198.51.100.18", "198.51.100.19", "203.0.113.20"})
    h.Add(a, "n" + std::to_string(i++));
  h.Add("192.0.2.16,192.0.2.17", "two");  // down first: the second is latched down
  NodePtr open = h.Add("192.0.2.30", "web");
  open->bTcpCheck = 1;
  open->nTcpPort = 8080;
  // Neither a port nor an answer is set for this node, so it stands for the TCP failure beside the
  // scripted one above.
  NodePtr closed = h.Add("192.0.2.31", "shut");
  closed->bTcpCheck = 1;
  h.net.SetTcp("192.0.2.30:8080", 6);
  NodePtr quiet = h.Add("192.0.2.40", "quiet");
  quiet->bNoPing = 1;
  h.Add("*192.0.2.41", "silent hop");
}

Outcome Check(int concurrency, int runs = 1) {
  EngineHarness h;
  test::LogCapture log;
  h.settings->CheckConcurrency = concurrency;
  h.settings->IsAlert = 1;
  h.settings->IsAlertPingLost = h.settings->IsAlertPingNetOut = h.settings->IsAlertPingSlow = 1;
  h.settings->IsAlertPingRecover = 1;
  // Needed for the row comparison: with the switch off no rows are recorded.
  h.settings->IsRecordPing = 1;
  h.engine->StartEngine();
  BuildMap(h);
  Outcome o;
  // The runs share one harness, so the slots keep nPrevState between them, and messages, log
  // lines, alarms and rows add up over the runs.
  for (int r = 0; r < runs; ++r) EXPECT_TRUE(h.RunCheck()) << "concurrency " << concurrency;
  for (size_t n = 0; n < h.map->NodeCount(); ++n) {
    const NodePtr node = h.map->NodeAt(n);
    for (int s = 0; s < AddrCount(*node); ++s) {
      const ADDRINFO& a = node->addr[s];
      // Keyed by address: two slots with the same address would overwrite each other, so the map
      // must not repeat one.
      o.slots[GetText(a.szAddr)] = {a.nSent,   a.nLost,   a.nLossRate, a.nMinRtt,
                                    a.nMaxRtt, a.nAvgRtt, a.nState,    a.nPrevState};
    }
  }
  // Messages with a negative node belong to no node and are left out. For an in-progress message
  // the rtt is replaced by 0, so only its code and its place in the order are compared.
  for (const auto& m : h.messages)
    if (m.node >= 0) o.perNode[m.node].push_back({m.code, m.code == kCodeInProgress ? 0 : m.rtt});
  // Keeps the lines of single attempts and those about the check itself; other log lines take no
  // part in the comparison.
  for (const std::string& line : log.Lines())
    if (line.rfind("Ping ", 0) == 0 || line.rfind("TCP连接", 0) == 0 ||
        line.find("网络检测") != std::string::npos)
      o.logLines.push_back(line);
  // Sorting removes the order of finishing but keeps duplicates, so a line logged twice still
  // makes two runs differ.
  std::sort(o.logLines.begin(), o.logLines.end());
  // Alarm texts carry the time of day: compared without it.
  const std::regex stamp(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");
  for (const auto& c : h.alarm.calls) o.alarms.push_back(std::regex_replace(c.text, stamp, "TIME"));
  std::sort(o.alarms.begin(), o.alarms.end());
  // checkedAt is left out, as the runs take place at different times.
  for (const auto& r : h.recorder.rows)
    o.rows.push_back(r.hostIp + " " + std::to_string(r.state) + " " + std::to_string(r.sent) + " " +
                     std::to_string(r.lost) + " " + std::to_string(r.avgRtt));
  std::sort(o.rows.begin(), o.rows.end());
  o.checkEnds = h.checkEnds;
  return o;
}

TEST(ConcurrentCheck, EveryAddressEndsAsInTheOneByOneCheck) {
  const Outcome one = Check(1);
  ASSERT_EQ(one.slots.size(), 16u);
  // Nine Ping nodes of one address, both addresses of "two" and the two TCP nodes make 13. The
  // node with bNoPing and the one whose address starts with * get no row.
  EXPECT_EQ(one.rows.size(), 13u) << "a row per checked address";
  // Two empty lists would compare equal below, so the run at 1 has to yield some alarms.
  EXPECT_FALSE(one.alarms.empty());
  // At 2, 3 and 8 some of the 13 checked addresses must wait for a free place; 32 and 256 leave
  // room for all of them at once.
  for (int n : {2, 3, 8, 32, 256}) {
    const Outcome many = Check(n);
    EXPECT_EQ(many.slots, one.slots) << "concurrency " << n;
    // The ids can be compared between runs because BuildMap adds the nodes in the same order to a
    // new harness.
    EXPECT_EQ(many.perNode, one.perNode) << "concurrency " << n << ": each node's messages, in its order";
    EXPECT_EQ(many.logLines, one.logLines) << "concurrency " << n;
    EXPECT_EQ(many.alarms, one.alarms) << "concurrency " << n;
    EXPECT_EQ(many.rows, one.rows) << "concurrency " << n << ": a row per address, once";
    EXPECT_EQ(many.checkEnds, 1) << "concurrency " << n;
  }
}

TEST(ConcurrentCheck, ASecondCheckComparesWithTheFirstAsTheOneByOneCheckDoes) {
  const Outcome one = Check(1, 2);
  // The last value of each slot is nPrevState; a first result stored in the wrong slot or not at
  // all would show there.
  EXPECT_EQ(Check(16, 2).slots, one.slots) << "prevState carried from the first check";
}

TEST(ConcurrentCheck, EngineStopEndsEveryAddressUnderWayAndPostsNoPartialResult) {
  EngineHarness h;
  h.settings->CheckConcurrency = 8;
  // A span this long leaves an address waiting after its first attempt, so the stop has to break
  // that wait to be quick.
  h.settings->PingTimeSpan = 60000;
  h.engine->StartEngine();
  for (int i = 0; i < 20; ++i) {
    const std::string a = "192.0.2." + std::to_string(100 + i);
    h.Add(a);
    h.net.SetEcho(a, {-1});
  }
  h.engine->StartNetworkCheck();
  // Eight is the limit set above, so every place is taken and 12 of the 20 addresses have not
  // begun when the stop comes.
  ASSERT_TRUE(h.PumpUntil([&] { return std::count(h.codes.begin(), h.codes.end(), 10000) >= 8; }));
  auto start = std::chrono::steady_clock::now();
  h.engine->StopEngine();
  // Below the time the stop would wait at most: the thread has to end by itself, not be given up
  // on.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kThreadStopWaitMs));
  // The end of the check reaches this thread as a message, so it must be pumped even though
  // StopEngine has returned.
  h.PumpUntil([&] { return h.checkEnds == 1; }, 2000);
  EXPECT_EQ(h.checkEnds, 1);
  EXPECT_EQ(std::count_if(h.messages.begin(), h.messages.end(),
                          [](const auto& m) { return m.code == kCodeAttempt && m.node >= 0; }),
            8)
      << "eight under way, one attempt each";
  EXPECT_EQ(std::count(h.codes.begin(), h.codes.end(), 20000), 0);
  EXPECT_TRUE(h.alarm.calls.empty());
}

TEST(ConcurrentCheck, ClearingTheBusyFlagCancelsTheRun) {
  EngineHarness h;
  h.settings->CheckConcurrency = 4;
  h.settings->PingTimeSpan = 50;
  h.engine->StartEngine();
  for (int i = 0; i < 40; ++i) h.Add("192.0.2." + std::to_string(100 + i));
  h.engine->StartNetworkCheck();
  // Waits for a few messages, so that the cancel meets a run under way and not one yet to begin.
  ASSERT_TRUE(h.PumpUntil([&] { return h.codes.size() >= 3; }));
  // Ends the run while the engine stays started; the end of the check must still be reported,
  // once.
  h.engine->StopScan();
  ASSERT_TRUE(h.PumpUntil([&] { return h.checkEnds == 1; }, 3000));
  // Fewer in-progress messages than nodes shows that some nodes were never begun after the cancel.
  EXPECT_LT(std::count(h.codes.begin(), h.codes.end(), kCodeInProgress), 40);
}

}  // namespace
}  // namespace corvane

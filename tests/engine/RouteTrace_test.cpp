// The route scan of the real engine against scripted hops.
#include <gtest/gtest.h>

#include "EngineHarness.h"
#include "TestNetwork.h"

namespace corvane {
namespace {

using test::EngineHarness;
using Hop = test::FakeNet::Hop;

// The same triple that a failed echo yields: status -1, no address, and -1 as the time.
const Hop kSilent{-1, "", -1};

// Adds a node that the scan traces. Nodes made with the harness's Add are passed over, as the one
// named "not a target" shows.
NodePtr Target(EngineHarness& h, const std::string& address, const std::string& name, int x = 600,
               int y = 300) {
  return h.map->AddNode(address, x, y, 0, name, false, true);
}

// Shows the local node as "local", so the expected lists do not depend on its address.
std::vector<std::string> PathNames(const std::vector<NodePtr>& path) {
  std::vector<std::string> names;
  for (const auto& n : path)
    names.push_back(n->nType == kNodeTypeLocal ? "local" : GetText(n->addr[0].szAddr));
  return names;
}

TEST(RouteTrace, RoutersBecomeNodesAndThePathEndsAtTheTarget) {
  EngineHarness h;
  test::LogCapture log;
  h.engine->StartEngine();
  NodePtr target = Target(h, "203.0.113.2", "far");
  // Entry n answers the echo with TTL n, as status, address and time. 11013 stands for a router on
  // the way and 0 for the target, which ends the trace.
  h.net.SetRoute("203.0.113.2", {{11013, "192.0.2.2", 1}, {11013, "192.0.2.6", 2}, {0, "203.0.113.2", 3}});
  ASSERT_TRUE(h.RunScan());
  EXPECT_EQ(PathNames(h.map->CurrentPath()),
            (std::vector<std::string>{"local", "192.0.2.2", "192.0.2.6", "203.0.113.2"}));
  // One scan fills both paths, so after the first scan they are equal.
  EXPECT_EQ(PathNames(h.map->HistoryPath()), PathNames(h.map->CurrentPath()));
  NodePtr r1 = h.map->FindByAddress("192.0.2.2");
  NodePtr r2 = h.map->FindByAddress("192.0.2.6");
  ASSERT_TRUE(r1 && r2);
  EXPECT_EQ(r1->nType, kNodeTypeDefaultIcon);
  EXPECT_EQ(r1->nHop, 1);
  EXPECT_EQ(r2->nHop, 2);
  EXPECT_EQ(target->nHop, 3);
  EXPECT_EQ(target->nRtt, 3);
  EXPECT_EQ(r1->crPath, kPathColours[0]);
  EXPECT_EQ(target->crPath, kPathColours[0]);
  // placement: two icon widths right of the previous hop, half an icon below the target
  const int iconX = h.settings->IconX, iconY = h.settings->IconY;
  // The first router has no router before it, so its place is measured from the local node. The
  // second is measured from the first.
  EXPECT_EQ(r1->rcIcon.left, h.map->LocalNode()->rcIcon.right + 2 * iconX);
  EXPECT_EQ(r2->rcIcon.left, r1->rcIcon.right + 2 * iconX);
  EXPECT_EQ(r1->rcIcon.top, target->rcIcon.bottom + iconY / 2 - iconY / 2);
  // No TTL 4: the answer of the target ends the trace.
  EXPECT_EQ(h.net.Ttls(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(log.Count("开始 TRACE far"), 1);
  EXPECT_EQ(log.Count("跟踪到节点(2) 192.0.2.6,  2ms"), 1);
  EXPECT_EQ(log.Count("到达目标(3) 203.0.113.2"), 1);
  // The target is the last node: its trace start announces the end of the
  // list, and the walk after its trace finds the end once more.
  EXPECT_EQ(h.runEnds, std::vector<RunKind>(2, RunKind::kRouteScan));
}

TEST(RouteTrace, SilentHopsCollapseIntoOneTimeoutNodeWhenSwitchedOn) {
  // Each round gets its own harness and log, so the counts of the first cannot leak into the
  // second.
  for (int create : {1, 0}) {
    EngineHarness h;
    test::LogCapture log;
    h.settings->IsCreateNetOutNode = create;
    h.engine->StartEngine();
    Target(h, "203.0.113.2", "far");
    // TTL 2 and 3 stay silent between two routers that answer, so there are two timeouts in a row
    // to collapse.
    h.net.SetRoute(
        "203.0.113.2",
        {{11013, "192.0.2.2", 1}, kSilent, kSilent, {11013, "192.0.2.10", 3}, {0, "203.0.113.2", 4}});
    ASSERT_TRUE(h.RunScan());
    if (create) {
      EXPECT_EQ(PathNames(h.map->CurrentPath()),
                (std::vector<std::string>{"local", "192.0.2.2", "*192.0.2.2", "192.0.2.10", "203.0.113.2"}));
      // The address is a star plus the last router that answered. Both silent hops therefore lead
      // to the same node, and the second one updates it to hop 3.
      NodePtr silent = h.map->FindByAddress("*192.0.2.2");
      ASSERT_TRUE(silent);
      EXPECT_EQ(silent->nType, kNodeTypeSilentHop);
      EXPECT_EQ(GetText(silent->szName), "3 超时  ") << "named after the last silent TTL";
      EXPECT_EQ(silent->nHop, 3);
      EXPECT_EQ(silent->nRtt, -1);
    } else {
      EXPECT_EQ(PathNames(h.map->CurrentPath()),
                (std::vector<std::string>{"local", "192.0.2.2", "192.0.2.10", "203.0.113.2"}));
      EXPECT_EQ(h.map->FindByAddress("*192.0.2.2"), nullptr);
    }
    // Each silent hop is logged by its own TTL, whether or not a node is made for it.
    EXPECT_EQ(log.Count("跟踪目标 203.0.113.2, 位置　*192.0.2.2, 第2跳, 超时"), 1) << create;
    EXPECT_EQ(log.Count("跟踪目标 203.0.113.2, 位置　*192.0.2.2, 第3跳, 超时"), 1) << create;
  }
}

TEST(RouteTrace, MaxHopsCutsTheTraceAndTheTargetIsUnreachable) {
  EngineHarness h;
  test::LogCapture log;
  // The target would answer at TTL 4, one hop past this limit, so its scripted answer is never
  // asked for.
  h.settings->MaxHops = 3;
  h.engine->StartEngine();
  NodePtr target = Target(h, "203.0.113.2", "far");
  h.net.SetRoute(
      "203.0.113.2",
      {{11013, "192.0.2.2", 1}, {11013, "192.0.2.6", 1}, {11013, "192.0.2.10", 1}, {0, "203.0.113.2", 1}});
  ASSERT_TRUE(h.RunScan());
  EXPECT_EQ(h.net.Ttls(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(PathNames(h.map->CurrentPath()),
            (std::vector<std::string>{"local", "192.0.2.2", "192.0.2.6", "192.0.2.10", "203.0.113.2"}));
  // The target still closes the path, but with the last TTL tried as its hop and -1 as its time.
  EXPECT_EQ(target->nHop, 3);
  EXPECT_EQ(target->nRtt, -1);
  EXPECT_EQ(log.Count("中断退出"), 1);
}

TEST(RouteTrace, TargetsOneAfterAnotherWithTheirColoursAndKnownRoutersReused) {
  EngineHarness h;
  h.engine->StartEngine();
  NodePtr known = h.Add("192.0.2.2", "edge", 100, 500);
  // A stale value on purpose: the trace must overwrite it with 1, the distance it really finds.
  known->nHop = 9;
  NodePtr a = Target(h, "203.0.113.2", "a");
  h.Add("198.51.100.77", "not a target");
  NodePtr b = Target(h, "198.51.100.2", "b");
  h.net.SetRoute("203.0.113.2", {{11013, "192.0.2.2", 1}, {0, "203.0.113.2", 2}});
  h.net.SetRoute("198.51.100.2", {{11013, "192.0.2.2", 1}, {0, "198.51.100.2", 2}});
  ASSERT_TRUE(h.RunScan());
  // Both traces go into one list, and each begins again at the local node. The shared router
  // therefore appears twice although the map holds it once.
  EXPECT_EQ(
      PathNames(h.map->CurrentPath()),
      (std::vector<std::string>{"local", "192.0.2.2", "203.0.113.2", "local", "192.0.2.2", "198.51.100.2"}));
  EXPECT_EQ(h.map->FindByAddress("192.0.2.2"), known) << "found by address, not added again";
  EXPECT_EQ(known->nHop, 1);
  EXPECT_EQ(known->crPath, kPathColours[1]) << "overwritten by the later trace";
  EXPECT_EQ(a->crPath, kPathColours[0]);
  EXPECT_EQ(b->crPath, kPathColours[1]);
  EXPECT_EQ(h.engine->TraceCount(), 2);
  EXPECT_EQ(h.engine->runFlags.routeBusy, 0);
}

TEST(RouteTrace, ColoursGoRoundAfterTenTraces) {
  EngineHarness h;
  h.engine->StartEngine();
  std::vector<NodePtr> targets;
  for (int i = 0; i < 11; ++i) {
    std::string address = "203.0.113." + std::to_string(10 + i);
    targets.push_back(Target(h, address, "t" + std::to_string(i), 600, 40 * i));
    h.net.SetRoute(address, {{0, address, 1}});
  }
  ASSERT_TRUE(h.RunScan());
  // The value is laid out as blue, green, red: 0xCC is 204 of blue, 0x00 green, 0x99 is 153 of
  // red.
  EXPECT_EQ(targets[5]->crPath, 0xCC0099u) << "the sixth trace: colour 6 (153, 0, 204)";
  EXPECT_EQ(targets[10]->crPath, targets[0]->crPath) << "the eleventh uses colour 1 again";
  EXPECT_EQ(targets[0]->crPath, 0x00FF00u);
}

TEST(RouteTrace, NoTargetEndsTheScanAtOnceAndAFullHistoryIsEmptied) {
  EngineHarness h;
  test::LogCapture log;
  h.engine->StartEngine();
  h.Add("192.0.2.40");
  h.settings->MaxHopsHistory = 1024;
  // 1025 entries are one more than the limit of 1024 set above, so the scan start has to empty the
  // history.
  h.map->SetPath(CNetMap::PathKind::kHistory, std::vector<NodePtr>(1025, h.map->LocalNode()));
  h.engine->StartRouteScan();
  // The busy flag is already clear when StartRouteScan returns. The end notice itself arrives only
  // through the pumped queue.
  EXPECT_EQ(h.engine->runFlags.routeBusy, 0);
  ASSERT_TRUE(h.PumpUntil([&] { return !h.runEnds.empty(); }));
  EXPECT_EQ(h.codes, std::vector<int>{kCodeRouteScanEnd});
  EXPECT_TRUE(h.map->CurrentPath().empty());
  EXPECT_TRUE(h.map->HistoryPath().empty());
  EXPECT_EQ(log.Count("记录满，清除历史路径"), 1);
}

TEST(RouteTrace, TheRouteScanBlocksChecksAndStopScanEndsIt) {
  EngineHarness h;
  // A pause this long keeps the scan under way while the test tries to start a check.
  h.settings->PingTimeSpan = 60000;
  h.engine->StartEngine();
  Target(h, "203.0.113.2", "a");
  Target(h, "203.0.113.3", "b");
  h.net.SetRoute("203.0.113.2", {kSilent, kSilent, kSilent});
  h.net.SetRoute("203.0.113.3", {kSilent});
  h.engine->StartRouteScan();
  // Waits for the first handled message, so the check below meets a scan that is really running.
  ASSERT_TRUE(h.PumpUntil([&] { return !h.codes.empty(); }));
  h.engine->StartNetworkCheck();
  EXPECT_EQ(h.engine->runFlags.checkBusy, 0) << "refused while the route scan runs";
  h.engine->StopScan();
  h.engine->StopEngine();  // ends the 60 s pause; the rest walk to the end
  // Finished means that at least one trace has ended and the queue has then stayed empty for 100
  // ms, so no late message can change the flag afterwards.
  ASSERT_TRUE(h.PumpUntil([&] { return h.traceEnds >= 1 && !h.queue.Wait(100); }, 5000));
  EXPECT_EQ(h.engine->runFlags.routeBusy, 0);
}

// The scan's hop handler extends the paths: while it runs, the path
// commands are refused and leave the paths as they are.
TEST(RouteTrace, ThePathCommandsWaitForTheScan) {
  // Pairs each command with a test for its effect, so one loop can show both that a refused
  // command changes nothing and that an accepted one works.
  struct Command {
    const char* name;
    bool (MonitorEngine::*run)();
    bool (*done)(const CNetMap& map);  // the command's effect is there
  };
  const Command commands[] = {
      {"ClearPath", &MonitorEngine::ClearPath, [](const CNetMap& m) { return m.CurrentPath().empty(); }},
      {"ClearLines", &MonitorEngine::ClearLines, [](const CNetMap& m) { return m.CurrentPath().empty(); }},
      {"ClearHistory", &MonitorEngine::ClearHistory,
       [](const CNetMap& m) { return m.HistoryPath().empty(); }},
      {"ToggleHistory", &MonitorEngine::ToggleHistory, [](const CNetMap& m) { return m.ShowHistory(); }}};
  for (const Command& c : commands) {
    SCOPED_TRACE(c.name);
    EngineHarness h;
    h.settings->PingTimeSpan = 60000;
    h.engine->StartEngine();
    Target(h, "203.0.113.2", "a");
    h.net.SetRoute("203.0.113.2", {kSilent, kSilent});
    h.engine->StartRouteScan();
    // One entry means that the trace has put its start into the path and no hop has been added
    // yet. The clear commands need this, since an empty path would look as if they had already
    // run.
    ASSERT_TRUE(h.PumpUntil([&] { return h.map->CurrentPath().size() == 1; }));
    ASSERT_NE(h.engine->runFlags.routeBusy, 0);
    // The effect must not be there beforehand, or the check after the refused command would prove
    // nothing.
    ASSERT_FALSE(c.done(*h.map));
    EXPECT_FALSE((h.engine->*c.run)());
    EXPECT_FALSE(c.done(*h.map)) << "refused while the scan runs";

    h.engine->StopScan();
    // No messages are pumped in between: the command must be accepted as soon as StopScan has
    // returned.
    EXPECT_TRUE((h.engine->*c.run)());
    EXPECT_TRUE(c.done(*h.map)) << "carried out once the scan has stopped";
    // Ends the 60 s pause, so that no trace is left waiting in it when the harness goes away.
    h.engine->StopEngine();
  }
}

}  // namespace
}  // namespace corvane

/*
 * Drives the run scheduler with a clock that moves only when a test says so, and records which
 * runs it starts. The scheduler sees the outside through hooks: the time, each kind's switch and
 * period, whether a run is busy, the preset mode, and the start itself. A test arms it, moves the
 * clock, lets it handle what is due and reports ends through OnRunEnded, which sets the next due
 * time. A second model adds run durations and the engine's refusal of checks during a route scan,
 * to show how a waiting check follows the scan.
 */
#include "engine/RunScheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "TestNetwork.h"

namespace corvane {
namespace {

// Periods in the switches are in minutes, while the clock and the due times are in milliseconds.
constexpr int64_t kMinute = 60000;

// The hooks capture `this`, so a Harness has to stay where it was made: a copy's scheduler would
// still read the first object. Each switch holds on or off, then the period in minutes.
struct Harness {
  int64_t now = 1000;
  std::map<RunKind, RunSwitch> switches = {
      {RunKind::kRouteScan, {1, 60}}, {RunKind::kNetworkCheck, {1, 10}}, {RunKind::kSnmpScan, {0, 20}}};
  std::map<RunKind, bool> busy;
  bool preset = false;
  std::vector<RunKind> started;
  RunScheduler scheduler{
      [this] { return now; },
      RunHooks{[this](RunKind k) { return switches[k]; }, [this](RunKind k) { return busy[k]; },
               [this] { return preset; }, [this](RunKind k) { started.push_back(k); }}};
  // Moves the clock in one jump and handles due timers once, at the new time. A timer passed on
  // the way starts at the end of the jump.
  void Advance(int64_t ms) {
    now += ms;
    scheduler.RunDue();
  }
};

TEST(RunScheduler, ArmsOnlySwitchedOnRunsWithAPeriod) {
  Harness h;
  h.switches[RunKind::kRouteScan] = {1, 0};
  h.scheduler.Arm();
  EXPECT_FALSE(h.scheduler.IsArmed(RunKind::kRouteScan)) << "period 0";
  EXPECT_TRUE(h.scheduler.IsArmed(RunKind::kNetworkCheck));
  EXPECT_FALSE(h.scheduler.IsArmed(RunKind::kSnmpScan)) << "switch off";
  EXPECT_EQ(h.scheduler.NextDue(), 1000 + 10 * kMinute);
  // The clock begins at 1000, so the check is due at 601000. This stops at 600999, and the next
  // millisecond must start it.
  h.Advance(10 * kMinute - 1);
  EXPECT_TRUE(h.started.empty());
  h.Advance(1);
  EXPECT_EQ(h.started, std::vector<RunKind>{RunKind::kNetworkCheck});
  EXPECT_FALSE(h.scheduler.IsArmed(RunKind::kNetworkCheck)) << "the timer stops while the run goes";
  EXPECT_EQ(h.scheduler.NextDue(), std::nullopt) << "nothing to wake up for";
}

TEST(RunScheduler, NextRunStartsOneFullPeriodAfterTheLastOneEnded) {
  test::LogCapture log;
  Harness h;
  h.scheduler.Arm();
  h.Advance(10 * kMinute);
  ASSERT_EQ(h.started.size(), 1u);
  // No timer runs for the check during these minutes, so its next period can only be counted from
  // the end: 1021000 + 600000 = 1621000.
  h.Advance(7 * kMinute);  // the run takes 7 minutes
  h.scheduler.OnRunEnded(RunKind::kNetworkCheck);
  EXPECT_EQ(h.scheduler.DueAt(RunKind::kNetworkCheck), h.now + 10 * kMinute);
  EXPECT_EQ(log.Count("网络检测结束"), 1);
  h.scheduler.OnRunEnded(RunKind::kSnmpScan);  // switch off: nothing, no log line
  EXPECT_FALSE(h.scheduler.IsArmed(RunKind::kSnmpScan));
  EXPECT_EQ(log.Count("Snmp 结束"), 0);
  h.scheduler.OnRunEnded(RunKind::kRouteScan);
  EXPECT_EQ(log.Count("Trace结束"), 1);
}

TEST(RunScheduler, BusyOrPresetModeWaitsOneMorePeriod) {
  struct Case {
    const char* what;
    bool busy;
    bool preset;
  } cases[] = {{"a run of that kind under way", true, false}, {"preset-path mode", false, true}};
  for (const auto& c : cases) {
    Harness h;
    h.scheduler.Arm();
    // Set after arming: the busy state is asked for when the timer falls due, not when it is set.
    h.busy[RunKind::kNetworkCheck] = c.busy;
    h.preset = c.preset;
    h.Advance(10 * kMinute);
    EXPECT_TRUE(h.started.empty()) << c.what;
    // The missed run is put off by a whole period from the moment it was due: from 601000 to
    // 1201000.
    EXPECT_EQ(h.scheduler.DueAt(RunKind::kNetworkCheck), h.now + 10 * kMinute) << c.what;
    h.busy[RunKind::kNetworkCheck] = false;
    h.preset = false;
    h.Advance(10 * kMinute - 1);
    EXPECT_TRUE(h.started.empty()) << c.what;
    h.Advance(1);
    EXPECT_EQ(h.started, std::vector<RunKind>{RunKind::kNetworkCheck}) << c.what;
  }
}

TEST(RunScheduler, BusyCheckDoesNotHoldBackTheRouteScan) {
  Harness h;
  // Gives both kinds the same period, so they fall due together and only the busy one is held
  // back.
  h.switches[RunKind::kRouteScan] = {1, 10};
  h.scheduler.Arm();
  h.busy[RunKind::kNetworkCheck] = true;
  h.Advance(10 * kMinute);
  EXPECT_EQ(h.started, std::vector<RunKind>{RunKind::kRouteScan});
}

// The engine's side of the runs: a start takes the run's duration; a
// network check started while a route scan runs is refused and ends at
// once (as MonitorEngine does).
struct EngineRuns {
  Harness h;
  // 70 s is longer than the one-minute period set below, so a check falls due while the scan is
  // still running.
  std::map<RunKind, int64_t> duration = {{RunKind::kRouteScan, 70000}, {RunKind::kNetworkCheck, 5000}};
  // A kind is under way exactly while it has an entry here. The busy hook and the refusal in Start
  // both rely on that.
  std::map<RunKind, int64_t> endsAt;
  int refused = 0;
  std::vector<std::pair<int64_t, RunKind>> starts;
  EngineRuns() {
    h.switches[RunKind::kRouteScan] = {1, 1};
    h.switches[RunKind::kNetworkCheck] = {1, 1};
    // Replaces the harness's scheduler with one whose busy hook reads endsAt and whose start hook
    // calls Start. The preset mode is fixed to off.
    h.scheduler = RunScheduler([this] { return h.now; },
                               RunHooks{[this](RunKind k) { return h.switches[k]; },
                                        [this](RunKind k) { return endsAt.count(k) != 0; }, [] { return false; },
                                        [this](RunKind k) { Start(k); }});
  }
  void Start(RunKind k) {
    if (k == RunKind::kNetworkCheck && endsAt.count(RunKind::kRouteScan)) {
      ++refused;
      // Reports the end from within the start hook, so the scheduler gets this call while it is
      // still busy starting the run.
      h.scheduler.OnRunEnded(k);
      return;
    }
    starts.push_back({h.now, k});
    endsAt[k] = h.now + duration[k];
  }
  // One second of the monitor loop: runs that end, then the due timers.
  void Second() {
    h.now += 1000;
    for (RunKind k : {RunKind::kRouteScan, RunKind::kNetworkCheck}) {
      auto it = endsAt.find(k);
      if (it == endsAt.end() || it->second > h.now) continue;
      // The entry must go before the end is reported. OnRunEnded may start a waiting check at
      // once, and Start would refuse it if the scan still had its entry.
      endsAt.erase(it);
      h.scheduler.OnRunEnded(k);
    }
    h.scheduler.RunDue();
  }
  int Count(RunKind k) const {
    return static_cast<int>(std::count_if(starts.begin(), starts.end(), [k](const auto& s) { return s.second == k; }));
  }
};

TEST(RunScheduler, ACheckDueDuringARouteScanStartsWhenTheScanEnds) {
  test::LogCapture log;
  EngineRuns e;
  e.h.scheduler.Arm();
  // 60 steps of 1000 ms take the clock from 1000 to 61000, exactly when both timers are due.
  for (int i = 0; i < 60; ++i) e.Second();  // the tie: both due at one minute
  ASSERT_EQ(e.starts.size(), 1u);
  EXPECT_EQ(e.starts[0].second, RunKind::kRouteScan);
  EXPECT_TRUE(e.h.scheduler.IsWaiting(RunKind::kNetworkCheck));
  EXPECT_EQ(log.Count("网络检测在扫描结束后进行"), 1);
  // 61000 + 70000 = 131000. Read before the loop because the entry is erased when the scan ends,
  // and operator[] would then insert a zero.
  const int64_t scanEnd = e.endsAt[RunKind::kRouteScan];
  while (e.h.now < scanEnd) e.Second();
  ASSERT_EQ(e.starts.size(), 2u);
  EXPECT_EQ(e.starts[1], std::make_pair(scanEnd, RunKind::kNetworkCheck));
  EXPECT_EQ(log.Count("开始等待中的网络检测"), 1);
  EXPECT_FALSE(e.h.scheduler.IsWaiting(RunKind::kNetworkCheck));
  // A second end of a scan (a stop, say) starts no second check: not queued up.
  e.h.scheduler.OnRunEnded(RunKind::kRouteScan);
  EXPECT_EQ(e.Count(RunKind::kNetworkCheck), 1);

  // Ten minutes of equal periods with a scan longer than the period: the
  // engine never refuses a check, and every scan that ended is followed by
  // one (the last scan may still run).
  for (int i = 0; i < 600; ++i) e.Second();
  EXPECT_EQ(e.refused, 0);
  // One scan may still be running at the end, so the checks may be one behind the scans.
  EXPECT_GE(e.Count(RunKind::kNetworkCheck), e.Count(RunKind::kRouteScan) - 1);
  for (size_t i = 0; i + 1 < e.starts.size(); ++i)
    if (e.starts[i].second == RunKind::kRouteScan) {
      // The very next start after a scan must be the check, 70000 ms later, in the same second in
      // which the scan ends.
      EXPECT_EQ(e.starts[i + 1], std::make_pair(e.starts[i].first + 70000, RunKind::kNetworkCheck)) << i;
    }
}

TEST(RunScheduler, AWaitingCheckFollowsThePresetModeAndTheOptions) {
  struct Case {
    const char* what;
    // Called while the scan still runs and the check is already waiting, so it shows that the
    // waiting check is judged by the state at the scan's end.
    std::function<void(EngineRuns&)> atScanEnd;  // before the scan ends
    bool startsAtTheEnd;
    // False in the first case too: the check has just started, and its timer rests while it runs.
    bool armedAfter;
  };
  const Case cases[] = {
      {"nothing changes", [](EngineRuns&) {}, true, false},
      {"preset-path mode: a period later", [](EngineRuns& e) { e.h.preset = true; }, false, true},
      {"the check switched off", [](EngineRuns& e) {
         e.h.switches[RunKind::kNetworkCheck] = {0, 1};
         e.h.scheduler.Reschedule();
       }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineRuns e;
    // Built anew because the constructor's preset hook returns a fixed false, while the second
    // case needs one that reads h.preset.
    e.h.scheduler = RunScheduler([&e] { return e.h.now; },
                                 RunHooks{[&e](RunKind k) { return e.h.switches[k]; },
                                          [&e](RunKind k) { return e.endsAt.count(k) != 0; },
                                          [&e] { return e.h.preset; }, [&e](RunKind k) { e.Start(k); }});
    e.h.scheduler.Arm();
    for (int i = 0; i < 60; ++i) e.Second();
    ASSERT_TRUE(e.h.scheduler.IsWaiting(RunKind::kNetworkCheck));
    c.atScanEnd(e);
    const int64_t scanEnd = e.endsAt[RunKind::kRouteScan];
    while (e.h.now < scanEnd) e.Second();
    EXPECT_EQ(e.Count(RunKind::kNetworkCheck), c.startsAtTheEnd ? 1 : 0);
    EXPECT_FALSE(e.h.scheduler.IsWaiting(RunKind::kNetworkCheck));
    EXPECT_EQ(e.h.scheduler.IsArmed(RunKind::kNetworkCheck), c.armedAfter);
    EXPECT_EQ(e.refused, 0);
  }
}

TEST(RunScheduler, RescheduleFollowsTheNewOptions) {
  Harness h;
  h.scheduler.Arm();
  h.Advance(3 * kMinute);
  h.switches[RunKind::kNetworkCheck] = {1, 2};
  h.switches[RunKind::kRouteScan] = {0, 60};
  h.switches[RunKind::kSnmpScan] = {1, 20};
  h.scheduler.Reschedule();
  // The three minutes already waited do not count: the new period starts at the time of the call,
  // so 181000 + 120000 = 301000.
  EXPECT_EQ(h.scheduler.DueAt(RunKind::kNetworkCheck), h.now + 2 * kMinute);
  EXPECT_FALSE(h.scheduler.IsArmed(RunKind::kRouteScan));
  EXPECT_EQ(h.scheduler.DueAt(RunKind::kSnmpScan), h.now + 20 * kMinute);
  h.switches[RunKind::kSnmpScan] = {1, 0};
  h.scheduler.Reschedule();
  EXPECT_FALSE(h.scheduler.IsArmed(RunKind::kSnmpScan)) << "an interval below 1 stops the timer";
}

}  // namespace
}  // namespace corvane

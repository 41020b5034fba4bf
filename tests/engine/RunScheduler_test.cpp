#include "engine/RunScheduler.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "TestNetwork.h"

namespace corvane {
namespace {

constexpr int64_t kMinute = 60000;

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
    h.busy[RunKind::kNetworkCheck] = c.busy;
    h.preset = c.preset;
    h.Advance(10 * kMinute);
    EXPECT_TRUE(h.started.empty()) << c.what;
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
  h.switches[RunKind::kRouteScan] = {1, 10};
  h.scheduler.Arm();
  h.busy[RunKind::kNetworkCheck] = true;
  h.Advance(10 * kMinute);
  EXPECT_EQ(h.started, std::vector<RunKind>{RunKind::kRouteScan});
}

TEST(RunScheduler, RescheduleFollowsTheNewOptions) {
  Harness h;
  h.scheduler.Arm();
  h.Advance(3 * kMinute);
  h.switches[RunKind::kNetworkCheck] = {1, 2};
  h.switches[RunKind::kRouteScan] = {0, 60};
  h.switches[RunKind::kSnmpScan] = {1, 20};
  h.scheduler.Reschedule();
  EXPECT_EQ(h.scheduler.DueAt(RunKind::kNetworkCheck), h.now + 2 * kMinute);
  EXPECT_FALSE(h.scheduler.IsArmed(RunKind::kRouteScan));
  EXPECT_EQ(h.scheduler.DueAt(RunKind::kSnmpScan), h.now + 20 * kMinute);
  h.switches[RunKind::kSnmpScan] = {1, 0};
  h.scheduler.Reschedule();
  EXPECT_FALSE(h.scheduler.IsArmed(RunKind::kSnmpScan)) << "an interval below 1 stops the timer";
}

}  // namespace
}  // namespace corvane

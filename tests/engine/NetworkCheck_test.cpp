// The network check, the single-node check and the attempt display of the
// real engine against scripted probes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "EngineHarness.h"
#include "TestNetwork.h"
#include "engine/CheckAlarm.h"
#include "foundation/ProfileFile.h"

namespace corvane {
namespace {

using test::EngineHarness;

// Drives the engine's checks with scripted echo and TCP answers in place of the network, and
// compares the figures left in the nodes with ones worked out by hand. Most tests follow one path:
// script the answers, start the engine, start a check, then pump the message queue until the
// harness has seen the run end. Along the way the harness collects message codes, run ends,
// overlay timers and alarms, which the tests read afterwards. The engine must be started before a
// check, as a stopped one ignores the request.
struct SlotResult {
  int sent, lost, lossRate, minRtt, maxRtt, avgRtt, state, rtt;
};

// All figures come from the given address except the last, which is the node's own nRtt. On a node
// with several addresses it need not belong to this slot.
SlotResult ResultOf(const MapNode& n, int slot = 0) {
  const ADDRINFO& a = n.addr[slot];
  return {a.nSent, a.nLost, a.nLossRate, a.nMinRtt, a.nMaxRtt, a.nAvgRtt, a.nState, n.nRtt};
}

// Three clean answers end a check early; otherwise it goes on to five echoes unless the address is
// found down first. For {-1, 20, -1, -1, -1}, 4 of 5 are lost, so the rate is 4 * 100 / 5 = 80,
// and the mean covers the single answer, 20. For {10, 11, 11} the mean is 32 / 3 = 10. Limits are
// exclusive: a loss of 20 percent passes a flag of 20 and fails one of 19.
TEST(NetworkCheck, DefaultsClassifyEachAnswerPattern) {
  struct Case {
    const char* what;
    // One entry per echo, with the last one repeated once the list runs out; -1 is no answer and
    // -2 gives status 11050.
    std::vector<int> rtts;
    int echoes;
    SlotResult expected;
    // Changes the settings before the engine starts; null keeps the defaults.
    std::function<void(AppSettings&)> tune;
  } cases[] = {
      {"always 10 ms: three clean answers end the check",
       {10},
       3,
       {3, 0, 0, 10, 10, 10, kStateGood, 10},
       nullptr},
      {"never answering: down after five", {-1}, 5, {5, 5, 100, 0, 0, 0, kStateDown, -1}, nullptr},
      {"fail, succeed, fail, fail, fail: lossy, not down (the failure after an answer does not count)",
       {-1, 20, -1, -1, -1},
       5,
       {5, 4, 80, 20, 20, 20, kStateLossy, 20},
       nullptr},
      {"mean equal to RTTFlag is good", {300}, 3, {3, 0, 0, 300, 300, 300, kStateGood, 300}, nullptr},
      {"one more is slow", {301}, 3, {3, 0, 0, 301, 301, 301, kStateSlow, 301}, nullptr},
      {"loss exactly LostRateFlag is not lossy",
       {10, -1, 10, 10, 10},
       5,
       {5, 1, 20, 10, 10, 10, kStateGood, 10},
       nullptr},
      {"one percent under the loss is lossy",
       {10, -1, 10, 10, 10},
       5,
       {5, 1, 20, 10, 10, 10, kStateLossy, 10},
       [](AppSettings& s) { s.LostRateFlag = 19; }},
      {"status 11050 counts as an answer of 1 ms", {-2}, 3, {3, 0, 0, 1, 1, 1, kStateGood, 1}, nullptr},
      {"a 0 ms answer is an answer", {0}, 3, {3, 0, 0, 0, 0, 0, kStateGood, 0}, nullptr},
      {"mean by integer division", {10, 11, 11}, 3, {3, 0, 0, 10, 11, 10, kStateGood, 10}, nullptr},
      {"NetOutTimes 3: down after three straight failures",
       {-1},
       3,
       {3, 3, 100, 0, 0, 0, kStateDown, -1},
       [](AppSettings& s) { s.NetOutTimes = 3; }},
      {"after an answer it takes NetOutTimes + 1 failures",
       {10, -1, -1, -1, -1, -1},
       5,
       {5, 4, 80, 10, 10, 10, kStateLossy, 10},
       [](AppSettings& s) { s.NetOutTimes = 4; }},
  };
  for (const auto& c : cases) {
    // A new harness for each case, so neither settings nor counts carry over.
    EngineHarness h;
    if (c.tune) c.tune(*h.settings);
    h.engine->StartEngine();
    NodePtr node = h.Add("192.0.2.50");
    h.net.SetEcho("192.0.2.50", c.rtts);
    ASSERT_TRUE(h.RunCheck()) << c.what;
    SlotResult r = ResultOf(*node);
    const SlotResult& e = c.expected;
    // Counted on the network's side, so it also catches an echo that was sent but not entered in
    // nSent.
    EXPECT_EQ(h.net.Echoes("192.0.2.50"), c.echoes) << c.what;
    // Tuples of references compare all eight figures at once, and the message then prints each of
    // them.
    EXPECT_EQ(std::tie(r.sent, r.lost, r.lossRate, r.minRtt, r.maxRtt, r.avgRtt, r.state, r.rtt),
              std::tie(e.sent, e.lost, e.lossRate, e.minRtt, e.maxRtt, e.avgRtt, e.state, e.rtt))
        << c.what << ": sent " << r.sent << " lost " << r.lost << " rate " << r.lossRate << " min "
        << r.minRtt << " max " << r.maxRtt << " avg " << r.avgRtt << " state " << r.state << " rtt " << r.rtt;
    EXPECT_NE(node->addr[0].tChecked, 0) << c.what;
  }
}

TEST(NetworkCheck, MessagesFollowTheCodeTableAndTheAttemptsAreShown) {
  EngineHarness h;
  test::LogCapture log;  // after the settings, which apply their own log configuration
  h.engine->StartEngine();
  NodePtr node = h.Add("192.0.2.50,192.0.2.51", "core");
  h.net.SetEcho("192.0.2.50", {7});
  // The first echo is lost, so three clean answers are out of reach and this address takes all
  // five attempts.
  h.net.SetEcho("192.0.2.51", {-1, 9});
  ASSERT_TRUE(h.RunCheck());
  // Each address opens with 3, then has 10000 plus its slot for each attempt and 20000 plus its
  // slot for its result. The 10000 at the very end belongs to no attempt: the log and the checked
  // list count 3 + 5 = 8.
  std::vector<int> expected = {3, 10000, 10000, 10000, 20000,  //
                               3, 10001, 10001, 10001, 10001, 10001, 20001, 10000};
  EXPECT_EQ(h.codes, expected);
  EXPECT_EQ(h.runEnds, std::vector<RunKind>{RunKind::kNetworkCheck});
  EXPECT_EQ(log.Count("开始 网络检测"), 1);
  // Each line shows its own attempt's time, however far the worker has gone.
  EXPECT_EQ(log.Count("Ping core(192.0.2.50) RTT: 7ms"), 3);
  EXPECT_EQ(log.Count("Ping core(192.0.2.51) RTT: -1ms"), 1);
  EXPECT_EQ(log.Count("Ping core(192.0.2.51) RTT: 9ms"), 4);
  EXPECT_EQ(h.map->CheckedList().size(), 8u) << "one entry per attempt result";
  EXPECT_TRUE(h.engine->CheckOverlay());
  // Every attempt asks for the overlay timer anew, so there are eight requests of 5000.
  EXPECT_EQ(h.overlayTimers, std::vector<int>(8, 5000));
  // The flag's value at save time is what IsHidePingLine gets back.
  ASSERT_TRUE(h.settings->SaveSettings());
  EXPECT_EQ(ReadProfileInt(h.settings->ConfigPath(), "Meshboard", "IsHidePingLine", -1), 1);
  // Called by hand in place of the timer running out; it clears the flag, and the next save writes
  // 0.
  h.engine->OnOverlayTimer();
  EXPECT_FALSE(h.engine->CheckOverlay());
  ASSERT_TRUE(h.settings->SaveSettings());
  EXPECT_EQ(ReadProfileInt(h.settings->ConfigPath(), "Meshboard", "IsHidePingLine", -1), 0);
  EXPECT_EQ(h.prevStates, (std::vector<int>{0, 0})) << "prevState as the handler met it";
}

// Probes that may wait without saying so (as these, and any fake) get the
// check's messages before each echo: the observer sees the address under
// way while its echo runs.
class EchoWaitsForTheObserver : public Probes {
 public:
  explicit EchoWaitsForTheObserver(std::atomic<bool>& seen) : seen_(seen) {}
  int Echo(const std::string& host, int, std::string& from, int& rtt) override {
    // Waits at most 200 * 10 ms = 2 seconds for each echo, so a message that never comes gives a
    // failed echo and not a test that hangs.
    for (int i = 0; i < 200 && !seen_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    from = host;
    rtt = seen_ ? 1 : -1;
    return seen_ ? 0 : -1;
  }
  int Probe(const std::string&, int) override { return 1; }

 private:
  std::atomic<bool>& seen_;
};

TEST(NetworkCheck, AnAddressIsShownUnderWayWhileItsEchoRuns) {
  // Declared before the harness and so destroyed after it, because the probes hold a reference to
  // it.
  std::atomic<bool> seen{false};
  EngineHarness h([&](const ProbeOptions&) { return std::make_unique<EchoWaitsForTheObserver>(seen); });
  h.engine->StartEngine();
  NodePtr node = h.Add("192.0.2.10");
  h.engine->StartNetworkCheck();
  // The condition does two jobs: it releases the waiting echo once the in-progress code has been
  // handled, and it tells when the check has ended. The check can only go on while the pump runs.
  ASSERT_TRUE(h.PumpUntil([&] {
    seen = std::count(h.codes.begin(), h.codes.end(), kCodeInProgress) > 0;
    return h.checkEnds > 0;
  }));
  EXPECT_EQ(node->addr[0].nState, kStateGood) << "every echo ran after the observer saw the address";
}

TEST(NetworkCheck, TheOverlayFlagStartsFromIsHidePingLine) {
  for (int stored : {0, 1}) {
    EngineHarness h;
    h.settings->IsHidePingLine = stored;
    // Builds a second document because the harness made its own before the setting was changed.
    MonitoredMap document(*h.settings, h.net.Factory());
    EXPECT_EQ(document.Engine().CheckOverlay(), stored == 1);
  }
}

TEST(NetworkCheck, ADownAddressMarksTheNodesLaterAddressesDown) {
  EngineHarness h;
  h.engine->StartEngine();
  // The order matters: the address that is down must come first to affect the one behind it.
  NodePtr node = h.Add("192.0.2.50,192.0.2.51");
  h.net.SetEcho("192.0.2.50", {-1});
  h.net.SetEcho("192.0.2.51", {5});
  ASSERT_TRUE(h.RunCheck());
  EXPECT_EQ(node->addr[0].nState, kStateDown);
  EXPECT_EQ(node->addr[1].nState, kStateDown) << "latched by the first address";
  EXPECT_EQ(node->addr[1].nAvgRtt, 5) << "its own figures stay";
  // The node keeps -1 although its second address answered in 5 ms.
  EXPECT_EQ(node->nRtt, -1);
}

TEST(NetworkCheck, WhichNodesAreCheckedAndHow) {
  EngineHarness h;
  h.engine->StartEngine();
  NodePtr plain = h.Add("192.0.2.60");
  NodePtr noPing = h.Add("192.0.2.61");
  noPing->bNoPing = 1;
  NodePtr tcpNoPing = h.Add("192.0.2.62");
  tcpNoPing->bNoPing = 1;
  tcpNoPing->bTcpCheck = 1;
  tcpNoPing->nTcpPort = 0;
  NodePtr tcpDown = h.Add("192.0.2.63");
  tcpDown->bTcpCheck = 1;
  // No TCP answer is scripted for this port, so the connection fails.
  tcpDown->nTcpPort = 8443;
  NodePtr star = h.Add("*192.0.2.9");
  NodePtr empty = h.Add("");
  h.net.SetEcho("192.0.2.60", {3});
  h.net.SetTcp("192.0.2.62:80", 12);
  ASSERT_TRUE(h.RunCheck());
  EXPECT_EQ(h.net.Echoes("192.0.2.60"), 3);
  EXPECT_EQ(h.net.Echoes("192.0.2.61"), 0) << "bNoPing";
  EXPECT_EQ(h.net.Echoes("*192.0.2.9"), 0) << "a silent-hop node";
  // The full list is compared, so it also shows that nodes without bTcpCheck get no TCP probe.
  EXPECT_EQ(h.net.TcpCalls(), (std::vector<std::string>{"192.0.2.62:80", "192.0.2.63:8443"}))
      << "port 0 is probed on 80; bNoPing does not stop a TCP check";
  EXPECT_EQ(ResultOf(*tcpNoPing).state, kStateGood);
  EXPECT_EQ(ResultOf(*tcpNoPing).avgRtt, 12);
  SlotResult down = ResultOf(*tcpDown);
  // A TCP check makes one attempt, so a single failure is already 1 sent, 1 lost and 100 percent.
  EXPECT_EQ(std::tie(down.sent, down.lost, down.lossRate, down.state, down.rtt),
            std::make_tuple(1, 1, 100, kStateTcpDown, -1));
  EXPECT_EQ(tcpDown->nLastSent, 1);
  EXPECT_EQ(h.map->LocalNode()->addr[0].nSent, 0) << "the local node is never checked";
  EXPECT_EQ(star->addr[0].nSent, 0);
  EXPECT_EQ(empty->addr[0].nSent, 0);
}

TEST(NetworkCheck, RefusalsWhileBusyReArmTheTimer) {
  EngineHarness h;
  test::LogCapture log;           // after the settings, which apply their own log configuration
  h.engine->StartNetworkCheck();  // not running: nothing at all
  EXPECT_FALSE(h.queue.Wait(0));
  h.engine->StartEngine();
  // The busy flags are set by hand, so the refusals are tested with no worker running.
  h.engine->runFlags.routeBusy = 1;
  h.engine->StartNetworkCheck();
  h.engine->StartHostCheck(h.map->LocalNode());
  h.engine->runFlags.routeBusy = 0;
  h.engine->runFlags.checkBusy = 1;
  h.engine->StartNetworkCheck();
  h.engine->StartHostCheck(h.map->LocalNode());
  h.engine->runFlags.checkBusy = 0;
  h.PumpUntil([&] { return h.runEnds.size() == 2; }, 2000);
  // Four requests are refused but only two run ends arrive: a refused network check posts one, a
  // refused host check posts none.
  EXPECT_EQ(h.runEnds, (std::vector<RunKind>{RunKind::kNetworkCheck, RunKind::kNetworkCheck}));
  EXPECT_EQ(log.Count("正在扫描路由中，不能进行 网络检测"), 1);
  EXPECT_EQ(log.Count("正在进行 网络检测,结束后再进行..."), 1);
  EXPECT_EQ(log.Count("正在扫描路由中，不能进行Ping"), 1);
  EXPECT_EQ(log.Count("正在进行Ping,结束后再进行..."), 1);
}

TEST(NetworkCheck, EngineStopEndsAWaitBetweenEchoesAtOnceAndPostsNoPartialResult) {
  EngineHarness h;
  // A minute between echoes: the stop can only be quick if it breaks into this wait.
  h.settings->PingTimeSpan = 60000;
  h.engine->StartEngine();
  h.Add("192.0.2.50");
  h.net.SetEcho("192.0.2.50", {-1});
  h.engine->StartNetworkCheck();
  // The first attempt has been reported and failed, so more echoes are due and the worker is in,
  // or about to enter, the long wait.
  ASSERT_TRUE(h.PumpUntil([&] { return std::count(h.codes.begin(), h.codes.end(), 10000) >= 1; }));
  auto start = std::chrono::steady_clock::now();
  h.engine->StopEngine();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  // The run end still arrives after the engine has stopped.
  h.PumpUntil([&] { return h.checkEnds == 1; }, 2000);
  EXPECT_EQ(std::count(h.codes.begin(), h.codes.end(), 20000), 0)
      << "an address cut short has no result to judge or record";
  EXPECT_TRUE(h.alarm.calls.empty());
}

TEST(NetworkCheck, ClearingTheBusyFlagCancelsTheRun) {
  EngineHarness h;
  h.settings->PingTimeSpan = 50;
  h.engine->StartEngine();
  for (int i = 0; i < 20; ++i) h.Add("192.0.2." + std::to_string(100 + i));
  h.engine->StartNetworkCheck();
  // Three codes mean the first of the twenty addresses is under way.
  ASSERT_TRUE(h.PumpUntil([&] { return h.codes.size() >= 3; }));
  h.engine->StopScan();
  ASSERT_TRUE(h.PumpUntil([&] { return h.checkEnds == 1; }, 3000));
  // Each address begun posts one code 3, so fewer than three of the twenty were started before the
  // run ended.
  EXPECT_LT(std::count(h.codes.begin(), h.codes.end(), 3), 3);
}

TEST(HostCheck, EchoesEachAddressOnceAndKeepsTheTextForThreeOrMore) {
  EngineHarness h;
  h.engine->StartEngine();
  NodePtr three = h.Add("192.0.2.70,192.0.2.71,192.0.2.72", "three");
  NodePtr two = h.Add("192.0.2.73,192.0.2.74", "two");
  // The middle address has no script and so gives no answer, which shows as -1 ms in the text.
  h.net.SetEcho("192.0.2.70", {4});
  h.net.SetEcho("192.0.2.72", {6});
  h.engine->StartHostCheck(three);
  // This waits for the worker to clear its flag and then for the queue to stay empty for 50 ms, so
  // that the last messages are handled before anything is compared.
  ASSERT_TRUE(h.PumpUntil([&] { return h.engine->runFlags.checkBusy == 0 && !h.queue.Wait(50); }));
  EXPECT_EQ(GetText(three->szOtherInfo), "192.0.2.70 RTT:4 ms 192.0.2.71 RTT:-1 ms 192.0.2.72 RTT:6 ms ");
  // The time of the last address that was echoed.
  EXPECT_EQ(three->nRtt, 6);
  // One attempt code per address, with neither the opening 3 nor a 20000 result code.
  EXPECT_EQ(h.codes, (std::vector<int>{10000, 10001, 10002}));
  EXPECT_EQ(three->addr[0].nState, 0) << "no address results";
  // The echo is counted in nSent even though the state stays untouched.
  EXPECT_EQ(three->addr[1].nSent, 1);
  h.engine->StartHostCheck(two);
  ASSERT_TRUE(h.PumpUntil([&] { return h.engine->runFlags.checkBusy == 0 && !h.queue.Wait(50); }));
  EXPECT_EQ(GetText(two->szOtherInfo), "") << "fewer than 3 addresses: the text is cleared";
  // Alarms and database rows come from address results, and this check posts none.
  EXPECT_TRUE(h.alarm.calls.empty());
  EXPECT_TRUE(h.recorder.rows.empty());
}

}  // namespace
}  // namespace corvane

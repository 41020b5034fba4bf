// The alarm decision of a completed address check, through the engine's
// handler: kinds, texts, switches, the _Alarm@36 arguments and the row.
#include "engine/CheckAlarm.h"

#include <gtest/gtest.h>

#include <regex>

#include "EngineHarness.h"

namespace corvane {
namespace {

using test::EngineHarness;

// Feeds address states to the engine's alarm handler and compares the texts, the recorded alarm
// calls and the recorded rows with what is expected. The first four tests go through Raise, which
// sets slot 0 by hand and calls the handler directly, so the engine need not be started. The last
// test starts it and runs whole checks instead. The slot's nPrevState carries the history from one
// call to the next, so the order of the states in a case decides which of them raise an alarm.
void AllAlarmsOn(AppSettings& s) {
  s.IsAlert = 1;
  s.IsAlertPingSlow = s.IsAlertPingLost = s.IsAlertPingNetOut = s.IsAlertPingRecover = 1;
}

// Feeds the states one after another into slot 0 and collects alarm texts.
std::vector<std::string> Raise(EngineHarness& h, const NodePtr& node, const std::vector<int>& states) {
  std::vector<std::string> texts;
  for (int state : states) {
    node->addr[0].nState = state;
    // Set for every state alike, so a loss text reads 80 % and a slow text 420 ms. nSent and nLost
    // are left as the caller set them.
    node->addr[0].nLossRate = 80;
    node->addr[0].nAvgRtt = 420;
    // An empty optional adds nothing, so texts can be shorter than states.
    if (auto text = h.engine->RaiseCheckAlarm(node, 0)) texts.push_back(*text);
    // Checked even when no text came back: a silent state must be stored too, or the next one
    // would be compared with an older state.
    EXPECT_EQ(node->addr[0].nPrevState, state) << "nPrevState always follows";
  }
  return texts;
}

// The part of an alarm text after the time stamp.
std::string Tail(const std::string& text) {
  std::smatch m;
  static const std::regex stamp("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d");
  // A text without a stamp comes back whole, so it fails the comparison instead of passing unseen.
  // The prefix before the stamp is cut off as well and needs a check of its own.
  return std::regex_search(text, m, stamp) ? m.suffix().str() : text;
}

// The states used here are 0 good, 1 down, 4 slow, 8 lossy and 16 TCP failure. For {0, 1, 1, 0}
// the first 0 is silent, the change to 1 raises the down text, the repeated 1 nothing, and the
// change back to 0 the recovery: two texts for four states.
TEST(CheckAlarm, OneAlarmPerChangeOfState) {
  struct Case {
    const char* what;
    std::vector<int> states;
    bool tcp;
    // Compared exactly, blanks included: the TCP recovery has two spaces before the bar, the other
    // texts one.
    std::vector<std::string> tails;
  } cases[] = {
      {"good, down, down, good",
       {0, 1, 1, 0},
       false,
       {" | 192.0.2.80 (core): 网络中断", " | 192.0.2.80 (core): 网络恢复连通"}},
      {"good, slow, good: the return from slow is silent",
       {0, 4, 0},
       false,
       {" | 192.0.2.80 (core): 网络较慢 平均RTT: 420 ms"}},
      {"down at the first check", {1}, false, {" | 192.0.2.80 (core): 网络中断"}},
      {"down, lossy, down",
       {1, 8, 1},
       false,
       {" | 192.0.2.80 (core): 网络中断", " | 192.0.2.80 (core): 网络丢包较大 丢包率 80 %",
        " | 192.0.2.80 (core): 网络中断"}},
      {"TCP down and back",
       {16, 16, 0},
       true,
       {" | 192.0.2.80:8080 (core): 网络中断", "  | 192.0.2.80:8080 (core): 网络恢复连通"}},
  };
  for (const auto& c : cases) {
    // A new harness for each case keeps the slot history and the recorded calls of one case out of
    // the next.
    EngineHarness h;
    AllAlarmsOn(*h.settings);
    NodePtr node = h.Add("192.0.2.80", "core");
    node->bTcpCheck = c.tcp ? 1 : 0;
    // Set for the Ping cases too; their expected texts show the address without a port.
    node->nTcpPort = 8080;
    std::vector<std::string> texts = Raise(h, node, c.states);
    // Must stop the test on a mismatch, because the loop below indexes c.tails by the position in
    // texts.
    ASSERT_EQ(texts.size(), c.tails.size()) << c.what;
    for (size_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ(Tail(texts[i]), c.tails[i]) << c.what;
      EXPECT_EQ(texts[i].rfind(c.tcp ? "TCP连接: " : "Ping: ", 0), 0u) << texts[i];
    }
    EXPECT_EQ(h.alarm.calls.size(), c.tails.size()) << c.what;
  }
}

TEST(CheckAlarm, TheArgumentsOfTheAlarmCall) {
  EngineHarness h;
  AllAlarmsOn(*h.settings);
  h.settings->AlertType = 13;
  h.settings->PlayTimes = 2;
  h.map->SetMapName("backbone");
  NodePtr node = h.Add("192.0.2.80", "core");
  // One string with a phone number and a mail address; it is expected unsplit in both address
  // arguments.
  SetText(node->szAlarmAddr, "13800000000,noc@example.org");
  node->bTcpCheck = 1;
  Raise(h, node, {16, 0});
  ASSERT_EQ(h.alarm.calls.size(), 2u);
  const AlarmCall& down = h.alarm.calls[0];
  EXPECT_EQ(down.soundFile, h.settings->MidFileForNetOut) << "the TCP failure uses the down sound";
  EXPECT_EQ(down.title, "Ping告警");
  EXPECT_EQ(down.reserved, 0);
  EXPECT_EQ(down.mapName, "backbone");
  EXPECT_EQ(down.smsAddresses, "13800000000,noc@example.org");
  EXPECT_EQ(down.mailAddresses, "13800000000,noc@example.org");
  EXPECT_EQ(down.channels, 13);
  EXPECT_EQ(down.playTimes, 2);
  EXPECT_EQ(h.alarm.calls[1].soundFile, h.settings->MidFileForNetRecover);
  EXPECT_TRUE(
      std::regex_match(down.text, std::regex("TCP连接: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\| .*")))
      << down.text;
}

TEST(CheckAlarm, SwitchesSilenceButStateStillFollows) {
  struct Case {
    const char* what;
    std::function<void(AppSettings&, MapNode&)> tune;
    std::vector<int> states;
    size_t alarms;
  } cases[] = {
      {"IsAlert off", [](AppSettings& s, MapNode&) { s.IsAlert = 0; }, {1, 0}, 0},
      {"the node's bNoAlarm", [](AppSettings&, MapNode& n) { n.bNoAlarm = 1; }, {1, 0}, 0},
      {"IsAlertPingSlow off", [](AppSettings& s, MapNode&) { s.IsAlertPingSlow = 0; }, {4}, 0},
      {"IsAlertPingRecover off", [](AppSettings& s, MapNode&) { s.IsAlertPingRecover = 0; }, {1, 0}, 1},
      {"IsAlertPingNetOut off also silences the TCP failure",
       [](AppSettings& s, MapNode& n) {
         s.IsAlertPingNetOut = 0;
         n.bTcpCheck = 1;
       },
       {16},
       0},
  };
  for (const auto& c : cases) {
    EngineHarness h;
    AllAlarmsOn(*h.settings);
    NodePtr node = h.Add("192.0.2.80", "core");
    // Has to run after AllAlarmsOn, which would otherwise set the cleared switch again.
    c.tune(*h.settings, *node);
    Raise(h, node, c.states);
    EXPECT_EQ(h.alarm.calls.size(), c.alarms) << c.what;
    // switching alarms on later raises nothing for the old change
    AllAlarmsOn(*h.settings);
    // AllAlarmsOn covers the settings only, so the node's own switch is reset by hand.
    node->bNoAlarm = 0;
    // Repeats the last state with everything switched on. In the slow case 4 was stored while
    // silent, so a second 4 is no change and the count stays 0.
    Raise(h, node, {c.states.back()});
    EXPECT_EQ(h.alarm.calls.size(), c.alarms) << c.what;
  }
}

TEST(CheckAlarm, RecordsThePingRowWhenSwitchedOn) {
  EngineHarness h;
  NodePtr node = h.Add("192.0.2.80", "core");
  SetText(node->szDeviceNo, "A-17");
  node->addr[0].nSent = 5;
  node->addr[0].nLost = 1;
  node->addr[0].tChecked = 1700000000;
  Raise(h, node, {8});
  EXPECT_TRUE(h.recorder.rows.empty()) << "IsRecordPing off";
  h.settings->IsRecordPing = 1;
  // The same state again: a row is expected although nothing changed, so recording does not hang
  // on an alarm.
  Raise(h, node, {8});
  ASSERT_EQ(h.recorder.rows.size(), 1u);
  const PingRow& row = h.recorder.rows[0];
  EXPECT_EQ(row.hostIp, "192.0.2.80");
  EXPECT_EQ(row.nodeName, "core");
  EXPECT_EQ(row.deviceNo, "A-17");
  EXPECT_EQ(row.state, 8);
  EXPECT_EQ(row.sent, 5);
  EXPECT_EQ(row.lost, 1);
  // Raise put 80 in the slot while 1 of 5 lost would be 20, so the row takes the rate from the
  // slot and does not work it out anew.
  EXPECT_EQ(row.lossRate, 80);
  EXPECT_EQ(row.checkedAt, 1700000000);
}

TEST(CheckAlarm, AWholeCheckRaisesItsAlarmOnTheOwnerThread) {
  EngineHarness h;
  AllAlarmsOn(*h.settings);
  h.engine->StartEngine();
  h.Add("192.0.2.80", "core");
  h.net.SetEcho("192.0.2.80", {-1});
  ASSERT_TRUE(h.RunCheck());
  ASSERT_EQ(h.alarm.calls.size(), 1u);
  EXPECT_EQ(Tail(h.alarm.calls[0].text), " | 192.0.2.80 (core): 网络中断");
  // The first run left the down state in nPrevState, so the same result now counts as no change.
  ASSERT_TRUE(h.RunCheck());
  EXPECT_EQ(h.alarm.calls.size(), 1u) << "still down: no second alarm";
}

}  // namespace
}  // namespace corvane

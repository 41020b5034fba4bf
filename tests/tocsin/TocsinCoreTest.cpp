// The toolkit-free part of the alarm module: library names, the Kestrel
// calls of the channel bits, the alarm log line, and the module's queue with
// a slow Kestrel (a fake library that holds OnSend while a file exists).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tocsin/AlarmKind.h"
#include "tocsin/AlarmRequest.h"
#include "tocsin/SoundQueue.h"
#include "foundation/GbkCodec.h"
#include "tocsin/KestrelLibrary.h"
#include "tocsin/TocsinModule.h"

namespace fs = std::filesystem;
using namespace corvane;
using namespace corvane::tocsin;

namespace {

// A file that does not exist yet reads as an empty string, so a test can poll for text before the
// file has been written.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A Windows name loses its folder and its case, then gains "lib" and ".so":
// "C:\Corvane\Kestrel.dll" becomes "/pf/libkestrel.so". A relative path keeps its file name alone,
// an absolute Unix path stays as it is, and an empty name stays empty.
TEST(KestrelLibraryPath, NamesMapToTheProgramFolder) {
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"Kestrel.dll", "/pf/libkestrel.so"},
      {"KESTREL.DLL", "/pf/libkestrel.so"},
      {"C:\\Corvane\\Kestrel.dll", "/pf/libkestrel.so"},  // never outside the folder
      {"../elsewhere/libx.so", "/pf/libx.so"},
      {"libnotify.so", "/pf/libnotify.so"},
      {"/opt/corvane/libkestrel.so", "/opt/corvane/libkestrel.so"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(KestrelLibraryPath(c.name, "/pf/"), c.expected) << c.name;
}

// Bit 1 asks for SMS and bit 2 for mail. With both bits set, equal address lists merge into one
// call of type 3, while different lists give two calls of types 1 and 2. An empty mail list falls
// back to the SMS addresses, so {3, "139", ""} is again one call of type 3. Channels 12 = 4 | 8
// has neither bit and yields no call.
TEST(KestrelMessages, ChannelBitsChooseTheCalls) {
  AlarmRequest r;
  r.text = "t";
  r.title = "T";
  struct Case {
    int channels;
    const char* sms;
    const char* mail;
    std::vector<std::pair<std::string, int>> expected;
  } cases[] = {
      {1, "139", "a@b", {{"<addr>139</addr><msg>t</msg><title>T</title>", 1}}},
      {2, "139", "a@b", {{"<addr>a@b</addr><msg>t</msg><title>T</title>", 2}}},
      {3, "139,a@b", "139,a@b", {{"<addr>139,a@b</addr><msg>t</msg><title>T</title>", 3}}},
      {3,
       "139",
       "a@b",
       {{"<addr>139</addr><msg>t</msg><title>T</title>", 1},
        {"<addr>a@b</addr><msg>t</msg><title>T</title>", 2}}},
      {3, "139", "", {{"<addr>139</addr><msg>t</msg><title>T</title>", 3}}},
      {2, "a@b", "", {{"<addr>a@b</addr><msg>t</msg><title>T</title>", 2}}},
      {12, "139", "a@b", {}},
  };
  // The request is shared by all rows, so each round sets all three varying fields; text and title
  // stay the same.
  for (const auto& c : cases) {
    r.channels = c.channels;
    r.smsAddresses = c.sms;
    r.mailAddresses = c.mail;
    EXPECT_EQ(KestrelMessages(r), c.expected) << c.channels << " " << c.sms << " " << c.mail;
  }
}

// The carriage return and the line feed each become one space, which is why two spaces stand
// before the last word. A text with line breaks therefore cannot split its log entry.
TEST(AlarmLogLine, OneAlarmIsOneLine) {
  AlarmRequest r;
  r.time = "2026-12-18 10:00:00";
  r.title = "Ping告警";
  r.mapName = "demo.mbd";
  r.text = "路由器 192.0.2.1\r\n中断";
  EXPECT_EQ(AlarmLogLine(r), "2026-12-18 10:00:00 [Ping告警] demo.mbd | 路由器 192.0.2.1  中断\n");
}

// The kinds of the texts Meshboard composes for check results, and their colours.
TEST(AlarmKind, TextsOfCheckResultsByKind) {
  struct Case {
    const char* text;
    AlarmKind kind;
    const char* column;
    AlarmTone tone;
  } cases[] = {
      {"Ping: 2026-12-18 10:00:00 | 192.0.2.1 (路由器): 网络中断", AlarmKind::kDown, "中断", AlarmTone::kRed},
      {"TCP连接: 2026-12-18 10:00:00 | 192.0.2.1:80 (网站): 网络中断", AlarmKind::kTcpTimeout, "TCP超时",
       AlarmTone::kRed},
      {"Ping: 2026-12-18 10:00:00 | 192.0.2.1 (a): 网络丢包较大 丢包率 40 %", AlarmKind::kLossy, "丢包",
       AlarmTone::kAmber},
      {"Ping: 2026-12-18 10:00:00 | 192.0.2.1 (a): 网络较慢 平均RTT: 900 ms", AlarmKind::kSlow, "较慢",
       AlarmTone::kAmber},
      {"Ping: 2026-12-18 10:00:00 | 192.0.2.1 (a): 网络恢复连通", AlarmKind::kRecovered, "恢复", AlarmTone::kGreen},
      {"TCP连接: 2026-12-18 10:00:00  | 192.0.2.1:80 (a): 网络恢复连通", AlarmKind::kRecovered, "恢复",
       AlarmTone::kGreen},
      {"Snmp: 192.0.2.9 sysUpTime 超出范围", AlarmKind::kOther, "其他", AlarmTone::kPlain},
  };
  // The wording decides the kind: the same "网络中断" is kDown after "Ping" but kTcpTimeout after
  // "TCP连接", and a text that matches no known phrase is kOther. Column text and tone are then
  // derived from the kind.
  for (const Case& c : cases) {
    EXPECT_EQ(KindOfAlarm(c.text), c.kind) << c.text;
    EXPECT_STREQ(AlarmKindText(KindOfAlarm(c.text)), c.column) << c.text;
    EXPECT_EQ(ToneOfAlarm(KindOfAlarm(c.text)), c.tone) << c.text;
  }
}

// The window lies wholly on the screen: cut to it and centred.
TEST(AlarmKind, WindowRectStaysOnTheScreen) {
  // This screen begins at x = 1920, to the right of a first one. An 800 by 300 window leaves 1280
  // - 800 = 480 across and 1000 - 300 = 700 down; half of each gives the offsets 240 and 350.
  const ScreenRect second{1920, 0, 1280, 1000};
  const ScreenRect small = AlarmWindowRect({0, 0, 800, 300}, second);
  EXPECT_EQ(small.x, 1920 + 240);
  EXPECT_EQ(small.y, 350);
  // A window of 4000 by 3000 is cut to 1280 by 1000, which leaves no margin, so it starts at the
  // screen's own left edge.
  const ScreenRect big = AlarmWindowRect({0, 0, 4000, 3000}, second);
  EXPECT_EQ(big.x, 1920);
  EXPECT_EQ(big.width, 1280);
  EXPECT_EQ(big.height, 1000);
}

// Acknowledging an alarm drops its waiting repeats and stops its playing
// sound; other alarms' sounds stay.
TEST(SoundQueue, AcknowledgedAlarmsStopTheirSound) {
  SoundQueue q;
  const std::string down = AlarmKey("10:00:00", "192.0.2.1 网络中断");
  const std::string slow = AlarmKey("10:00:05", "192.0.2.7 网络较慢");
  ASSERT_TRUE(q.Push({"/s/down.mp3", 3, down}));
  ASSERT_TRUE(q.Push({"/s/slow.mp3", 2, slow}));
  ASSERT_TRUE(q.Push({"/s/down.mp3", 3, down}));
  // Takes the first entry out of the queue; the slow sound and the repeated down sound are still
  // waiting.
  ASSERT_EQ(q.StartNext()->alarm, down);
  EXPECT_FALSE(q.StartNext()) << "one plays at a time";
  // Forget also removes the waiting repeat of the same key, so of the two waiting entries just the
  // slow one is left for the count below.
  EXPECT_TRUE(q.Forget(down)) << "the playing sound is the acknowledged alarm's";
  // Frees the playing slot; until then StartNext returns nothing, even with entries waiting.
  q.Finished();
  EXPECT_EQ(q.Waiting(), 1u);
  ASSERT_EQ(q.StartNext()->alarm, slow);
  EXPECT_FALSE(q.Forget(down)) << "another alarm's sound plays on";
  EXPECT_FALSE(q.Forget(AlarmKey("10:00:00", "192.0.2.1"))) << "the key is the whole text";
  // The slow sound is playing and no longer counts as waiting, so exactly kMaxWaiting pushes fit
  // before the next one is refused.
  for (size_t i = 0; i < SoundQueue::kMaxWaiting; ++i) ASSERT_TRUE(q.Push({"/s/x.mp3", 1, slow}));
  EXPECT_FALSE(q.Push({"/s/x.mp3", 1, slow})) << "bounded";
}

// Holds the worker inside the first OnSend, overfills the queue behind it, then releases it and
// counts what Close still wrote.
TEST(TocsinModule, AFullQueueDropsNewAlarmsAndCloseDrainsTheRest) {
  const fs::path folder = fs::temp_directory_path() / ("tocsin_core_" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::copy_file(FAKE_KESTREL_PATH, folder / "libfakekestrel.so");
  std::ofstream(folder / "Config.ini") << "[Log]\r\nDebug=1\r\nLogLevel=0\r\n";
  // The hold file must exist before the first alarm is posted, or OnSend would return at once and
  // the queue would never fill.
  std::ofstream(folder / "hold") << "";
  setenv("FAKE_KESTREL_HOLD", (folder / "hold").c_str(), 1);
  setenv("FAKE_KESTREL_RECORD", (folder / "kestrel.rec").c_str(), 1);
  {
    AlarmModule module;
    module.Create("FakeKestrel.dll", folder.string(), {});
    module.Post(MakeAlarmRequest("first", "", "Ping", nullptr, "139", "139", 1 | 4, 0));
    // The worker now waits in OnSend: the queue fills and then drops.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Waits until the worker has taken the first alarm off the queue. Without this the first alarm
    // might still occupy a place, and the number of alarms that fit would vary from run to run.
    while (ReadFile(folder / "kestrel.rec").find("OnSendBegin") == std::string::npos &&
           std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    AlarmRequest seen = MakeAlarmRequest("first", "", "Ping", nullptr, "139", "139", 1 | 8, 0);
    seen.acknowledgedAt = "2026-12-18 10:05:00";
    module.Post(seen);  // only its log line, never Kestrel
    // The acknowledged alarm already holds one of the 4096 places, so 4095 of these fit and 905
    // are dropped.
    for (int i = 0; i < 5000; ++i)
      module.Post(MakeAlarmRequest("storm", "", "Ping", nullptr, nullptr, nullptr, 4, 0));
    // Has to come before Close, which waits for the queue to drain while the worker stays in
    // OnSend as long as the file exists.
    fs::remove(folder / "hold");
    module.Close();  // drains what was queued
  }
  unsetenv("FAKE_KESTREL_HOLD");
  const std::string log = ReadFile(folder / "Log" / "Alarm.log");
  size_t lines = 0;
  for (char c : log) lines += c == '\n';
  // The 1 is the first alarm, already with the worker; the 4096 are the acknowledgement and 4095
  // storm alarms. Each alarm is one line, so counting line feeds counts alarms.
  EXPECT_EQ(lines, 1u + 4096u);
  EXPECT_NE(GbkToUtf8(log).find("已确认 2026-12-18 10:05:00: "), std::string::npos);
  // Searches for a second OnSendBegin starting just past the first one; finding none means that
  // just the first alarm reached Kestrel.
  EXPECT_EQ(ReadFile(folder / "kestrel.rec").find("OnSendBegin", ReadFile(folder / "kestrel.rec").find("OnSendBegin") + 1),
            std::string::npos) << "the acknowledgement sent nothing";
  EXPECT_NE(GbkToUtf8(ReadFile(folder / "Log" / "Trace.log")).find("告警队列已满"), std::string::npos);
  fs::remove_all(folder);
}

}  // namespace

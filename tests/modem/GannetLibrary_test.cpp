// The real libgannet.so, loaded the way Kestrel loads it, over the
// pseudo-terminal modem, with the modem's own time limits.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "foundation/GbkCodec.h"
#include "ModemSimulator.h"
#include "ModemTestSupport.h"
#include "TestPdu.h"

namespace corvane::gannet {
namespace {

namespace fs = std::filesystem;
using test::ModemSimulator;

using ResultProc = void (*)(int, int, unsigned long);
using ReceiveProc = void (*)(int, std::string, std::string, std::string, unsigned long);

// The pointer types must match the library's functions exactly, since dlsym checks nothing.
// Strings go by value, so test and library must share one std::string layout.
struct Api {
  int (*IniSms)(ResultProc, ReceiveProc, unsigned long);
  int (*SendSms)(std::string, std::string, int);
  void (*CloseSms)();
  void (*GetSmsc)(char*);
  void (*RunSmsAT)(std::string, char*);
  void (*SetSms)();
  void (*SetTestStatus)(bool);
};

// One library per process, as in a host: its program folder holds a
// Config.ini whose port is a link the tests point at their simulator.
struct Loaded {
  std::string folder = test::MakeTempFolder();
  std::string link = folder + "modem";
  void* handle = nullptr;
  Api api{};

  Loaded() {
    std::ofstream(folder + "Config.ini")
        << "[SMS]\r\nCOM=" << link << "\r\nRATE=115200\r\n[Log]\r\nRecordSms=1\r\n";
    // Set before dlopen, so the folder is already known to code that runs while the library loads.
    setenv("CORVANE_HOME", folder.c_str(), 1);
    handle = dlopen(CORVANE_BIN_DIR "/libgannet.so", RTLD_NOW | RTLD_LOCAL);
    // The pointers stay null here; SetUp checks the handle before a test can call through them.
    if (!handle) return;
    auto bind = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
    };
    bind(api.IniSms, "IniSms");
    bind(api.SendSms, "SendSms");
    bind(api.CloseSms, "CloseSms");
    bind(api.GetSmsc, "GetSmsc");
    bind(api.RunSmsAT, "RunSmsAT");
    bind(api.SetSms, "SetSms");
    bind(api.SetTestStatus, "SetTestStatus");
  }
  // Config.ini keeps naming the same link, and just its target changes per test. The remove comes
  // first because create_symlink fails on an existing name; it takes away the link itself, even
  // one whose old device is gone.
  void PointAt(const ModemSimulator& sim) {
    fs::remove(link);
    fs::create_symlink(sim.DevicePath(), link);
  }
  std::string Log() const { return test::ReadLog(folder + "Log/"); }
  std::string LogOnce(const std::string& text) const { return test::WaitForLog(folder + "Log/", text); }
};

// Built at the first call and then shared by the tests of the process, so settings, log file and
// test status carry over from one test to the next.
Loaded& Library() {
  static Loaded loaded;
  return loaded;
}

test::CallbackLog& Calls() {
  static test::CallbackLog log;
  return log;
}
// Outcomes whose log line was already written when the callback came: a
// host that looks at SMS.log from its callback must find the line.
std::atomic<int> loggedBeforeCallback{0};
// The log is read before the result is recorded. A test that has waited for the result therefore
// finds loggedBeforeCallback already counted.
void OnResult(int id, int result, unsigned long user) {
  const char* line = result == 1 ? "发送成功" : result == 2 ? "发送超时" : "发送失败";
  if (Library().Log().find(line) != std::string::npos) ++loggedBeforeCallback;
  Calls().Result({id, result, user});
}
void OnReceive(int index, std::string sender, std::string time, std::string content, unsigned long user) {
  Calls().Receive({index, sender, time, content, user});
}

// Each test starts with empty call records and a loaded library, and opens its own simulator
// through Start. TearDown closes the modem even after a failed assertion, so the next test can
// start it again.
class GannetLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Library().handle, nullptr) << dlerror();
    Calls().Clear();
    loggedBeforeCallback = 0;
  }
  void TearDown() override { api().CloseSms(); }
  const Api& api() { return Library().api; }
  // The simulator must exist before IniSms, which opens the port through the link. An ASSERT
  // failing here ends just this helper, not the calling test.
  void Start(ModemSimulator& sim, int expect = 1) {
    Library().PointAt(sim);
    ASSERT_EQ(api().IniSms(OnResult, OnReceive, 4242), expect);
  }
};

TEST_F(GannetLibrary, ExportsPlainAndCxxNames) {
  void* h = Library().handle;
  for (const char* name :
       {"IniSms", "SendSms", "CloseSms", "GetSmsc", "RunSmsAT", "SetSms", "SetTestStatus",
        "_Z9LibIniSmsPFviimEPFviNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES6_S6_mEm",
        "_Z10LibSendSmsNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES4_i", "_Z11LibCloseSmsv",
        "_Z10LibGetSmscPc", "_Z11LibRunSmsATNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEPc",
        "_Z9LibSetSmsv", "_Z16LibSetTestStatusb"})
    EXPECT_NE(dlsym(h, name), nullptr) << name;
  // The core stays inside the library.
  EXPECT_EQ(dlsym(h, "_ZN7corvane6gannet11IsDigitTextESt17basic_string_viewIcSt11char_traitsIcEE"), nullptr);
}

TEST_F(GannetLibrary, StartsReadsTheSmscAndSends) {
  ModemSimulator sim;
  Start(sim);
  char smsc[24] = {};
  api().GetSmsc(smsc);
  EXPECT_STREQ(smsc, "13800100500");
  EXPECT_EQ(api().SendSms("13912345678", Utf8ToGbk("服务器192.0.2.7中断"), 31), 1);
  auto results = Calls().WaitResults(1);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].id, 31);
  EXPECT_EQ(results[0].result, 1);
  EXPECT_EQ(results[0].user, 4242u);
  // The same call gives the number with its 86 prefix once a message has been sent; before, it
  // came without.
  api().GetSmsc(smsc);
  EXPECT_STREQ(smsc, "8613800100500");
  // A null buffer must be tolerated; the test passes if the call returns.
  api().GetSmsc(nullptr);
  EXPECT_NE(Library().Log().find("初始化短信猫成功!"), std::string::npos);
  EXPECT_EQ(loggedBeforeCallback, 1);
}

TEST_F(GannetLibrary, ThreeFailedAttemptsAndNoFourth) {
  test::SimulatorBehaviour b;
  // The simulator counts down positive values alone, so -1 makes every submit end in ERROR.
  b.failSubmits = -1;
  ModemSimulator sim(b);
  Start(sim);
  ASSERT_EQ(api().SendSms("13912345678", "abc", 8), 1);
  auto results = Calls().WaitResults(3);
  ASSERT_EQ(results.size(), 3u);
  for (const auto& r : results) EXPECT_EQ(r.result, 0);
  // Leaves time for a fourth attempt to show up, as its absence can't be waited for directly.
  sleep(2);
  EXPECT_EQ(sim.CountOf("AT+CMGS="), 3);
  EXPECT_EQ(Calls().WaitResults(4, 0).size(), 3u);
}

TEST_F(GannetLibrary, DeliversAReceivedMessageAndDeletesIt) {
  ModemSimulator sim;
  sim.Store(12, test::Ucs2DeliverPdu("8613912345678", "12050113451032", "机房温度过高"));
  Start(sim);
  auto got = Calls().WaitReceives(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].index, 12);
  EXPECT_EQ(got[0].sender, "13912345678");
  EXPECT_EQ(got[0].time, "2012-05-01 13:45:10");
  EXPECT_EQ(GbkToUtf8(got[0].content), "机房温度过高");
  EXPECT_EQ(got[0].user, 4242u);
  // The delete command may follow the callback, so the store is polled for up to 100 × 50 ms = 5
  // seconds.
  for (int i = 0; i < 100 && sim.StoredCount() > 0; ++i) usleep(50000);
  EXPECT_EQ(sim.Deleted(), std::vector<int>{12});
}

TEST_F(GannetLibrary, RunSmsATWhileTheWorkerRuns) {
  test::SimulatorBehaviour b;
  b.answerDelayMs = 400;
  ModemSimulator sim;
  Start(sim);
  // The delay is set after Start, so the start-up commands are answered at once and just the later
  // ones take 400 ms.
  sim.SetBehaviour(b);
  // Starts at -1, so the 0 expected below can come from SendSms alone.
  std::atomic<int> refused{-1};
  std::thread other([&] {
    // At 150 ms the main thread is still waiting for the answer to AT+CSQ, which comes after 400
    // ms. The send thus falls inside the running test command.
    usleep(150000);
    refused = api().SendSms("13912345678", "during test", 1);
  });
  char answer[512] = {};
  api().RunSmsAT("AT+CSQ", answer);
  other.join();
  // The answer arrives without the command's echo, which the simulator sends until it gets ATE0.
  EXPECT_STREQ(answer, "\r\n+CSQ: 21,0\r\n\r\nOK\r\n");
  EXPECT_EQ(refused, 0);
  EXPECT_NE(Library().Log().find("测试状态不能发送短信!during test"), std::string::npos);
  api().RunSmsAT("AT", nullptr);
  // Back to prompt answers, and sending must work again once the command is over.
  sim.SetBehaviour({});
  EXPECT_EQ(api().SendSms("13912345678", "after test", 2), 1);
  EXPECT_EQ(Calls().WaitResults(1).size(), 1u);
}

TEST_F(GannetLibrary, CloseTwice) {
  ModemSimulator sim;
  Start(sim);
  api().CloseSms();
  // The size after the first close marks where the second one's lines begin. Searching from there
  // keeps older text out of the check.
  size_t before = Library().Log().size();
  EXPECT_NE(Library().Log().rfind("短信猫关闭退出。"), std::string::npos);
  api().CloseSms();
  EXPECT_NE(Library().Log().substr(before).find("短信猫未运行."), std::string::npos);
}

TEST_F(GannetLibrary, ASilentDeviceIsNoModem) {
  test::SimulatorBehaviour b;
  b.silent = true;
  ModemSimulator sim(b);
  // With no answer to any command, IniSms must return 0 instead of 1.
  Start(sim, 0);
  EXPECT_NE(Library().Log().find("该端口上没有发现MODEM!"), std::string::npos);
}

TEST_F(GannetLibrary, SetSmsWithoutADisplayChangesNothing) {
  api().SetSms();  // no Qt application in this process: no dialog
  api().SetTestStatus(true);
  EXPECT_EQ(api().SendSms("13912345678", "x", 1), 0);
  // Reset because the one loaded library also serves the other tests.
  api().SetTestStatus(false);
}

}  // namespace
}  // namespace corvane::gannet

// The modem object against what real modems and networks do: long stores,
// unsolicited lines, slow confirmations, restarts, pulled cables, and the
// texts real phones send.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>

#include "GammuPdu.h"
#include "ModemSimulator.h"
#include "SmsModemFixture.h"
#include "TestPdu.h"

namespace corvane::gannet {
namespace {

namespace fs = std::filesystem;
using test::Calls;
using test::ModemSimulator;
using test::SmsModemTest;

const std::string kSender = "8613912345678";

// The fixed message "hello" in 7-bit coding, as a complete PDU ready for ModemSimulator::Store.
std::string Hello() { return test::DeliverPdu("8613800100500", kSender, 0, "12050113451032", 5, "E8329BFD06"); }

// Waits until `done` holds or `ms` pass.
template <class F>
bool WaitFor(F done, int ms = 10000) {
  // Polls every 20 ms, so the default allows 500 rounds. The call after the loop catches a
  // condition that became true during the last sleep; `done` is therefore called repeatedly and
  // must not change anything.
  for (int i = 0; i < ms / 20 && !done(); ++i) usleep(20000);
  return done();
}

TEST_F(SmsModemTest, ALongStoreOnASlowLineIsDeliveredAndDeletedWhole) {
  test::SimulatorBehaviour b;
  b.chunkBytes = 1024;  // about 36 kB of list answer, longer than the answer buffer...
  // About 36 chunks at 15 ms each take some 540 ms, against a listTimeoutMs of 400 in FastTimings.
  b.chunkPauseMs = 15;  // ...and longer in coming than the list limit
  ModemSimulator sim(b);
  const std::string text = test::Repeat("短", 70);
  for (int i = 1; i <= 100; ++i) sim.Store(i, test::Ucs2DeliverPdu(kSender, "12050113451032", text));
  auto modem = Start(sim);
  auto got = Calls().WaitReceives(100, 30000);
  ASSERT_EQ(got.size(), 100u);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(got[static_cast<size_t>(i)].index, i + 1);
    EXPECT_EQ(GbkToUtf8(got[static_cast<size_t>(i)].content), text);
  }
  EXPECT_TRUE(WaitFor([&] { return sim.StoredCount() == 0; }));
  // With the store empty, 100 deletions for 100 messages mean that none was deleted twice.
  EXPECT_EQ(sim.Deleted().size(), 100u);
}

TEST_F(SmsModemTest, AListCutShortDeliversTheCompleteEntriesAndListsAgain) {
  test::SimulatorBehaviour b;
  // Two entries per list means that five messages need at least three lists. The expected indices
  // 1 to 5 without repeats hold only if the delivered entries are gone from the store before the
  // next list. The log text says that the list answer was incomplete.
  b.listCutAfter = 2;
  ModemSimulator sim(b);
  for (int i = 1; i <= 5; ++i) sim.Store(i, Hello());
  auto modem = Start(sim);
  auto got = Calls().WaitReceives(5, 20000);
  ASSERT_EQ(got.size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(got[i].index, static_cast<int>(i) + 1);
  EXPECT_TRUE(WaitFor([&] { return sim.StoredCount() == 0; }));
  EXPECT_NE(Log().find("短消息列表应答不完整"), std::string::npos);
}

// More entries than one round takes: the rest stay in the store for the
// next round, and the log says so.
TEST_F(SmsModemTest, MoreEntriesThanOneRoundTakesComeInTheNextRound) {
  ModemSimulator sim;
  // One round takes 256 entries, which leaves 44 for the next. The log text looked for below says
  // just that: more than 256 in the list, the rest received next round.
  for (int i = 1; i <= 300; ++i) sim.Store(i, Hello());
  ModemTimings fast = test::FastTimings();
  fast.timerMs = 2;
  fast.stopWaitMs = 1;
  fast.answerStepMs = 2;
  auto modem = StartOn(sim.DevicePath(), 1, fast);
  auto got = Calls().WaitReceives(300, 60000);
  ASSERT_EQ(got.size(), 300u);
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].index, static_cast<int>(i) + 1);
  EXPECT_TRUE(WaitFor([&] { return sim.StoredCount() == 0; }));
  EXPECT_NE(Log().find("短消息列表超过256条，其余的下一轮接收"), std::string::npos);
}

TEST_F(SmsModemTest, UnsolicitedLinesAnywhereDoNotDisturbTheDialogue) {
  test::SimulatorBehaviour b;
  b.gluedPrompt = true;  // "+CMTI" with the prompt
  b.ringAfterAnswers = true;
  ModemSimulator sim(b);
  sim.Store(3, Hello());
  auto modem = Start(sim);
  ASSERT_EQ(modem->SendSms("13912345678", "abc", 6), 1);
  auto results = Calls().WaitResults(1);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].result, kSmsSent);
  EXPECT_EQ(Calls().WaitReceives(1).size(), 1u);
  EXPECT_TRUE(WaitFor([&] { return sim.StoredCount() == 0; }));
  // A stray line taken for an answer could have caused a retry; one AT+CMGS shows that the first
  // try was understood.
  EXPECT_EQ(sim.CountOf("AT+CMGS="), 1);
}

TEST_F(SmsModemTest, ALateConfirmationCountsAsSentOnce) {
  test::SimulatorBehaviour b;
  // The confirmation falls between sendTimeoutMs (400) and the end of lateConfirmMs after it (400
  // + 300 = 700).
  b.submitAnswerDelayMs = 550;  // after the 400 ms limit, within the 300 ms that follow
  ModemSimulator sim(b);
  auto modem = Start(sim);
  ASSERT_EQ(modem->SendSms("13912345678", "abc", 7), 1);
  auto results = Calls().WaitResults(2);
  // One submission reports twice: first the timeout, then the late success. The caller must take
  // the later result as the valid one.
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].result, kSmsTimedOut);
  EXPECT_EQ(results[1].result, kSmsSent);
  // Leaves ample time for a retry, since retryWaitMs is 30. A second AT+CMGS would send the
  // recipient the same text twice. WaitResults with a limit of 0 just takes what is there.
  usleep(1000000);
  EXPECT_EQ(Calls().WaitResults(3, 0).size(), 2u);
  EXPECT_EQ(sim.CountOf("AT+CMGS="), 1);
}

TEST_F(SmsModemTest, AnErrorToTheSubmissionFailsAtOnceWithTheModemsText) {
  test::SimulatorBehaviour b;
  b.cmgsError = "+CMS ERROR: 500";
  ModemSimulator sim(b);
  auto modem = Start(sim);
  ASSERT_EQ(modem->SendSms("13912345678", "abc", 8), 1);
  // One SendSms gives three results because each failed try is reported on its own.
  auto results = Calls().WaitResults(3);
  ASSERT_EQ(results.size(), 3u);
  for (const auto& r : results) EXPECT_EQ(r.result, kSmsFailed);
  EXPECT_NE(Log().find("发送失败: +CMS ERROR: 500"), std::string::npos);
}

// Without the prompt the modem waits for PDU text; ESC and AT until OK
// bring it back, so the store is still read afterwards.
TEST_F(SmsModemTest, AMissingPromptIsAbandonedAndTheModemKeepsWorking) {
  test::SimulatorBehaviour b;
  b.noPrompt = true;
  ModemSimulator sim(b);
  auto modem = Start(sim);
  ASSERT_EQ(modem->SendSms("13912345678", "abc", 9), 1);
  auto results = Calls().WaitResults(3);
  ASSERT_EQ(results.size(), 3u);
  for (const auto& r : results) EXPECT_EQ(r.result, kSmsFailed);
  // One ESC for each of the three tries. The message is stored only after this, so its arrival
  // proves that the modem takes commands again.
  EXPECT_EQ(sim.Escapes(), 3);
  sim.Store(4, Hello());
  auto got = Calls().WaitReceives(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].content, "hello");
}

// Records the ups and downs of the line in order. The hook keeps a pointer to this object, so it
// has to be declared before the modem and destroyed after it. The mutex allows the hook to run on
// another thread than the test.
struct StateLog {
  std::mutex mutex;
  std::vector<bool> changes;
  void Hook(SmsModem& modem) {
    modem.SetStateHook([this](bool up, const std::string&) {
      std::lock_guard lock(mutex);
      changes.push_back(up);
    });
  }
  std::vector<bool> Changes() {
    std::lock_guard lock(mutex);
    return changes;
  }
};

TEST_F(SmsModemTest, AModemRestartIsFollowedByANewHandshake) {
  ModemSimulator sim;
  StateLog states;
  prepare = [&](SmsModem& m) { states.Hook(m); };
  auto modem = Start(sim);
  // The first list shows that the initial handshake is over; a restart before that point would
  // test something else.
  ASSERT_TRUE(WaitFor([&] { return sim.CountOf("AT+CMGL=4") >= 1; }));
  sim.Restart();  // echo on, text mode: lists answer +CMS ERROR: 302
  sim.Store(5, Hello());
  auto got = Calls().WaitReceives(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].index, 5);
  // One AT+CMGF=0 belongs to the first handshake, the second to the new one. The log texts say
  // that the modem returned errors three times in a row and that it is being initialised again,
  // first attempt.
  EXPECT_GE(sim.CountOf("AT+CMGF=0"), 2);
  EXPECT_NE(Log().find("Error: 短信猫连续3次返回错误"), std::string::npos);
  EXPECT_NE(Log().find("Error: 重新初始化短信猫(第1次)"), std::string::npos);
  // The hook was set before IniSms, yet the successful start is not among the changes: only the
  // loss and the return are reported.
  EXPECT_EQ(states.Changes(), (std::vector<bool>{false, true}));
}

TEST_F(SmsModemTest, AnUnpluggedModemIsOpenedAgainWhenItComesBack) {
  const std::string link = folder_ + "ttyUSB0";  // the name a USB modem comes back under
  auto first = std::make_unique<ModemSimulator>();
  fs::create_symlink(first->DevicePath(), link);
  StateLog states;
  prepare = [&](SmsModem& m) { states.Hook(m); };
  auto modem = StartOn(link);

  first->HangUp();
  ASSERT_TRUE(WaitFor([&] { return !modem->LineUp(); }));
  EXPECT_EQ(GbkToUtf8(modem->RunSmsAT("AT")).rfind("ERROR: 短信猫连接中断", 0), 0u);
  // A message given while nothing is there waits for the modem: no attempt
  // is spent (and failed) on a missing line.
  ASSERT_EQ(modem->SendSms("13912345678", "while unplugged", 10), 1);
  // The name goes before the device: a freed pseudo-terminal number may be
  // handed to another test's modem, which the reopening must never reach.
  fs::remove(link);
  usleep(300000);  // a few attempts to get the modem back while nothing is there
  EXPECT_TRUE(Calls().WaitResults(1, 0).empty());
  first.reset();

  ModemSimulator second;
  second.Store(6, Hello());
  fs::create_symlink(second.DevicePath(), link);
  auto got = Calls().WaitReceives(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].index, 6);
  EXPECT_TRUE(modem->LineUp());
  auto results = Calls().WaitResults(1);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].id, 10);
  EXPECT_EQ(results[0].result, kSmsSent);
  EXPECT_EQ(second.Submitted().size(), 1u);
  EXPECT_EQ(states.Changes(), (std::vector<bool>{false, true}));
  const std::string log = Log();
  EXPECT_NE(log.find("Error: 短信猫连接中断"), std::string::npos);
  EXPECT_NE(log.find("Error: 重新初始化短信猫(第2次)"), std::string::npos);
  EXPECT_NE(log.find("Error: 无法打开端口"), std::string::npos);
}

// A modem that stays away longer than the hold: the waiting message's three
// attempts fail and are reported, so the client learns of it.
TEST_F(SmsModemTest, AMessageWaitingLongerThanTheHoldForAMissingModemFails) {
  auto sim = std::make_unique<ModemSimulator>();
  const std::string link = folder_ + "ttyUSB1";
  fs::create_symlink(sim->DevicePath(), link);
  ModemTimings timings = test::FastTimings();
  timings.holdWhileDownMs = 400;
  auto modem = StartOn(link, 1, timings);
  sim->HangUp();
  ASSERT_TRUE(WaitFor([&] { return !modem->LineUp(); }));
  // Its name goes first, then its device (whose number another test's modem
  // may get: the reopening must never reach that one).
  fs::remove(link);
  sim.reset();
  ASSERT_EQ(modem->SendSms("13912345678", "never there", 11), 1);
  usleep(200000);
  EXPECT_TRUE(Calls().WaitResults(1, 0).empty()) << "failed before the hold ended";
  auto results = Calls().WaitResults(3, 5000);
  ASSERT_EQ(results.size(), 3u);
  for (const auto& r : results) {
    EXPECT_EQ(r.id, 11);
    EXPECT_EQ(r.result, kSmsFailed);
  }
}

TEST_F(SmsModemTest, AThreePartMessageOutOfOrderArrivesWhole) {
  ModemSimulator sim;
  const char* parts[] = {"第一部分，", "第二部分，", "第三部分。"};
  auto store = [&](int seq) {
    // No message class, a 16-bit reference, three parts. Part n is stored under index 3 + n, so
    // the parts take 4, 5 and 6.
    test::GammuExtras concat{-1, 16, 0x1234, 3, seq};
    sim.Store(3 + seq, test::GammuEncodeDeliver("8613800100500", kSender, parts[seq - 1], 8, concat));
  };
  store(3);
  store(1);
  sim.Store(9, Hello());
  auto modem = Start(sim);
  ASSERT_EQ(Calls().WaitReceives(1).size(), 1u);
  ASSERT_TRUE(WaitFor([&] { return sim.CountOf("AT+CMGL=4") >= 3; }));  // two parts held over rounds
  EXPECT_EQ(Calls().WaitReceives(2, 0).size(), 1u);
  // Held parts stay in the modem's store; only the complete message at 9 has been deleted.
  // Deleting parts early would lose them if the program stopped before the rest came.
  EXPECT_EQ(sim.Deleted(), std::vector<int>{9});
  store(2);
  auto got = Calls().WaitReceives(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].index, 9);
  // The joined message is reported under the index of its first part, 4, although part 3 was
  // stored first.
  EXPECT_EQ(got[1].index, 4);
  EXPECT_EQ(GbkToUtf8(got[1].content), "第一部分，第二部分，第三部分。");
  EXPECT_TRUE(WaitFor([&] { return sim.StoredCount() == 0; }));
  usleep(300000);
  EXPECT_EQ(Calls().WaitReceives(3, 0).size(), 2u);
}

TEST_F(SmsModemTest, APartWhoseRestNeverComesIsDeliveredWithAMarkerAfterTenMinutes) {
  ModemSimulator sim;
  test::GammuExtras concat{-1, 8, 0x42, 2, 1};
  sim.Store(7, test::GammuEncodeDeliver("8613800100500", kSender, "Part one, ", 0, concat));
  // Shifts the modem's clock forward without waiting. It is atomic because the clock may be read
  // on another thread while the test changes it.
  std::atomic<int> minutes{0};
  prepare = [&](SmsModem& m) {
    m.SetClock([&] { return std::chrono::steady_clock::now() + std::chrono::minutes(minutes.load()); });
  };
  auto modem = Start(sim);
  ASSERT_TRUE(WaitFor([&] { return sim.CountOf("AT+CMGL=4") >= 3; }));  // held over several rounds
  EXPECT_TRUE(Calls().WaitReceives(1, 0).empty());
  EXPECT_TRUE(sim.Deleted().empty());
  minutes = 9;
  // Longer than two list periods of 300 ms, so the part is looked at again with nine minutes gone
  // and must still be held.
  usleep(800000);
  EXPECT_TRUE(Calls().WaitReceives(1, 0).empty());
  minutes = 10;
  auto got = Calls().WaitReceives(1);
  ASSERT_EQ(got.size(), 1u);
  // The marker says that part 2 of 2 was not received. It follows the text that did arrive, and
  // the part is then deleted like any other message.
  EXPECT_EQ(GbkToUtf8(got[0].content), "Part one, [第2/2部分未收到]");
  EXPECT_TRUE(WaitFor([&] { return sim.StoredCount() == 0; }));
  usleep(300000);
  EXPECT_EQ(Calls().WaitReceives(2, 0).size(), 1u);
}

TEST_F(SmsModemTest, TextsThatRealPhonesSendArriveReadable) {
  ModemSimulator sim;
  // In the 7-bit alphabet "@" is code 0, so a decoder that treats a zero as the end of the text
  // would deliver nothing here.
  sim.Store(1, test::GammuEncodeDeliver("8613800100500", kSender, "@ 10:00 {ok} 5€", 0));
  sim.Store(2, test::GammuEncodeDeliver("8613800100500", "Bank", "Balance 100", 0));
  // The 0 is the message class, which makes this a flash message; the concatenated parts above use
  // -1 for none.
  sim.Store(3, test::GammuEncodeDeliver("8613800100500", kSender, "闪信", 8, test::GammuExtras{0}));
  auto modem = Start(sim);
  auto got = Calls().WaitReceives(3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(GbkToUtf8(got[0].content), "@ 10:00 {ok} 5€");
  EXPECT_EQ(got[1].sender, "Bank");
  EXPECT_EQ(got[1].content, "Balance 100");
  EXPECT_EQ(GbkToUtf8(got[2].content), "闪信");
}

TEST_F(SmsModemTest, InternationalNumbersGoOutAsTheyAre) {
  ModemSimulator sim;
  auto modem = Start(sim);
  EXPECT_EQ(modem->SendSms("+447700900123", "a", 1), 1);
  EXPECT_EQ(modem->SendSms("00447700900123", "a", 2), 1);
  ASSERT_EQ(Calls().WaitResults(2).size(), 2u);
  auto pdus = sim.Submitted();
  ASSERT_EQ(pdus.size(), 2u);
  // The plus and the 00 spelling must give the same PDU. In the piece searched for, 0C is the
  // count of 12 digits and 447700091032 is 447700900123 with each pair swapped, without an added
  // 86.
  EXPECT_EQ(pdus[0], pdus[1]);
  EXPECT_NE(pdus[0].find("11000C91447700091032"), std::string::npos) << pdus[0];
}

}  // namespace
}  // namespace corvane::gannet

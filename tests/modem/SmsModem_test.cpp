/*
 * Drives SmsModem from the caller's side and checks what reaches the line, the callbacks and the
 * log. Most tests start the modem on a ModemSimulator, whose behaviour switches make it answer
 * late, refuse, fall silent or hang up. Outcomes come back through OnResult and OnReceive and are
 * read with Calls(), while Log() holds the text the modem wrote. Sending and receiving run on a
 * worker, so tests wait for a count of events before they check. The first two tests never call
 * IniSms and so see only the queueing side.
 */
#include "modem/SmsModem.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "foundation/GbkCodec.h"
#include "ModemSimulator.h"
#include "SmsModemFixture.h"
#include "ModemTestSupport.h"
#include "modem/PduCodec.h"
#include "TestPdu.h"

namespace corvane::gannet {
namespace {

using test::Calls;
using test::Gbk;
using test::ModemSimulator;
using test::OnReceive;
using test::OnResult;
using test::Repeat;
using test::SmsModemTest;

// SendSms answers 1 for a queued message and 0 for a refused one, and it can be asked without an
// open port.
TEST_F(SmsModemTest, SendSmsRefusesWhatCannotBeSent) {
  ModemSettings settings;
  settings.SMSC = "13800100500";
  SmsModem modem(settings, test::FastTimings());
  struct Case {
    std::string phone, content, logText;
    int result;
  };
  // The length limit counts characters, not bytes: 70 Chinese characters (140 GBK bytes) pass,
  // while 71 one-byte letters are refused. An empty logText means the log is not checked. The
  // number is logged with 86 already in front, so the prefix is added before the number is judged.
  const std::vector<Case> cases = {
      {"13912345678", Gbk(Repeat("告", 70)), "", 1},
      {"13912345678", Gbk(Repeat("告", 71)), "消息内容太长，无法发送! ", 0},
      {"13912345678", std::string(71, 'a'), "消息内容太长，无法发送! ", 0},
      {"  ", "text", "未输入接收号码!text", 0},
      {"13912345678", "   ", "未输入发送消息内容!", 0},
      {std::string(30, '1'), "text", "接收号码无效，无法发送!86111", 0},
      {"139-1234", "text", "接收号码无效，无法发送!86139-1234", 0},
      {"13912345678", "\xFF\xFF", "消息内容不是有效的GBK文本", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phone + " / " + GbkToUtf8(c.content));
    EXPECT_EQ(modem.SendSms(c.phone, c.content, 1), c.result);
    if (!c.logText.empty()) {
      EXPECT_NE(Log().find(c.logText), std::string::npos);
    }
  }
  // Test status refuses even a message that would otherwise be queued, and logs its text.
  modem.SetTestStatus(true);
  EXPECT_EQ(modem.SendSms("13912345678", "abc", 1), 0);
  EXPECT_NE(Log().find("测试状态不能发送短信!abc"), std::string::npos);
  modem.SetTestStatus(false);
  EXPECT_EQ(modem.GetSmsc(), "8613800100500");  // the stored number takes the country code
}

TEST_F(SmsModemTest, AFullSendRingRefusesWithALogLine) {
  ModemSettings settings;
  settings.SMSC = "8613800100500";
  SmsModem modem(settings, test::FastTimings());
  // Counts accepted messages and also serves as their id. No worker empties the ring here, so it
  // must fill up; the 5000 bound ends the loop should a refusal never come.
  int queued = 0;
  while (modem.SendSms("13912345678", "x", queued) == 1 && queued < 5000) ++queued;
  EXPECT_EQ(queued, static_cast<int>(MessageRing::kSlots) - 1);
  EXPECT_NE(Log().find("发送队列已满，无法发送!x"), std::string::npos);
}

TEST_F(SmsModemTest, BothFormsOfANumberReachTheSameDestination) {
  ModemSimulator sim;
  auto modem = Start(sim);
  EXPECT_EQ(modem->SendSms("+8613912345678", "a", 1), 1);
  EXPECT_EQ(modem->SendSms("13912345678", "a", 2), 1);
  auto results = Calls().WaitResults(2);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].result, kSmsSent);
  EXPECT_EQ(results[0].user, 77u);
  auto pdus = sim.Submitted();
  ASSERT_EQ(pdus.size(), 2u);
  // The whole PDUs are equal although the ids are 1 and 2, so the caller's id does not travel in
  // the PDU.
  EXPECT_EQ(pdus[0], pdus[1]);
  // 0D is the digit count 13, 91 the international type, and the digits of 8613912345678 follow
  // with each pair swapped: 86 becomes 68, 13 becomes 31, and the odd last 8 is padded to F8.
  EXPECT_NE(pdus[0].find("0D91683119325476F8"), std::string::npos);
}

TEST_F(SmsModemTest, ThreeTimedOutAttemptsAreReportedAndNoFourth) {
  test::SimulatorBehaviour b;
  b.noSubmitAnswer = true;
  ModemSimulator sim(b);
  auto modem = Start(sim);
  ASSERT_EQ(modem->SendSms("13912345678", "abc", 9), 1);
  auto results = Calls().WaitResults(3);
  ASSERT_EQ(results.size(), 3u);
  // Packs id and result into one number, so a single comparison covers both; id 9 gives 90 plus
  // the result code.
  for (const auto& r : results) EXPECT_EQ(r.id * 10 + r.result, 9 * 10 + kSmsTimedOut);
  // Leaves time for a fourth attempt to show itself, either as another result or as another
  // AT+CMGS.
  usleep(800000);
  EXPECT_EQ(Calls().WaitResults(4, 0).size(), 3u);
  EXPECT_EQ(sim.CountOf("AT+CMGS="), 3);
  EXPECT_NE(Log().find("发送超时"), std::string::npos);
}

TEST_F(SmsModemTest, AFailedAttemptCanBeFollowedBySuccess) {
  test::SimulatorBehaviour b;
  b.failSubmits = 1;
  ModemSimulator sim(b);
  auto modem = Start(sim);
  ASSERT_EQ(modem->SendSms("13912345678", "abc", 4), 1);
  auto results = Calls().WaitResults(2);
  ASSERT_EQ(results.size(), 2u);
  // Every attempt is reported, so a kSmsFailed is not the last word on an id: the same message may
  // still be sent by a retry.
  EXPECT_EQ(results[0].result, kSmsFailed);
  EXPECT_EQ(results[1].result, kSmsSent);
}

TEST_F(SmsModemTest, AnUnpluggedLineFailsEachAttemptPromptly) {
  test::SimulatorBehaviour b;
  b.hangUpInPdu = true;
  ModemSimulator sim(b);
  ModemTimings timings = test::FastTimings();
  timings.holdWhileDownMs = 0;  // no wait for the line to come back (that wait: SmsModemRealWorld_test)
  auto modem = StartOn(sim.DevicePath(), 1, timings);
  ASSERT_EQ(modem->SendSms("13912345678", "abc", 5), 1);
  auto results = Calls().WaitResults(3, 5000);
  ASSERT_EQ(results.size(), 3u);
  for (const auto& r : results) EXPECT_EQ(r.result, kSmsFailed);
  modem->CloseSms();
  EXPECT_NE(Log().find("短信猫关闭退出。"), std::string::npos);
}

TEST_F(SmsModemTest, ReceivedMessagesAreDeliveredInOrderAndDeleted) {
  ModemSimulator sim;
  // Both messages are stored before the modem starts. The five characters of "hello" are packed as
  // 7-bit codes into five bytes, and the final 32 of the stamp is the time zone, which the
  // delivered time leaves out.
  sim.Store(3, test::DeliverPdu("8613800100500", "8613912345678", 0, "12050113451032", 5, "E8329BFD06"));
  sim.Store(5, test::Ucs2DeliverPdu("8610086", "12123123595932", "余额不足"));
  auto modem = Start(sim);
  auto got = Calls().WaitReceives(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].index, 3);
  // The callback gets the sender without 86, while the log line checked at the end keeps it.
  EXPECT_EQ(got[0].sender, "13912345678");
  EXPECT_EQ(got[0].time, "2012-05-01 13:45:10");
  EXPECT_EQ(got[0].content, "hello");
  EXPECT_EQ(got[0].user, 77u);
  EXPECT_EQ(got[1].sender, "10086");
  EXPECT_EQ(got[1].time, "2012-12-31 23:59:59");
  EXPECT_EQ(GbkToUtf8(got[1].content), "余额不足");
  // A message may be deleted after its callback has run, so the storage is polled for up to a
  // second. The gap between indexes 3 and 5 shows that the reported index is used, not a position
  // in the list.
  for (int i = 0; i < 50 && sim.StoredCount() > 0; ++i) usleep(20000);
  EXPECT_EQ(sim.Deleted(), (std::vector<int>{3, 5}));
  EXPECT_NE(Log().find("接收：8613912345678  hello"), std::string::npos);
}

TEST_F(SmsModemTest, AnEmptyListDeletesNothing) {
  ModemSimulator sim;
  auto modem = Start(sim);
  // By the second listing the first has been dealt with, so a delete caused by it would have been
  // counted.
  for (int i = 0; i < 100 && sim.CountOf("AT+CMGL=4") < 2; ++i) usleep(20000);
  EXPECT_GE(sim.CountOf("AT+CMGL=4"), 2);
  EXPECT_EQ(sim.CountOf("AT+CMGD="), 0);
}

TEST_F(SmsModemTest, RunSmsATSharesTheLineWithTheWorker) {
  test::SimulatorBehaviour b;
  b.answerDelayMs = 30;
  ModemSimulator sim(b);
  auto modem = Start(sim);
  std::atomic<bool> done{false};
  // Keeps the worker busy on the line, so its traffic could get into the answers below if the two
  // did not take turns.
  std::thread sender([&] {
    while (!done) {
      modem->SendSms("13912345678", "abc", 1);
      usleep(5000);
    }
  });
  for (int i = 0; i < 5; ++i) EXPECT_EQ(modem->RunSmsAT("AT+CSQ"), "\r\n+CSQ: 21,0\r\n\r\nOK\r\n");
  done = true;
  sender.join();
  // Nothing here calls SetTestStatus: RunSmsAT itself holds the modem in test status, and sends
  // made meanwhile are refused.
  EXPECT_NE(Log().find("测试状态不能发送短信!abc"), std::string::npos);
}

TEST_F(SmsModemTest, CloseTwiceAndStartAgain) {
  ModemSimulator sim;
  auto modem = Start(sim);
  modem->CloseSms();
  modem->CloseSms();
  EXPECT_NE(Log().find("短信猫未运行."), std::string::npos);
  EXPECT_NE(Log().find("短信收发线程收到退出信号."), std::string::npos);
  // A user value other than the earlier 77 shows that results after a restart carry the new one.
  EXPECT_EQ(modem->IniSms(OnResult, OnReceive, 78), 1);
  EXPECT_EQ(modem->SendSms("13912345678", "again", 11), 1);
  auto results = Calls().WaitResults(1);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].user, 78u);
}

TEST_F(SmsModemTest, StartFailuresAreReportedToTheUser) {
  std::vector<std::string> boxes;
  SetModemBoxHook([&](const std::string& text) { boxes.push_back(text); });
  ModemLogConfig quiet;  // RecordSms 0, Debug 0: the box still shows
  SetModemLogConfig(quiet);
  {
    test::SimulatorBehaviour b;
    b.silent = true;
    ModemSimulator sim(b);
    Start(sim, 0);
  }
  {
    test::SimulatorBehaviour b;
    b.cscaAnswer = "\r\nERROR\r\n";
    ModemSimulator sim(b);
    auto modem = Start(sim, 0);
    // Without a service centre number the start fails, yet the modem stays running until CloseSms.
    EXPECT_TRUE(modem->IsRunning());
    modem->CloseSms();
    EXPECT_FALSE(modem->IsRunning());
  }
  // Opens like a file but is no terminal, so it is reported as a port that cannot be opened.
  settings_.COM = "/dev/null";
  SmsModem modem(settings_, test::FastTimings());
  EXPECT_EQ(modem.IniSms(OnResult, OnReceive, 0), 0);
  // The hook refers to the local boxes and must be gone before they are.
  SetModemBoxHook(nullptr);
  EXPECT_EQ(boxes, (std::vector<std::string>{"该端口上没有发现MODEM!",
                                             "获取短信中心号码失败，请检查是否正确安装了SIM卡!",
                                             "无法打开端口/dev/null，请检查短信猫是否正确安装!"}));
}

}  // namespace
}  // namespace corvane::gannet

// Scheduled SMS: the pending list and the strict window test, passes at
// exact seconds through an injected clock, and the scheduler thread.
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>

#include "NotifyTestSupport.h"
#include "notify/DataProcess.h"

namespace corvane::kestrel {
namespace {

using test::FakeGannet;
using test::MsgXCapture;
using test::TempFolder;
using test::TestSettings;

// Calendar time of today's local hh:mm:ss.
std::time_t Today(int h, int m, int s) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  tm.tm_hour = h;
  tm.tm_min = m;
  tm.tm_sec = s;
  // -1 lets mktime work out whether daylight saving time applies on this day.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

class Scheduler : public testing::Test {
 protected:
  void SetUp() override {
    settings_ = TestSettings(folder_.path(), gannet_.path());
    settings_.waitSendSms = 1;
  }
  // Starts a process whose scheduler thread reads clock_. At 03:00 nothing is due for that thread,
  // so sends in these tests come from the explicit RunSchedulerPass calls.
  std::unique_ptr<CDataProcess> Started() {
    auto p =
        std::make_unique<CDataProcess>(settings_, DataProcessHooks{{}, [this] { return clock_.load(); }});
    EXPECT_TRUE(p->Start());
    return p;
  }
  // The key also serves as the message text, so a SendSms line in the fake's record names the
  // entry it came from.
  void Add(CDataProcess& p, const char* key, std::time_t from, std::time_t to,
           const char* phone = "13800000000") {
    p.AddPendingSms(phone, std::string("<msg>") + key + "</msg>", key, static_cast<std::int32_t>(from),
                    static_cast<std::int32_t>(to));
  }
  TempFolder folder_;
  MsgXCapture log_;
  FakeGannet gannet_;
  NotifySettings settings_;
  // Atomic because the scheduler thread reads the clock while the test's thread may set it.
  std::atomic<std::time_t> clock_{Today(3, 0, 0)};  // outside every window below
};

TEST_F(Scheduler, WindowEdgesAtExactSeconds) {
  struct Case {
    std::time_t now;
    bool sent;
  };
  // Both edges are excluded: 08:00:00 is too early and 08:00:01 is due, 17:59:59 is still due and
  // 18:00:00 is not.
  const Case cases[] = {
      {Today(8, 0, 0), false},   {Today(8, 0, 1), true},   {Today(8, 0, 30), true},
      {Today(17, 59, 59), true}, {Today(18, 0, 0), false}, {Today(7, 59, 59), false},
  };
  for (const Case& c : cases) {
    auto p = Started();
    // The reset follows the start, so the record begins empty for the sends under test.
    gannet_.Reset("13800100500", 1);
    Add(*p, "k", Today(8, 0, 0), Today(18, 0, 0));
    p->RunSchedulerPass(c.now);
    EXPECT_EQ(p->PendingCount(), c.sent ? 0u : 1u) << c.now;
    EXPECT_EQ(gannet_.Calls().find("SendSms 13800000000 k -1") != std::string::npos, c.sent) << c.now;
    p->Stop();
  }
}

// The window's start, 22:00, is later than its end, 06:00, on the same day. 23:00 fails the upper
// limit and 01:00 fails the lower one, so the entry stays pending.
TEST_F(Scheduler, WindowOverMidnightNeverMatches) {
  auto p = Started();
  Add(*p, "night", Today(22, 0, 0), Today(6, 0, 0));
  p->RunSchedulerPass(Today(23, 0, 0));
  p->RunSchedulerPass(Today(1, 0, 0));
  EXPECT_EQ(p->PendingCount(), 1u);
}

// At 09:30 entries a, b and c are due. Removing a must not make the pass skip b, and the undue
// entry between b and c must not end it.
TEST_F(Scheduler, ConsecutiveDueRecordsGoInOnePass) {
  auto p = Started();
  gannet_.Reset("13800100500", 1);
  Add(*p, "a", Today(8, 0, 0), Today(18, 0, 0));
  Add(*p, "b", Today(8, 0, 0), Today(18, 0, 0));
  Add(*p, "late", Today(20, 0, 0), Today(21, 0, 0));
  Add(*p, "c", Today(9, 0, 0), Today(10, 0, 0));
  p->RunSchedulerPass(Today(9, 30, 0));
  EXPECT_EQ(p->PendingCount(), 1u);
  EXPECT_EQ(gannet_.Calls(),
            "SendSms 13800000000 a -1\nSendSms 13800000000 b -1\nSendSms 13800000000 c -1\n");
}

TEST_F(Scheduler, RemoveTakesTheFirstOfTheSameKeyInAnyCase) {
  auto p = Started();
  gannet_.Reset("13800100500", 1);
  Add(*p, "Key", Today(8, 0, 0), Today(18, 0, 0), "13800000001");
  Add(*p, "key", Today(8, 0, 0), Today(18, 0, 0), "13800000002");
  // Both keys match without regard to case, so the order of adding decides: the entry for
  // 13800000001 goes and the other is still sent.
  p->RemovePendingSms("KEY");
  EXPECT_EQ(p->PendingCount(), 1u);
  EXPECT_TRUE(log_.Contains("删除定时短信, 13800000001 (Key) <msg>Key</msg>。"));
  p->RunSchedulerPass(Today(12, 0, 0));
  EXPECT_EQ(gannet_.Calls(), "SendSms 13800000002 key -1\n");
  p->RemovePendingSms("absent");  // nothing to remove, no failure
}

TEST_F(Scheduler, BadArgumentsAndDisabledFeatureKeepNothing) {
  auto p = Started();
  Add(*p, "k", Today(8, 0, 0), Today(18, 0, 0), "138000000");  // 9 characters
  // An empty text and, on the next line, an empty key are refused just like the short phone
  // number.
  p->AddPendingSms("13800000000", "", "k", 0, 0);
  p->AddPendingSms("13800000000", "m", "", 0, 0);
  EXPECT_EQ(p->PendingCount(), 0u);
  EXPECT_TRUE(log_.Contains("添加定时短信，参数错误。"));
  p->Stop();

  settings_.waitSendSms = 0;
  // This object is never started: AddPendingSms itself checks waitSendSms and refuses before
  // anything is queued.
  CDataProcess off(settings_);
  Add(off, "k", Today(8, 0, 0), Today(18, 0, 0));
  EXPECT_EQ(off.PendingCount(), 0u);
  EXPECT_TRUE(log_.Contains("不支持定时短信功能。"));
}

TEST_F(Scheduler, ThreadSendsOnItsFirstPassAndStopEndsItAtOnce) {
  // The clock and the entry are set before Start, so the thread's very first pass finds something
  // due.
  clock_ = Today(12, 0, 0);
  auto p = std::make_unique<CDataProcess>(settings_, DataProcessHooks{{}, [this] { return clock_.load(); }});
  p->AddPendingSms("13800000000", "<msg>due</msg>", "k", static_cast<std::int32_t>(Today(8, 0, 0)),
                   static_cast<std::int32_t>(Today(18, 0, 0)));
  // Here the reset has to come before Start, since the thread may send at once and a later reset
  // could wipe that call from the record.
  gannet_.Reset("13800100500", 1);
  ASSERT_TRUE(p->Start());
  EXPECT_TRUE(p->SchedulerRunning());
  EXPECT_TRUE(p->Start());  // a second Start adds no second thread
  // The wait is at most 2 seconds, far below the minute between passes, so a send that needed a
  // second pass would fail the test.
  for (int i = 0; i < 200 && p->PendingCount() != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(p->PendingCount(), 0u);
  p->Stop();  // wakes the one-minute wait; the test would hang otherwise
  EXPECT_FALSE(p->SchedulerRunning());
  // The thread has ended before the modem library is freed.
  const std::string text = log_.Text();
  ASSERT_NE(text.find("ThreadSendWaitSms exit!"), std::string::npos);
  // Offsets in the log stand for order in time: the thread's last line has to precede the line
  // about freeing the library.
  EXPECT_LT(text.find("ThreadSendWaitSms exit!"), text.find("释放短信接口库:"));
  EXPECT_NE(gannet_.Calls().find("SendSms 13800000000 due -1"), std::string::npos);
}

}  // namespace
}  // namespace corvane::kestrel

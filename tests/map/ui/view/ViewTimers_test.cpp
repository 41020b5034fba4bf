#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ViewFixture.h"
#include "engine/MonitoredMap.h"

namespace corvane {
namespace {

constexpr int64_t kMinute = 60000;

class ViewTimersTest : public ::testing::Test {
 protected:
  test::ViewFixture f;
};

TEST_F(ViewTimersTest, FirstCheckOnePeriodAfterOpeningThenOnePeriodAfterEachEnd) {
  f.settings->IsAutoPing = 1;
  f.settings->SpanAutoPing = 10;
  f.Start();
  f.Node("127.0.0.2", 200, 200);
  const int64_t opened = f.now;
  EXPECT_EQ(f.view->Scheduler().DueAt(RunKind::kNetworkCheck), opened + 10 * kMinute);
  EXPECT_FALSE(f.view->Scheduler().IsArmed(RunKind::kRouteScan));  // IsAutoScan is off
  EXPECT_FALSE(f.view->Scheduler().IsArmed(RunKind::kSnmpScan));

  f.now = opened + 10 * kMinute - 1;
  f.view->RunDueTimers();
  EXPECT_EQ(f.engine().runFlags.checkBusy.load(), 0);
  f.now = opened + 10 * kMinute;
  test::EchoRecorder log;
  f.view->RunDueTimers();
  EXPECT_FALSE(f.view->Scheduler().IsArmed(RunKind::kNetworkCheck));  // killed while it runs
  // The check runs on its thread; its end re-arms one full period later.
  f.now = opened + 10 * kMinute + 4321;
  ASSERT_TRUE(f.WaitFor([&] { return f.view->Scheduler().IsArmed(RunKind::kNetworkCheck); }));
  EXPECT_EQ(f.view->Scheduler().DueAt(RunKind::kNetworkCheck), opened + 20 * kMinute + 4321);
  EXPECT_TRUE(log.Has("网络检测结束"));
  // Its attempts showed the overlay and started timer 6.
  EXPECT_TRUE(f.engine().CheckOverlay());
  EXPECT_TRUE(f.view->OverlayTimerActive());
  f.view->FireOverlayTimer();
  EXPECT_FALSE(f.engine().CheckOverlay());
}

TEST_F(ViewTimersTest, PresetModeAndBusyRunsWaitAnotherPeriod) {
  f.settings->IsAutoScan = 1;
  f.settings->SpanAutoScan = 1;
  f.Start();
  const int64_t opened = f.now;
  f.view->OnCommand(ID_PRESET_PATH);
  f.now = opened + kMinute;
  f.view->RunDueTimers();
  EXPECT_EQ(f.engine().runFlags.routeBusy.load(), 0);
  EXPECT_EQ(f.view->Scheduler().DueAt(RunKind::kRouteScan), opened + 2 * kMinute);
}

TEST_F(ViewTimersTest, OptionsChangeReArmsAtOnce) {
  f.settings->IsAutoPing = 1;
  f.settings->SpanAutoPing = 10;
  f.Start();
  f.now += 3 * kMinute;
  f.settings->SpanAutoPing = 2;
  f.settings->IsAutoSnmp = 1;
  f.settings->SpanAutoSnmp = 5;
  f.view->onReschedule(202);  // another parameter: ignored
  EXPECT_EQ(f.view->Scheduler().DueAt(RunKind::kNetworkCheck), f.now - 3 * kMinute + 10 * kMinute);
  f.view->onReschedule(203);
  EXPECT_EQ(f.view->Scheduler().DueAt(RunKind::kNetworkCheck), f.now + 2 * kMinute);
  EXPECT_EQ(f.view->Scheduler().DueAt(RunKind::kSnmpScan), f.now + 5 * kMinute);
  f.settings->IsAutoPing = 0;
  f.view->onReschedule(203);
  EXPECT_FALSE(f.view->Scheduler().IsArmed(RunKind::kNetworkCheck));
}

TEST_F(ViewTimersTest, AFailedOpenArmsNothing) {
  f.settings->IsAutoPing = 1;
  f.settings->SpanAutoPing = 10;
  bool finished = true;
  QObject::connect(f.view.get(), &CMeshboardView::startUpFinished, [&](bool ok) { finished = ok; });
  f.map().AddLocalNode("127.0.0.1", 300);
  EXPECT_FALSE(f.view->StartUp([] { return false; }));
  EXPECT_FALSE(finished);
  EXPECT_FALSE(f.view->Scheduler().NextDue());
}

TEST_F(ViewTimersTest, InProgressMarkIsTransient) {
  f.Start();
  NodePtr a = f.Node("127.0.0.2", 200, 200);
  QCoreApplication::processEvents();  // the paints of the start
  f.view->post(3, a);
  QCoreApplication::sendPostedEvents(f.view.get(), QEvent::MetaCall);  // the message, not yet a paint
  EXPECT_EQ(f.view->Canvas().DeferredCount(), 1u);                     // drawn on the next paint only
  QImage shot(f.view->viewport()->size(), QImage::Format_RGB32);
  f.view->viewport()->render(&shot);
  EXPECT_EQ(shot.pixelColor(199, 200), QColor(0, 128, 0));
  EXPECT_EQ(f.view->Canvas().DeferredCount(), 0u);
  f.view->viewport()->render(&shot);
  EXPECT_NE(shot.pixelColor(199, 200), QColor(0, 128, 0));
}

// Echoes that take 200 ms: a check is still probing when its view closes.
class SlowProbes : public Probes {
 public:
  int Echo(const std::string& host, int, std::string& from, int& rtt) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    from = host;
    rtt = 200;
    return 0;
  }
  int Probe(const std::string&, int) override { return 200; }
};

// The view only observes the engine: closing it during a check leaves the
// check running without it (its messages go nowhere), and the document's end
// stops the engine and joins the workers before the map goes.
TEST(ViewLifetime, ClosingTheViewDuringACheckDetachesItAndTheDocumentEndsTheThreads) {
  test::ViewFixture f;
  auto document = std::make_unique<MonitoredMap>(
      *f.settings, [](const ProbeOptions&) { return std::make_unique<SlowProbes>(); });
  auto view = std::make_unique<CMeshboardView>(document->Engine(), nullptr, [] { return int64_t{0}; });
  CNetMap& map = document->Map();
  map.AddLocalNode("127.0.0.1", 300);
  view->StartUp({});
  for (int i = 0; i < 20; ++i)
    map.AddNode("127.0.0." + std::to_string(i + 2), 100 + 40 * i, 200, kNodeTypeDefaultIcon, "n", false,
                false);
  view->OnCommand(ID_CHECK_NETWORK);
  ASSERT_NE(document->Engine().runFlags.checkBusy.load(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(250));  // messages are queued now
  view.reset();
  EXPECT_EQ(map.Canvas(), nullptr) << "the map no longer draws on the closed view";
  EXPECT_NE(document->Engine().runFlags.checkBusy.load(), 0) << "the check goes on without the view";
  std::this_thread::sleep_for(std::chrono::milliseconds(250));  // the workers post to no view
  QCoreApplication::processEvents();                            // messages for the closed view go nowhere
  const auto start = std::chrono::steady_clock::now();
  document.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

}  // namespace
}  // namespace corvane

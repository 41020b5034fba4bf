// The lifetime rules of a map document's engine: the workers are joined
// before the map is freed, and an observer that detaches is never called
// again. The faults they guard against are use-after-free: the sanitizer
// build reports them; the counters catch what a plain build can.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "EngineHarness.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::EngineHarness;

// Each echo takes 20 ms (stops do not cut it short); every probe object
// counts itself while it lives, and an echo begun after `gone` is set
// counts as late. A worker drops its probes as it ends; they note then the
// settings' IsShowTop, which the map writes back when it is freed.
struct SlowNet {
  std::atomic<int> alive{0};
  std::atomic<int> echoes{0};
  std::atomic<bool> gone{false};
  std::atomic<int> late{0};
  const AppSettings* settings = nullptr;
  std::atomic<int> showTopWhenEnded{-1};

  class Counted : public Probes {
   public:
    explicit Counted(SlowNet& net) : net_(net) { ++net_.alive; }
    ~Counted() override {
      if (net_.settings) net_.showTopWhenEnded = net_.settings->IsShowTop;
      --net_.alive;
    }
    int Echo(const std::string& host, int, std::string& from, int& rtt) override {
      if (net_.gone) ++net_.late;
      ++net_.echoes;
      std::this_thread::sleep_for(20ms);
      from = host;
      rtt = 20;
      return 0;
    }
    int Probe(const std::string&, int) override { return 20; }

   private:
    SlowNet& net_;
  };

  ProbesFactory Factory() {
    return [this](const ProbeOptions&) { return std::make_unique<Counted>(*this); };
  }
};

TEST(MonitoredMap, DestroyingItDuringACheckJoinsTheWorkersBeforeTheMapGoes) {
  SlowNet net;
  EngineHarness h(net.Factory());
  h.settings->PingOkPackets = 100;  // every node keeps the worker busy
  h.settings->PingPackets = 100;
  h.settings->IsShowTop = 1;
  h.map->SetShowTopology(false);  // written back as 0 when the map is freed
  net.settings = h.settings.get();
  h.engine->StartEngine();
  for (int i = 0; i < 20; ++i) h.Add("192.0.2." + std::to_string(i + 10));
  h.engine->StartNetworkCheck();
  while (net.echoes < 2) std::this_thread::sleep_for(1ms);

  h.document.reset();  // the map and its engine go while the worker probes
  net.gone = true;
  EXPECT_EQ(net.alive.load(), 0) << "a worker still holds its probes after the document went";
  EXPECT_EQ(net.showTopWhenEnded.load(), 1) << "the map was freed before the worker ended";
  EXPECT_EQ(h.settings->IsShowTop, 0);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(net.late.load(), 0) << "a worker went on probing after the document went";
}

// Posts take 2 ms, so a detach usually meets a post under way.
class SlowSink : public ResultSink {
 public:
  void post(int, NodePtr, std::unique_ptr<HopRecord>, int) override {
    ++calls;
    std::this_thread::sleep_for(2ms);
    if (detached) ++afterDetach;
  }
  std::atomic<int> calls{0};
  std::atomic<bool> detached{false};
  std::atomic<int> afterDetach{0};
};

TEST(MonitoredMap, AnObserverThatDetachesDuringACheckIsNeverCalledAgain) {
  SlowNet net;
  EngineHarness h(net.Factory());
  h.settings->PingOkPackets = 100;
  h.settings->PingPackets = 100;
  h.engine->StartEngine();
  for (int i = 0; i < 20; ++i) h.Add("192.0.2." + std::to_string(i + 10));
  std::atomic<int> totalAfterDetach{0};
  for (int round = 0; round < 5; ++round) {
    auto sink = std::make_unique<SlowSink>();
    h.engine->SetSink(sink.get());
    if (round == 0) h.engine->StartNetworkCheck();
    const int seen = sink->calls;
    while (sink->calls < seen + 2) std::this_thread::sleep_for(1ms);
    h.engine->SetSink(nullptr);  // as a closing view does
    sink->detached = true;
    std::this_thread::sleep_for(30ms);  // a post under way would finish now
    totalAfterDetach += sink->afterDetach;
    sink.reset();  // a later post would use freed memory
  }
  EXPECT_EQ(totalAfterDetach.load(), 0) << "the engine posted to an observer that had detached";
  EXPECT_NE(h.engine->runFlags.checkBusy.load(), 0) << "the check went on without an observer";
  h.engine->StopEngine();
}

}  // namespace
}  // namespace corvane

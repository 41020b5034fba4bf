#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/ResultSink.h"

namespace corvane {
namespace {

using namespace std::chrono;

// Posts from another thread after `delay`, while the taker waits without limit.
milliseconds TimeToTake(MessageQueue& q, milliseconds delay, bool withNode) {
  auto node = std::make_shared<MapNode>();
  std::thread poster([&] {
    std::this_thread::sleep_for(delay);
    q.post(kCodeAttempt, withNode ? node : nullptr);
  });
  auto start = steady_clock::now();
  EXPECT_TRUE(q.Wait(-1));
  auto took = duration_cast<milliseconds>(steady_clock::now() - start);
  EXPECT_EQ(q.TakeAll().size(), 1u);
  poster.join();
  return took;
}

TEST(MessageQueue, EveryMessageIsTakenWhetherTheQueueWasIdleOrBusy) {
  MessageQueue q;
  EXPECT_LT(TimeToTake(q, milliseconds(20), true), milliseconds(1000)) << "idle: the post wakes the taker";
  // Right after a message the taker only looks again a millisecond later;
  // a message in that millisecond is still found, soon.
  for (int i = 0; i < 50; ++i) EXPECT_LT(TimeToTake(q, milliseconds(0), true), milliseconds(500));
  EXPECT_LT(TimeToTake(q, milliseconds(0), false), milliseconds(500));
  EXPECT_FALSE(q.Wait(0));
}

TEST(MessageQueue, WakeEndsAWaitWithoutAMessage) {
  MessageQueue q;
  std::thread waker([&] {
    std::this_thread::sleep_for(milliseconds(20));
    q.Wake();
  });
  EXPECT_FALSE(q.Wait(-1));
  waker.join();
  q.post(kCodeHop, nullptr, std::make_unique<HopRecord>(HopRecord{"192.0.2.2", 1, 3, 11013}));
  auto all = q.TakeAll();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].hop->address, "192.0.2.2");
}

}  // namespace
}  // namespace corvane

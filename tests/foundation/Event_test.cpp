/*
 * Checks an event in both reset modes, using zero-timeout waits and a poll on its descriptor, and
 * then lets a second thread wake a blocked waiter.
 */
#include "foundation/Event.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <thread>

namespace corvane {
namespace {

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

TEST(Event, ManualResetStaysSetAndItsFdFollows) {
  Event e(true);
  EXPECT_FALSE(e.Wait(0));
  EXPECT_FALSE(Readable(e.PollFd()));
  e.Set();
  e.Set();
  EXPECT_TRUE(e.Wait(0));
  EXPECT_TRUE(e.Wait(0));
  EXPECT_TRUE(Readable(e.PollFd()));
  e.Reset();
  EXPECT_FALSE(e.Wait(0));
  EXPECT_FALSE(Readable(e.PollFd())) << "one reset clears a doubly set event";
}

TEST(Event, AutoResetIsTakenByOneWait) {
  Event e(false, true);
  EXPECT_EQ(e.PollFd(), -1);
  EXPECT_TRUE(e.Wait(0));
  EXPECT_FALSE(e.Wait(0));
}

TEST(Event, WaitEndsWhenSetFromAnotherThread) {
  Event e(true);
  std::thread t([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    e.Set();
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(e.Wait(10000));
  // The bound lies far above the 20 ms delay and well below the 10 s timeout, so a wait that
  // merely ran out would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  t.join();
}

}  // namespace
}  // namespace corvane

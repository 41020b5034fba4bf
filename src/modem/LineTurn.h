// The turn on the serial line: held by the worker for one whole command
// (from its write to its final answer) or by a manual AT command.
// A lock with a timed wait, built on a condition variable.
// Threads: any thread may Take and Give; Give only by the taker.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace corvane::gannet {

class LineTurn {
 public:
  void Take() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return !busy_; });
    busy_ = true;
  }
  // False when the line stayed busy for `ms`.
  bool TakeWithin(int ms) {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !busy_; })) return false;
    busy_ = true;
    return true;
  }
  void Give() {
    std::lock_guard lock(mutex_);
    busy_ = false;
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool busy_ = false;
};

}  // namespace corvane::gannet

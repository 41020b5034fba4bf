#include "ResultSink.h"

#include <chrono>

namespace corvane {

void MessageQueue::post(int code, NodePtr node, std::unique_ptr<HopRecord> hop) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(MonitorMessage{code, std::move(node), std::move(hop)});
  }
  cv_.notify_one();
}

bool MessageQueue::Wait(int ms) {
  std::unique_lock lock(mutex_);
  auto ready = [this] { return !queue_.empty() || woken_; };
  if (ms < 0)
    cv_.wait(lock, ready);
  else
    cv_.wait_for(lock, std::chrono::milliseconds(ms), ready);
  woken_ = false;
  return !queue_.empty();
}

void MessageQueue::Wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  cv_.notify_one();
}

std::deque<MonitorMessage> MessageQueue::TakeAll() {
  std::lock_guard lock(mutex_);
  std::deque<MonitorMessage> out;
  out.swap(queue_);
  return out;
}

}  // namespace corvane

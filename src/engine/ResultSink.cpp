#include "engine/ResultSink.h"

#include <algorithm>
#include <chrono>

namespace corvane {

void MessageQueue::post(int code, NodePtr node, std::unique_ptr<HopRecord> hop, int rtt) {
  bool wake;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(MonitorMessage{code, std::move(node), std::move(hop), rtt});
    // A message without a pointer ends a run or a trace: it is not kept waiting.
    wake = sleeping_ || (!queue_.back().node && !queue_.back().hop);
    // Cleared by the first poster, so a burst of posts before the taker runs notifies it once.
    sleeping_ = false;
  }
  if (wake) cv_.notify_one();
}

void ResultSink::postAll(std::vector<MonitorMessage>& messages) {
  for (MonitorMessage& m : messages) post(m.code, std::move(m.node), std::move(m.hop), m.rtt);
}

void MessageQueue::postAll(std::vector<MonitorMessage>& messages) {
  if (messages.empty()) return;
  bool wake;
  {
    std::lock_guard lock(mutex_);
    wake = sleeping_;
    for (MonitorMessage& m : messages) {
      wake = wake || (!m.node && !m.hop);
      queue_.push_back(std::move(m));
    }
    sleeping_ = false;
  }
  if (wake) cv_.notify_one();
}

bool MessageQueue::Wait(int ms) {
  using namespace std::chrono;
  constexpr auto kBusyLook = milliseconds(1);
  std::unique_lock lock(mutex_);
  auto ready = [this] { return !queue_.empty() || woken_; };
  if (!ready()) {
    // Taken once, so the short look counts toward the limit: Wait(50) aims at 50 ms after this
    // point, not 51.
    const auto now = steady_clock::now();
    if (now - lastMessage_ < kBusyLook && (ms < 0 || milliseconds(ms) > kBusyLook)) {
      cv_.wait_for(lock, kBusyLook, ready);  // nobody wakes us: look again soon
    }
    if (!ready()) {
      sleeping_ = true;
      if (ms < 0)
        cv_.wait(lock, ready);
      else
        cv_.wait_until(lock, now + milliseconds(ms), ready);
      sleeping_ = false;
    }
  }
  // Cleared even when a message is found, so a Wake does not carry over into the next Wait.
  woken_ = false;
  if (!queue_.empty()) lastMessage_ = steady_clock::now();
  return !queue_.empty();
}

void MessageQueue::Wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  cv_.notify_one();
}

std::vector<MonitorMessage> MessageQueue::TakeAll() {
  std::vector<MonitorMessage> out;
  out.reserve(spare_);
  {
    std::lock_guard lock(mutex_);
    out.swap(queue_);
  }
  spare_ = std::max<size_t>(out.size(), 64);
  return out;
}

}  // namespace corvane

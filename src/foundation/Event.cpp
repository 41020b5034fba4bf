/*
 * Keeps the state in a flag under a mutex, which waiters watch through the condition variable, and
 * for manual-reset events mirrors it in an eventfd. The eventfd is written when the flag turns
 * from clear to set and read when it turns back, so its counter stays at 0 or 1 and one read
 * empties it.
 */
#include "foundation/Event.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

namespace corvane {

Event::Event(bool manualReset, bool initiallySet) : manual_(manualReset), set_(initiallySet) {
  if (manual_) {
    fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd_ >= 0 && set_) {
      uint64_t one = 1;
      (void)!write(fd_, &one, sizeof one);
    }
  }
}

Event::~Event() {
  if (fd_ >= 0) close(fd_);
}

void Event::Set() {
  {
    std::lock_guard lock(mutex_);
    if (!set_ && fd_ >= 0) {
      uint64_t one = 1;
      (void)!write(fd_, &one, sizeof one);
    }
    set_ = true;
  }
  if (manual_)
    cv_.notify_all();
  else
    cv_.notify_one();
}

void Event::Reset() {
  std::lock_guard lock(mutex_);
  if (set_ && fd_ >= 0) {
    uint64_t value;
    (void)!read(fd_, &value, sizeof value);
  }
  set_ = false;
}

bool Event::Wait(int ms) {
  std::unique_lock lock(mutex_);
  // A zero wait only looks (a timed condition wait would still sleep).
  bool got = ms == 0  ? set_
             : ms < 0 ? (cv_.wait(lock, [this] { return set_; }), true)
                      : cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return set_; });
  // Still under the mutex, so two Set calls before a wait let one auto-reset waiter through, not
  // two.
  if (got && !manual_) set_ = false;
  return got;
}

bool Event::IsSet() {
  std::lock_guard lock(mutex_);
  return set_;
}

}  // namespace corvane

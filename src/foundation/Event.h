// Event: a manual-reset or auto-reset event on a condition variable: the
// stop and thread events of the monitor engine and of the modem worker.
//
// Threads: any thread may Set, Reset and Wait. A manual-reset event also
// keeps an eventfd that is readable exactly while the event is set, so that a
// probe can end its socket wait at once when the engine stops (PollFd).
#pragma once

#include <condition_variable>
#include <mutex>

namespace corvane {

class Event {
 public:
  explicit Event(bool manualReset, bool initiallySet = false);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  // True when the event was (or became) set within `ms` milliseconds; an
  // auto-reset event is reset by the wait that takes it. ms < 0: no limit.
  bool Wait(int ms);
  bool IsSet();
  // Readable while a manual-reset event is set; -1 for auto-reset events.
  int PollFd() const { return fd_; }

 private:
  const bool manual_;
  bool set_;
  int fd_ = -1;
  std::mutex mutex_;
  std::condition_variable cv_;
};

}  // namespace corvane

// A fixed ring of 1024 ModemMessage slots with its own lock. Put copies a
// record in and Get copies one out; nothing is allocated per message.
//
// Threads: any thread may Put and Get; the lock is held for the copy of
// the slots only. A full ring refuses further records. The slots are
// allocated once, with the ring.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <span>

#include "modem/ModemMessage.h"

namespace corvane::gannet {

class MessageRing {
 public:
  static constexpr size_t kSlots = 1024;

  // False when the ring is full (one slot stays free to tell full from empty).
  bool Put(const ModemMessage& message) { return PutAll(std::span(&message, 1)) == 1; }
  // Puts the records in order while there is room; the count put.
  size_t PutAll(std::span<const ModemMessage> messages) {
    std::lock_guard lock(mutex_);
    size_t put = 0;
    for (const ModemMessage& m : messages) {
      size_t next = (write_ + 1) % kSlots;
      if (next == read_) break;
      (*slots_)[write_] = m;
      write_ = next;
      ++put;
    }
    return put;
  }
  bool Get(ModemMessage& out) {
    std::lock_guard lock(mutex_);
    if (read_ == write_) return false;
    out = (*slots_)[read_];
    read_ = (read_ + 1) % kSlots;
    return true;
  }
  size_t Size() const {
    std::lock_guard lock(mutex_);
    return (write_ + kSlots - read_) % kSlots;
  }

 private:
  mutable std::mutex mutex_;
  std::unique_ptr<std::array<ModemMessage, kSlots>> slots_ = std::make_unique<std::array<ModemMessage, kSlots>>();
  size_t write_ = 0;
  size_t read_ = 0;
};

}  // namespace corvane::gannet

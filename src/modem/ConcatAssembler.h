// Reassembly of concatenated incoming messages: the parts (same sender,
// reference and part count) are held until every sequence number has come,
// or until they have waited the hold time; then they are joined in sequence
// order, with a marker where a part never came.
//
// Threads: used by the modem worker only. Time is passed in, so that tests
// drive it.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "modem/ModemMessage.h"

namespace corvane::gannet {

class ConcatAssembler {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ConcatAssembler(std::chrono::milliseconds hold) : hold_(hold) {}

  // A joined message, and the storage indices of all the parts it took.
  struct Joined {
    ModemMessage message;
    std::vector<int16_t> indices;
  };

  // Holds one part (nConcatCount > 1). A sequence number already held is
  // ignored: the parts stay in the modem's store until joined, so every
  // list round shows them again.
  void Add(const ModemMessage& part, Clock::time_point now);
  // Messages whose parts are all here, and those held longer than the hold
  // time (joined with a marker in place of each missing part).
  std::vector<Joined> TakeReady(Clock::time_point now);
  size_t Held() const { return held_.size(); }

 private:
  struct Parts {
    Clock::time_point first;
    uint8_t count = 0;
    std::map<uint8_t, ModemMessage> bySeq;
  };
  static Joined Join(const Parts& parts);

  std::chrono::milliseconds hold_;
  std::map<std::tuple<std::string, uint16_t, uint8_t>, Parts> held_;
};

}  // namespace corvane::gannet

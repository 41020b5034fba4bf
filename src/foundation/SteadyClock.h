// Milliseconds of the monotonic clock, for time-outs, gaps and run timers
// (never for times shown to a user or stored).
#pragma once

#include <chrono>
#include <cstdint>

namespace corvane {

inline int64_t SteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace corvane

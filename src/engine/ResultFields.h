// The result fields of live nodes are written by worker threads while the
// owner thread reads them: every access goes through atomic_ref.
#pragma once

#include <atomic>
#include <cstdint>

namespace corvane {

inline void Put(int32_t& field, int value) {
  std::atomic_ref<int32_t>(field).store(value, std::memory_order_relaxed);
}
inline int Get(const int32_t& field) {
  return std::atomic_ref<int32_t>(const_cast<int32_t&>(field)).load(std::memory_order_relaxed);
}

}  // namespace corvane

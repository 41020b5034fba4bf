// One scheduled SMS: fixed GBK fields as the host hands them over, and the
// window of the day in which it may go out.
#pragma once

#include <cstdint>

namespace corvane::kestrel {

struct PendingSms {
  char phone[128] = {};
  char message[512] = {};
  char key[128] = {};
  char created[32] = {};         // "%Y-%m-%d %H:%M:%S", local time of adding
  std::int32_t windowStart = 0;  // calendar time; only its local time of day counts
  std::int32_t windowEnd = 0;
  int sent = 0;
};

// Seconds since local midnight of calendar time `t`.
int SecondsOfDay(std::int64_t t);

// The strict window test: start < now < end, all as seconds of the day (a
// window that spans midnight never matches).
bool IsInWindow(const PendingSms& sms, int nowSecondsOfDay);

}  // namespace corvane::kestrel

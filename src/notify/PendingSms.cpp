/*
 * Compares times by their local time of day, so the date drops out: 08:00:00 on whichever date
 * gives 28800.
 */
#include "notify/PendingSms.h"

#include <ctime>

namespace corvane::kestrel {

int SecondsOfDay(std::int64_t t) {
  std::time_t time = static_cast<std::time_t>(t);
  std::tm tm{};
  localtime_r(&time, &tm);
  return tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
}

bool IsInWindow(const PendingSms& sms, int now) {
  return SecondsOfDay(sms.windowStart) < now && now < SecondsOfDay(sms.windowEnd);
}

}  // namespace corvane::kestrel

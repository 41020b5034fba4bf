/*
 * Writes a duration as text and counts how many seconds of a span fall into a daily working
 * window.
 */
#include "viewer/OutageMath.h"

#include <algorithm>
#include <cstdio>

#include "viewer/ViewerTime.h"

namespace corvane::histora {

std::string DurationText(long long seconds) {
  // A negative duration counts as 0; 90061 seconds become 1天1小时1分1秒.
  seconds = std::max(0LL, seconds);
  char text[96];
  std::snprintf(text, sizeof text, "%lld天%lld小时%lld分%lld秒", seconds / 86400, seconds % 86400 / 3600,
                seconds % 3600 / 60, seconds % 60);
  return text;
}

long long WorkingOverlap(std::time_t start, std::time_t end, std::time_t windowStart, std::time_t windowEnd) {
  if (end <= start) return 0;
  int from = SecondsOfDay(windowStart), to = SecondsOfDay(windowEnd);
  // Equal times mean no window, so the full span counts.
  if (from == to) return end - start;
  if (to < from) return 0;
  long long total = 0;
  std::time_t lastDay = UnitStart(end, CalendarUnit::kDay);
  // Adds up one overlap per calendar day. From 16:00 to 10:00 the next day with a window of 08:00
  // to 17:00, this gives 3600 + 7200 = 10800 seconds.
  for (std::time_t day = UnitStart(start, CalendarUnit::kDay); day <= lastDay;
       day = NextUnitStart(day, CalendarUnit::kDay)) {
    std::tm d = LocalFields(day);
    // Built from the local date instead of adding seconds to midnight, so the window keeps its
    // clock times on days when the clocks change.
    std::time_t open = LocalTime(d.tm_year + 1900, d.tm_mon + 1, d.tm_mday, from / 3600, from % 3600 / 60, from % 60);
    std::time_t close = LocalTime(d.tm_year + 1900, d.tm_mon + 1, d.tm_mday, to / 3600, to % 3600 / 60, to % 60);
    std::time_t a = std::max(start, open), b = std::min(end, close);
    if (b > a) total += b - a;
  }
  return total;
}

}  // namespace corvane::histora

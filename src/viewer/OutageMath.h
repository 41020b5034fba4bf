// The arithmetic of the outage statistic: durations as text and the part
// of an outage that falls into the working hours of each day.
// Pure functions on local time; any thread.
#pragma once

#include <ctime>
#include <string>

namespace corvane::histora {

// "%d天%d小时%d分%d秒" (days, hours, minutes, seconds); a negative span
// counts as 0.
std::string DurationText(long long seconds);

// Seconds of [start, end) that lie inside the window from the time of day
// of `windowStart` to the time of day of `windowEnd`, summed over every
// calendar day from start's day to end's day. Equal times of day: the whole
// span. A window that ends before it starts (a night shift) never overlaps.
long long WorkingOverlap(std::time_t start, std::time_t end, std::time_t windowStart, std::time_t windowEnd);

}  // namespace corvane::histora

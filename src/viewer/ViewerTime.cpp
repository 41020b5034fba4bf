/*
 * Converts between time texts, time_t and local calendar fields. Unit boundaries are computed by
 * changing fields and letting mktime normalise them, not by adding fixed numbers of seconds,
 * because a local day can have 23 or 25 hours when the clock changes.
 */
#include "viewer/ViewerTime.h"

#include <cstdio>

#include "foundation/TextUtil.h"

namespace corvane::histora {

std::optional<std::time_t> ParseTimeText(std::string_view text) {
  std::string s(TrimBlanks(text));
  if (s.empty()) return std::nullopt;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
  int got = std::sscanf(s.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &se);
  // Only a bare date or a full time passes: "2024-5-1" reads 3 fields, while "2024-5-1 8:30" reads
  // 5 and is refused.
  if (got != 3 && got != 6) return std::nullopt;
  if (y < 1900 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 ||
      se < 0 || se > 60)
    return std::nullopt;
  return LocalTime(y, mo, d, h, mi, se);
}

std::string TimeText(std::time_t time) { return LocalTimeText(time, kRecordTimeFormat); }
std::string DateText(std::time_t time) { return LocalTimeText(time, "%Y-%m-%d"); }

std::string NormalTimeText(std::string_view stored) {
  std::string s(TrimBlanks(stored));
  // The cut comes first because the 'T' test needs exactly 19 characters:
  // "2024-03-05T08:09:10.000" becomes "2024-03-05 08:09:10".
  if (s.size() > 19 && s[19] == '.') s.resize(19);
  if (s.size() == 19 && s[10] == 'T') s[10] = ' ';
  return s;
}

std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // Lets mktime decide whether daylight saving time applies on that date; 0 would force standard
  // time and shift summer times.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

std::tm LocalFields(std::time_t time) {
  std::tm tm{};
  localtime_r(&time, &tm);
  return tm;
}

int SecondsOfDay(std::time_t time) {
  std::tm tm = LocalFields(time);
  // Taken from the clock fields, so 08:30:00 is 30600 even on a day when the clock changes.
  return tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
}

std::time_t UnitStart(std::time_t time, CalendarUnit unit) {
  std::tm t = LocalFields(time);
  int y = t.tm_year + 1900, m = t.tm_mon + 1;
  switch (unit) {
    case CalendarUnit::kHour:
      return LocalTime(y, m, t.tm_mday, t.tm_hour);
    case CalendarUnit::kDay:
      return LocalTime(y, m, t.tm_mday);
    case CalendarUnit::kWeek:
      // The day may drop below 1: Wednesday 2024-05-01 gives 1 - 3 = -2, which mktime turns into
      // Sunday 2024-04-28.
      return LocalTime(y, m, t.tm_mday - t.tm_wday);
    case CalendarUnit::kMonth:
      return LocalTime(y, m, 1);
    case CalendarUnit::kYear:
      return LocalTime(y, 1, 1);
  }
  return time;
}

std::time_t NextUnitStart(std::time_t unitStart, CalendarUnit unit) {
  std::tm t = LocalFields(unitStart);
  int y = t.tm_year + 1900, m = t.tm_mon + 1, d = t.tm_mday;
  switch (unit) {
    case CalendarUnit::kHour:
      // Hour 24, day 32 or month 13 may arise here and in the cases below; mktime carries them
      // into the next day, month or year.
      return LocalTime(y, m, d, t.tm_hour + 1);
    case CalendarUnit::kDay:
      return LocalTime(y, m, d + 1);
    case CalendarUnit::kWeek:
      return LocalTime(y, m, d + 7);
    case CalendarUnit::kMonth:
      return LocalTime(y, m + 1, 1);
    case CalendarUnit::kYear:
      return LocalTime(y + 1, 1, 1);
  }
  return unitStart;
}

}  // namespace corvane::histora

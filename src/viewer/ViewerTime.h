// Local calendar arithmetic of the record viewer: the "Y-m-d H:M:S" texts of
// the dialog and the database, and the starts of hours, days, weeks (from
// Sunday), months and years that the slot plans and range tests use.
// Pure functions on local time (mktime/localtime_r); any thread.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::histora {

// "%d-%d-%d %d:%d:%d" (the time part may be missing: midnight) as local
// time; nullopt for empty or unparsable text or impossible fields.
std::optional<std::time_t> ParseTimeText(std::string_view text);
// "%Y-%m-%d %H:%M:%S" and "%Y-%m-%d" of a local time.
std::string TimeText(std::time_t time);
std::string DateText(std::time_t time);
// A stored time text as shown: a fraction (".000") or a 'T' a driver adds is
// dropped; other text is returned unchanged.
std::string NormalTimeText(std::string_view stored);

// Local time from fields; the fields are normalised as mktime does.
std::time_t LocalTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
std::tm LocalFields(std::time_t time);
// Seconds since local midnight.
int SecondsOfDay(std::time_t time);

enum class CalendarUnit { kHour, kDay, kWeek, kMonth, kYear };
// The start of the unit that holds `time` (weeks start on Sunday 00:00).
std::time_t UnitStart(std::time_t time, CalendarUnit unit);
// The start of the unit after the one that starts at `unitStart`.
std::time_t NextUnitStart(std::time_t unitStart, CalendarUnit unit);

}  // namespace corvane::histora

// The time slots of the periodic reports and statistics: which slots a
// report of a kind has for a chosen date, and the calendar range each slot
// covers (the hour, day, week, month or year that holds its start).
// Pure functions; any thread.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "viewer/ViewerTime.h"

namespace corvane::histora {

// The report kinds as numbered in the dialog and on the command line.
enum class ReportKind { kWeekReport = 1, kMonthReport, kYearReport, kWeekStats, kMonthStats, kYearStats };

struct ReportKindInfo {
  CalendarUnit unit;      // what one slot covers
  const char* axisLabel;  // "小时", "天", ...
  const char* titleWord;  // "周报表", ...
  bool statistics;        // kinds 4 to 6: slot times are dates
};
const ReportKindInfo& InfoOf(ReportKind kind);

struct PlannedSlot {
  std::time_t start = 0;       // the slot's own time (shown)
  std::time_t rangeStart = 0;  // first second of its calendar unit
  std::time_t rangeEnd = 0;    // first second after it
  std::string text;            // start as "%Y-%m-%d %H:%M:%S" (reports) or "%Y-%m-%d" (statistics)
};

// The plan for `chosenDate` (only its date counts) and `count` periods
// (kinds 4 to 6) at the time `now`. A slot that starts after `now` ends
// the plan (for the week report: a day that starts after now).
std::vector<PlannedSlot> PlanSlots(ReportKind kind, std::time_t chosenDate, int count, std::time_t now);

}  // namespace corvane::histora

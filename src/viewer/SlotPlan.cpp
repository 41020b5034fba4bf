/*
 * Plans the time slots of a report. PlanSlots first lists start times by kind, in ascending order
 * and limited by the present, then widens each start to its calendar unit and gives it a display
 * text. InfoOf supplies the unit and wording per kind. All calendar steps go through LocalTime
 * with fields that may lie outside their normal range, so they depend on it to normalise them.
 */
#include "viewer/SlotPlan.h"

#include <algorithm>

namespace corvane::histora {
namespace {

int DaysInMonth(int year, int month) {
  // Day 0 of the following month is the last day of this one; for December the month passed is 13.
  std::tm t = LocalFields(LocalTime(year, month + 1, 0, 12));
  return t.tm_mday;
}

// Year and month moved by `months`; the day is kept, or the month's last
// day when the month is shorter (the 31st of a 30-day month).
std::time_t SameDayMonthsLater(int year, int month, int day, int months) {
  // Counts months from year 0 so that moves across a year end need no special case. 31 March 2024
  // moved by -1 gives 24289, which is year 2024, month 2, and the day drops to 29.
  int index = year * 12 + (month - 1) + months;
  int y = index / 12, m = index % 12 + 1;
  return LocalTime(y, m, std::min(day, DaysInMonth(y, m)));
}

}  // namespace

const ReportKindInfo& InfoOf(ReportKind kind) {
  static const ReportKindInfo kInfo[] = {
      {CalendarUnit::kHour, "小时", "周报表", false}, {CalendarUnit::kDay, "天", "月报表", false},
      {CalendarUnit::kMonth, "月", "年报表", false},  {CalendarUnit::kWeek, "周", "周统计", true},
      {CalendarUnit::kMonth, "月", "月统计", true},   {CalendarUnit::kYear, "年", "年统计", true},
  };
  // The table follows the numeric order of ReportKind from 1 to 6; a value outside is clamped to
  // the nearest end.
  int i = std::clamp(static_cast<int>(kind), 1, 6) - 1;
  return kInfo[i];
}

std::vector<PlannedSlot> PlanSlots(ReportKind kind, std::time_t chosenDate, int count, std::time_t now) {
  const ReportKindInfo& info = InfoOf(kind);
  std::tm d = LocalFields(chosenDate);
  int year = d.tm_year + 1900, month = d.tm_mon + 1, day = d.tm_mday;
  std::vector<std::time_t> starts;
  auto addUntilNow = [&](std::time_t start) {
    // Starts ascend, so the first one after `now` ends the caller's loop. A slot starting exactly
    // at `now` is kept.
    if (start > now) return false;
    starts.push_back(start);
    return true;
  };
  switch (kind) {
    case ReportKind::kWeekReport: {
      std::time_t sunday = UnitStart(chosenDate, CalendarUnit::kWeek);
      std::tm s = LocalFields(sunday);
      for (int i = 0; i < 7; ++i) {
        std::time_t dayStart = LocalTime(s.tm_year + 1900, s.tm_mon + 1, s.tm_mday + i);
        // The test is per day: a day that has begun gets all 24 hours, including those still
        // ahead.
        if (dayStart > now) break;
        std::tm ds = LocalFields(dayStart);
        for (int h = 0; h < 24; ++h) starts.push_back(LocalTime(ds.tm_year + 1900, ds.tm_mon + 1, ds.tm_mday, h));
      }
      break;
    }
    case ReportKind::kMonthReport:
      for (int i = 1; i <= DaysInMonth(year, month); ++i)
        if (!addUntilNow(LocalTime(year, month, i))) break;
      break;
    case ReportKind::kYearReport:
      for (int m = 1; m <= 12; ++m)
        if (!addUntilNow(LocalTime(year, m, 1))) break;
      break;
    case ReportKind::kWeekStats: {
      for (int i = 0; i < count; ++i)
        if (!addUntilNow(LocalTime(year, month, day - (count - 1 - i) * 7))) break;
      break;
    }
    case ReportKind::kMonthStats:
      for (int i = 0; i < count; ++i)
        if (!addUntilNow(SameDayMonthsLater(year, month, day, i - count))) break;
      break;
    case ReportKind::kYearStats: {
      // For 2024 and a count of 5 the slots cover 2019 to 2023. A count reaching back before 1970
      // starts at 1970 instead.
      int first = std::max(1970, year - count);
      for (int i = 0; i < count; ++i) {
        int y = first + i;
        if (!addUntilNow(LocalTime(y, month, std::min(day, DaysInMonth(y, month))))) break;
      }
      break;
    }
  }
  std::vector<PlannedSlot> plan;
  plan.reserve(starts.size());
  for (std::time_t start : starts) {
    PlannedSlot slot;
    slot.start = start;
    // In the statistics a start may lie in the middle of its unit. The start is what is shown,
    // while the range covers the whole unit: 29 February 2024 stands for 1 February up to 1 March.
    slot.rangeStart = UnitStart(start, info.unit);
    slot.rangeEnd = NextUnitStart(slot.rangeStart, info.unit);
    slot.text = info.statistics ? DateText(start) : TimeText(start);
    plan.push_back(std::move(slot));
  }
  return plan;
}

}  // namespace corvane::histora

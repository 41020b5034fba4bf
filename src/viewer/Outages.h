// The outage statistic: every period in a range during which a host was
// recorded down (from its first down row to the next row of that host that
// is not down), with its length and the part of it in working hours, as the
// page "Status.html" and, on request, a spreadsheet.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "viewer/ViewerRun.h"

namespace corvane::histora {

inline constexpr const char* kNotRecovered = "未恢复";

struct OutageEntry {
  long long id = 0;  // ID of the first down row
  std::string host;
  std::string start;     // RecordTime of the first down row
  std::string recovery;  // RecordTime of the recovery row, or "未恢复"
  std::string name;      // Remark
  long long workStart = 0, workEnd = 0;  // the row's own working window (0 when NULL)
  std::string note;                      // AddedInfo
  std::string alertAddress;              // AlarmAddress
};

struct OutageRequest {
  std::string host;  // LIKE pattern; unused with allHosts
  std::string startText, endText;
  bool allHosts = false;
  std::time_t workStart = 0, workEnd = 0;  // the dialog's window (time of day)
  std::string sheetPath;                   // not empty: also write this .xlsx
};

// The outages that start in the range, each once, in ascending ID order of
// their first down row; `byHost` false takes every host. nullopt (with
// `error`) on a database error.
std::optional<std::vector<OutageEntry>> CollectOutages(const ViewerContext& context, const std::string& host,
                                                       bool byHost, std::time_t start, std::time_t end,
                                                       std::string* error);

// Durations of one entry against the window (its own when it has one).
struct OutageDurations {
  bool valid = false;  // both times could be read
  long long total = 0, working = 0;
  std::time_t windowStart = 0, windowEnd = 0;
};
OutageDurations MeasureOutage(const OutageEntry& entry, std::time_t dialogWorkStart, std::time_t dialogWorkEnd,
                              std::time_t now);

RunOutcome OutageStatistics(const ViewerContext& context, const OutageRequest& request);

}  // namespace corvane::histora

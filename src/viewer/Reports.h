// The periodic reports (a week in hours, a month in days, a year in months)
// and statistics (the last N weeks, months or years): one row per slot with
// the aggregates of its Ping rows, four charts, the page "view.html".
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "records/OdbcStatement.h"
#include "viewer/SlotPlan.h"
#include "viewer/ViewerRun.h"

namespace corvane::histora {

struct ReportSlot {
  int index = 0;
  int records = 0;
  long long sent = 0, lost = 0;
  int lossPercent = 0;  // lost × 100 / sent, 0 when nothing was sent
  int maximum = 0, minimum = 0, average = 0;  // over the rows not down
  int down = 0, lossy = 0, slow = 0;
  std::string time;  // the slot's start as shown
};

// Fills the aggregates of one planned slot with `statement`, prepared from
// SlotAggregateSql of the context's dialect; false on a database error
// (the slot then stays at 0).
bool FillSlot(const ViewerContext& context, OdbcStatement& statement, const std::string& host,
              const PlannedSlot& planned, ReportSlot* slot);

struct ReportRequest {
  std::string host;
  ReportKind kind = ReportKind::kWeekReport;
  std::time_t date = 0;  // the dialog's start date
  int count = 52;        // N for the statistics
};

RunOutcome BuildReport(const ViewerContext& context, const ReportRequest& request);

}  // namespace corvane::histora

/*
 * Holds the decisions behind the query dialog, keyed by QueryMode, and starts the chosen run. The
 * mode selects control presets, warning texts and the tables to clear. RunQuery checks the host,
 * copies the form into the request of the matching listing, outage statistic or report, and
 * returns that run's outcome unchanged. The report modes are handled by numeric range, so the
 * order of the enum matters here.
 */
#include "viewer/QueryForm.h"

#include "foundation/TextUtil.h"
#include "records/OdbcStatement.h"
#include "viewer/Listings.h"
#include "viewer/Outages.h"
#include "viewer/Reports.h"
#include "viewer/ViewerTime.h"

namespace corvane::histora {
namespace {

// Relies on the report and statistic modes being numbered without a gap from kWeekReport to
// kYearStats; another mode placed between them would count as a report.
bool IsReport(QueryMode mode) {
  int m = static_cast<int>(mode);
  return m >= static_cast<int>(QueryMode::kWeekReport) && m <= static_cast<int>(QueryMode::kYearStats);
}

}  // namespace

// The braces fill ControlState by position: end date, limit, working time, the two labels, then
// the preset. Reordering its fields would silently change what each mode enables.
ControlState ControlStateFor(QueryMode mode) {
  ControlState s;
  switch (mode) {
    case QueryMode::kPingListing:
    case QueryMode::kSnmpListing:
      return {true, true, false, "最多显示", "个记录", "100"};
    case QueryMode::kWeekReport:
    case QueryMode::kMonthReport:
    case QueryMode::kYearReport:
      // The empty preset leaves the number in the limit edit as it is.
      return {false, false, false, "", "", ""};
    case QueryMode::kWeekStats:
      return {false, true, false, "统计最近", "周的记录", "52"};
    case QueryMode::kMonthStats:
      return {false, true, false, "统计最近", "月的记录", "12"};
    case QueryMode::kYearStats:
      return {false, true, false, "统计最近", "年的记录", "5"};
    case QueryMode::kOutages:
      return {true, false, true, "最多显示", "个记录", "100"};
  }
  return s;
}

std::string ReportWarning(QueryMode mode) {
  return IsReport(mode) ? "记录较多时作数据报表统计可能会花费几分钟时间，确定要继续么？" : "";
}

std::string ClearQuestion(QueryMode mode) {
  if (mode == QueryMode::kPingListing) return "点“是”将会清除所有 Ping 的历史记录，并且不可恢复，确定要继续么？";
  if (mode == QueryMode::kSnmpListing) return "点“是”将会清除所有 Snmp 的历史记录，并且不可恢复，确定要继续么？";
  return "点“是”将会清除所有的历史记录，并且不可恢复，确定要继续么？";
}

// Any mode other than the two listings clears both tables, in step with the general wording of
// ClearQuestion.
std::vector<RecordTable> TablesToClear(QueryMode mode) {
  if (mode == QueryMode::kPingListing) return {RecordTable::kPing};
  if (mode == QueryMode::kSnmpListing) return {RecordTable::kSnmp};
  return {RecordTable::kPing, RecordTable::kSnmp};
}

bool ClearRecords(OdbcConnection& db, Dialect dialect, QueryMode mode, std::string* error) {
  if (!db.IsConnected()) return true;  // nothing happens without a database
  for (RecordTable table : TablesToClear(mode)) {
    // The first failure ends the loop, so a table later in the list is not touched.
    if (!db.Execute(ClearSql(dialect, table))) {
      if (error) *error = db.lastError().text;
      return false;
    }
  }
  return true;
}

// A missing connection or a failed query gives an empty list without an error text, so callers
// cannot tell these from a database without hosts.
std::vector<std::string> LoadHostList(OdbcConnection& db, Dialect dialect) {
  std::vector<std::string> hosts;
  if (!db.IsConnected()) return hosts;
  auto statement = db.Prepare(HostListSql(dialect));
  if (!statement->ok() || !statement->Execute()) return hosts;
  while (statement->Fetch()) {
    // NULL and blank values both end up empty here and are left out.
    std::string host(TrimBlanks(statement->GetText(1).value_or("")));
    if (!host.empty()) hosts.push_back(host);
  }
  return hosts;
}

RunOutcome RunQuery(const ViewerContext& context, const QueryForm& form) {
  const std::string host(TrimBlanks(form.host));
  // An empty host passes only for the outage statistic over all hosts; `allHosts` has no effect in
  // the other modes.
  if (host.empty() && !(form.mode == QueryMode::kOutages && form.allHosts)) {
    RunOutcome outcome;
    outcome.message = kNoHostMessage;
    return outcome;
  }
  switch (form.mode) {
    case QueryMode::kPingListing:
      return ListPingRecords(context, {host, form.startText, form.endText, form.limit});
    case QueryMode::kSnmpListing:
      return ListSnmpRecords(context, {host, form.startText, form.endText, form.limit});
    case QueryMode::kOutages: {
      OutageRequest o;
      o.host = host;
      o.startText = form.startText;
      o.endText = form.endText;
      o.allHosts = form.allHosts;
      o.workStart = form.workStart;
      o.workEnd = form.workEnd;
      o.sheetPath = form.sheetPath;
      return OutageStatistics(context, o);
    }
    // Every mode without its own case lands here as a report. Only the start text is used, as the
    // report's date; the end text is ignored.
    default: {
      RunOutcome outcome;
      std::optional<std::time_t> date = ParseTimeText(form.startText);
      if (!date) {
        outcome.message = "时间格式错误: " + form.startText;
        return outcome;
      }
      ReportRequest report;
      report.host = host;
      // Maps the mode to the report kind by distance: kWeekReport gives 1, the next mode 2, up to
      // kYearStats. This holds only while both enums list the kinds in the same order and
      // ReportKind starts at 1.
      report.kind =
          static_cast<ReportKind>(static_cast<int>(form.mode) - static_cast<int>(QueryMode::kWeekReport) + 1);
      report.date = *date;
      report.count = form.limit;
      return BuildReport(context, report);
    }
  }
}

}  // namespace corvane::histora

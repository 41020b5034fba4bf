/*
 * Builds the outage statistic from database rows to finished page. OutageStatistics parses the
 * range, loads the template, lets CollectOutages merge down rows into outages, groups these by
 * host and has Tabulate render each group. Tabulate calls MeasureOutage for every entry, so page
 * and spreadsheet show the same durations. An early failure returns with a message in the outcome;
 * the result of the spreadsheet export goes into its notice instead.
 */
#include "viewer/Outages.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <set>

#include "records/OdbcStatement.h"
#include "viewer/HtmlText.h"
#include "viewer/OutageMath.h"
#include "viewer/OutageSheet.h"
#include "viewer/PageTemplate.h"
#include "viewer/RowValues.h"
#include "viewer/ViewerStatements.h"
#include "foundation/TextUtil.h"
#include "viewer/ViewerTime.h"

namespace corvane::histora {
namespace {

// Takes the place of both durations when a start or recovery time cannot be parsed.
constexpr const char* kBadTime = "时间无效";

std::string Clock(std::time_t t) { return LocalTimeText(t, "%H:%M:%S"); }

// One host's block of rows, its totals row, and the spreadsheet rows.
struct Block {
  std::string html;
  std::vector<SheetRow> sheet;
};

// Renders one group twice in step: HTML rows with a leading running number, and sheet rows without
// it, so a page row has eleven cells and a sheet row ten. `now` is passed in so that all groups
// measure open outages up to the same moment.
Block Tabulate(const std::vector<OutageEntry>& entries, const OutageRequest& request, const std::string& rangeText,
               std::time_t now) {
  Block block;
  long long total = 0, working = 0;
  int number = 0;
  for (const OutageEntry& e : entries) {
    OutageDurations d = MeasureOutage(e, request.workStart, request.workEnd, now);
    std::string duration = d.valid ? DurationText(d.total) : kBadTime;
    std::string workDuration = d.valid ? DurationText(d.working) : kBadTime;
    // An entry with an unreadable time still gets a numbered row but adds nothing to the totals.
    if (d.valid) {
      total += d.total;
      working += d.working;
    }
    std::string ws = Clock(d.windowStart), we = Clock(d.windowEnd);
    char row[256];
    std::snprintf(row, sizeof row, "<tr><td>%d</td> ", ++number);
    block.html += row;
    // Text from the database is escaped for the page. The sheet row below takes the same values
    // unescaped, since they are plain cell text there.
    block.html += "<td>" + HtmlEscape(e.host) + "</td> <td>" + HtmlEscape(e.name) + "</td> <td>" +
                  HtmlEscape(e.start) + "</td> <td>" + HtmlEscape(e.recovery) + "</td>  <td> " + duration +
                  "</td>   <td>" + workDuration + "</td> <td>" + ws + "</td> <td>" + we + "</td> <td>" +
                  HtmlEscape(e.alertAddress) + "</td>  <td>" + HtmlEscape(e.note) + "</td> </tr>\r\n";
    block.sheet.push_back({e.host, e.name, e.start, e.recovery, duration, workDuration, ws, we, e.alertAddress, e.note});
  }
  block.html += "<tr  bgcolor='#FFCCFF'><td>总计</td> <td></td> <td></td> <td></td><td></td> <td>" +
                DurationText(total) + "</td> <td>" + DurationText(working) +
                "</td>  <td></td>  <td></td>    <td></td> <td></td> </tr>\r\n";
  block.sheet.push_back({"总计", "", "", "", DurationText(total), DurationText(working), "", "", "", ""});
  // The range stands only in the sheet rows; the page gets it through its own placeholder.
  block.sheet.push_back({"统计时间段", rangeText, "", "", "", "", "", "", "", ""});
  return block;
}

}  // namespace

// Works in two passes: it reads all down rows into memory, then looks up the recovery row for each
// one that does not belong to an outage already found. Without a connection the result is an empty
// list, which the caller reports as no records; nullopt is kept for failed statements.
std::optional<std::vector<OutageEntry>> CollectOutages(const ViewerContext& context, const std::string& host,
                                                       bool byHost, std::time_t start, std::time_t end,
                                                       std::string* error) {
  if (!context.connected()) return std::vector<OutageEntry>{};
  auto down = context.db->Prepare(DownRowsSql(context.dialect, byHost));
  auto recovery = context.db->Prepare(RecoverySql(context.dialect));
  auto failed = [&]() -> std::optional<std::vector<OutageEntry>> {
    if (error) *error = "查询记录失败: " + context.db->lastError().text;
    return std::nullopt;
  };
  if (!down->ok() || !recovery->ok()) return failed();
  BindTime(*down, 1, start);
  BindTime(*down, 2, end);
  if (byHost) down->BindText(3, host);
  if (!down->Execute()) return failed();
  std::vector<OutageEntry> rows;
  while (down->Fetch()) {
    OutageEntry e;
    e.id = ColumnNumber(*down, 1).value_or(0);
    e.host = ColumnText(*down, 2);
    e.start = NormalTimeText(ColumnText(*down, 3));
    e.name = ColumnText(*down, 4);
    e.workStart = ColumnNumber(*down, 5).value_or(0);
    e.workEnd = ColumnNumber(*down, 6).value_or(0);
    e.note = ColumnText(*down, 7);
    e.alertAddress = ColumnText(*down, 8);
    rows.push_back(std::move(e));
  }
  // A down row before the recovery row already found for its host belongs
  // to that outage: the same (host, recovery) pair, counted once.
  std::map<std::string, long long> recoveredAt;  // host -> ID of the recovery row (LLONG_MAX: none)
  std::vector<OutageEntry> outages;
  for (OutageEntry& e : rows) {
    auto known = recoveredAt.find(e.host);
    // This test needs the down rows in ascending ID order within a host. With down rows 5, 7 and
    // 12 and a recovery row 9, row 5 opens an outage and stores 9, row 7 is skipped, and row 12 is
    // looked up again as a new outage.
    if (known != recoveredAt.end() && e.id < known->second) continue;
    recovery->BindInt(1, e.id);
    recovery->BindText(2, e.host);
    if (!recovery->Execute()) return failed();
    if (recovery->Fetch()) {
      recoveredAt[e.host] = ColumnNumber(*recovery, 1).value_or(LLONG_MAX);
      e.recovery = NormalTimeText(ColumnText(*recovery, 2));
    } else {
      // No recovery yet: the largest value makes the test above skip every later down row of this
      // host, so an open outage appears once.
      recoveredAt[e.host] = LLONG_MAX;
    }
    // The same prepared statement is executed again for the next down row, so its cursor is closed
    // first.
    recovery->CloseCursor();
    // Also covers a recovery row whose time is empty. MeasureOutage compares with this text to
    // recognise an open outage.
    if (e.recovery.empty()) e.recovery = kNotRecovered;
    outages.push_back(std::move(e));
  }
  return outages;
}

OutageDurations MeasureOutage(const OutageEntry& entry, std::time_t dialogWorkStart, std::time_t dialogWorkEnd,
                              std::time_t now) {
  OutageDurations d;
  // Equal values mean that the row has no window of its own, which includes two NULLs read as 0;
  // the dialog's window is used then. The window is set before the times are parsed, so even an
  // invalid entry can show it.
  bool own = entry.workStart != entry.workEnd;
  d.windowStart = own ? static_cast<std::time_t>(entry.workStart) : dialogWorkStart;
  d.windowEnd = own ? static_cast<std::time_t>(entry.workEnd) : dialogWorkEnd;
  std::optional<std::time_t> start = ParseTimeText(entry.start);
  std::optional<std::time_t> end = entry.recovery == kNotRecovered ? std::optional<std::time_t>(now)
                                                                   : ParseTimeText(entry.recovery);
  if (!start || !end) return d;
  d.valid = true;
  // A recovery earlier than the start counts as 0. For an outage from 07:00 to 10:00 and a window
  // from 08:30 to 17:30, total is 10800 and working is 5400 seconds.
  d.total = std::max<long long>(0, *end - *start);
  d.working = WorkingOverlap(*start, *end, d.windowStart, d.windowEnd);
  return d;
}

RunOutcome OutageStatistics(const ViewerContext& context, const OutageRequest& request) {
  RunOutcome outcome;
  // The old page goes first, so a run that ends early leaves no earlier result to be taken for the
  // new one.
  std::remove((context.outFolder + "Status.html").c_str());
  std::optional<TimeRange> range = ParseRange(request.startText, request.endText, &outcome.message);
  if (!range) return outcome;
  PageTemplate page;
  if (!LoadPageTemplate(context, "Status.dat", &page, &outcome.message)) return outcome;
  std::string error;
  auto entries = CollectOutages(context, request.host, !request.allHosts, range->start, range->end, &error);
  if (!entries) {
    outcome.message = error;
    return outcome;
  }
  if (entries->empty()) {
    outcome.message = kNoRecords;
    return outcome;
  }
  const std::string rangeText = request.startText + " ~ " + request.endText;
  const std::time_t now = context.now();
  // All hosts: one block per host, in the order of the host addresses.
  std::map<std::string, std::vector<OutageEntry>> byHost;
  if (request.allHosts) {
    for (OutageEntry& e : *entries) byHost[e.host].push_back(std::move(e));
  } else {
    // The requested host is a pattern, so the outages of several matching hosts can share this one
    // block and its totals.
    byHost[request.host] = std::move(*entries);
  }
  std::string html;
  std::vector<SheetRow> sheet;
  size_t count = 0;
  for (const auto& [host, list] : byHost) {
    Block block = Tabulate(list, request, rangeText, now);
    html += block.html;
    sheet.insert(sheet.end(), block.sheet.begin(), block.sheet.end());
    // Counts outages only, not the totals and range rows that Tabulate adds to the sheet.
    count += list.size();
  }
  WriteOutcomePage(page, "Status.html",
                   {{"记录个数", std::to_string(count)}, {"列表数据", html}, {"统计时间段", HtmlEscape(rangeText)}},
                   context, &outcome);
  if (!request.sheetPath.empty()) {
    if (WriteOutageSheet(request.sheetPath, sheet, &error))
      outcome.notice = "文件导出到: " + request.sheetPath;
    else
      outcome.notice = error;
  }
  return outcome;
}

}  // namespace corvane::histora

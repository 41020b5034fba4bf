/*
 * Builds the two listing pages from rows of the records database. Both functions load their page
 * template, let RunListing prepare and execute the query, turn the rows into table markup and pass
 * it to WriteOutcomePage under the names of the template's fields. The Ping listing first collects
 * its rows, because the charts need their number and both ends; the SNMP listing writes each row
 * as it is fetched. A step that fails leaves its message in the outcome, which is returned at
 * once.
 */
#include "viewer/Listings.h"

#include <algorithm>
#include <cstdio>

#include "records/OdbcStatement.h"
#include "viewer/HtmlText.h"
#include "viewer/PageTemplate.h"
#include "viewer/RowValues.h"
#include "viewer/ViewerStatements.h"
#include "viewer/ViewerTime.h"

namespace corvane::histora {
namespace {

// Compares whole values, so a missing state and any number other than 1, 4 and 8 show as the good
// state.
const char* StateText(const std::optional<long long>& state) {
  if (!state) return "良好";
  switch (*state) {
    case 1:
      return "网络中断";
    case 4:
      return "响应较慢";
    case 8:
      return "丢包较大";
    default:
      return "良好";
  }
}

// Adds the tags and nothing else; the caller has to escape text that comes from the database.
std::string Td(const std::string& escapedText) { return "<td>" + escapedText + "</td>"; }

// Prepares and runs the listing query; nullptr (and `outcome` filled) when
// nothing can be listed.
std::unique_ptr<OdbcStatement> RunListing(const ViewerContext& context, const ListingRequest& request,
                                                   RecordTable table, const char* columns, RunOutcome* outcome) {
  if (!context.connected()) {
    outcome->message = kNoRecords;
    return nullptr;
  }
  bool withRange = request.startText != request.endText;
  std::optional<TimeRange> range;
  // Assigns and tests in one step; for a malformed range ParseRange has written the message by the
  // time this returns.
  if (withRange && !(range = ParseRange(request.startText, request.endText, &outcome->message))) return nullptr;
  auto statement =
      context.db->Prepare(ListingSql(context.dialect, table, columns, withRange, ClampLimit(request.limit)));
  // The parameter numbers depend on the range: with one, the times are 1 and 2 and the host is 3;
  // without one, the host is 1. This has to match the order in ListingSql.
  int n = 1;
  if (statement->ok() && withRange) {
    BindTime(*statement, n++, range->start);
    BindTime(*statement, n++, range->end);
  }
  // The comma operator binds the host and then tests Execute alone. Neither happens when Prepare
  // has failed, and both failures end in the same message.
  if (!statement->ok() || (statement->BindText(n, request.host), !statement->Execute())) {
    outcome->message = "查询记录失败: " + context.db->lastError().text;
    return nullptr;
  }
  return statement;
}

}  // namespace

// Rounds up in whole numbers: 200 rows give 1999 / 1000 = 1, 201 rows give 2004 / 1000 = 2. This
// keeps a chart at 200 points or fewer.
int SamplingStep(int rowCount) { return std::max(1, (rowCount * 5 + 999) / 1000); }

RunOutcome ListPingRecords(const ViewerContext& context, const ListingRequest& request) {
  RunOutcome outcome;
  PageTemplate page;
  if (!LoadPageTemplate(context, "Ping.dat", &page, &outcome.message)) return outcome;
  auto statement = RunListing(context, request, RecordTable::kPing,
                              "RecordTime, StateFlag, SendPackets, LostPackets, LostPacketRate, MaxRTT, MinRTT, "
                              "AveRTT, Remark",
                              &outcome);
  if (!statement) return outcome;

  struct Row {
    std::string time;
    std::optional<long long> state, sent, lost, rate, maxRtt, minRtt, aveRtt;
    std::string remark;
  };
  std::vector<Row> rows;
  // The column numbers start at 1 and follow the column list passed to RunListing, so the two
  // change together.
  while (statement->Fetch()) {
    Row r;
    r.time = NormalTimeText(ColumnText(*statement, 1));
    r.state = ColumnNumber(*statement, 2);
    r.sent = ColumnNumber(*statement, 3);
    r.lost = ColumnNumber(*statement, 4);
    r.rate = ColumnNumber(*statement, 5);
    r.maxRtt = ColumnNumber(*statement, 6);
    r.minRtt = ColumnNumber(*statement, 7);
    r.aveRtt = ColumnNumber(*statement, 8);
    r.remark = ColumnText(*statement, 9);
    rows.push_back(std::move(r));
  }
  // Has to come before the charts, which take their time labels from the first and last row.
  if (rows.empty()) {
    outcome.message = kNoRecords;
    return outcome;
  }

  const int count = static_cast<int>(rows.size());
  const int step = SamplingStep(count);
  std::string table;
  std::vector<int> rate, ave, max, min;
  for (int i = 0; i < count; ++i) {
    const Row& r = rows[static_cast<size_t>(i)];
    bool plotted = i % step == 0;
    if (plotted) {
      // A missing number is plotted as 0, which keeps the four series at one length, as ChartData
      // requires.
      rate.push_back(static_cast<int>(r.rate.value_or(0)));
      ave.push_back(static_cast<int>(r.aveRtt.value_or(0)));
      max.push_back(static_cast<int>(r.maxRtt.value_or(0)));
      min.push_back(static_cast<int>(r.minRtt.value_or(0)));
    }
    table += plotted && step > 1 ? "<tr bgcolor='#FFCCFF'>" : "<tr>";
    table += Td(std::to_string(i)) + Td(HtmlEscape(r.time)) + Td(NumberCell(r.maxRtt)) + Td(NumberCell(r.minRtt)) +
             Td(NumberCell(r.aveRtt)) + Td(NumberCell(r.sent)) + Td(NumberCell(r.lost)) + Td(NumberCell(r.rate)) +
             Td(StateText(r.state)) + Td(HtmlEscape(r.remark)) + "</tr>\r\n";
  }

  // The rows come newest first; the charts run from the oldest at the left
  // to the newest at the right, as their time labels say.
  for (auto* series : {&rate, &ave, &max, &min}) std::reverse(series->begin(), series->end());
  // Taken from the full list, not from the plotted rows: with 202 rows the step is 2 and index 200
  // is the last point, but the label shows the time of index 201.
  const std::string oldest = rows.back().time, newest = rows.front().time;
  const std::string rttPicture = PictureFileName(request.host, "_AveRtt.bmp");
  const std::string lossPicture = PictureFileName(request.host, "_LostPacketRate.bmp");
  // Without a drawer the page is still written, with the same picture names in it.
  if (context.drawChart) {
    ChartData loss;
    loss.series = {rate};
    loss.names = {"丢包率"};
    loss.title = "丢包率 ( " + request.host + " )";
    loss.unit = "%";
    loss.firstLabel = oldest;
    loss.lastLabel = newest;
    loss.path = context.outFolder + lossPicture;
    context.drawChart(loss);
    // Starts as a copy to keep the time labels and the size; series, names, title, unit and path
    // are replaced.
    ChartData rtt = loss;
    rtt.series = {max, min, ave};
    rtt.names = {"最大Rtt", "最小Rtt", "平均Rtt"};
    rtt.title = "网络响应时间 ( " + request.host + " )";
    rtt.unit = "ms";
    rtt.path = context.outFolder + rttPicture;
    context.drawChart(rtt);
  }
  // The table goes in as markup because its cells were escaped while it was built; the host and
  // the picture names are escaped here.
  WriteOutcomePage(page, "data.html",
                   {{"平均RTT图片", HtmlEscape(rttPicture)},
                    {"记录个数", std::to_string(count)},
                    {"丢包率图片", HtmlEscape(lossPicture)},
                    {"主机地址", HtmlEscape(request.host)},
                    {"列表数据", table}},
                   context, &outcome);
  return outcome;
}

RunOutcome ListSnmpRecords(const ViewerContext& context, const ListingRequest& request) {
  RunOutcome outcome;
  PageTemplate page;
  if (!LoadPageTemplate(context, "Snmp.dat", &page, &outcome.message)) return outcome;
  auto statement = RunListing(context, request, RecordTable::kSnmp,
                              "RecordTime, HostName, OID1, Value1, OID2, Value2, OID3, Value3", &outcome);
  if (!statement) return outcome;
  std::string table;
  int count = 0;
  while (statement->Fetch()) {
    std::string cells[8];
    for (int c = 0; c < 8; ++c) cells[c] = HtmlEscape(ColumnText(*statement, c + 1));
    // Replaces the plain text the loop has put in cell 0 with the normalised time.
    cells[0] = HtmlEscape(NormalTimeText(ColumnText(*statement, 1)));
    table += "<tr>" + Td(std::to_string(count));
    // Query order and page order differ: the time comes first, then the three OID and value pairs,
    // and the host name (cell 1) last.
    for (int c : {0, 2, 3, 4, 5, 6, 7, 1}) table += " " + Td(cells[c]);
    table += "</tr>\r\n";
    ++count;
  }
  if (count == 0) {
    outcome.message = kNoRecords;
    return outcome;
  }
  WriteOutcomePage(page, "data.html",
                   {{"平均RTT图片", ""},
                    {"记录个数", std::to_string(count)},
                    {"丢包率图片", ""},
                    {"主机地址", HtmlEscape(request.host)},
                    {"列表数据", table}},
                   context, &outcome);
  return outcome;
}

}  // namespace corvane::histora

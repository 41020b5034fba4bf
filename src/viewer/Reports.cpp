/*
 * Produces the periodic reports and statistics. BuildReport asks PlanSlots for the time slots,
 * runs one prepared aggregate query per slot through FillSlot, and collects the results both as
 * table rows and as ReportSlot values. The four charts are then drawn from those slots by way of
 * member pointers, and the page is written last with the chart file names filled in. Table and
 * charts therefore share the same numbers.
 */
#include "viewer/Reports.h"

#include <cstdio>

#include "records/OdbcStatement.h"
#include "viewer/HtmlText.h"
#include "viewer/PageTemplate.h"
#include "viewer/RowValues.h"
#include "viewer/ViewerStatements.h"

namespace corvane::histora {
namespace {

// NULL and text that is not a number become 0.
int Int(OdbcStatement& s, int column) { return static_cast<int>(ColumnNumber(s, column).value_or(0)); }

std::string SlotRow(const ReportSlot& s) {
  char row[512];
  std::snprintf(row, sizeof row,
                "<tr><td>%d</td> <td>%s</td> <td>%d</td> <td>%d</td> <td>%d</td> <td>%lld</td> <td>%lld</td> "
                "\t\t\t<td>%d</td> <td>%d</td> <td>%d</td> <td>%d</td></tr>\r\n",
                s.index, HtmlEscape(s.time).c_str(), s.maximum, s.minimum, s.average, s.sent, s.lost, s.lossPercent,
                s.down, s.slow, s.lossy);
  return row;
}

}  // namespace

// The statement is reused from slot to slot, so the parameters are bound anew on each call. The
// slot's time is set before anything can fail, so a row without data still shows which period it
// stands for.
bool FillSlot(const ViewerContext& context, OdbcStatement& s, const std::string& host,
              const PlannedSlot& planned, ReportSlot* slot) {
  slot->time = planned.text;
  OdbcStatement* statement = &s;
  if (!statement->ok()) return false;
  statement->BindText(1, host);
  // The parameters must fit the SQL of the dialect: either both ends of the calendar unit, or a
  // single moment inside it.
  if (UsesRangeTests(context.dialect)) {
    BindTime(*statement, 2, planned.rangeStart);
    BindTime(*statement, 3, planned.rangeEnd);
  } else {
    BindTime(*statement, 2, planned.start);
  }
  if (!statement->Execute() || !statement->Fetch()) return false;
  struct Closer {
    OdbcStatement* s;
    // Closes the cursor on leaving the function, after the columns are read, so that the next slot
    // can execute the statement again.
    ~Closer() { s->CloseCursor(); }
  } closer{statement};
  slot->records = Int(*statement, 1);
  slot->sent = ColumnNumber(*statement, 2).value_or(0);
  slot->lost = ColumnNumber(*statement, 3).value_or(0);
  slot->maximum = Int(*statement, 4);
  slot->minimum = Int(*statement, 5);
  slot->average = Int(*statement, 6);
  // Columns 7 to 9 arrive as down, lossy, slow, while SlotRow prints down, slow, lossy.
  slot->down = Int(*statement, 7);
  slot->lossy = Int(*statement, 8);
  slot->slow = Int(*statement, 9);
  // Whole percent, rounded down: 1 lost of 3 sent gives 33, and 1 of 200 gives 0. The test avoids
  // a division by zero when nothing was sent.
  slot->lossPercent = slot->sent != 0 ? static_cast<int>(slot->lost * 100 / slot->sent) : 0;
  return true;
}

RunOutcome BuildReport(const ViewerContext& context, const ReportRequest& request) {
  RunOutcome outcome;
  const ReportKindInfo& info = InfoOf(request.kind);
  std::vector<PlannedSlot> plan = PlanSlots(request.kind, request.date, ClampLimit(request.count), context.now());
  // An empty plan also ends here, so slots.front() and slots.back() further down have an element
  // to refer to.
  if (plan.empty() || !context.connected()) {
    outcome.message = kNoRecords;
    return outcome;
  }
  PageTemplate page;
  if (!LoadPageTemplate(context, "Report.dat", &page, &outcome.message)) return outcome;

  std::vector<ReportSlot> slots(plan.size());
  std::string rows;
  auto statement = context.db->Prepare(SlotAggregateSql(context.dialect, info.unit));
  for (size_t i = 0; i < plan.size(); ++i) {
    slots[i].index = static_cast<int>(i);
    // The result is not needed: a slot that could not be filled keeps its zeros and still gets a
    // row, so the table has one row per planned slot.
    FillSlot(context, *statement, request.host, plan[i], &slots[i]);
    rows += SlotRow(slots[i]);
  }

  const std::string title = std::string(info.titleWord) + " " + request.host + " (" + DateText(request.date) + ")";
  struct Picture {
    const char* suffix;
    const char* titleSuffix;
    const char* unit;
    std::vector<const char*> names;
    std::vector<int ReportSlot::*> ints;
    std::vector<long long ReportSlot::*> longs;
  };
  // The order of the entries is fixed by names[0] to names[3] in the placeholder list below.
  // Within an entry, the names must list the `longs` members first and then the `ints`.
  const Picture pictures[] = {
      {"_丢包数.bmp", "_发包数", "个", {"发包数", "丢包数", "记录数"}, {&ReportSlot::records}, {&ReportSlot::sent, &ReportSlot::lost}},
      {"_响应时间.bmp", "_响应时间", "ms", {"最大Rtt", "最小Rtt", "平均Rtt"},
       {&ReportSlot::maximum, &ReportSlot::minimum, &ReportSlot::average}, {}},
      {"_丢包率.bmp", "_丢包率", "%", {"丢包率"}, {&ReportSlot::lossPercent}, {}},
      {"_状态数.bmp", "_网络状态次数", "次", {"断网次数", "丢包大", "响应慢"},
       {&ReportSlot::down, &ReportSlot::lossy, &ReportSlot::slow}, {}},
  };
  std::vector<std::string> names;
  for (const Picture& p : pictures) {
    std::string name = PictureFileName(request.host, p.suffix);
    names.push_back(name);
    // Without a chart function the file names are still collected, because the page refers to them
    // in any case.
    if (!context.drawChart) continue;
    ChartData spec;
    // The long long series go in before the int ones. For the first picture this gives sent, lost,
    // records, which matches its three names.
    for (auto member : p.longs) {
      std::vector<int> values;
      for (const ReportSlot& s : slots) values.push_back(static_cast<int>(s.*member));
      spec.series.push_back(std::move(values));
    }
    for (auto member : p.ints) {
      std::vector<int> values;
      for (const ReportSlot& s : slots) values.push_back(s.*member);
      spec.series.push_back(std::move(values));
    }
    spec.names.assign(p.names.begin(), p.names.end());
    // The chart gets the plain title; only the page needs it escaped.
    spec.title = title + p.titleSuffix;
    spec.unit = p.unit;
    spec.axisLabel = info.axisLabel;
    spec.firstLabel = slots.front().time;
    spec.lastLabel = slots.back().time;
    spec.path = context.outFolder + name;
    context.drawChart(spec);
  }
  WriteOutcomePage(page, "view.html",
                   {{"响应时间图片", HtmlEscape(names[1])},
                    {"记录个数", std::to_string(slots.size())},
                    {"丢包率图片", HtmlEscape(names[2])},
                    {"主机地址", HtmlEscape(title)},
                    {"列表数据", rows},
                    {"丢包数图片", HtmlEscape(names[0])},
                    {"状态数图片", HtmlEscape(names[3])}},
                   context, &outcome);
  return outcome;
}

}  // namespace corvane::histora

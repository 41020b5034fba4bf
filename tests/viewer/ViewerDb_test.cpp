// Listings, reports and outage statistics on a fixture database made by
// the test, the same rows on SQLite and on PostgreSQL.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ViewerTestSupport.h"
#include "ZipReader.h"
#include "viewer/Listings.h"
#include "viewer/OutageSheet.h"
#include "viewer/Outages.h"
#include "viewer/Reports.h"
#include "viewer/ViewerTime.h"

namespace corvane::histora {
namespace {

using test::Backend;
using test::CountOf;
using test::PingFixtureRow;
using test::ReadPage;

// Runs listings, reports and outage statistics against real databases and compares the pages,
// chart data and spreadsheets they produce with values worked out by hand. The fixture opens one
// ViewerDb per test; a test adds rows through it, takes a ViewerContext from it, and passes that
// with a request to the function under test. The result is a RunOutcome, whose page is read back
// from disk, while the chart data is collected in the charts member of ViewerDb. Tests that depend
// on the current time replace the now function of the context before the call.
class ViewerDbTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    // The check comes before the database is created, so a machine without a PostgreSQL server
    // skips the test instead of failing it.
    if (GetParam() == Backend::kPostgres) CORVANE_SKIP_WITHOUT_POSTGRES();
    db_ = std::make_unique<test::ViewerDb>(GetParam());
    ASSERT_TRUE(db_->ready());
  }
  // Adds a row in state 1, the state the outage code takes as down, with four packets lost and a
  // loss rate of 100.
  void Down(const std::string& host, const std::string& time, const std::string& remark = "") {
    PingFixtureRow r = test::PingAt(host, time, 1);
    r.lost = 4;
    r.rate = 100;
    r.remark = remark;
    db_->Add(r);
  }
  void Good(const std::string& host, const std::string& time) { db_->Add(test::PingAt(host, time, 0)); }
  std::unique_ptr<test::ViewerDb> db_;
};

TEST_P(ViewerDbTest, OutagesFromFirstDownRowToRecovery) {
  Down("192.0.2.1", "2026-12-14 10:00:00", "core <b>router</b>");
  Down("192.0.2.1", "2026-12-14 10:01:00");
  // A good row of another host in the middle of the outage must not count as the recovery.
  Good("192.0.2.2", "2026-12-14 10:01:30");
  Down("192.0.2.1", "2026-12-14 10:02:00");
  Good("192.0.2.1", "2026-12-14 10:05:00");
  Down("192.0.2.1", "2026-12-14 11:00:00");  // never recovered
  ViewerContext context = db_->Context();
  // A fixed clock makes the open outage measurable: from 11:00 to 12:00 it lasts one hour.
  context.now = [] { return ParseTimeText("2026-12-14 12:00:00").value(); };
  auto outages = CollectOutages(context, "192.0.2.1", true, ParseTimeText("2026-12-14 00:00:00").value(),
                                ParseTimeText("2026-12-14 23:59:59").value(), nullptr);
  ASSERT_TRUE(outages);
  // The three down rows from 10:00 to 10:02 form one outage that ends with the good row at 10:05.
  // The row at 11:00 opens the second.
  ASSERT_EQ(outages->size(), 2u);
  EXPECT_EQ((*outages)[0].start, "2026-12-14 10:00:00");
  EXPECT_EQ((*outages)[0].recovery, "2026-12-14 10:05:00");
  EXPECT_EQ((*outages)[1].recovery, kNotRecovered);

  OutageRequest request;
  request.host = "192.0.2.1";
  request.startText = "2026-12-14 00:00:00";
  request.endText = "2026-12-14 23:59:59";
  request.workStart = request.workEnd = ParseTimeText("2000-01-01 00:00:00").value();
  RunOutcome outcome = OutageStatistics(context, request);
  ASSERT_TRUE(outcome.pageWritten) << outcome.message;
  std::string page = ReadPage(outcome.pagePath);
  EXPECT_NE(page.find("<meta charset=\"gbk\">"), std::string::npos);
  EXPECT_NE(page.find("<td> 0天0小时5分0秒</td>"), std::string::npos);
  EXPECT_NE(page.find("<td>未恢复</td>  <td> 0天1小时0分0秒</td>"), std::string::npos);
  // The remark comes from the database and must appear as text, so its markup has to be escaped.
  // The next check makes sure that the raw tag is absent as well.
  EXPECT_NE(page.find("core &lt;b&gt;router&lt;/b&gt;"), std::string::npos);
  EXPECT_EQ(page.find("<b>router"), std::string::npos);
  // The total adds both outages, 5 minutes and 1 hour, so an outage without recovery counts up to
  // the present.
  EXPECT_NE(page.find("<td>总计</td> <td></td> <td></td> <td></td><td></td> <td>0天1小时5分0秒</td>"),
            std::string::npos);
  EXPECT_NE(page.find("2026-12-14 00:00:00 ~ 2026-12-14 23:59:59"), std::string::npos);
}

TEST_P(ViewerDbTest, WorkingWindowOfTheRowOrOfTheDialog) {
  // Down from Friday 17:00 to Monday 09:30, which is 2 days 16 hours 30 minutes. Inside the window
  // 08:30 to 17:30 that leaves 30 minutes on Friday, 9 hours on Saturday, 9 on Sunday and 1 on
  // Monday: 19 hours 30 minutes. Weekend days count like the others.
  PingFixtureRow own = test::PingAt("192.0.2.3", "2026-12-11 17:00:00", 1);
  own.remark = "O'Brien";
  own.workStart = ParseTimeText("2000-01-01 08:30:00").value();
  own.workEnd = ParseTimeText("2000-01-01 17:30:00").value();
  db_->Add(own);
  Good("192.0.2.3", "2026-12-14 09:30:00");
  // This row has no window of its own, so the one of the request applies: of the two hours from
  // 07:00 to 09:00 the 30 minutes after 08:30 count.
  Down("192.0.2.4", "2026-12-14 07:00:00");
  Good("192.0.2.4", "2026-12-14 09:00:00");
  PingFixtureRow early = test::PingAt("192.0.2.5", "2026-12-14 07:00:00", 1);  // its own window 06:00-08:00
  // The window of the row wins over that of the request. From 07:00 to 08:00 makes one hour; the
  // window of the request would give 30 minutes.
  early.workStart = ParseTimeText("2000-01-01 06:00:00").value();
  early.workEnd = ParseTimeText("2000-01-01 08:00:00").value();
  db_->Add(early);
  Good("192.0.2.5", "2026-12-14 09:00:00");
  ViewerContext context = db_->Context();
  OutageRequest request;
  request.allHosts = true;
  request.startText = "2026-12-01 00:00:00";
  request.endText = "2026-12-31 00:00:00";
  // Only the time of day matters in these values; the date is a carrier and the same for both
  // ends.
  request.workStart = ParseTimeText("2000-01-01 08:30:00").value();
  request.workEnd = ParseTimeText("2000-01-01 17:30:00").value();
  request.sheetPath = db_->out() + "断网统计.xlsx";
  RunOutcome outcome = OutageStatistics(context, request);
  ASSERT_TRUE(outcome.pageWritten) << outcome.message;
  std::string page = ReadPage(outcome.pagePath);
  EXPECT_NE(page.find("<td> 2天16小时30分0秒</td>   <td>0天19小时30分0秒</td>"), std::string::npos) << page;
  EXPECT_NE(page.find("<td> 0天2小时0分0秒</td>   <td>0天0小时30分0秒</td>"), std::string::npos);
  EXPECT_NE(page.find("<td> 0天2小时0分0秒</td>   <td>0天1小时0分0秒</td> <td>06:00:00</td> <td>08:00:00</td>"),
            std::string::npos);
  EXPECT_EQ(CountOf(page, "<td>总计</td>"), 3);  // one block per host
  EXPECT_EQ(outcome.notice, "文件导出到: " + request.sheetPath);

  auto strings = test::ReadZipMember(request.sheetPath, "xl/sharedStrings.xml");
  auto workbook = test::ReadZipMember(request.sheetPath, "xl/workbook.xml");
  ASSERT_TRUE(strings && workbook);
  EXPECT_NE(workbook->find("name=\"断网统计\""), std::string::npos);
  for (const char* text : {"地址", "工作时间断网时长", "记录说明", "192.0.2.3", "0天19小时30分0秒", "总计", "统计时间段",
                           "2026-12-01 00:00:00 ~ 2026-12-31 00:00:00", "08:30:00"})
    EXPECT_NE(strings->find(text), std::string::npos) << text;
  // The apostrophe has to survive both the insert into the database and the export, where it is
  // expected as a plain character and not as an entity.
  EXPECT_NE(strings->find(">O'Brien<"), std::string::npos) << *strings;
}

TEST_P(ViewerDbTest, ListingSamplesLongListsForTheCharts) {
  // step is the distance between plotted rows: 150 rows are all plotted, while of 401 rows every
  // third one is.
  struct Case {
    int rows;
    int step;
  } cases[] = {{150, 1}, {401, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    // The remainder gives the two cases the host endings 150 and 151, so the rows of the first do
    // not show up in the listing of the second.
    std::string host = "198.51.100." + std::to_string(c.rows % 250);
    std::time_t base = ParseTimeText("2026-12-14 00:00:00").value();
    // Hundreds of inserts go into one transaction, which spares a commit per row. It has to be
    // ended before the listing, and auto-commit is switched on again for the next case.
    ASSERT_TRUE(db_->connection().SetAutoCommit(false));
    for (int i = 0; i < c.rows; ++i) {
      PingFixtureRow r = test::PingAt(host, TimeText(base + i * 60), 0);
      // The average equals the row number, so a plotted value tells which row it came from.
      r.aveRtt = i;
      db_->Add(r);
    }
    ASSERT_TRUE(db_->connection().EndTransaction(true));
    ASSERT_TRUE(db_->connection().SetAutoCommit(true));
    // Charts of the previous case would otherwise still be in the list and spoil the count of two
    // below.
    db_->charts.clear();
    RunOutcome outcome =
        ListPingRecords(db_->Context(), {host, "2026-12-13 00:00:00", "2026-12-15 00:00:00", 100000});
    ASSERT_TRUE(outcome.pageWritten) << outcome.message;
    std::string page = ReadPage(outcome.pagePath);
    // Division rounded up, as row 0 is always plotted: (401 + 2) / 3 gives 134, and with step 1
    // the result is 150.
    int plotted = (c.rows + c.step - 1) / c.step;
    // The coloured rows are the ones picked for the charts. When every row is plotted, none is
    // coloured.
    EXPECT_EQ(CountOf(page, "<tr bgcolor='#FFCCFF'>"), c.step > 1 ? plotted : 0);
    ASSERT_EQ(db_->charts.size(), 2u);
    const ChartData& rtt = db_->charts[1];
    ASSERT_EQ(rtt.series.size(), 3u);
    EXPECT_EQ(rtt.series[2].size(), static_cast<size_t>(plotted));
    // Oldest at the left, newest (row 0, the last written) at the right.
    EXPECT_EQ(rtt.series[2].back(), c.rows - 1);
    EXPECT_EQ(rtt.firstLabel, "2026-12-14 00:00:00");
    EXPECT_EQ(rtt.lastLabel, TimeText(base + (c.rows - 1) * 60));
    // The table runs the other way round from the chart: its row 0 is the newest record.
    EXPECT_NE(page.find("<td>0</td><td>" + rtt.lastLabel + "</td>"), std::string::npos);
  }
}

TEST_P(ViewerDbTest, ListingRangesPatternsAndLimits) {
  Good("192.0.2.10", "2026-12-01 08:00:00");
  Good("192.0.2.11", "2026-12-14 08:00:00");
  Good("192.0.2.12", "2026-12-14 09:00:00");
  Good("203.0.113.5", "2026-12-14 09:30:00");
  ViewerContext context = db_->Context();
  // Four rows exist, three of them in the first network. The underscore stands for one character
  // and so finds hosts 10 to 12, the limit of 2 cuts four matches down to two, and the host with
  // the quote must be taken as a plain pattern that matches nothing.
  struct Case {
    ListingRequest request;
    int rows;  // 0: 无记录
  } cases[] = {
      {{"192.0.2.%", "2026-12-14 00:00:00", "2026-12-14 23:59:59", 100}, 2},
      {{"192.0.2.%", "2026-12-14 08:00:00", "2026-12-14 09:00:00", 100}, 2},  // both ends inclusive
      {{"192.0.2.%", "2026-12-14 08:00:01", "2026-12-14 08:59:59", 100}, 0},
      {{"192.0.2.%", "2026-12-14 00:00:00", "2026-12-14 00:00:00", 100}, 3},  // equal texts: no time test
      {{"%", "2026-12-14 00:00:00", "2026-12-14 00:00:00", 2}, 2},
      {{"192.0.2.1_", "2026-11-01 00:00:00", "2026-12-31 00:00:00", 100}, 3},
      {{"' OR 1=1 --", "2026-11-01 00:00:00", "2026-12-31 00:00:00", 100}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.host + " " + c.request.startText);
    RunOutcome outcome = ListPingRecords(context, c.request);
    if (c.rows == 0) {
      EXPECT_FALSE(outcome.pageWritten);
      EXPECT_EQ(outcome.message, kNoRecords);
      continue;
    }
    ASSERT_TRUE(outcome.pageWritten) << outcome.message;
    // Counting this exact text works because these lists are too short for sampling; a sampled row
    // would start with a colour attribute instead.
    EXPECT_EQ(CountOf(ReadPage(outcome.pagePath), "<tr><td>"), c.rows);
  }
}

TEST_P(ViewerDbTest, BadValuesAndInputs) {
  // A row whose state is NULL must be listed like a good one.
  PingFixtureRow nulls = test::PingAt("192.0.2.20", "2026-12-14 08:00:00", std::nullopt);
  nulls.remark = "<script>alert(1)</script>";
  db_->Add(nulls);
  Down("192.0.2.21", "2026-12-14 08:00:00");
  ViewerContext context = db_->Context();
  // The pattern is compared with the host and not with the remark, so the script text stored in
  // the remark is not found.
  RunOutcome listing = ListPingRecords(context, {"<script>%", "2026-12-14 00:00:00", "2026-12-14 00:00:00", 10});
  EXPECT_EQ(listing.message, kNoRecords);
  listing = ListPingRecords(context, {"192.0.2.20", "2026-12-14 00:00:00", "2026-12-14 00:00:00", 10});
  ASSERT_TRUE(listing.pageWritten) << listing.message;
  std::string page = ReadPage(listing.pagePath);
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_NE(page.find("<td>良好</td>"), std::string::npos);  // NULL state

  // A host text with markup shows as text, its pictures get a safe name.
  db_->Add(test::PingAt("<i>h</i>", "2026-12-14 08:00:00", 0));
  // The two time texts are equal, which turns the time test off, so even a text that is no time is
  // accepted here.
  listing = ListPingRecords(context, {"<i>h</i>", "a", "a", 10});
  ASSERT_TRUE(listing.pageWritten) << listing.message;
  page = ReadPage(listing.pagePath);
  EXPECT_NE(page.find("&lt;i&gt;h&lt;/i&gt;"), std::string::npos);
  EXPECT_EQ(page.find("<i>"), std::string::npos);
  // Each of the characters <, > and / turns into an underscore, and one more starts the suffix.
  EXPECT_NE(page.find("_i_h__i__AveRtt.bmp"), std::string::npos);

  if (GetParam() == Backend::kSqlite) {  // PostgreSQL refuses such a time on insert
    Down("192.0.2.22", "2026-12-14 08:00:00");
    // The good row with the unreadable time serves as the recovery of the down row above. Its text
    // is shown as stored, both durations read as invalid, and the totals stay at zero.
    ASSERT_TRUE(db_->connection().Execute(
        "INSERT INTO PingInfo (HostIP, RecordTime, StateFlag) VALUES ('192.0.2.22', 'not a time', 0)"));
    OutageRequest bad;
    bad.host = "192.0.2.22";
    bad.startText = "2026-12-14 00:00:00";
    bad.endText = "2026-12-14 23:00:00";
    RunOutcome o = OutageStatistics(context, bad);
    ASSERT_TRUE(o.pageWritten) << o.message;
    std::string status = ReadPage(o.pagePath);
    EXPECT_NE(status.find("<td>not a time</td>  <td> 时间无效</td>   <td>时间无效</td>"), std::string::npos) << status;
    EXPECT_NE(status.find("<td>0天0小时0分0秒</td> <td>0天0小时0分0秒</td>"), std::string::npos);  // not in the totals
  }

  // Start and end differ here, so the start has to be parsed, and month 13 is refused with the
  // offending text in the message.
  EXPECT_EQ(ListPingRecords(context, {"%", "2026-13-40 00:00:00", "2026-12-14 00:00:00", 10}).message,
            "时间格式错误: 2026-13-40 00:00:00");

  // A template without the rows placeholder, and a missing one.
  test::ViewerDb& db = *db_;
  std::string folder = db.out() + "tpl/";
  mkdir(folder.c_str(), 0700);
  // The new folder receives just Ping.dat, so the ping listing fails on the placeholder and the
  // SNMP listing on the absent template.
  FILE* f = fopen((folder + "Ping.dat").c_str(), "w");
  fputs("<html>no placeholder</html>\n", f);
  fclose(f);
  context.templateFolder = folder;
  EXPECT_EQ(ListPingRecords(context, {"%", "a", "a", 10}).message, "页面模板中没有“列表数据”: Ping.dat");
  EXPECT_EQ(ListSnmpRecords(context, {"%", "a", "a", 10}).message, "页面模板不存在或为空: Snmp.dat");

  // A read-only output folder; a spreadsheet that cannot be written.
  context = db.Context();
  std::string locked = db.out() + "locked/";
  mkdir(locked.c_str(), 0500);
  // A privileged user can write in spite of the mode 0500, so the check is made only where the
  // folder really refuses writing.
  if (access(locked.c_str(), W_OK) != 0) {
    context.outFolder = locked;
    RunOutcome o = ListPingRecords(context, {"%", "a", "a", 10});
    EXPECT_FALSE(o.pageWritten);
    EXPECT_NE(o.message.find("无法写入页面文件"), std::string::npos) << o.message;
    context.outFolder = db.out();
  }
  OutageRequest request;
  request.host = "192.0.2.2%";
  request.startText = "2026-12-14 00:00:00";
  request.endText = "2026-12-14 23:00:00";
  request.sheetPath = db.out() + "missing-folder/断网统计.xlsx";
  RunOutcome o = OutageStatistics(context, request);
  // A failed export does not undo the page: the run still succeeds and the failure is reported in
  // the notice.
  EXPECT_TRUE(o.pageWritten) << o.message;
  EXPECT_NE(o.notice.find("无法写入文件"), std::string::npos) << o.notice;
}

TEST_P(ViewerDbTest, ReportSlotsAggregateTheirCalendarUnit) {
  // Hour 10:00 of 2026-12-14: 4 sent, 1 lost; hour 11:00: 3 sent, 1 lost;
  // hour 12:00: only down rows.
  auto row = [&](const char* time, int state, int sent, int lost, int max, int min, int ave) {
    // The state decides which counter of the slot goes up, as the expected rows show: 1 is down, 4
    // slow and 8 lossy.
    PingFixtureRow r = test::PingAt("192.0.2.30", time, state);
    r.sent = sent;
    r.lost = lost;
    r.maxRtt = max;
    r.minRtt = min;
    r.aveRtt = ave;
    db_->Add(r);
  };
  row("2026-12-14 10:00:00", 0, 2, 0, 30, 10, 20);
  row("2026-12-14 10:59:59", 8, 2, 1, 50, 5, 31);
  row("2026-12-14 11:00:00", 4, 3, 1, 70, 7, 40);
  row("2026-12-14 12:00:00", 1, 4, 4, 0, 0, 0);
  row("2026-12-14 12:30:00", 1, 4, 4, 0, 0, 0);
  ViewerContext context = db_->Context();
  context.now = [] { return ParseTimeText("2026-12-16 10:30:00").value(); };
  RunOutcome outcome = BuildReport(context, {"192.0.2.30", ReportKind::kWeekReport,
                                             ParseTimeText("2026-12-16 00:00:00").value(), 0});
  ASSERT_TRUE(outcome.pageWritten) << outcome.message;
  std::string page = ReadPage(outcome.pagePath);
  // One slot per hour from Sunday 13 December 00:00 to the end of the 16th, four days of 24 hours.
  // Monday 10:00 is therefore slot 34.
  EXPECT_EQ(CountOf(page, "<tr><td>"), 96);
  // index, time, max, min, avg, sent, lost, loss %, down, slow, lossy
  EXPECT_NE(page.find("<tr><td>34</td> <td>2026-12-14 10:00:00</td> <td>50</td> <td>5</td> <td>25</td> <td>4</td> "
                      "<td>1</td> \t\t\t<td>25</td> <td>0</td> <td>0</td> <td>1</td></tr>"),
            std::string::npos);
  EXPECT_NE(page.find("<tr><td>35</td> <td>2026-12-14 11:00:00</td> <td>70</td> <td>7</td> <td>40</td> <td>3</td> "
                      "<td>1</td> \t\t\t<td>33</td> <td>0</td> <td>1</td> <td>0</td></tr>"),
            std::string::npos);
  EXPECT_NE(page.find("<tr><td>36</td> <td>2026-12-14 12:00:00</td> <td>0</td> <td>0</td> <td>0</td> <td>8</td> "
                      "<td>8</td> \t\t\t<td>100</td> <td>2</td> <td>0</td> <td>0</td></tr>"),
            std::string::npos);
  EXPECT_NE(page.find("周报表 192.0.2.30 (2026-12-16)"), std::string::npos);
  ASSERT_EQ(db_->charts.size(), 4u);
  EXPECT_EQ(db_->charts[0].title, "周报表 192.0.2.30 (2026-12-16)_发包数");
  // Series positions equal slot numbers, so position 34 is again the hour from 10:00, with four
  // packets sent in two records.
  EXPECT_EQ(db_->charts[0].series[0][34], 4);  // sent
  EXPECT_EQ(db_->charts[0].series[2][34], 2);  // records
  EXPECT_EQ(db_->charts[0].axisLabel, "小时");

  // Month statistic: both December rows' months in one slot.
  context.now = [] { return ParseTimeText("2027-02-01 00:00:00").value(); };
  outcome = BuildReport(context, {"192.0.2.3_", ReportKind::kMonthStats, ParseTimeText("2027-01-10").value(), 2});
  ASSERT_TRUE(outcome.pageWritten) << outcome.message;
  page = ReadPage(outcome.pagePath);
  // Packets add up over all five rows, 15 sent and 10 lost. The round trip times leave the two
  // down rows out: the average is (20 + 31 + 40) / 3, cut to 30, and the minimum is 5 and not 0.
  EXPECT_NE(page.find("<tr><td>1</td> <td>2026-12-10</td> <td>70</td> <td>5</td> <td>30</td> <td>15</td> <td>10</td>"),
            std::string::npos)
      << page;
}

TEST_P(ViewerDbTest, ClearingPingRecordsLeavesSnmpRecords) {
  Good("192.0.2.40", "2026-12-14 08:00:00");
  db_->AddSnmp("192.0.2.40", "2026-12-14 08:00:00", "12345");
  ViewerContext context = db_->Context();
  ASSERT_TRUE(db_->connection().Execute(ClearSql(context.dialect, RecordTable::kPing)))
      << db_->connection().lastError().text;
  // The pattern matches every host, so a ping row left behind would show up here.
  EXPECT_EQ(ListPingRecords(context, {"%", "a", "a", 10}).message, kNoRecords);
  RunOutcome snmp = ListSnmpRecords(context, {"192.0.2.40", "a", "a", 10});
  ASSERT_TRUE(snmp.pageWritten) << snmp.message;
  EXPECT_NE(ReadPage(snmp.pagePath).find("<td>12345</td>"), std::string::npos);
}

// Each test above runs once per backend, and BackendName supplies the suffix that tells the two
// apart in the results.
INSTANTIATE_TEST_SUITE_P(Backends, ViewerDbTest, ::testing::Values(Backend::kSqlite, Backend::kPostgres),
                         corvane::test::BackendName);

}  // namespace
}  // namespace corvane::histora

// The rules that need no database: slot plans, chart scales, durations and
// working-hours overlap, the command line, template filling, escaping.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ViewerTestSupport.h"
#include "viewer/BatchRun.h"
#include "viewer/ChartData.h"
#include "viewer/HtmlText.h"
#include "viewer/OutageMath.h"
#include "viewer/PageTemplate.h"
#include "foundation/ProfileFile.h"
#include "viewer/SlotPlan.h"
#include "viewer/TempFolder.h"
#include "viewer/OutageSheet.h"
#include "ZipReader.h"
#include "viewer/ViewerSettings.h"
#include "viewer/ViewerCommandLine.h"
#include "viewer/ViewerSql.h"
#include "viewer/ViewerTime.h"

namespace corvane::histora {
namespace {

// Takes the parsed value without a check, so each literal handed to it has to be a valid time.
// Both forms are used: a bare date as in "2026-12-16" and a date with a time of day.
std::time_t T(const char* text) { return ParseTimeText(text).value(); }

// Sets the fixed time zone before each test, because the expected values are local times: the same
// text would give another time_t, and perhaps another day, in the zone of the machine.
class ViewerRules : public ::testing::Test {
 protected:
  void SetUp() override { test::UseTestTimeZone(); }
};

// One row of the slot plan table: kind, date, count and now go into PlanSlots, the rest is what
// must come out.
struct PlanCase {
  ReportKind kind;
  const char* date;
  // Zero in the rows for the week, month and year reports, where the calendar period fixes the
  // number of slots; the statistics rows ask for a number.
  int count;
  // The current time is an argument and not read from the clock, so the rows for a week or month
  // still running give the same result on every day.
  const char* now;
  size_t slots;
  // The slot's own text. It need not equal the start of its range: the week statistics row expects
  // the text "2026-12-02" with a range that starts on 2026-11-29.
  const char* first;
  const char* last;
  const char* firstRangeStart;  // the calendar unit of the first slot
  const char* firstRangeEnd;
};

// Only the ends of a plan and the first range are compared, and the count ties down what lies
// between. Sunday to Wednesday is 4 * 24 = 96 hourly slots, running to 23:00 although now is
// 10:30; a finished week has 7 * 24 = 168. The year statistics row that asks for 100 gets 57, the
// years 1970 to 2026.
TEST_F(ViewerRules, SlotPlans) {
  const PlanCase cases[] = {
      // Wednesday 2026-12-16 of the current week: Sunday to Wednesday.
      {ReportKind::kWeekReport, "2026-12-16", 0, "2026-12-16 10:30:00", 96, "2026-12-13 00:00:00",
       "2026-12-16 23:00:00", "2026-12-13 00:00:00", "2026-12-13 01:00:00"},
      {ReportKind::kWeekReport, "2026-12-09", 0, "2026-12-16 10:30:00", 168, "2026-12-06 00:00:00",
       "2026-12-12 23:00:00", "2026-12-06 00:00:00", "2026-12-06 01:00:00"},
      // February of a leap year, and a month that has not ended yet.
      {ReportKind::kMonthReport, "2028-02-10", 0, "2028-06-01 00:00:00", 29, "2028-02-01 00:00:00",
       "2028-02-29 00:00:00", "2028-02-01 00:00:00", "2028-02-02 00:00:00"},
      {ReportKind::kMonthReport, "2026-12-10", 0, "2026-12-16 10:30:00", 16, "2026-12-01 00:00:00",
       "2026-12-16 00:00:00", "2026-12-01 00:00:00", "2026-12-02 00:00:00"},
      {ReportKind::kYearReport, "2026-05-05", 0, "2026-12-16 10:30:00", 12, "2026-01-01 00:00:00",
       "2026-12-01 00:00:00", "2026-01-01 00:00:00", "2026-02-01 00:00:00"},
      // Week statistics: the slot's week starts on the Sunday before it.
      {ReportKind::kWeekStats, "2026-12-16", 3, "2026-12-16 10:30:00", 3, "2026-12-02", "2026-12-16",
       "2026-11-29 00:00:00", "2026-12-06 00:00:00"},
      // 14 months back from March: January of the year before.
      {ReportKind::kMonthStats, "2027-03-15", 14, "2027-03-20 00:00:00", 14, "2026-01-15", "2027-02-15",
       "2026-01-01 00:00:00", "2026-02-01 00:00:00"},
      // The 31st in a shorter month is that month's last day.
      {ReportKind::kMonthStats, "2027-03-31", 2, "2027-04-20 00:00:00", 2, "2027-01-31", "2027-02-28",
       "2027-01-01 00:00:00", "2027-02-01 00:00:00"},
      {ReportKind::kYearStats, "2026-12-16", 100, "2026-12-16 10:30:00", 57, "1970-12-16", "2026-12-16",
       "1970-01-01 00:00:00", "1971-01-01 00:00:00"},
      {ReportKind::kYearStats, "2026-12-16", 5, "2026-12-16 10:30:00", 5, "2021-12-16", "2025-12-16",
       "2021-01-01 00:00:00", "2022-01-01 00:00:00"},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(std::string(InfoOf(c.kind).titleWord) + " " + c.date);
    auto plan = PlanSlots(c.kind, T(c.date), c.count, T(c.now));
    // Stops here on a wrong count, since front() and back() below must not be called on an empty
    // plan.
    ASSERT_EQ(plan.size(), c.slots);
    EXPECT_EQ(plan.front().text, c.first);
    EXPECT_EQ(plan.back().text, c.last);
    // Ranges are half open: the end expected for the first slot is the first moment of the next
    // unit, such as 01:00:00 for the hour that starts at midnight.
    EXPECT_EQ(TimeText(plan.front().rangeStart), c.firstRangeStart);
    EXPECT_EQ(TimeText(plan.front().rangeEnd), c.firstRangeEnd);
  }
}

// In each row top - base equals division * divisions, as in 1100 - 900 = 100 * 2. Small values get
// a single division a little above the largest (40 gives 45, 100 gives 105), larger ones whole
// hundreds (250 gives 300). An exact 300 is not raised further, and 0 or -1 as the largest falls
// back to 0..100.
TEST_F(ViewerRules, ChartScales) {
  struct Case {
    // The largest value comes first, as in the call to ScaleFor; the trace text below prints them
    // the other way round.
    int largest, smallest;
    ChartScale scale;
  } cases[] = {
      {40, 0, {0, 45, 45, 1}},       {1020, 950, {900, 1100, 100, 2}}, {250, 0, {0, 300, 100, 3}},
      {0, 0, {0, 100, 100, 1}},      {300, 0, {0, 300, 100, 3}},       {-1, -1, {0, 100, 100, 1}},
      {100, 0, {0, 105, 105, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.smallest) + ".." + std::to_string(c.largest));
    ChartScale s = ScaleFor(c.largest, c.smallest);
    EXPECT_EQ(s.base, c.scale.base);
    EXPECT_EQ(s.top, c.scale.top);
    EXPECT_EQ(s.division, c.scale.division);
    EXPECT_EQ(s.divisions, c.scale.divisions);
  }
}

// The windows carry the date 2000-01-01 while the outages lie in 2026, so only their time of day
// counts. Saturday and Sunday count like other days: they are the two 9:00 parts of the first row.
// A window whose start equals its end means the whole day, so 07:00 to 09:00 gives all 7200
// seconds, against 1800 with a window opening at 08:30.
TEST_F(ViewerRules, WorkingHoursOverlap) {
  struct Case {
    const char *start, *end, *windowStart, *windowEnd;
    // Expected overlap in seconds; the first row's 19 * 3600 + 1800 is 19 and a half hours.
    long long working;
  } cases[] = {
      // Friday 17:00 to Monday 09:30: 0:30 + 9:00 + 9:00 + 1:00.
      {"2026-12-11 17:00:00", "2026-12-14 09:30:00", "2000-01-01 08:30:00", "2000-01-01 17:30:00", 19 * 3600 + 1800},
      {"2026-12-14 07:00:00", "2026-12-14 09:00:00", "2000-01-01 08:30:00", "2000-01-01 17:30:00", 1800},
      {"2026-12-14 07:00:00", "2026-12-14 09:00:00", "2000-01-01 08:30:00", "2000-01-01 08:30:00", 7200},
      {"2026-12-14 18:00:00", "2026-12-15 08:00:00", "2000-01-01 08:30:00", "2000-01-01 17:30:00", 0},
      {"2026-12-14 10:00:00", "2026-12-14 11:00:00", "2000-01-01 22:00:00", "2000-01-01 06:00:00", 0},
      {"2026-12-14 10:00:00", "2026-12-14 10:00:00", "2000-01-01 08:30:00", "2000-01-01 17:30:00", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " - " + c.end);
    EXPECT_EQ(WorkingOverlap(T(c.start), T(c.end), T(c.windowStart), T(c.windowEnd)), c.working);
  }
  // All four units are written even when they are zero, and hours, minutes and seconds are what
  // remains after the larger unit: 183845 seconds is 2 days, 3 hours, 4 minutes and 5 seconds. A
  // negative duration reads as zero.
  EXPECT_EQ(DurationText(300), "0天0小时5分0秒");
  EXPECT_EQ(DurationText(2 * 86400 + 3 * 3600 + 4 * 60 + 5), "2天3小时4分5秒");
  EXPECT_EQ(DurationText(-5), "0天0小时0分0秒");
}

// The switch matches in either case. A word after it that is not an address, such as x, leaves the
// host empty but keeps the mode, and an address without a switch selects the ping listing.
TEST_F(ViewerRules, CommandLine) {
  struct Case {
    const char* line;
    QueryMode mode;
    const char* host;
  } cases[] = {
      {"-net 192.0.2.7", QueryMode::kOutages, "192.0.2.7"}, {"-NET", QueryMode::kOutages, ""},
      {"-net x", QueryMode::kOutages, ""},                    {"-s 192.0.2.8", QueryMode::kWeekReport, "192.0.2.8"},
      {"192.0.2.9", QueryMode::kPingListing, "192.0.2.9"},   {"", QueryMode::kPingListing, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    StartRequest r = ParseCommandLine(c.line);
    EXPECT_EQ(r.mode, c.mode);
    EXPECT_EQ(r.host, c.host);
  }
}

// One line takes one replacement. The order of the values decides which, not the position in the
// line: the record count is listed first, so it is filled although the host placeholder stands
// before it. In the second call the repeated placeholder stays as text.
TEST_F(ViewerRules, FirstPlaceholderOfALineOnly) {
  Placeholders values = {{"记录个数", "7"}, {"主机地址", "192.0.2.1"}};
  EXPECT_EQ(FillLine("主机地址 记录个数", values), "主机地址 7");
  EXPECT_EQ(FillLine("a 主机地址 b 主机地址", values), "a 192.0.2.1 b 主机地址");
  EXPECT_EQ(FillLine("nothing", values), "nothing");
  // Both kinds of quote are escaped, so the text also fits inside an attribute. The ampersands of
  // the entities just written are not escaped again.
  EXPECT_EQ(HtmlEscape("<script>'a'&\"b\""), "&lt;script&gt;&#39;a&#39;&amp;&quot;b&quot;");
  // A host may be a LIKE pattern, and its % turns into an underscore in the file name.
  EXPECT_EQ(PictureFileName("192.0.2.%", "_AveRtt.bmp"), "192.0.2.__AveRtt.bmp");
  // The slash becomes an underscore and a leading dot gets one in front, so the result names a
  // file in the folder and not a path to its parent.
  EXPECT_EQ(PictureFileName("../x", "_a.bmp"), "_.._x_a.bmp");
}

// The driver text decides only while the connection's own dialect is kOther; a known dialect wins
// over it, as the Postgres line shows.
TEST_F(ViewerRules, StatementForms) {
  EXPECT_EQ(StatementDialect(Dialect::kOther, "Driver={SQL Server};Server=x  "), Dialect::kSqlServer);
  EXPECT_EQ(StatementDialect(Dialect::kOther, "ODBC;DRIVER=Microsoft Access Driver (*.mdb)"), Dialect::kAccess);
  EXPECT_EQ(StatementDialect(Dialect::kPostgres, "sql server"), Dialect::kPostgres);
  // Access gets TOP and compares by DATEDIFF in seconds: a difference <= 0 means the record is not
  // before the first time, >= 0 that it is not after the second. The parameters keep the order
  // start, end, host in both listings.
  EXPECT_EQ(ListingSql(Dialect::kAccess, RecordTable::kPing, "ID", true, 100),
            "SELECT TOP 100 ID FROM PingInfo WHERE DATEDIFF('s', RecordTime, ?) <= 0 AND DATEDIFF('s', RecordTime, "
            "?) >= 0 AND HostIP LIKE ? ORDER BY ID DESC");
  // In SQLite a unary plus keeps the column's index from being used for that term, which leaves
  // the walk to the ID order, and the row limit moves to the end as LIMIT.
  EXPECT_EQ(ListingSql(Dialect::kSqlite, RecordTable::kSnmp, "ID", true, 5),
            "SELECT ID FROM SnmpInfo WHERE +RecordTime >= ? AND +RecordTime <= ? AND +HostIP LIKE ? ORDER BY ID DESC "
            "LIMIT 5");
  // Only the part that depends on the calendar unit is looked for, so the rest of the statement
  // may change without breaking this test.
  EXPECT_NE(SlotAggregateSql(Dialect::kSqlServer, CalendarUnit::kYear).find("DATEDIFF(yyyy, RecordTime, ?) = 0"),
            std::string::npos);
  // Clearing takes a different form in each of the three dialects; SQLite has no TRUNCATE
  // statement.
  EXPECT_EQ(ClearSql(Dialect::kSqlite, RecordTable::kPing), "DELETE FROM PingInfo");
  EXPECT_EQ(ClearSql(Dialect::kPostgres, RecordTable::kSnmp), "TRUNCATE TABLE SnmpInfo");
  EXPECT_EQ(ClearSql(Dialect::kAccess, RecordTable::kPing), "DELETE * FROM PingInfo");
}

// Parsing checks the shape of the arguments and not the times: "x" passes as the end time. Refused
// are a working window without its end, two listings at once, a missing output folder, a missing
// host choice and a limit of 0.
TEST_F(ViewerRules, BatchArguments) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
  } cases[] = {
      {{"--batch", "--out", "/tmp", "--ping", "--host", "h", "--from", "2026-01-01 00:00:00", "--to", "x"}, true},
      {{"--batch", "--out", "/tmp", "--report", "7", "--host", "h", "--from", "2026-01-01"}, false},
      {{"--batch", "--out", "/tmp", "--outage", "--all-hosts", "--from", "a", "--to", "b", "--work", "8:30-17:30"},
       true},
      {{"--batch", "--out", "/tmp", "--outage", "--all-hosts", "--from", "a", "--to", "b", "--work", "8:30"}, false},
      {{"--batch", "--out", "/tmp", "--ping", "--snmp", "--host", "h", "--from", "a", "--to", "b"}, false},
      {{"--batch", "--ping", "--host", "h", "--from", "a", "--to", "b"}, false},
      {{"--batch", "--out", "/tmp", "--ping", "--from", "a", "--to", "b"}, false},
      {{"--batch", "--out", "/tmp", "--ping", "--host", "h", "--from", "a", "--to", "b", "--limit", "0"}, false},
  };
  for (const Case& c : cases) {
    // Fresh for each row, so that nothing set by an earlier row can hide a missing value or
    // message.
    BatchRequest request;
    std::string error;
    // The failure text prints the fourth argument, so a new row needs at least four.
    EXPECT_EQ(ParseBatch(c.args, &request, &error), c.ok) << c.args[3] << " " << error;
    if (!c.ok) {
      // A refusal has to say why.
      EXPECT_FALSE(error.empty());
    }
  }
}

}  // namespace
}  // namespace corvane::histora

namespace corvane::histora {
namespace {

// Starts without a settings file to pin the defaults, then loads, changes, saves and loads again.
// Equal working times are the default, which WorkingOverlap takes as the whole day.
TEST_F(ViewerRules, SettingsKeysAndSaving) {
  corvane::test::TempFolder folder;
  ViewerSettings fresh = LoadViewerSettings(folder.path());
  EXPECT_EQ(fresh.maxShow, 50);
  EXPECT_EQ(fresh.isSnmp, 0);
  EXPECT_EQ(TimeText(fresh.workStart), "2000-01-01 00:00:00");
  EXPECT_EQ(fresh.workEnd, fresh.workStart);
  {
    // Binary mode writes the \r\n line ends as they stand. The inner block closes the stream, so
    // the text is on disk before it is loaded.
    std::ofstream ini(folder.path() + "Config.ini", std::ios::binary);
    // The two settings come from different sections, and Keep stands for an entry that is not
    // among the settings checked here.
    ini << "[DB]\r\nDSN=Default\r\nIsSnmp=1\r\nKeep=me\r\n[Datawarden]\r\nMaxShow=70\r\n";
  }
  ViewerSettings s = LoadViewerSettings(folder.path());
  EXPECT_EQ(s.maxShow, 70);
  EXPECT_EQ(s.isSnmp, 1);
  s.workStart = ParseTimeText("2000-01-01 08:30:00").value();
  s.workEnd = ParseTimeText("2000-01-01 17:30:00").value();
  ASSERT_TRUE(SaveViewerSettings(s, folder.path()));
  // Read back from disk, so the comparison covers both the writing and the parsing of the times.
  ViewerSettings again = LoadViewerSettings(folder.path());
  EXPECT_EQ(again.workStart, s.workStart);
  EXPECT_EQ(again.workEnd, s.workEnd);
  // Saving must change its own keys in place; a file written anew from the settings alone would
  // lose this entry.
  EXPECT_EQ(ProfileFile::Load(folder.path() + "Config.ini").GetString("DB", "Keep", ""), "me");
}

// Checks the text inside the written workbook and not just the return value, by unpacking its
// shared strings.
TEST_F(ViewerRules, SheetCellsAreCutTo255Characters) {
  corvane::test::TempFolder folder;
  const std::string path = folder.path() + "断网统计.xlsx";
  // 258 characters but 274 bytes, since each of the last eight takes three bytes in UTF-8. A cut
  // at 255 bytes would split a character, so the test tells the two ways of counting apart.
  std::string longCell = std::string(250, 'x') + "断网统计断网统计";  // 258 characters
  ASSERT_TRUE(WriteOutageSheet(path, {{"192.0.2.1", longCell}}, nullptr));
  auto strings = test::ReadZipMember(path, "xl/sharedStrings.xml");
  ASSERT_TRUE(strings);
  // 250 letters and five more characters make 255. The angle brackets around the text prove that
  // the cell ends exactly there.
  EXPECT_NE(strings->find(">" + std::string(250, 'x') + "断网统计断<"), std::string::npos);
  // Written again: the file is replaced, not appended to.
  ASSERT_TRUE(WriteOutageSheet(path, {{"192.0.2.2"}}, nullptr));
  strings = test::ReadZipMember(path, "xl/sharedStrings.xml");
  EXPECT_EQ(strings->find("192.0.2.1"), std::string::npos);
  // The temporary name used while writing must be gone once the sheet is in place.
  EXPECT_FALSE(std::filesystem::exists(path + ".part.xlsx"));
}

// The folder is emptied by deletion, so a link inside it must be removed as a link: following it
// would delete keep.txt elsewhere.
TEST_F(ViewerRules, TempFolderEmptiedWithoutFollowingLinks) {
  namespace fs = std::filesystem;
  corvane::test::TempFolder folder;
  const std::string outside = folder.path() + "outside/", temp = folder.path() + "~Temp";
  fs::create_directories(outside);
  std::ofstream(outside + "keep.txt") << "x";
  fs::create_directories(temp + "/sub");
  std::ofstream(temp + "/sub/old.html") << "x";
  // The link leads out of the folder to a directory that holds a file, next to an ordinary
  // subfolder that has to go with its content.
  fs::create_directory_symlink(outside, temp + "/link");
  ASSERT_TRUE(RecreateTempFolder(temp, nullptr));
  EXPECT_TRUE(fs::is_empty(temp));
  EXPECT_TRUE(fs::exists(outside + "keep.txt"));
  // ~Temp itself a link to another folder: the link goes, the folder stays.
  fs::remove(temp);
  fs::create_directory_symlink(outside, temp);
  ASSERT_TRUE(RecreateTempFolder(temp, nullptr));
  // A real folder must stand in the link's place, or pages written later would land in the linked
  // one.
  EXPECT_FALSE(fs::is_symlink(temp));
  EXPECT_TRUE(fs::exists(outside + "keep.txt"));
}

}  // namespace
}  // namespace corvane::histora

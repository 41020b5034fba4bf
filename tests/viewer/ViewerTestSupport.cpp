/*
 * Gives the viewer's tests a database filled row by row and reads back the pages made from it. A
 * test builds a ViewerDb on one back end, checks ready(), adds rows and passes Context() to the
 * viewer, which then works on the same connection. Charts end up in the charts vector instead of
 * being drawn. The time zone is set before any row is written, and ReadPage and CountOf serve to
 * examine the output.
 */
#include "ViewerTestSupport.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "foundation/GbkCodec.h"
#include "records/DbTables.h"
#include "records/OdbcStatement.h"
#include "viewer/ViewerSql.h"

namespace corvane::histora::test {

void UseTestTimeZone() {
  // The environment belongs to the whole process, so the zone stays set for later tests as well;
  // tzset makes the C library take it up.
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
}

ViewerDb::ViewerDb(Backend backend) : db_(backend) {
  UseTestTimeZone();
  // A back end that is not available leaves ready_ false without a test failure, so the caller can
  // skip.
  if (!db_.ready()) return;
  std::string error;
  // The tables are created only after a successful connect, and ready_ needs both.
  ready_ = connection_.Connect(db_.connectionString()) && CreateTables(connection_, &error);
  EXPECT_TRUE(ready_) << error << connection_.lastError().text;
}

void ViewerDb::Add(const PingFixtureRow& r) {
  auto s = connection_.Prepare(
      "INSERT INTO PingInfo (HostIP, RecordTime, StateFlag, SendPackets, LostPackets, LostPacketRate, MaxRTT, "
      "MinRTT, AveRTT, Remark, WorkTimeStart, WorkTimeEnd) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  // An ASSERT leaves only this function: the calling test goes on, already marked as failed.
  ASSERT_TRUE(s->ok()) << connection_.lastError().text;
  s->BindText(1, r.host);
  // Absent values are bound as NULL, so tests can store rows without a time, state or working
  // hours.
  if (r.time.empty()) s->BindNull(2);
  else s->BindTimestampText(2, r.time);
  if (r.state) s->BindInt(3, *r.state);
  else s->BindNull(3);
  s->BindInt(4, r.sent);
  s->BindInt(5, r.lost);
  s->BindInt(6, r.rate);
  s->BindInt(7, r.maxRtt);
  s->BindInt(8, r.minRtt);
  s->BindInt(9, r.aveRtt);
  s->BindText(10, r.remark);
  if (r.workStart) s->BindInt(11, *r.workStart);
  else s->BindNull(11);
  if (r.workEnd) s->BindInt(12, *r.workEnd);
  else s->BindNull(12);
  ASSERT_TRUE(s->Execute()) << connection_.lastError().text;
}

void ViewerDb::AddSnmp(const std::string& host, const std::string& time, const std::string& value) {
  auto s = connection_.Prepare(
      "INSERT INTO SnmpInfo (HostIP, HostName, RecordTime, OID1, Value1) VALUES (?, 'router', ?, '1.3.6.1.2.1.1.3.0', ?)");
  s->BindText(1, host);
  s->BindTimestampText(2, time);
  s->BindText(3, value);
  ASSERT_TRUE(s->Execute()) << connection_.lastError().text;
}

// The context points to this object's connection, and its chart callback captures this, so the
// ViewerDb must outlive it and stay where it is.
ViewerContext ViewerDb::Context() {
  ViewerContext context;
  context.db = &connection_;
  context.dialect = StatementDialect(connection_.dialect(), "");
  context.templateFolder = CORVANE_SOURCE_DIR "/data/";
  context.outFolder = out_.path();
  context.drawChart = [this](const ChartData& spec) {
    // Keeps a copy of the chart data for the test to inspect and reports success, so the viewer
    // carries on as if the picture existed.
    charts.push_back(spec);
    return true;
  };
  return context;
}

std::string ReadPage(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return GbkToUtf8(bytes.str());
}

// Counts matches that do not overlap: "aa" occurs twice in "aaaa". The part must not be empty, as
// the search moves on by its length.
int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

}  // namespace corvane::histora::test

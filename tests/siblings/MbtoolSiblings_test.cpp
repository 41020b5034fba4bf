// The mbtool counterparts of the sibling programs, run as a user runs them.
#include <gtest/gtest.h>

#include "../tools/MbtoolRun.h"
#include "SiblingsTestSupport.h"
#include "foundation/ProfileFile.h"
#include "foundation/TextUtil.h"

namespace corvane::siblings {
namespace {

using corvane::test::Lines;
using corvane::test::RunMbtool;
using siblings::test::Backend;
using siblings::test::Fixture;
using siblings::test::Station;


// Three messages, of which one passes both filters: the first was sent successfully, and the third
// failed but is later than the --to time.
TEST(MbtoolSiblingsTest, SmsLogPrintsTheFilteredRowsAsJsonLines) {
  Station station(Backend::kSqlite);
  ASSERT_TRUE(station.fx.ready());
  station.fx.AddSms("2026-03-01 08:00:00", "13800000001", "一", 1);
  const long long failed = station.fx.AddSms("2026-03-01 09:00:00", "13800000002", "二 \"引号\"", 0);
  station.fx.AddSms("2026-03-02 09:00:00", "13800000002", "三", 0);

  auto r = RunMbtool({"sms", "log", "--status", "failed", "--to", "2026-03-01 23:59:59"}, station.folder.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The whole line is compared, so the order of the fields and the escaped quotes in the content
  // are part of the output's contract.
  EXPECT_EQ(Lines(r.out), std::vector<std::string>{"{\"id\":" + std::to_string(failed) +
                                                   ",\"time\":\"2026-03-01 09:00:00\",\"receiver\":\"13800000002\","
                                                   "\"content\":\"二 \\\"引号\\\"\",\"result\":0,\"status\":\"发送失败\"}"});
  r = RunMbtool({"sms", "log", "--limit", "2"}, station.folder.path());
  EXPECT_EQ(Lines(r.out).size(), 2u);

  // Wrong arguments end with exit code 2 and nothing on standard output, so a script reading the
  // rows never gets partial data. "5x" shows that a number followed by other text is refused too.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"sms", "log", "--status", "lost"}, {"sms", "log", "--from", "yesterday"}, {"sms", "log", "--limit", "0"},
           {"sms", "log", "--limit", "5x"}, {"sms", "log", "extra"}}) {
    r = RunMbtool(bad, station.folder.path());
    EXPECT_EQ(r.exitCode, 2) << bad.back();
    EXPECT_TRUE(r.out.empty());
  }
}

TEST(MbtoolSiblingsTest, PruneTakesKeepDaysAndStatsShowTheResult) {
  Station station(Backend::kSqlite);
  ASSERT_TRUE(station.fx.ready());
  const std::time_t now = std::time(nullptr);
  // Ten rows are 40 days old and four are 5 days old. A limit of 30 days removes the ten and
  // leaves 4; a limit of 3 days then removes the rest.
  station.fx.AddPings(LocalTimeText(now - 40 * 86400, kRecordTimeFormat), 10);
  station.fx.AddPings(LocalTimeText(now - 5 * 86400, kRecordTimeFormat), 4);
  const std::string home = station.folder.path();

  auto r = RunMbtool({"db", "prune"}, home);  // KeepDays missing: 0, keep everything
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(station.fx.Count("PingInfo"), 14);

  WriteProfileString(home + "Config.ini", "Datawarden", "KeepDays", "30");
  // The table name is accepted in any letter case, while the report uses the spelling of the
  // schema.
  r = RunMbtool({"db", "prune", "--table", "pinginfo"}, home);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("PingInfo: 10 rows"), std::string::npos) << r.out;
  EXPECT_EQ(station.fx.Count("PingInfo"), 4);

  // --days takes precedence over the KeepDays of 30 in the file, under which the rows of 5 days
  // would stay.
  r = RunMbtool({"db", "prune", "--days", "3"}, home);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(station.fx.Count("PingInfo"), 0);

  // An explicit 0 is a usage error, although a missing KeepDays counts as 0 and prunes nothing.
  EXPECT_EQ(RunMbtool({"db", "prune", "--days", "0"}, home).exitCode, 2);
  EXPECT_EQ(RunMbtool({"db", "prune", "--table", "admin"}, home).exitCode, 2);

  station.fx.AddPings(LocalTimeText(now, kRecordTimeFormat), 2);
  r = RunMbtool({"db", "stats"}, home);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("{\"table\":\"PingInfo\",\"rows\":2,"), std::string::npos) << r.out;
}

TEST(MbtoolSiblingsTest, TestAndMigrateReachTheOtherDatabase) {
  Station station(Backend::kSqlite);
  Fixture central(Backend::kSqlite);
  ASSERT_TRUE(station.fx.ready() && central.ready());
  // The row count makes repeated copies visible: 2500 after the first run, still 2500 after the
  // refused one, and 5000 with --append.
  station.fx.AddPings("2026-01-01 00:00:00", 2500);
  const std::string home = station.folder.path();

  auto r = RunMbtool({"db", "test"}, home);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("dbms: SQLite"), std::string::npos);
  EXPECT_NE(r.out.find("table SmsLog: yes"), std::string::npos);

  r = RunMbtool({"db", "migrate", "--to", central.database.connectionString()}, home);
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_EQ(central.Count("PingInfo"), 2500);
  r = RunMbtool({"db", "migrate", "--to", central.database.connectionString()}, home);
  // Exit code 1 means the command was understood but could not be done, here because the target
  // already holds rows; 2 is kept for wrong arguments.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(central.Count("PingInfo"), 2500);
  r = RunMbtool({"db", "migrate", "--to", central.database.connectionString(), "--append"}, home);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(central.Count("PingInfo"), 5000);

  EXPECT_EQ(RunMbtool({"db", "migrate"}, home).exitCode, 2);
  // The password can come from standard input (here empty) instead of the command line.
  r = RunMbtool({"db", "test", "--connection", central.database.connectionString(), "--password-stdin"}, home);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find(";PWD=***\n"), std::string::npos) << r.out;
  // Nothing is expected to listen on port 1, so the connection fails. Both output streams are
  // searched, since an error text could repeat the connection string with its password.
  r = RunMbtool({"db", "test", "--connection", "DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=1;UID=u;PWD=s3cret"},
                home);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ((r.out + r.err).find("s3cret"), std::string::npos);
}

}  // namespace
}  // namespace corvane::siblings

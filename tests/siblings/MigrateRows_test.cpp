/*
 * Tests the copying of all rows from one database to another and the probe that describes a
 * connection. MigrateRows first checks who asks and whether the target already holds rows, then
 * copies table by table in batches and reports progress after them. The progress callback can stop
 * the run by returning false, and batches already written stay. The tests compare source and
 * target through plain queries, so the result does not rest on the report alone.
 */
#include "siblings/dataforge/MigrateRows.h"

#include <gtest/gtest.h>

#include "SiblingsTestSupport.h"
#include "records/UserStore.h"
#include "siblings/common/SiblingRights.h"
#include "siblings/dataforge/ConnectionProbe.h"

namespace corvane::dataforge {
namespace {

using siblings::test::Backend;
using siblings::test::Fixture;
using siblings::test::TimeAt;

// A logged-in administrator with nothing withheld, the login that the successful runs use.
const LoginState kAdmin{"admin", "", 0, "已登录"};

// Sorting by the key gives both databases the same row order, so the two results can be compared
// as whole vectors.
std::vector<std::string> AllRows(corvane::test::TestDatabase& db, const std::string& table, const std::string& columns,
                                 const std::string& key) {
  auto rows = db.Query("SELECT " + columns + " FROM " + table + " ORDER BY " + key);
  // Times come back with fractions or without; integers the same on both.
  return rows;
}

// The id is left out: it sorts the rows but its value is not compared.
const char* kPingColumns =
    "HostIP, RecordTime, MaxRTT, MinRTT, AveRTT, SendPackets, LostPackets, LostPacketRate, StateFlag, NetState,"
    " Remark, AssetNumber, StartTime, WorkTimeStart, WorkTimeEnd, AddedInfo, AlarmAddress";

// The embedded database of a station moves to the central server: every
// row arrives with every column, and the counts are checked.
TEST(MigrateRowsTest, HundredThousandRowsMoveToPostgresWithEveryColumn) {
  // This test needs a PostgreSQL server and is skipped where none is set up.
  CORVANE_SKIP_WITHOUT_POSTGRES();
  Fixture source(Backend::kSqlite), target(Backend::kPostgres);
  ASSERT_TRUE(source.ready() && target.ready());
  source.AddPings(TimeAt(0), 100000);
  // The apostrophe and the Chinese text would reveal wrong quoting or a wrong encoding on the way.
  // The empty text in the next message must not be lost either.
  source.AddSms(TimeAt(3), "13800000001", "网络中断 O'Neil", 0);
  source.AddSms(TimeAt(4), "13800000002", "", 1);
  // Value3 is NULL while OID3 is an empty string, so the copy is tried with both in one row.
  ASSERT_TRUE(source.database.Execute(
      "INSERT INTO SnmpInfo (HostIP, HostName, RecordTime, OID1, Value1, OID2, Value2, OID3, Value3) VALUES "
      "('192.0.2.1', '交换机', '2026-01-01 00:00:05', '1.3.6.1.2.1.1.3.0(运行时间)', '12345', '(x)', '', '', NULL)"));
  UserStore sourceUsers(source.database.connectionString()), targetUsers(target.database.connectionString());
  ASSERT_TRUE(sourceUsers.AddUser("admin", "station-pw", 0));
  ASSERT_TRUE(sourceUsers.AddUser("op", "op-pw", 60));
  ASSERT_TRUE(targetUsers.AddUser("admin", "central-pw", 0));

  long long lastDone = 0;
  int calls = 0;
  MigrateOptions options;
  options.progress = [&](const std::string&, long long done, long long total) {
    EXPECT_GT(done, lastDone);
    // 100000 pings, 1 SNMP row, 2 messages and 2 accounts make 100005. The skipped "admin" is
    // included, which is why lastDone reaches the total although one row is not copied.
    EXPECT_EQ(total, 100000 + 1 + 2 + 2);
    lastDone = done;
    ++calls;
    return true;
  };
  MigrateReport report = MigrateRows(kAdmin, true, source.db, target.db, options);
  ASSERT_TRUE(report.ok) << report.Summary();
  EXPECT_EQ(lastDone, 100005);
  EXPECT_GT(calls, 100);  // batches, not one statement
  ASSERT_EQ(report.tables.size(), 4u);
  EXPECT_EQ(report.tables[0].copied, 100000);
  EXPECT_EQ(report.tables[2].copied, 1);  // "op"; the central "admin" stays
  EXPECT_EQ(report.tables[2].skipped, 1);

  EXPECT_EQ(AllRows(target.database, "PingInfo", kPingColumns, "id"),
            AllRows(source.database, "PingInfo", kPingColumns, "id"));
  const char* snmp = "HostIP, HostName, RecordTime, OID1, Value1, OID2, Value2, OID3, Value3";
  EXPECT_EQ(AllRows(target.database, "SnmpInfo", snmp, "id"), AllRows(source.database, "SnmpInfo", snmp, "id"));
  const char* sms = "Phone, Content, Result, SendTime";
  EXPECT_EQ(AllRows(target.database, "SmsLog", sms, "ID"), AllRows(source.database, "SmsLog", sms, "ID"));
  // The central administrator keeps its password; the station's operator arrives with its own.
  EXPECT_EQ(targetUsers.CheckLogin("admin", "central-pw"), 0);
  EXPECT_EQ(targetUsers.CheckLogin("op", "op-pw"), 60);

  // A second run would copy everything twice: refused before anything is written.
  MigrateReport again = MigrateRows(kAdmin, true, source.db, target.db);
  EXPECT_FALSE(again.ok);
  EXPECT_NE(again.error.find("已有"), std::string::npos) << again.error;
  EXPECT_EQ(target.Count("PingInfo"), 100000);
}

TEST(MigrateRowsTest, RightsAndStopping) {
  Fixture source(Backend::kSqlite), target(Backend::kSqlite);
  ASSERT_TRUE(source.ready() && target.ready());
  source.AddPings(TimeAt(0), 3000);
  // Mask 0 withholds nothing, so the refusal comes from the name: a user other than admin may not
  // migrate.
  const LoginState op{"op", "", 0, "已登录"};
  MigrateReport refused = MigrateRows(op, true, source.db, target.db);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, siblings::kAdminOnlySettings);
  EXPECT_EQ(target.Count("PingInfo"), 0);
  // A station without accounts yet (or unreachable) is being set up.
  EXPECT_TRUE(MayChangeDatabase(op, false));
  EXPECT_TRUE(MayChangeDatabase(LoginState{}, std::nullopt));
  EXPECT_FALSE(MayChangeDatabase(LoginState{}, true));

  MigrateOptions options;
  // Returning false at 2000 of 3000 rows stops the run. The batch just reported is kept, so the
  // target holds 2000 rows and not 0 or 3000.
  options.progress = [](const std::string&, long long done, long long) { return done < 2000; };
  MigrateReport stopped = MigrateRows(kAdmin, true, source.db, target.db, options);
  EXPECT_FALSE(stopped.ok);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_EQ(target.Count("PingInfo"), 2000);  // whole batches only
}

TEST(ConnectionProbeTest, ReportsDriverVersionAndTables) {
  Fixture fx(Backend::kSqlite);
  ASSERT_TRUE(fx.ready());
  // Removes one expected table so that MissingTables() has exactly one name to report.
  ASSERT_TRUE(fx.database.Execute("DROP TABLE SnmpInfo"));
  ProbeReport report = ProbeConnection(fx.database.connectionString());
  ASSERT_TRUE(report.connected) << report.error;
  EXPECT_EQ(report.dbms, "SQLite");
  EXPECT_FALSE(report.version.empty());
  EXPECT_NE(report.driver.find("sqlite"), std::string::npos) << report.driver;
  EXPECT_EQ(report.MissingTables(), "SnmpInfo");

  // Port 1 makes the connection fail; the driver's error text must reach the report without the
  // password in it.
  ProbeReport failed = ProbeConnection("DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=1;Database=x;UID=u;PWD=s3cret", 2);
  EXPECT_FALSE(failed.connected);
  EXPECT_EQ(failed.error.find("s3cret"), std::string::npos);
  EXPECT_NE(failed.Summary().find("连接失败"), std::string::npos);
}

}  // namespace
}  // namespace corvane::dataforge

/*
 * Creates the tables on SQLite and PostgreSQL and checks their columns, then goes through a first
 * start in a temporary folder. The parameterized test connects to a database of its own and calls
 * CreateTables twice to show that existing rows survive. The later tests compose the embedded
 * connection string from a folder, let the start-up code prepare the file, and look at it through
 * a new connection or a second start. The second start depends on the account added after the
 * first one.
 */
#include "records/DbTables.h"

#include <gtest/gtest.h>

#include "records/ConnectionString.h"
#include "records/OdbcStatement.h"
#include "records/RecordsStartup.h"
#include "TestDb.h"
#include "records/UserStore.h"

namespace corvane::test {
namespace {

class DbTablesTest : public testing::TestWithParam<Backend> {};

// The condition 1 = 0 selects no row, yet the statement still describes its columns. A statement
// that fails gives an empty list, which the callers' checks then reject.
std::vector<std::string> ColumnNames(OdbcConnection& connection, const std::string& table) {
  std::vector<std::string> names;
  auto statement = connection.Prepare("SELECT * FROM " + table + " WHERE 1 = 0");
  if (!statement->ok() || !statement->Execute()) return names;
  for (int c = 1; c <= statement->ColumnCount(); ++c) {
    std::string name = statement->ColumnName(c);
    // Names are lowered because drivers differ in the case they report, so one expected list
    // serves both databases. The cast to unsigned char is needed since tolower is undefined for
    // negative values other than EOF.
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    names.push_back(name);
  }
  return names;
}

TEST_P(DbTablesTest, CreatesEveryColumnAndIsIdempotent) {
  // The check comes before TestDatabase is built, so without a server the case is skipped instead
  // of failing at ready().
  if (GetParam() == Backend::kPostgres) CORVANE_SKIP_WITHOUT_POSTGRES();
  TestDatabase db(GetParam());
  ASSERT_TRUE(db.ready());
  OdbcConnection connection;
  ASSERT_TRUE(connection.Connect(db.connectionString())) << connection.lastError().text;
  std::string error;
  ASSERT_TRUE(CreateTables(connection, &error)) << error;
  // This row is the witness for the second CreateTables: had that call dropped and rebuilt the
  // table, the query below would not find "x".
  ASSERT_TRUE(connection.Execute("INSERT INTO admin (UserName, Pwd, userType) VALUES ('x', 'y', 0)"));
  ASSERT_TRUE(CreateTables(connection, &error)) << error;  // again: nothing lost
  EXPECT_EQ(db.Query("SELECT UserName FROM admin"), std::vector<std::string>{"x"});

  using V = std::vector<std::string>;
  EXPECT_EQ(ColumnNames(connection, "PingInfo"),
            (V{"id", "hostip", "recordtime", "maxrtt", "minrtt", "avertt", "sendpackets", "lostpackets",
               "lostpacketrate", "stateflag", "netstate", "remark", "assetnumber", "starttime",
               "worktimestart", "worktimeend", "addedinfo", "alarmaddress"}));
  EXPECT_EQ(ColumnNames(connection, "SnmpInfo"), (V{"id", "hostip", "hostname", "recordtime", "oid1",
                                                    "value1", "oid2", "value2", "oid3", "value3"}));
  EXPECT_EQ(ColumnNames(connection, "admin"), (V{"id", "username", "pwd", "usertype"}));
  EXPECT_EQ(ColumnNames(connection, "SmsLog"), (V{"id", "phone", "content", "result", "sendtime"}));
  // One account per name.
  EXPECT_FALSE(connection.Execute("INSERT INTO admin (UserName, Pwd, userType) VALUES ('x', 'z', 0)"));
}

INSTANTIATE_TEST_SUITE_P(Backends, DbTablesTest, testing::Values(Backend::kSqlite, Backend::kPostgres),
                         BackendName);

TEST(DbTables, EmbeddedDefaultIsPreparedAtFirstStartInWalMode) {
  TempFolder folder;
  std::string conn = ComposeConnectionString({"Default", "", ""}, folder.path());
  EXPECT_TRUE(PrepareEmbeddedDatabase("Default", conn));
  OdbcConnection connection;
  ASSERT_TRUE(connection.Connect(conn));
  EXPECT_EQ(connection.dialect(), Dialect::kSqlite);
  auto mode = connection.Prepare("PRAGMA journal_mode");
  ASSERT_TRUE(mode->ok() && mode->Execute() && mode->Fetch());
  EXPECT_EQ(mode->GetText(1).value_or(""), "wal");
  EXPECT_FALSE(ColumnNames(connection, "PingInfo").empty());
  // Another DSN is left to "mbtool db init".
  EXPECT_TRUE(PrepareEmbeddedDatabase("DRIVER={No Such Driver}", "DRIVER={No Such Driver}"));
}

TEST(RecordsStartup, FirstStartOnTheEmbeddedDefault) {
  TempFolder folder;
  RecordsStartup first = StartRecords("default", "", "", folder.path());
  ASSERT_TRUE(first.resultDb->IsOpen());
  EXPECT_EQ(first.firstAccountHint, std::optional<std::string>(kFirstAccountHint));
  // The account goes in through the string the first start returned, so it lands in the database
  // that the second start finds in the same folder. With an account present, the hint must be
  // gone.
  ASSERT_TRUE(UserStore(first.connectionString).AddUser("admin", "pw", 0));
  RecordsStartup second = StartRecords("Default", "", "", folder.path());
  EXPECT_TRUE(second.resultDb->IsOpen());
  EXPECT_EQ(second.firstAccountHint, std::nullopt);
  // A database that cannot be reached: closed, no hint, nothing thrown.
  RecordsStartup down = StartRecords("DRIVER={No Such Driver}", "", "", folder.path());
  EXPECT_FALSE(down.resultDb->IsOpen());
  EXPECT_EQ(down.firstAccountHint, std::nullopt);
}

}  // namespace
}  // namespace corvane::test

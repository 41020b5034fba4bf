/*
 * Builds the databases that the sibling tests run on and fills them with predictable rows. A
 * Fixture connects to a fresh test database and creates the tables; AddSms and AddPings then
 * insert through that one connection, and Count reads back. A Station adds a program folder whose
 * settings lead to the same database. Times are local texts computed in seconds, so a test can
 * work out which rows a cut-off reaches.
 */
#include "SiblingsTestSupport.h"

#include <ctime>

#include "foundation/ProfileFile.h"
#include "foundation/TextUtil.h"
#include "records/DbTables.h"
#include "records/OdbcStatement.h"

namespace corvane::siblings::test {

Fixture::Fixture(Backend backend) : database(backend) {
  // Leaves db unconnected, so ready() is false and the test stops at its own ASSERT. A constructor
  // cannot use ASSERT macros, hence ADD_FAILURE below.
  if (!database.ready()) return;
  std::string error;
  if (!db.Connect(database.connectionString()) || !CreateTables(db, &error))
    ADD_FAILURE() << "fixture database: " << db.lastError().text << error;
}

long long Fixture::AddSms(const std::string& time, const std::string& phone, const std::string& content, int result) {
  auto s = db.Prepare("INSERT INTO SmsLog (Phone, Content, Result, SendTime) VALUES (?, ?, ?, ?)");
  s->BindText(1, phone);
  s->BindText(2, content);
  s->BindInt(3, result);
  s->BindTimestampText(4, time);
  EXPECT_TRUE(s->Execute()) << db.lastError().text;
  // The highest ID is the new row's only while nobody else inserts into SmsLog at the same time.
  auto id = db.Prepare("SELECT MAX(ID) FROM SmsLog");
  EXPECT_TRUE(id->Execute() && id->Fetch());
  return id->GetInt(1).value_or(0);
}

void Fixture::AddPings(const std::string& firstTime, int count, const std::string& host) {
  std::tm tm{};
  strptime(firstTime.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
  tm.tm_isdst = -1;
  const std::time_t first = std::mktime(&tm);
  // One transaction for many rows, as a commit for each insert would make the tests with tens of
  // thousands of rows slow.
  db.SetAutoCommit(false);
  auto s = db.Prepare(
      "INSERT INTO PingInfo (HostIP, RecordTime, MaxRTT, MinRTT, AveRTT, SendPackets, LostPackets, LostPacketRate,"
      " StateFlag, NetState, Remark, AssetNumber, StartTime, WorkTimeStart, WorkTimeEnd, AddedInfo, AlarmAddress)"
      " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  for (int i = 0; i < count; ++i) {
    s->BindText(1, host);
    s->BindTimestampText(2, LocalTimeText(first + i, kRecordTimeFormat));
    s->BindInt(3, i % 500);
    s->BindInt(4, i % 7);
    s->BindInt(5, i % 100);
    s->BindInt(6, 5);
    // Five packets are sent, so each lost one is 20 percent: 3 lost gives a rate of 60.
    s->BindInt(7, i % 6);
    s->BindInt(8, (i % 6) * 20);
    s->BindInt(9, i % 2 ? 8 : 0);
    s->BindText(10, i % 2 ? "网络状态丢包大" : "网络状态良好");
    // The apostrophe and the Chinese text show whether values pass through binding and export
    // unchanged.
    s->BindText(11, "节点 O'Neil " + std::to_string(i));
    s->BindText(12, "资产-" + std::to_string(i % 13));
    // Every third row has no start time and every fourth no WorkTimeStart, so readers meet NULL in
    // both; row 0 has neither.
    if (i % 3 == 0) s->BindNull(13);
    else s->BindTimestampText(13, LocalTimeText(first + i - 60, kRecordTimeFormat));
    if (i % 4 == 0) s->BindNull(14);
    else s->BindInt(14, 28800);
    s->BindInt(15, 64800);
    s->BindText(16, i % 5 ? "" : "补充");
    s->BindText(17, "13800000000");
    if (!s->Execute()) {
      ADD_FAILURE() << db.lastError().text;
      break;
    }
    // Commits after each 5000 rows, at i = 4999, 9999 and so on, which bounds the size of a
    // transaction. The commit after the loop takes the rest.
    if (i % 5000 == 4999) db.EndTransaction(true);
  }
  db.EndTransaction(true);
  db.SetAutoCommit(true);
}

// Returns -1 when the query fails, so a failure is not mistaken for an empty table. The name goes
// straight into the SQL, as a table name cannot be bound.
long long Fixture::Count(const std::string& table) {
  auto s = db.Prepare("SELECT COUNT(*) FROM " + table);
  if (!s->ok() || !s->Execute() || !s->Fetch()) return -1;
  return s->GetInt(1).value_or(-1);
}

Station::Station(Backend backend) : fx(backend) {
  WriteProfileString(folder.path() + "Config.ini", "DB", "DSN", fx.database.connectionString());
}

// The seconds are added to the time value before formatting, so they carry over: 700 gives
// "2026-01-01 00:11:40".
std::string TimeAt(long long seconds) {
  std::tm tm{};
  strptime("2026-01-01 00:00:00", "%Y-%m-%d %H:%M:%S", &tm);
  tm.tm_isdst = -1;
  return LocalTimeText(std::mktime(&tm) + seconds, kRecordTimeFormat);
}

}  // namespace corvane::siblings::test

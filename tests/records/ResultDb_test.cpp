// ResultDb against real databases: the SQLite3 ODBC driver on a file and a
// PostgreSQL server.
#include "records/ResultDb.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "records/DbTables.h"
#include "TestDb.h"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;

// A clock that moves only when a test changes now. The function from fn() points back at this
// object, so the clock must outlive every ResultDb that was given it.
struct FakeClock {
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point{} + 1h;
  std::function<std::chrono::steady_clock::time_point()> fn() {
    return [this] { return now; };
  }
};

// The figures agree with each other: 1 lost of 5 sent is a loss rate of 20. Tests compare these
// values literally in the rows they read back, so a change here has to be followed there.
PingRow SamplePing(std::string name = "core-router", int state = 0) {
  PingRow row;
  row.hostIp = "192.0.2.7";
  row.checkedAt = 1797552000;  // 2026-12-18 00:00:00 UTC
  row.maxRtt = 30;
  row.minRtt = 10;
  row.avgRtt = 20;
  row.sent = 5;
  row.lost = 1;
  row.lossRate = 20;
  row.state = state;
  row.nodeName = std::move(name);
  row.deviceNo = "A-001";
  return row;
}

// Runs each test once per backend on a database with freshly created tables. A test's ResultDb is
// a local variable, so it is gone before the clock, the log capture and the database it uses.
class ResultDbTest : public testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    // RecordTime is stored as local time text. Pinning the zone to UTC makes 1797552000 read
    // "2026-12-18 00:00:00" on any machine.
    setenv("TZ", "UTC", 1);
    tzset();
    // The skip leaves SetUp before db_ is made. GoogleTest then does not run the test body, so no
    // test sees the null pointer.
    if (GetParam() == Backend::kPostgres) CORVANE_SKIP_WITHOUT_POSTGRES();
    db_ = std::make_unique<TestDatabase>(GetParam());
    ASSERT_TRUE(db_->ready());
    OdbcConnection connection;
    ASSERT_TRUE(connection.Connect(db_->connectionString())) << connection.lastError().text;
    std::string error;
    ASSERT_TRUE(CreateTables(connection, &error)) << error;
  }
  ResultDbOptions Options() {
    ResultDbOptions options;
    options.clock = clock_.fn();
    options.loginTimeoutSeconds = 3;
    return options;
  }
  // Each row comes back as one string with its columns joined by "|", in insertion order. The id
  // column is left out because its values are not part of what is checked.
  std::vector<std::string> PingRows() {
    return db_->Query(
        "SELECT HostIP, RecordTime, MaxRTT, MinRTT, AveRTT, SendPackets, LostPackets, LostPacketRate, "
        "StateFlag, "
        "NetState, Remark, AssetNumber FROM PingInfo ORDER BY id");
  }
  std::vector<std::string> RemarkRows() { return db_->Query("SELECT Remark FROM PingInfo ORDER BY id"); }

  LogCapture log_;
  FakeClock clock_;
  std::unique_ptr<TestDatabase> db_;
};

// The three rows differ in the TCP fields and the state. Port 8080 is added to the remark when
// tcpCheck is 1, while port 25 with tcpCheck 2 leaves "mail" as it is.
TEST_P(ResultDbTest, PingRowHoldsEveryColumnInOrder) {
  ResultDb db(db_->connectionString(), Options());
  ASSERT_TRUE(db.Open());
  EXPECT_TRUE(db.RecordPing(SamplePing()));
  PingRow tcp = SamplePing("web", 0);
  tcp.tcpCheck = 1;
  tcp.tcpPort = 8080;
  EXPECT_TRUE(db.RecordPing(tcp));
  PingRow notTcp = SamplePing("mail", 16);
  notTcp.tcpCheck = 2;  // only exactly 1 is a TCP check
  notTcp.tcpPort = 25;
  EXPECT_TRUE(db.RecordPing(notTcp));
  EXPECT_EQ(PingRows(),
            (std::vector<std::string>{
                "192.0.2.7|2026-12-18 00:00:00|30|10|20|5|1|20|0|网络状态良好|core-router|A-001",
                "192.0.2.7|2026-12-18 00:00:00|30|10|20|5|1|20|0|网络状态良好|web (TCP端口:8080)|A-001",
                "192.0.2.7|2026-12-18 00:00:00|30|10|20|5|1|20|16|TCP连接超时|mail|A-001"}));
}

TEST_P(ResultDbTest, NetStateFollowsStateFlag) {
  ResultDb db(db_->connectionString(), Options());
  ASSERT_TRUE(db.Open());
  // State 2 is the one without a text of its own: the row is still written, with an empty
  // NetState.
  for (int state : {0, 1, 4, 8, 16, 2}) ASSERT_TRUE(db.RecordPing(SamplePing("n", state)));
  EXPECT_EQ(db_->Query("SELECT StateFlag, NetState FROM PingInfo ORDER BY id"),
            (std::vector<std::string>{"0|网络状态良好", "1|网络中断", "4|网络响应慢", "8|网络状态丢包大",
                                      "16|TCP连接超时", "2|"}));
}

TEST_P(ResultDbTest, AwkwardTextIsStoredUnchanged) {
  ResultDb db(db_->connectionString(), Options());
  ASSERT_TRUE(db.Open());
  // Quotes, SQL statements, non-ASCII text and an empty name. Reading all five back in order also
  // proves that the DROP TABLE inside the second was stored as data and not run.
  const std::vector<std::string> names = {"O'Brien's switch", "say \"hi\"; DROP TABLE PingInfo; --",
                                          "SELECT * FROM admin", "路由器 ①", ""};
  for (const auto& name : names) ASSERT_TRUE(db.RecordPing(SamplePing(name)));
  EXPECT_EQ(RemarkRows(), names);
}

// The same row is tried with more filled in. "1." has two characters and the second OID is empty,
// so the first call is refused; the third OID lets the row through. It is then written whole,
// including the monitors that would not have been enough: "1.(x)" and "(cpu)". An empty address is
// refused even with a good OID, so exactly one row is expected.
TEST_P(ResultDbTest, SnmpRowNeedsOneOidOfThreeCharacters) {
  ResultDb db(db_->connectionString(), Options());
  ASSERT_TRUE(db.Open());
  SnmpRow row;
  row.hostIp = "198.51.100.1";
  row.hostName = "edge's";
  row.checkedAt = 1797552000;
  row.monitors[0] = {"1.", "x", "v"};  // too short
  row.monitors[1] = {"", "cpu", ""};
  EXPECT_FALSE(db.RecordSnmp(row));
  row.monitors[2] = {"1.3.6.1.2.1.1.3.0", "uptime", ""};  // empty value is still written
  EXPECT_TRUE(db.RecordSnmp(row));
  SnmpRow noAddress = row;
  noAddress.hostIp.clear();
  EXPECT_FALSE(db.RecordSnmp(noAddress));
  EXPECT_EQ(
      db_->Query(
          "SELECT HostIP, HostName, RecordTime, OID1, Value1, OID2, Value2, OID3, Value3 FROM SnmpInfo"),
      (std::vector<std::string>{
          "198.51.100.1|edge's|2026-12-18 00:00:00|1.(x)|v|(cpu)||1.3.6.1.2.1.1.3.0(uptime)|"}));
}

// Open is never called here, so rows are refused and not queued. That differs from a database
// whose Open failed because the server was away, where rows wait.
TEST_P(ResultDbTest, ClosedDatabaseWritesNothing) {
  ResultDb db(db_->connectionString(), Options());
  EXPECT_FALSE(db.RecordPing(SamplePing()));
  SnmpRow row;
  row.hostIp = "198.51.100.1";
  row.monitors[0] = {"1.3.6", "a", "b"};
  EXPECT_FALSE(db.RecordSnmp(row));
  EXPECT_TRUE(log_.Contains("Error: ")) << log_.Text();
  EXPECT_TRUE(log_.Contains("Db NOT Open")) << log_.Text();
  EXPECT_TRUE(PingRows().empty());
  EXPECT_EQ(db.QueuedRows(), 0u);
}

TEST_P(ResultDbTest, TableMissingAColumnIsAClearFailure) {
  ASSERT_TRUE(db_->Execute("DROP TABLE PingInfo"));
  ASSERT_TRUE(db_->Execute("CREATE TABLE PingInfo (id INTEGER, HostIP VARCHAR(64), RecordTime VARCHAR(32))"));
  ResultDb db(db_->connectionString(), Options());
  // Opening succeeds although columns are missing; the mismatch shows only at the first write.
  ASSERT_TRUE(db.Open());
  EXPECT_FALSE(db.RecordPing(SamplePing()));
  EXPECT_TRUE(log_.Contains("Write DB Faile! [")) << log_.Text();
  EXPECT_EQ(db.QueuedRows(), 1u);  // kept: the table may be repaired
}

// RecordPing (UI thread) and RecordSnmp (SNMP thread) share the connection.
TEST_P(ResultDbTest, PingAndSnmpRowsFromTwoThreads) {
  constexpr int kRows = 150;
  // Both modes write to the same tables without clearing them, hence the expected 2 * 150 = 300
  // rows in each table at the end.
  for (bool writerThread : {false, true}) {
    ResultDbOptions options = Options();
    options.writerThread = writerThread;
    ResultDb db(db_->connectionString(), options);
    ASSERT_TRUE(db.Open());
    std::thread snmp([&] {
      SnmpRow row;
      row.hostIp = "198.51.100.2";
      row.monitors[0] = {"1.3.6.1.2.1.1.3.0", "uptime", "1"};
      for (int i = 0; i < kRows; ++i) {
        row.hostName = "s" + std::to_string(i);
        db.RecordSnmp(row);
      }
    });
    for (int i = 0; i < kRows; ++i) db.RecordPing(SamplePing("p" + std::to_string(i)));
    snmp.join();
    // Rows may still be queued when the record calls return, so the queue has to drain before db
    // goes out of scope and the counts are read.
    EXPECT_TRUE(db.WaitIdle(std::chrono::seconds(30)));
    EXPECT_EQ(db.QueuedRows(), 0u);
  }
  EXPECT_EQ(db_->Query("SELECT COUNT(*) FROM PingInfo"), std::vector<std::string>{std::to_string(2 * kRows)});
  EXPECT_EQ(db_->Query("SELECT COUNT(*) FROM SnmpInfo"), std::vector<std::string>{std::to_string(2 * kRows)});
  // The highest id belongs to the last ping of the second pass, "p149", so the rows of one caller
  // keep their order.
  EXPECT_EQ(db_->Query("SELECT Remark FROM PingInfo ORDER BY id").back(), "p" + std::to_string(kRows - 1));
}

// SnmpInfo refusing its rows does not hold up PingInfo.
TEST_P(ResultDbTest, ABrokenTableDoesNotHoldUpTheOther) {
  ASSERT_TRUE(db_->Execute("DROP TABLE SnmpInfo"));
  ASSERT_TRUE(db_->Execute("CREATE TABLE SnmpInfo (HostIP VARCHAR(64))"));
  SnmpRow snmp;
  snmp.hostIp = "198.51.100.3";
  snmp.monitors[0] = {"1.3.6.1", "x", "y"};
  for (bool writerThread : {false, true}) {
    ResultDbOptions options = Options();
    options.writerThread = writerThread;
    ResultDb db(db_->connectionString(), options);
    ASSERT_TRUE(db.Open());
    // Recorded before the pings on purpose, so that the refused row is already waiting when they
    // arrive.
    db.RecordSnmp(snmp);
    for (int i = 0; i < 3; ++i) db.RecordPing(SamplePing("after-snmp"));
    // Waits up to 100 * 100 ms = 10 seconds for the writer thread. The target is 1 and not 0,
    // because the SnmpInfo row can never be written to this table. Each pass has its own ResultDb
    // and so its own single waiting row; the pings add up to 2 * 3 = 6.
    for (int i = 0; i < 100 && db.QueuedRows() > 1; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(db.QueuedRows(), 1u) << (writerThread ? "writer thread" : "inline");
  }
  EXPECT_EQ(db_->Query("SELECT COUNT(*) FROM PingInfo"), std::vector<std::string>{"6"});
  EXPECT_TRUE(log_.Contains("SnmpInfo rows are kept in memory")) << log_.Text();
}

INSTANTIATE_TEST_SUITE_P(Backends, ResultDbTest, testing::Values(Backend::kSqlite, Backend::kPostgres),
                         BackendName);

// The bad-input list for opening.
TEST(ResultDbOpen, RefusalsAreLoggedWithoutThePassword) {
  LogCapture log;
  TempFolder folder;
  {
    // The inner scope closes the stream, so the text is on disk before the driver opens the file.
    std::ofstream junk(folder.path() + "junk.db");
    junk << "this is not a database, just text that is long enough to fill a header page......";
  }
  struct Case {
    std::string connection;
    std::string expected;
  } cases[] = {
      {"DRIVER={No Such Driver};Server=127.0.0.1;PWD=s3cret-pass", "ODBC Connection Faile! ["},
      {"DRIVER=SQLite3;Database=" + folder.path() + "junk.db;PWD=s3cret-pass", "ODBC Connection Faile! ["},
  };
  for (const auto& c : cases) {
    ResultDb db(c.connection);
    EXPECT_FALSE(db.Open()) << c.connection;
    EXPECT_FALSE(db.IsOpen());
    EXPECT_FALSE(db.RecordPing(SamplePing()));
  }
  std::string text = log.Text();
  EXPECT_NE(text.find("ODBC Connection Faile! ["), std::string::npos) << text;
  EXPECT_NE(text.find("PWD=***"), std::string::npos) << text;
  EXPECT_EQ(text.find("s3cret-pass"), std::string::npos) << text;
  EXPECT_NE(text.find("not a database"), std::string::npos) << text;
}

}  // namespace
}  // namespace corvane::test

// Rows that cannot be written are kept and written, in order, when the
// database answers again; reconnecting waits for the retry interval.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "records/DbTables.h"
#include "records/OdbcStatement.h"
#include "records/ResultDb.h"
#include "TestDb.h"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;

// The fixture holds a database, a captured log and a hand-driven clock. A test calls Prepare,
// builds a ResultDb from Options, blocks or cuts the database through a second connection, and
// moves time on with Advance, so a retry interval of a minute passes without sleeping. The
// assertions then compare the queue counters, the log text and the rows found in the table.
class ResultQueueTest : public testing::Test {
 protected:
  // An ASSERT here returns from Prepare alone, not from the test that called it. A caller that
  // must stop after a failed setup has to check HasFatalFailure itself.
  void Prepare(Backend backend) {
    db_ = std::make_unique<TestDatabase>(backend);
    ASSERT_TRUE(db_->ready());
    OdbcConnection connection;
    ASSERT_TRUE(connection.Connect(db_->connectionString())) << connection.lastError().text;
    std::string error;
    ASSERT_TRUE(CreateTables(connection, &error)) << error;
  }
  ResultDbOptions Options(size_t limit = 100, bool writerThread = false) {
    ResultDbOptions options;
    options.queueLimit = limit;
    options.loginTimeoutSeconds = 3;
    options.writerThread = writerThread;
    // The clock reads seconds_ through this, so a ResultDb built from these options must not
    // outlive the fixture. It stands still between calls of Advance.
    options.clock = [this] {
      return std::chrono::steady_clock::time_point{} + 1h + std::chrono::seconds(seconds_);
    };
    return options;
  }
  void Advance(int seconds) { seconds_ += seconds; }
  // Polls the log (the writer thread reports there) for up to 20 s.
  bool LogShows(const std::string& text) {
    for (int i = 0; i < 200; ++i) {
      if (log_.Contains(text)) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  // The node name ends up in the Remark column, so the number n can be read back from the table.
  // The check time grows by one second per n.
  static PingRow Row(int n) {
    PingRow row;
    row.hostIp = "203.0.113.9";
    row.checkedAt = 1797552000 + n;
    row.nodeName = "row" + std::to_string(n);
    return row;
  }
  // The id column grows with each insert, so ordering by it gives the order of writing. Comparing
  // with Names therefore checks order and duplicates as well as presence.
  std::vector<std::string> Remarks() { return db_->Query("SELECT Remark FROM PingInfo ORDER BY id"); }
  static std::vector<std::string> Names(std::initializer_list<int> numbers) {
    std::vector<std::string> names;
    for (int n : numbers) names.push_back("row" + std::to_string(n));
    return names;
  }

  void RefusedRowAmongGoodOnes(Backend backend);

  // Members are destroyed in reverse order, so the log capture outlasts the database object and
  // still receives what is logged while that is torn down.
  LogCapture log_;
  std::atomic<long long> seconds_{0};  // read by the writer thread
  std::unique_ptr<TestDatabase> db_;
};

TEST_F(ResultQueueTest, LockedSqliteFileKeepsRowsUntilTheRetry) {
  Prepare(Backend::kSqlite);
  ResultDb db(db_->connectionString(), Options());
  ASSERT_TRUE(db.Open());
  ASSERT_TRUE(db.RecordPing(Row(1)));

  // A second connection takes the write lock of the file, so the inserts of db fail while its own
  // connection stays open.
  auto lock = std::make_unique<OdbcConnection>();
  ASSERT_TRUE(lock->Connect(db_->connectionString()));
  ASSERT_TRUE(lock->Execute("BEGIN EXCLUSIVE")) << lock->lastError().text;
  // Without the writer thread, false means the row is not in the table yet; it is still kept. The
  // failure of row 2 starts the wait, and row 3 joins it in the queue.
  EXPECT_FALSE(db.RecordPing(Row(2)));
  EXPECT_FALSE(db.RecordPing(Row(3)));
  EXPECT_EQ(db.QueuedRows(), 2u);
  EXPECT_TRUE(log_.Contains("Write DB Faile! [")) << log_.Text();

  ASSERT_TRUE(lock->Execute("COMMIT")) << lock->lastError().text;
  lock.reset();
  Advance(30);  // before the interval: still kept, in order
  EXPECT_FALSE(db.RecordPing(Row(4)));
  EXPECT_EQ(db.QueuedRows(), 3u);
  // 30 + 31 = 61 seconds have now passed since the failed write, so the interval is over.
  // Recording row 5 triggers the retry, which writes the waiting rows first.
  Advance(31);
  EXPECT_TRUE(db.RecordPing(Row(5)));
  EXPECT_EQ(db.QueuedRows(), 0u);
  EXPECT_EQ(Remarks(), Names({1, 2, 3, 4, 5}));
  // The count is 4 because row 5 goes through the queue behind rows 2, 3 and 4.
  EXPECT_TRUE(log_.Contains("4 queued PingInfo rows written, 0 dropped")) << log_.Text();
}

// A row the database refuses for its values is set aside with them in the
// log; the good rows around it are all written, in order. With the writer
// thread the rows are held back first, so that the refused row is in the
// middle of one transaction.
void ResultQueueTest::RefusedRowAmongGoodOnes(Backend backend) {
  Prepare(backend);
  // A failed ASSERT in Prepare does not leave this function, and going on would use a database
  // that is not there.
  if (HasFatalFailure()) return;
  if (backend == Backend::kSqlite) {
    // SQLite keeps any length: a table that checks the width refuses the same row.
    ASSERT_TRUE(db_->Execute("DROP TABLE PingInfo"));
    ASSERT_TRUE(db_->Execute(
        "CREATE TABLE PingInfo (id INTEGER PRIMARY KEY AUTOINCREMENT, HostIP VARCHAR(64) CHECK "
        "(length(HostIP) <= 64), RecordTime DATETIME, MaxRTT INTEGER, MinRTT INTEGER, AveRTT INTEGER, "
        "SendPackets INTEGER, LostPackets INTEGER, LostPacketRate INTEGER, StateFlag INTEGER, NetState "
        "VARCHAR(32), Remark VARCHAR(128), AssetNumber VARCHAR(64))"));
  }
  // The address has 65 characters, one more than the 64 that the CHECK above allows. The name
  // "too-long" marks the row in the log.
  PingRow bad = Row(0);
  bad.hostIp = std::string(65, '9');
  bad.nodeName = "too-long";
  // Both modes run against the same table and must give the same rows. The DELETE at the end of
  // the pass gives the second one an empty table.
  for (bool writerThread : {false, true}) {
    // A limit of 1000 is well above the 101 rows recorded, so no row can be lost to a full queue
    // and blur the result.
    ResultDb db(db_->connectionString(), Options(1000, writerThread));
    ASSERT_TRUE(db.Open());
    OdbcConnection blocker;
    if (writerThread) {
      ASSERT_TRUE(blocker.Connect(db_->connectionString()));
      if (backend == Backend::kSqlite) {
        ASSERT_TRUE(blocker.Execute("BEGIN EXCLUSIVE"));  // writes fail and wait for the retry
      } else {
        ASSERT_TRUE(blocker.SetAutoCommit(false));  // writes wait for the lock
        ASSERT_TRUE(blocker.Execute("LOCK TABLE PingInfo IN ACCESS EXCLUSIVE MODE"));
      }
    }
    for (int n = 1; n <= 100; ++n) {
      if (n == 41) {
        // The refused row goes in between rows 40 and 41. With the writer thread RecordPing
        // reports that the row was accepted, before the database has judged it, hence true.
        EXPECT_EQ(db.RecordPing(bad), writerThread);  // inline: not written
      }
      db.RecordPing(Row(n));
    }
    if (writerThread) {
      // Waits up to 5 seconds (100 times 50 ms) until at least 100 of the 101 rows are queued.
      // Releasing the lock earlier could let the writer put the rows out in small portions,
      // without the refused one in the middle.
      for (int i = 0; i < 100 && db.QueuedRows() < 100; ++i) std::this_thread::sleep_for(50ms);
      // The lock ends the way it was taken: SQLite had an explicit BEGIN, while PostgreSQL runs
      // with autocommit off and needs its transaction ended.
      if (backend == Backend::kSqlite)
        ASSERT_TRUE(blocker.Execute("COMMIT"));
      else
        ASSERT_TRUE(blocker.EndTransaction(true));
      blocker.Disconnect();
      // On SQLite the blocked write has failed and the rows wait for the interval, so the clock
      // must pass it before they are tried again.
      Advance(61);
    }
    // The queue can become idle only if the refused row leaves it. Were that row retried like one
    // held up by a lock, it would block the rows behind it and this wait would time out.
    ASSERT_TRUE(db.WaitIdle(30s));
    const RecorderStatus status = db.Status();
    EXPECT_EQ(status.setAsideRows, 1u);
    EXPECT_EQ(status.waitingRows, 0u);
    EXPECT_FALSE(status.holding);
    std::vector<std::string> expected;
    for (int n = 1; n <= 100; ++n) expected.push_back("row" + std::to_string(n));
    EXPECT_EQ(Remarks(), expected) << (writerThread ? "writer thread" : "inline");
    ASSERT_TRUE(db_->Execute("DELETE FROM PingInfo"));
  }
  EXPECT_TRUE(log_.Contains("PingInfo row set aside, the database refuses its values: HostIP=\"" +
                            bad.hostIp + "\", RecordTime=\""))
      << log_.Text();
  EXPECT_TRUE(log_.Contains("Remark=\"too-long\"")) << log_.Text();
}

TEST_F(ResultQueueTest, RefusedRowAmongGoodOnesSqlite) { RefusedRowAmongGoodOnes(Backend::kSqlite); }

TEST_F(ResultQueueTest, RefusedRowAmongGoodOnesPostgres) {
  CORVANE_SKIP_WITHOUT_POSTGRES();
  RefusedRowAmongGoodOnes(Backend::kPostgres);
}

// With room for two rows, recording 1 to 4 pushes out 1 and then 2, which leaves 3 and 4 queued
// and a drop count of 2.
TEST_F(ResultQueueTest, FullQueueDropsTheOldestAndSaysSo) {
  Prepare(Backend::kSqlite);
  ResultDb db(db_->connectionString(), Options(2));
  ASSERT_TRUE(db.Open());
  OdbcConnection lock;
  ASSERT_TRUE(lock.Connect(db_->connectionString()));
  ASSERT_TRUE(lock.Execute("BEGIN EXCLUSIVE"));
  for (int n = 1; n <= 4; ++n) db.RecordPing(Row(n));
  EXPECT_EQ(db.QueuedRows(), 2u);
  EXPECT_EQ(db.DroppedRows(), 2u);
  EXPECT_TRUE(log_.Contains("Result row queue of PingInfo full (2 rows)")) << log_.Text();
  ASSERT_TRUE(lock.Execute("COMMIT"));
  // The clock has not moved since the failure, so this also shows that RetryNow does not wait for
  // the interval.
  EXPECT_TRUE(db.RetryNow());
  EXPECT_EQ(Remarks(), Names({3, 4}));
}

TEST_F(ResultQueueTest, PostgresGoingAwayLosesNoRow) {
  CORVANE_SKIP_WITHOUT_POSTGRES();
  Prepare(Backend::kPostgres);
  const std::string name = db_->databaseName();
  ResultDb db(db_->connectionString(), Options());
  ASSERT_TRUE(db.Open());
  ASSERT_TRUE(db.RecordPing(Row(1)));

  // The server drops the connection and refuses new ones for a while.
  std::string error;
  // New connections are forbidden before the existing ones are ended. In the other order the
  // client could reconnect in between and the outage would not happen. ExecuteOnServer works from
  // another database, which the filter on datname leaves alone.
  ASSERT_TRUE(TestDatabase::ExecuteOnServer("ALTER DATABASE " + name + " ALLOW_CONNECTIONS false", &error))
      << error;
  ASSERT_TRUE(TestDatabase::ExecuteOnServer(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + name + "'", &error))
      << error;
  // Row 2 meets the ended connection and is queued. The reconnect is due 61 seconds later and
  // fails too, which starts a new interval; that is why row 4 below still has to wait.
  EXPECT_FALSE(db.RecordPing(Row(2)));
  Advance(61);
  EXPECT_FALSE(db.RecordPing(Row(3)));  // the reconnect is refused
  EXPECT_TRUE(log_.Contains("ODBC Connection Faile! [")) << log_.Text();
  EXPECT_EQ(db.QueuedRows(), 2u);

  ASSERT_TRUE(TestDatabase::ExecuteOnServer("ALTER DATABASE " + name + " ALLOW_CONNECTIONS true", &error))
      << error;
  EXPECT_FALSE(db.RecordPing(Row(4)));  // not yet a minute since the last try
  Advance(61);
  // The second step of 61 seconds passes the new interval. This call reconnects and writes rows 2
  // to 5 in order, after row 1 from before the outage.
  EXPECT_TRUE(db.RecordPing(Row(5)));
  EXPECT_EQ(db.QueuedRows(), 0u);
  EXPECT_EQ(Remarks(), Names({1, 2, 3, 4, 5}));
}

// Close is the last chance for queued rows. With the lock still held it cannot write them, so it
// logs how many are lost, and the table stays empty.
TEST_F(ResultQueueTest, CloseWritesWhatItCanAndCountsTheRest) {
  Prepare(Backend::kSqlite);
  auto db = std::make_unique<ResultDb>(db_->connectionString(), Options());
  ASSERT_TRUE(db->Open());
  {
    OdbcConnection lock;
    ASSERT_TRUE(lock.Connect(db_->connectionString()));
    ASSERT_TRUE(lock.Execute("BEGIN EXCLUSIVE"));
    db->RecordPing(Row(1));
    db->RecordPing(Row(2));
    db->Close();  // still locked: both are lost, and the log says so
  }
  EXPECT_TRUE(log_.Contains("2 result rows could not be written and are lost")) << log_.Text();
  EXPECT_TRUE(Remarks().empty());
}

TEST_F(ResultQueueTest, WriterThreadKeepsRowsWhileSqliteIsLocked) {
  Prepare(Backend::kSqlite);
  ResultDb db(db_->connectionString(), Options(100, true));
  ASSERT_TRUE(db.Open());
  EXPECT_TRUE(db.RecordPing(Row(1)));
  // Row 1 must be in the table before the lock is taken. Otherwise it could be caught in the queue
  // and the counts of 3 below would not hold.
  ASSERT_TRUE(db.WaitIdle(20s));

  OdbcConnection lock;
  ASSERT_TRUE(lock.Connect(db_->connectionString()));
  ASSERT_TRUE(lock.Execute("BEGIN EXCLUSIVE"));
  for (int n = 2; n <= 4; ++n) EXPECT_TRUE(db.RecordPing(Row(n)));  // accepted, not written
  // The log line shows that the writer has run into the lock. Committing before that could let the
  // rows through at once, with no retry to test.
  ASSERT_TRUE(LogShows("PingInfo rows are kept in memory")) << log_.Text();
  ASSERT_TRUE(lock.Execute("COMMIT"));
  EXPECT_FALSE(db.WaitIdle(600ms));  // no retry before the interval
  EXPECT_EQ(db.QueuedRows(), 3u);
  Advance(61);
  ASSERT_TRUE(db.WaitIdle(20s));
  EXPECT_EQ(Remarks(), Names({1, 2, 3, 4}));
  EXPECT_TRUE(log_.Contains("3 queued PingInfo rows written, 0 dropped")) << log_.Text();
}

// RecordPing stays true for all six rows, because a full queue gives up its oldest row to take the
// new one. With a limit of 3, rows 1 to 3 are dropped and 4 to 6 remain.
TEST_F(ResultQueueTest, WriterThreadFullQueueKeepsTheNewest) {
  Prepare(Backend::kSqlite);
  ResultDb db(db_->connectionString(), Options(3, true));
  ASSERT_TRUE(db.Open());
  OdbcConnection lock;
  ASSERT_TRUE(lock.Connect(db_->connectionString()));
  ASSERT_TRUE(lock.Execute("BEGIN EXCLUSIVE"));
  for (int n = 1; n <= 6; ++n) EXPECT_TRUE(db.RecordPing(Row(n)));
  ASSERT_TRUE(LogShows("PingInfo rows are kept in memory")) << log_.Text();
  EXPECT_EQ(db.QueuedRows(), 3u);
  EXPECT_EQ(db.DroppedRows(), 3u);
  ASSERT_TRUE(lock.Execute("COMMIT"));
  Advance(61);
  ASSERT_TRUE(db.WaitIdle(20s));
  EXPECT_EQ(Remarks(), Names({4, 5, 6}));
  // The message reports both sides of the outage: the 3 rows written at the retry and the 3
  // dropped before it.
  EXPECT_TRUE(log_.Contains("3 queued PingInfo rows written, 3 dropped")) << log_.Text();
}

// Close must drain the queue before it returns. The 200 rows fit the limit of 1000, so a smaller
// count would mean that rows were abandoned when the writer stopped; the last row is checked as
// well.
TEST_F(ResultQueueTest, WriterThreadCloseWritesWhatIsQueued) {
  Prepare(Backend::kSqlite);
  ResultDb db(db_->connectionString(), Options(1000, true));
  ASSERT_TRUE(db.Open());
  for (int n = 1; n <= 200; ++n) ASSERT_TRUE(db.RecordPing(Row(n)));
  db.Close();
  EXPECT_EQ(db_->Query("SELECT COUNT(*) FROM PingInfo"), std::vector<std::string>{"200"});
  EXPECT_EQ(db_->Query("SELECT Remark FROM PingInfo ORDER BY id").back(), "row200");
}

TEST_F(ResultQueueTest, WriterThreadRidesOutAPostgresOutage) {
  CORVANE_SKIP_WITHOUT_POSTGRES();
  Prepare(Backend::kPostgres);
  const std::string name = db_->databaseName();
  ResultDb db(db_->connectionString(), Options(100, true));
  ASSERT_TRUE(db.Open());
  ASSERT_TRUE(db.RecordPing(Row(1)));
  ASSERT_TRUE(db.WaitIdle(20s));
  std::string error;
  ASSERT_TRUE(TestDatabase::ExecuteOnServer("ALTER DATABASE " + name + " ALLOW_CONNECTIONS false", &error))
      << error;
  ASSERT_TRUE(TestDatabase::ExecuteOnServer(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + name + "'", &error))
      << error;
  EXPECT_TRUE(db.RecordPing(Row(2)));
  ASSERT_TRUE(LogShows("PingInfo rows are kept in memory")) << log_.Text();
  // Moving the clock makes the writer try to reconnect while the server still refuses. Waiting for
  // the log line makes sure that this attempt has failed before connections are allowed again.
  Advance(61);
  ASSERT_TRUE(LogShows("ODBC Connection Faile! [")) << log_.Text();  // the reconnect is refused
  EXPECT_TRUE(db.RecordPing(Row(3)));
  ASSERT_TRUE(TestDatabase::ExecuteOnServer("ALTER DATABASE " + name + " ALLOW_CONNECTIONS true", &error))
      << error;
  // The failed reconnect began another interval, so the clock has to pass it before rows 2 and 3
  // can be written.
  Advance(61);
  ASSERT_TRUE(db.WaitIdle(20s));
  EXPECT_EQ(Remarks(), Names({1, 2, 3}));
}

}  // namespace
}  // namespace corvane::test

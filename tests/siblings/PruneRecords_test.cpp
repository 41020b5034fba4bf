/*
 * Exercises PruneTable and the calls around it against real SQLite and PostgreSQL databases: the
 * count before a delete, the export of the rows to be deleted, table statistics and compaction.
 * Each parameterised test fills a fresh Fixture with rows at known seconds, picks a cut-off with
 * TimeAt and compares what was deleted with what is left. One test also starts a second process
 * that inserts into the same table and is stopped through a file. The keep-days test needs no
 * database, as it only turns a fixed local time into cut-off texts.
 */
#include "siblings/datawarden/PruneRecords.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>

#include "SiblingsTestSupport.h"
#include "records/OdbcStatement.h"
#include "siblings/datawarden/CompactDatabase.h"
#include "siblings/datawarden/TableRange.h"
#include "siblings/datawarden/TableStats.h"

extern char** environ;

namespace corvane::datawarden {
namespace {

using siblings::test::Backend;
using siblings::test::Fixture;
using siblings::test::TimeAt;

// The user name is what grants deletion in the tests below; "op" with the same rights mask of 0 is
// refused.
const LoginState kAdmin{"admin", "", 0, "已登录"};

// Gives each test its own database for the backend given as parameter. googletest does not run the
// test body when SetUp skips or fails an ASSERT, so the bodies may use fx without checking it.
class PruneTest : public testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    // Has to come before the Fixture is built, since that would already try to use the PostgreSQL
    // server.
    if (GetParam() == Backend::kPostgres) CORVANE_SKIP_WITHOUT_POSTGRES();
    fx = std::make_unique<Fixture>(GetParam());
    ASSERT_TRUE(fx->ready());
  }
  std::unique_ptr<Fixture> fx;
};

TEST_P(PruneTest, DeletesExactlyTheRowsBeforeTheCutoffInSmallBatches) {
  // One row a second, so the rows of seconds 0 to 699 lie before TimeAt(700) and the row of second
  // 700 lies exactly on it. That makes 700 rows to delete and 300 to keep.
  fx->AddPings(TimeAt(0), 1000);
  fx->AddSms(TimeAt(10), "13800000001", "old", 1);
  fx->AddSms(TimeAt(2000), "13800000001", "new", 1);
  const std::string cutoff = TimeAt(700);
  std::string error;
  EXPECT_EQ(CountOlderThan(fx->db, siblings::kRecordTables[0], cutoff, &error), 700);

  PruneOptions options;
  // With first, smallest and largest batch all at 64 the batch size cannot adapt, which makes the
  // number of batches predictable: 10 * 64 = 640, then 60 more.
  options.firstBatch = 64;
  options.minBatch = 64;
  options.maxBatch = 64;
  options.pause = std::chrono::milliseconds(0);
  std::vector<long long> progress;
  // Receives the running total, not the size of the last batch: the final value is expected to be
  // 700, while the last batch deletes only 60.
  options.progress = [&](long long deleted) {
    progress.push_back(deleted);
    return true;
  };
  PruneResult result = PruneTable(kAdmin, fx->db, siblings::kRecordTables[0], cutoff, options);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.deleted, 700);
  EXPECT_EQ(result.batches, 11);  // ten full batches of 64 and the last 60
  EXPECT_EQ(progress.back(), 700);
  EXPECT_EQ(fx->Count("PingInfo"), 300);
  auto oldest = fx->database.Query("SELECT MIN(RecordTime) FROM PingInfo");
  ASSERT_EQ(oldest.size(), 1u);
  // The first 19 characters are the date and time down to the second; a fraction that a backend
  // may append is cut off before comparing.
  EXPECT_EQ(oldest[0].substr(0, 19), cutoff);  // the row at the cut-off itself stays
  EXPECT_EQ(fx->Count("SmsLog"), 2);            // other tables untouched

  // The same cut-off on SmsLog with default options: the message of second 10 goes, the one of
  // second 2000 stays.
  result = PruneTable(kAdmin, fx->db, siblings::kRecordTables[2], cutoff);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.deleted, 1);
  EXPECT_EQ(fx->database.Query("SELECT Content FROM SmsLog"), std::vector<std::string>{"new"});
}

// What "删除前导出" writes: exactly the rows the prune then deletes, every column.
TEST_P(PruneTest, TheExportBeforeDeletingHoldsTheRowsBelowTheCutoff) {
  fx->AddPings(TimeAt(0), 30);
  siblings::ExportRow header;
  std::vector<siblings::ExportRow> rows;
  std::string error;
  long long lastKey = -1;
  ASSERT_TRUE(ReadTableRange(fx->db, siblings::kRecordTables[0], "", TimeAt(10), &header, &rows, &lastKey, &error))
      << error;
  ASSERT_EQ(rows.size(), 10u);
  // AddPings fills 17 columns and the table has one more in front of them, so HostIP is at index
  // 1, RecordTime at 2 and Remark at 11.
  ASSERT_EQ(header.size(), 18u);
  // PostgreSQL folds unquoted column names to lower case, SQLite reports them as they were
  // declared.
  EXPECT_EQ(header[1], GetParam() == Backend::kSqlite ? "HostIP" : "hostip");
  EXPECT_EQ(rows[9][1], "192.0.2.1");
  EXPECT_EQ(rows[9][2].substr(0, 19), TimeAt(9));
  EXPECT_EQ(rows[9][11], "节点 O'Neil 9");
  // The start is inclusive and the end exclusive: seconds 5 to 9 give 5 rows. A size of 5 also
  // shows that the 10 rows of the first read were replaced, not added to.
  ASSERT_TRUE(ReadTableRange(fx->db, siblings::kRecordTables[0], TimeAt(5), TimeAt(10), &header, &rows, &lastKey,
                             &error));
  EXPECT_EQ(rows.size(), 5u);
  const std::string path = fx->database.folder() + "before.csv";
  ASSERT_TRUE(siblings::ExportRows(path, "PingInfo", header, rows, &error)) << error;
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  // One line end for the header and one for each of the 5 rows.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);

  // A row that arrives after the export with an old time (a queued row of
  // an outage) is not deleted with the exported ones.
  ASSERT_TRUE(ReadTableRange(fx->db, siblings::kRecordTables[0], "", TimeAt(10), &header, &rows, &lastKey, &error));
  // Has to be taken before the late row is added. That row also lies below the cut-off, so a key
  // read afterwards would let the prune take it too.
  const long long allOld = lastKey;
  fx->AddPings(TimeAt(1), 1, "203.0.113.5");
  PruneOptions options;
  options.upToKey = allOld;
  PruneResult result = PruneTable(kAdmin, fx->db, siblings::kRecordTables[0], TimeAt(10), options);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.deleted, 10);
  // The late row has second 1 and would be deleted by time alone; its own host address shows that
  // it is the one left.
  EXPECT_EQ(fx->database.Query("SELECT HostIP FROM PingInfo WHERE RecordTime < '" + TimeAt(10) + "'"),
            std::vector<std::string>{"203.0.113.5"});
}

TEST_P(PruneTest, OnlyTheAdministratorDeletes) {
  fx->AddPings(TimeAt(0), 10);
  // Nobody logged in, the right name in the wrong case, and a user whose rights mask equals the
  // administrator's: neither a similar name nor the mask is enough.
  for (const LoginState& state :
       {LoginState{}, LoginState{"Admin", "", 0, "已登录"}, LoginState{"op", "", 0, "已登录"}}) {
    // The cut-off lies after all ten rows, so a prune that ran in spite of the refusal would show
    // in the count at the end.
    PruneResult result = PruneTable(state, fx->db, siblings::kRecordTables[0], TimeAt(100));
    EXPECT_FALSE(result.ok) << state.userName;
    EXPECT_EQ(result.error, "只有admin管理员可以删除记录!");
    std::string error;
    EXPECT_FALSE(CompactDatabase(state, fx->db, &error));
  }
  EXPECT_EQ(fx->Count("PingInfo"), 10);
}

TEST_P(PruneTest, StatsShowCountsTimesAndSizes) {
  fx->AddPings(TimeAt(0), 50);
  fx->AddSms(TimeAt(5), "13800000001", "x", 1);
  DatabaseStats stats = ReadStats(fx->db);
  ASSERT_EQ(stats.tables.size(), 3u);
  EXPECT_EQ(stats.tables[0].name, "PingInfo");
  EXPECT_EQ(stats.tables[0].rows, 50);
  EXPECT_EQ(stats.tables[0].oldest, TimeAt(0));
  EXPECT_EQ(stats.tables[0].newest, TimeAt(49));
  EXPECT_EQ(stats.tables[1].rows, 0);
  // An empty table has no oldest time; it is reported as empty text.
  EXPECT_EQ(stats.tables[1].oldest, "");
  EXPECT_EQ(stats.tables[2].rows, 1);
  EXPECT_GT(stats.databaseBytes, 0);
  // A size per table is asserted for PostgreSQL only; for SQLite the test relies on the size of
  // the whole database.
  if (GetParam() == Backend::kPostgres) {
    EXPECT_GT(stats.tables[0].bytes, 0);
  }

  CompactPlan plan = PlanCompact(fx->db);
  EXPECT_TRUE(plan.supported);
  std::string error;
  EXPECT_TRUE(CompactDatabase(kAdmin, fx->db, &error)) << error;
  // Compacting may only give back space, so the rows are counted again.
  EXPECT_EQ(fx->Count("PingInfo"), 50);
}

// Meshboard keeps writing while a prune runs: another process inserts a
// row every 2 ms; every insert succeeds and none of the new rows is deleted.
TEST_P(PruneTest, AnotherProcessKeepsWritingDuringAPrune) {
  // The times are chosen so that the cut-off separates the two writers: the fixture's rows end
  // before second 60000, the prune cuts at 500000 and the other process writes at 1000000.
  fx->AddPings(TimeAt(0), GetParam() == Backend::kSqlite ? 60000 : 20000);
  const std::string stop = fx->database.folder() + "stop";
  const std::string out = fx->database.folder() + "writer.out";
  const std::string time = TimeAt(1000000);
  const char* argv[] = {ROW_WRITER_PATH, fx->database.connectionString().c_str(), time.c_str(), stop.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Sends the child's standard output to a file, from which its report is read after it has ended.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t writer = -1;
  ASSERT_EQ(posix_spawn(&writer, ROW_WRITER_PATH, &actions, nullptr, const_cast<char**>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // Start pruning once the writer writes.
  for (int i = 0; i < 500 && fx->Count("PingInfo") == (GetParam() == Backend::kSqlite ? 60000 : 20000); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));

  PruneOptions options;
  // Small against 20000 or 60000 rows, so the prune needs several batches and the other process
  // gets its turns between them.
  options.firstBatch = 500;
  PruneResult result = PruneTable(kAdmin, fx->db, siblings::kRecordTables[0], TimeAt(500000), options);
  // Creating the file ends the writer's loop. It has to happen before waitpid, which would
  // otherwise never return, and before the ASSERT, which could leave the test with the writer
  // still running.
  std::ofstream(stop) << "stop";
  int status = 0;
  waitpid(writer, &status, 0);
  ASSERT_TRUE(result.ok) << result.error;
  std::ifstream report(out);
  // If the writer left no report these keep -1, and the checks on failed and written both fail.
  long written = -1, failed = -1;
  long long longestInsert = -1;
  report >> written >> failed >> longestInsert;
  std::string firstFailure;
  // Skips the line end after the three numbers, so that getline reads the failure text on the
  // second line.
  std::getline(report >> std::ws, firstFailure);
  EXPECT_EQ(failed, 0) << firstFailure;
  EXPECT_GT(written, 0);
  EXPECT_GT(result.batches, 1);
  // All fixture rows are below the cut-off and all of the writer's above it, so what remains must
  // be exactly what the writer counted as inserted.
  EXPECT_EQ(fx->Count("PingInfo"), written);
  // The timings are printed for the reader and not asserted, as they depend on the machine.
  std::printf("pruned %lld rows in %d batches, longest %lld ms; %ld rows written meanwhile, longest insert %lld ms\n",
              result.deleted, result.batches, result.longestBatchMs, written, longestInsert);
}

INSTANTIATE_TEST_SUITE_P(Backends, PruneTest, testing::Values(Backend::kSqlite, Backend::kPostgres),
                         corvane::test::BackendName);

// The time of day is kept while the date moves back: 31 days before 31 March 2026 is 28 February,
// and 365 days before it is 31 March 2025, with no leap day in between.
TEST(KeepDaysTest, CutoffIsWholeCalendarDaysBack) {
  std::tm tm{};
  strptime("2026-03-31 12:30:00", "%Y-%m-%d %H:%M:%S", &tm);
  // Lets mktime find out itself whether summer time applies, so the local time stays 12:30.
  tm.tm_isdst = -1;
  const std::time_t now = std::mktime(&tm);
  EXPECT_EQ(CutoffOfKeepDays(1, now), "2026-03-30 12:30:00");
  EXPECT_EQ(CutoffOfKeepDays(31, now), "2026-02-28 12:30:00");
  EXPECT_EQ(CutoffOfKeepDays(365, now), "2025-03-31 12:30:00");
}

}  // namespace
}  // namespace corvane::datawarden

// The sibling programs on large databases: rows pruned per second (and the
// longest batch, which is how long writers wait at most), rows migrated per
// second from the embedded database to PostgreSQL ($CORVANE_PG_CONN), and
// one page of Quillet's listing with a content search on 100,000 SMS rows.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "records/DbTables.h"
#include "records/OdbcConnection.h"
#include "siblings/common/SiblingRights.h"
#include "siblings/dataforge/MigrateRows.h"
#include "siblings/datawarden/PruneRecords.h"
#include "siblings/quillet/SmsLogQuery.h"

namespace {

using namespace corvane;

// Owns a temporary folder with one database and deletes it when it goes out of scope. Declare it
// before any connection to the file: locals are destroyed in reverse order, so the connection goes
// first.
struct SqliteFile {
  SqliteFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-bench-XXXXXX").string();
    folder = std::string(mkdtemp(pattern.data())) + "/";
    connectionString = "DRIVER=SQLite3;Database=" + folder + "bench.db;JournalMode=WAL;SyncPragma=NORMAL;Timeout=10000";
  }
  ~SqliteFile() { std::filesystem::remove_all(folder); }
  std::string folder, connectionString;
};

bool Open(OdbcConnection& db, const std::string& connectionString) {
  std::string error;
  return db.Connect(connectionString) && CreateTables(db, &error);
}

// `rows` PingInfo rows one second apart from 2026-01-01 (SQLite).
bool FillPings(OdbcConnection& db, long rows) {
  // The recursive query counts from 0 to rows - 1 inside one statement, far quicker than single
  // inserts. For 100,000 rows the last time is 2026-01-02 03:46:39. The row for 0 is produced
  // before the limit is tested, so rows should be at least 1.
  return db.Execute(
      "INSERT INTO PingInfo (HostIP, RecordTime, MaxRTT, MinRTT, AveRTT, SendPackets, LostPackets, LostPacketRate,"
      " StateFlag, NetState, Remark, AssetNumber) WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n"
      " WHERE i < " + std::to_string(rows - 1) + ") SELECT '192.0.2.' || (i % 250), datetime('2026-01-01', '+' || i"
      " || ' seconds'), 30, 10, 20, 5, 0, 0, 0, '网络状态良好', 'node-' || i, 'A-001' FROM n");
}

void BM_PruneSqlite(benchmark::State& state) {
  const long rows = state.range(0);
  long long longest = 0, deleted = 0;
  for (auto _ : state) {
    // Pruning uses up the rows, so every iteration needs a newly filled database; building it is
    // not timed.
    state.PauseTiming();
    SqliteFile file;
    OdbcConnection db;
    if (!Open(db, file.connectionString) || !FillPings(db, rows)) {
      state.SkipWithError("fixture");
      return;
    }
    state.ResumeTiming();
    // The cutoff lies years after the last generated time, so no filled row is too recent to
    // prune.
    auto result = datawarden::PruneTable(siblings::ToolOperator(), db, siblings::kRecordTables[0],
                                         "2030-01-01 00:00:00");
    // The worst batch of all iterations, not an average: 12, 30 and 18 ms report 30.
    longest = std::max(longest, result.longestBatchMs);
    deleted += result.deleted;
  }
  // kIsRate divides by the measured time: 300,000 rows deleted in 6 seconds show as 50,000 per
  // second.
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(deleted), benchmark::Counter::kIsRate);
  state.counters["longest_batch_ms"] = static_cast<double>(longest);
}
BENCHMARK(BM_PruneSqlite)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Creates an empty database and returns the connection string for it. An empty result means that
// the variable is unset or empty, the server cannot be reached, or it refused the CREATE.
std::string PostgresDatabase(const std::string& name) {
  const char* server = std::getenv("CORVANE_PG_CONN");
  if (server == nullptr || *server == '\0') return {};
  OdbcConnection admin;
  if (!admin.Connect(server)) return {};
  admin.Execute("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
  if (!admin.Execute("CREATE DATABASE " + name)) return {};
  std::string text = server;
  const auto at = text.find("Database=");
  // Without a Database entry one is appended; otherwise only that entry is exchanged and the rest
  // of the string is kept.
  if (at == std::string::npos) return text + ";Database=" + name;
  const auto end = text.find(';', at);
  return text.replace(at, end == std::string::npos ? std::string::npos : end - at, "Database=" + name);
}

// Call it only after PostgresDatabase has succeeded, since the variable is read here without a
// check.
void DropPostgres(const std::string& name) {
  OdbcConnection admin;
  if (admin.Connect(std::getenv("CORVANE_PG_CONN"))) admin.Execute("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
}

void BM_MigrateSqliteToPostgres(benchmark::State& state) {
  const long rows = state.range(0);
  // One filled source serves all iterations; only the target is made anew, so each migration
  // starts with an empty database.
  SqliteFile file;
  OdbcConnection source;
  if (!Open(source, file.connectionString) || !FillPings(source, rows)) {
    state.SkipWithError("fixture");
    return;
  }
  const std::string name = "cvb_migrate_" + std::to_string(getpid());
  long long copied = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string target = PostgresDatabase(name);
    OdbcConnection db;
    if (target.empty() || !db.Connect(target)) {
      state.SkipWithError("CORVANE_PG_CONN is not set or the server refuses");
      return;
    }
    state.ResumeTiming();
    auto report = dataforge::MigrateRows(siblings::ToolOperator(), std::nullopt, source, db);
    if (!report.ok) {
      state.SkipWithError(report.error.c_str());
      break;
    }
    copied += report.tables[0].copied;
    // Clean-up is not timed. Disconnecting first means the drop need not cut our own session, and
    // the timer has to run again before the next iteration begins.
    state.PauseTiming();
    db.Disconnect();
    DropPostgres(name);
    state.ResumeTiming();
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(copied), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MigrateSqliteToPostgres)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_SmsLogSearchPage(benchmark::State& state) {
  SqliteFile file;
  OdbcConnection db;
  if (!Open(db, file.connectionString) ||
      !db.Execute("INSERT INTO SmsLog (Phone, Content, Result, SendTime) WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL"
                  " SELECT i + 1 FROM n WHERE i < 99999) SELECT '1380000' || (1000 + i % 500), '主机 192.0.2.' ||"
                  " (i % 250) || ' 网络中断', i % 4, datetime('2026-01-01', '+' || i || ' minutes') FROM n")) {
    state.SkipWithError("fixture");
    return;
  }
  quillet::SmsFilter filter;
  filter.search = "192.0.2.17 ";
  filter.status = 0;
  std::vector<quillet::SmsRow> rows;
  std::string error;
  for (auto _ : state) {
    // The query changes no fixture data that would need rebuilding, so the loop runs without
    // pausing the timer.
    if (!quillet::QuerySmsLog(db, filter, &rows, &error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_SmsLogSearchPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// RecordPing rows per second: on the embedded database (SQLite3 ODBC driver,
// WAL, synchronous NORMAL) against the sqlite3 command-line tool inserting
// the same rows one statement each with the same journal settings, and on
// the PostgreSQL server of $CORVANE_PG_CONN.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "records/ConnectionString.h"
#include "records/DbTables.h"
#include "records/ResultDb.h"

namespace {

using namespace corvane;

// mkdtemp replaces the XXXXXX in place and therefore needs the string's own writable buffer. The
// slash at the end lets callers append a file name directly.
std::string MakeFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "corvane-bench-XXXXXX").string();
  return std::string(mkdtemp(pattern.data())) + "/";
}

corvane::PingRow Row(long i) {
  corvane::PingRow row;
  row.hostIp = "192.0.2." + std::to_string(i % 250);
  row.checkedAt = 1797552000 + i;
  row.maxRtt = 30;
  row.minRtt = 10;
  row.avgRtt = 20;
  row.sent = 5;
  row.lost = 0;
  row.state = 0;
  row.nodeName = "node-" + std::to_string(i);
  row.deviceNo = "A-001";
  return row;
}

// False covers both a failed connection and failed table creation; the tables are not attempted
// without a connection.
bool MakeTables(const std::string& connectionString) {
  OdbcConnection connection;
  std::string error;
  return connection.Connect(connectionString) && CreateTables(connection, &error);
}

// Needs a database whose tables exist already. Each iteration records one row, so the items per
// second reported at the end are rows per second.
void RunRecordPing(benchmark::State& state, const std::string& connectionString) {
  ResultDb db(connectionString);
  if (!db.Open()) {
    state.SkipWithError("the database cannot be opened");
    return;
  }
  long i = 0;
  for (auto _ : state) {
    if (!db.RecordPing(Row(i++))) {
      state.SkipWithError("RecordPing failed");
      break;
    }
  }
  state.SetItemsProcessed(i);
}

void BM_RecordPing_Embedded(benchmark::State& state) {
  // The library may call this function several times while it looks for a suitable iteration
  // count, and each call starts with a new, empty database.
  std::string folder = MakeFolder();
  std::string connectionString = ComposeConnectionString({}, folder);
  if (!MakeTables(connectionString)) {
    state.SkipWithError("tables cannot be created");
    return;
  }
  RunRecordPing(state, connectionString);
  std::filesystem::remove_all(folder);
}
// Real time, because waiting for the disk does not show up as CPU time of this thread.
BENCHMARK(BM_RecordPing_Embedded)->MinTime(2.0)->UseRealTime();

// The writer-thread form Meshboard uses: batches of 1000 rows, each batch
// timed until the writer has written all of it.
void RunWriterThread(benchmark::State& state, const std::string& connectionString) {
  ResultDbOptions options;
  options.writerThread = true;
  ResultDb db(connectionString, options);
  if (!db.Open()) {
    state.SkipWithError("the database cannot be opened");
    return;
  }
  long i = 0;
  for (auto _ : state) {
    for (int n = 0; n < 1000; ++n) db.RecordPing(Row(i++));
    // Waiting belongs to the timed part; without it only the handing over of rows would be
    // measured. Each iteration stands for 1,000 rows, so three of them count as 3,000 items.
    if (!db.WaitIdle(std::chrono::minutes(1))) {
      state.SkipWithError("the writer did not finish");
      break;
    }
  }
  state.SetItemsProcessed(i);
}

void BM_RecordPing_EmbeddedWriterThread(benchmark::State& state) {
  std::string folder = MakeFolder();
  std::string connectionString = ComposeConnectionString({}, folder);
  if (MakeTables(connectionString))
    RunWriterThread(state, connectionString);
  else
    state.SkipWithError("tables cannot be created");
  // Runs on success and failure alike, and only after RunWriterThread has returned and its
  // ResultDb is gone, so no open database is left in the folder.
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RecordPing_EmbeddedWriterThread)->MinTime(2.0)->UseRealTime();

std::string Quote(const std::string& text) { return "'" + text + "'"; }  // fixed bench texts only

// The sqlite3 tool reads a script of `rows` single-row INSERTs (each its own
// transaction, as the ODBC driver's autocommit makes them).
void BM_Sqlite3Cli_SameRows(benchmark::State& state) {
  const long rows = state.range(0);
  std::string folder = MakeFolder();
  std::string database = folder + "cli.db";
  // The tables come from the same CreateTables as in the other benchmarks, so the tool inserts
  // into the same schema.
  if (!MakeTables("DRIVER=SQLite3;Database=" + database)) {
    state.SkipWithError("tables cannot be created");
    return;
  }
  std::string script = folder + "insert.sql";
  {
    // The enclosing block closes the stream, which flushes the script completely before the tool
    // reads it.
    std::ofstream out(script);
    // SQLite keeps synchronous per connection, so the script must set it itself; a setting made by
    // the connection that created the tables would not reach the tool.
    out << "PRAGMA journal_mode=WAL;\nPRAGMA synchronous=NORMAL;\n";
    for (long i = 0; i < rows; ++i) {
      corvane::PingRow r = Row(i);
      out << "INSERT INTO PingInfo (HostIP, RecordTime, MaxRTT, MinRTT, AveRTT, SendPackets, LostPackets, "
             "LostPacketRate, StateFlag, NetState, Remark, AssetNumber) VALUES ("
          << Quote(r.hostIp) << "," << Quote(RecordTimeText(r.checkedAt)) << "," << r.maxRtt << ","
          << r.minRtt << "," << r.avgRtt << "," << r.sent << "," << r.lost << "," << r.lossRate << ","
          << r.state << "," << Quote(std::string(NetStateText(r.state))) << "," << Quote(PingRemark(r)) << ","
          << Quote(r.deviceNo) << ");\n";
    }
  }
  for (auto _ : state) {
    // The clock covers starting the process, reading the script and all inserts up to the tool's
    // exit. Writing the script is left out.
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
      int in = open(script.c_str(), O_RDONLY);
      int null = open("/dev/null", O_WRONLY);
      dup2(in, 0);
      // The tool prints the resulting journal mode; discarding its output keeps that out of the
      // benchmark report.
      dup2(null, 1);
      execlp("sqlite3", "sqlite3", database.c_str(), static_cast<char*>(nullptr));
      // Reached only when execlp fails, for example because the tool is not installed. The parent
      // sees status 127 and skips with an error.
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("sqlite3 failed (is the sqlite3 package installed?)");
      break;
    }
    state.SetIterationTime(seconds);
  }
  // Three iterations of 20,000 rows make 60,000 items.
  state.SetItemsProcessed(state.iterations() * rows);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_Sqlite3Cli_SameRows)->Arg(20000)->UseManualTime()->Iterations(3);

// Opens a connection of its own for a single statement. False means that either the connection or
// the statement failed.
bool ExecuteOn(const std::string& connectionString, const std::string& sql) {
  OdbcConnection connection;
  return connection.Connect(connectionString) && connection.Execute(sql);
}

// Runs `body` on a fresh database of the server of $CORVANE_PG_CONN.
template <typename Body>
void OnPostgres(benchmark::State& state, Body body) {
  const char* server = std::getenv("CORVANE_PG_CONN");
  if (server == nullptr) {
    state.SkipWithError(
        "CORVANE_PG_CONN is not set (scripts/services start; eval \"$(scripts/services env)\")");
    return;
  }
  std::string name = "cvbench_" + std::to_string(getpid());
  // Clears a leftover of the same name. The result is ignored because the CREATE that follows
  // shows whether the name is free.
  ExecuteOn(server, "DROP DATABASE IF EXISTS " + name);
  if (!ExecuteOn(server, "CREATE DATABASE " + name)) {
    state.SkipWithError("the benchmark database cannot be created");
    return;
  }
  // The server string names its own database; ours replaces it.
  std::string connectionString = server;
  // Replaces up to but not including the semicolon, so later entries survive:
  // "Database=main;Port=1" becomes "Database=cvbench_42;Port=1" for process 42. As the last entry
  // it is replaced to the end of the string.
  if (auto at = connectionString.find("Database="); at != std::string::npos) {
    auto end = connectionString.find(';', at);
    connectionString.replace(at, end == std::string::npos ? std::string::npos : end - at, "Database=" + name);
  } else {
    connectionString += ";Database=" + name;
  }
  if (MakeTables(connectionString))
    body(state, connectionString);
  else
    state.SkipWithError("tables cannot be created");
  // FORCE ends sessions still connected to the database, which would otherwise make the server
  // refuse the drop.
  ExecuteOn(server, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
}

// Passes the same body as the embedded benchmark, so the two differ in the database and not in the
// measured steps.
void BM_RecordPing_Postgres(benchmark::State& state) { OnPostgres(state, RunRecordPing); }
BENCHMARK(BM_RecordPing_Postgres)->MinTime(2.0)->UseRealTime();

void BM_RecordPing_PostgresWriterThread(benchmark::State& state) { OnPostgres(state, RunWriterThread); }
BENCHMARK(BM_RecordPing_PostgresWriterThread)->MinTime(2.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

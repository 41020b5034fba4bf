// mbtool db stats / db prune: Datawarden's table figures and its pruning,
// for scripts, cron and the shipped systemd timer.
#include <cstdio>
#include <ctime>
#include <string>

#include "foundation/JsonText.h"
#include "foundation/ProgramFolder.h"
#include "records/ConnectionString.h"
#include "records/OdbcConnection.h"
#include "siblings/common/SiblingRights.h"
#include "siblings/datawarden/DatawardenSettings.h"
#include "siblings/datawarden/PruneRecords.h"
#include "siblings/datawarden/TableStats.h"
#include "tools/MbtoolCommand.h"

namespace corvane::mbtool {
namespace {

// Reports the size and age of the record tables and deletes old records from them, one command
// each. Both handlers first take their options out of the argument list and treat whatever remains
// as a usage error, and only then connect through Open, so a mistyped command does not reach the
// database. After that a failure in one table is reported and remembered in the exit code while
// the loop goes on to the next table.
int RunStats(Args& args);
int RunPrune(Args& args);

// RunStats is declared above because this object needs its address, while RunStats itself names
// the object when it reports a usage error.
const MbtoolCommand kDbStats("db stats",
                             "db stats [--folder DIR]               per record table: rows, oldest, newest, bytes\n"
                             "                                            (JSON lines; bytes -1 when not known)",
                             RunStats);
const MbtoolCommand kDbPrune(
    "db prune",
    "db prune [--days N] [--table T] [--folder DIR]  deletes records older than N days (default\n"
    "                                            [Datawarden] KeepDays; 0 = keep all) in short batches",
    RunPrune);

// Prints the reason itself, so callers just return 1. The driver's error text goes through
// MaskPassword because it may quote parts of the connection string.
bool Open(OdbcConnection& db) {
  if (db.Connect(ConnectionStringOfFolder(ProgramFolder()))) return true;
  std::fprintf(stderr, "mbtool: cannot open the database: %s\n", MaskPassword(db.lastError().text).c_str());
  return false;
}

int RunStats(Args& args) {
  if (!args.empty()) return UsageError(kDbStats, "unexpected argument '" + args[0] + "'");
  OdbcConnection db;
  if (!Open(db)) return 1;
  const datawarden::DatabaseStats stats = datawarden::ReadStats(db);
  int code = 0;
  for (const datawarden::TableStat& t : stats.tables) {
    // A negative row count marks a table that could not be read. It gets a line on standard error
    // instead of a JSON line, so standard output stays parseable.
    if (t.rows < 0) {
      std::fprintf(stderr, "mbtool: %s cannot be read: %s\n", t.name.c_str(), t.error.c_str());
      code = 1;
      continue;
    }
    std::printf("{\"table\":%s,\"rows\":%lld,\"oldest\":%s,\"newest\":%s,\"bytes\":%lld}\n", JsonString(t.name).c_str(),
                t.rows, JsonString(t.oldest).c_str(), JsonString(t.newest).c_str(), t.bytes);
  }
  // The closing line has a "database" key and no "table" key; a script tells it from the table
  // lines by that.
  std::printf("{\"database\":%s,\"bytes\":%lld}\n", JsonString(db.DbmsName()).c_str(), stats.databaseBytes);
  return code;
}

int RunPrune(Args& args) {
  auto daysText = TakeOption(args, "--days");
  auto tableName = TakeOption(args, "--table");
  if (!args.empty()) return UsageError(kDbPrune, "unexpected argument '" + args[0] + "'");
  int days = datawarden::ReadKeepDays(ProgramFolder());
  if (daysText) {
    try {
      size_t used = 0;
      days = std::stoi(*daysText, &used);
      // stoi stops at the first character that is not part of the number: "30d" gives 30 with used
      // 2 of 3 characters, so it is turned into -1 and refused below.
      if (used != daysText->size()) days = -1;
    } catch (const std::exception&) {
      days = -1;
    }
    // Zero is refused here although KeepDays may be 0: keeping all records is a matter of the
    // settings, not of the command line.
    if (days < 1 || days > datawarden::kMaxKeepDays) return UsageError(kDbPrune, "--days takes 1 to 36500");
  }
  if (days == 0) {
    std::printf("KeepDays is 0: records are kept\n");
    return 0;
  }
  // Without --table the whole list is pruned; a name that is found replaces the list with that one
  // table.
  std::vector<siblings::RecordTable> tables(siblings::kRecordTables.begin(), siblings::kRecordTables.end());
  if (tableName) {
    auto table = siblings::FindRecordTable(*tableName);
    if (!table) return UsageError(kDbPrune, "--table is PingInfo, SnmpInfo or SmsLog");
    tables = {*table};
  }
  OdbcConnection db;
  if (!Open(db)) return 1;
  // Computed once before the loop, so all tables are cut at the same moment however long the
  // deleting takes.
  const std::string cutoff = datawarden::CutoffOfKeepDays(days, std::time(nullptr));
  int code = 0;
  for (const siblings::RecordTable& table : tables) {
    auto result = datawarden::PruneTable(siblings::ToolOperator(), db, table, cutoff);
    if (!result.ok) {
      std::fprintf(stderr, "mbtool: %s\n", result.error.c_str());
      code = 1;
      continue;
    }
    std::printf("%s: %lld rows before %s deleted (%d batches, longest %lld ms)\n", table.name, result.deleted,
                cutoff.c_str(), result.batches, result.longestBatchMs);
  }
  return code;
}

}  // namespace
}  // namespace corvane::mbtool

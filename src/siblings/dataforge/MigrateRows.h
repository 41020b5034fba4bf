// "迁移数据": copies the rows of all our tables from one database (the
// embedded one) to another (the central server), in batches, and checks the
// counts at the end. The target's own counters number the copied rows, so
// rows of other stations already there are never overwritten; accounts
// whose name the target holds already are left out.
//
// The rows copied are those present when the run starts (up to the largest
// key then); rows written meanwhile stay for a later run.
//
// Threads: the caller's; both connections are its own for the run.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "records/LoginState.h"
#include "records/OdbcConnection.h"

namespace corvane::dataforge {

struct MigrateOptions {
  int rowsPerTransaction = 1000;
  int rowsPerStatement = 50;
  // Copy into tables that hold rows already (a central server that other
  // stations fill); without it such a table stops the run before anything
  // is copied, so that a second run does not copy everything twice.
  bool append = false;
  // Called after each batch (table, rows done over all tables, total);
  // false stops the run.
  std::function<bool(const std::string& table, long long done, long long total)> progress;
};

struct TableCopy {
  std::string table;
  long long source = 0;        // rows to copy
  long long targetBefore = 0;
  long long targetAfter = 0;
  long long copied = 0;
  long long skipped = 0;  // accounts the target has already
};

struct MigrateReport {
  bool ok = false;  // everything copied and every count checked
  bool stopped = false;
  std::string error;
  std::vector<TableCopy> tables;
  std::string Summary() const;
};

// Whether the database settings may be changed: the administrator, or
// anyone while the configured database holds no account yet or cannot be
// reached (the first set-up of a station, when only the program folder's
// owner can start Dataforge).
bool MayChangeDatabase(const LoginState& state, std::optional<bool> configuredHasAccounts);

// Refused unless MayChangeDatabase.
MigrateReport MigrateRows(const LoginState& state, std::optional<bool> configuredHasAccounts,
                          OdbcConnection& source, OdbcConnection& target,
                          const MigrateOptions& options = {});

}  // namespace corvane::dataforge

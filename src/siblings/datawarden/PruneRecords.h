// Deleting old records in batches. Meshboard and Kestrel keep writing while
// a prune runs, so no single statement may hold the database long: each
// batch deletes the oldest rows below the cut-off by key, the batch size
// adapts to keep one batch well under a second, and a short pause between
// batches lets the writers in.
//
// Threads: the caller's; the connection is its own for the run.
#pragma once

#include <chrono>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "records/LoginState.h"
#include "records/OdbcConnection.h"
#include "siblings/common/RecordTables.h"

namespace corvane::datawarden {

struct PruneOptions {
  long long firstBatch = 2000;
  long long minBatch = 100;
  long long maxBatch = 50000;
  std::chrono::milliseconds batchBudget{250};  // aim for batches shorter than this
  std::chrono::milliseconds pause{20};         // between batches
  // Only rows whose key is at most this (the rows an export before the
  // deletion saw); a row written later with an old time stays.
  std::optional<long long> upToKey;
  // Called after each batch with the rows deleted so far; false stops.
  std::function<bool(long long deleted)> progress;
};

struct PruneResult {
  bool ok = false;
  long long deleted = 0;
  int batches = 0;
  long long longestBatchMs = 0;
  std::string error;  // for the user when !ok
};

// The local time `days` whole days before `now`, "Y-m-d H:M:S".
std::string CutoffOfKeepDays(int days, std::time_t now);

// Rows whose time is before `cutoff` (and whose key is at most `upToKey`);
// -1 with `error` on failure.
long long CountOlderThan(OdbcConnection& db, const siblings::RecordTable& table,
                         const std::string& cutoff, std::string* error,
                         std::optional<long long> upToKey = std::nullopt);

// Deletes the rows of `table` whose time is before `cutoff` (normalised
// "Y-m-d H:M:S"). Only the administrator may delete.
PruneResult PruneTable(const LoginState& state, OdbcConnection& db,
                       const siblings::RecordTable& table, const std::string& cutoff,
                       const PruneOptions& options = {});

}  // namespace corvane::datawarden

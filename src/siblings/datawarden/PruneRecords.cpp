/*
 * Removes rows older than a cut-off through a loop of small DELETE statements. CutoffOfKeepDays
 * can supply the cut-off text, CountOlderThan tells how many rows it covers, and PruneTable
 * deletes them, timing each batch to choose the size of the next. Counting and deleting must keep
 * the same row condition, since PruneTable falls back on the count to decide whether it has
 * finished.
 */
#include "siblings/datawarden/PruneRecords.h"

#include <algorithm>
#include <thread>

#include "foundation/TextUtil.h"
#include "records/OdbcStatement.h"
#include "siblings/common/SiblingRights.h"

namespace corvane::datawarden {
namespace {

using Clock = std::chrono::steady_clock;

// Both forms put the time marker before the optional key marker, so PruneTable can bind 1 and 2
// without knowing the dialect.
std::string DeleteBatchSql(Dialect dialect, const siblings::RecordTable& t, long long batch, bool upToKey) {
  const std::string n = std::to_string(batch);
  const std::string where = std::string(" WHERE ") + t.time + " < ?" + (upToKey ? std::string(" AND ") + t.key + " <= ?" : "");
  if (dialect == Dialect::kSqlServer) return std::string("DELETE TOP (") + n + ") FROM " + t.name + where;
  return std::string("DELETE FROM ") + t.name + " WHERE " + t.key + " IN (SELECT " + t.key + " FROM " + t.name +
         where + " ORDER BY " + t.key + " LIMIT " + n + ")";
}

}  // namespace

std::string CutoffOfKeepDays(int days, std::time_t now) {
  std::tm tm{};
  localtime_r(&now, &tm);
  // The day may drop below 1 here; mktime normalises it, so 10 March minus 15 days (day -5)
  // becomes 23 February in a 28-day year. The time of day is kept.
  tm.tm_mday -= days;  // calendar days, whatever the clock change in between
  tm.tm_isdst = -1;
  return LocalTimeText(std::mktime(&tm), kRecordTimeFormat);
}

long long CountOlderThan(OdbcConnection& db, const siblings::RecordTable& table,
                         const std::string& cutoff, std::string* error, std::optional<long long> upToKey) {
  auto s = db.Prepare(std::string("SELECT COUNT(*) FROM ") + table.name + " WHERE " + table.time + " < ?" +
                      (upToKey ? std::string(" AND ") + table.key + " <= ?" : ""));
  if (s->ok()) {
    s->BindTimestampText(1, cutoff);
    if (upToKey) s->BindInt(2, *upToKey);
  }
  if (!s->ok() || !s->Execute() || !s->Fetch()) {
    *error = "读取 " + std::string(table.name) + " 失败: " + db.lastError().text;
    return -1;
  }
  return s->GetInt(1).value_or(-1);
}

PruneResult PruneTable(const LoginState& state, OdbcConnection& db,
                       const siblings::RecordTable& table, const std::string& cutoff, const PruneOptions& options) {
  PruneResult result;
  if (!siblings::MayDeleteRecords(state)) {
    result.error = siblings::kAdminOnlyDelete;
    return result;
  }
  if (!db.IsConnected()) {
    result.error = "数据库未打开";
    return result;
  }
  // Needs minBatch <= maxBatch, as std::clamp requires.
  long long batch = std::clamp(options.firstBatch, options.minBatch, options.maxBatch);
  int busyRetries = 0;
  while (true) {
    auto s = db.Prepare(DeleteBatchSql(db.dialect(), table, batch, options.upToKey.has_value()));
    if (s->ok()) {
      s->BindTimestampText(1, cutoff);
      if (options.upToKey) s->BindInt(2, *options.upToKey);
    }
    const auto start = Clock::now();
    const bool ran = s->ok() && s->Execute();
    const long long changed = ran ? s->RowCount() : -1;
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    // Frees the statement before any sleep or follow-up count on the same connection.
    s.reset();
    if (!ran) {
      // A writer holding the database past the driver's busy wait: give it
      // the database for a moment and try the batch again, smaller.
      if (++busyRetries <= 5 && !db.IsDead()) {
        // Five failures in a row are retried and the sixth ends the run. With the defaults the
        // batch goes 2000, 1000, 500, 250, 125, 100, with 200 ms between tries.
        batch = std::max(options.minBatch, batch / 2);
        std::this_thread::sleep_for(options.pause * 10);
        continue;
      }
      result.error = "删除 " + std::string(table.name) + " 的记录失败: " + db.lastError().text;
      return result;
    }
    busyRetries = 0;
    ++result.batches;
    result.longestBatchMs = std::max<long long>(result.longestBatchMs, took.count());
    if (changed > 0) result.deleted += changed;
    // A stop asked for by the callback still ends with ok set; `deleted` tells how far the run
    // came.
    if (options.progress && !options.progress(result.deleted)) break;
    if (changed < 0) {  // the driver does not count: ask what is left
      std::string ignored;
      if (CountOlderThan(db, table, cutoff, &ignored, options.upToKey) <= 0) break;
    } else if (changed < batch) {
      break;  // the last rows below the cut-off are gone
    }
    // With the 250 ms default, a batch over 250 ms halves the next one and one under 62 ms doubles
    // it; between those the size stays. This must follow the `changed < batch` test, which needs
    // the size the statement was run with.
    if (took > options.batchBudget) batch = std::max(options.minBatch, batch / 2);
    else if (took < options.batchBudget / 4) batch = std::min(options.maxBatch, batch * 2);
    std::this_thread::sleep_for(options.pause);
  }
  result.ok = true;
  return result;
}

}  // namespace corvane::datawarden

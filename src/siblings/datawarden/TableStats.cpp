/*
 * Gathers row counts, time spans and sizes for display. ReadStats calls ReadTableStat for each
 * record table and then asks for the size of the whole database; SizeText turns byte counts into
 * text. A figure that cannot be obtained stays at -1 without stopping the others, so one
 * unreadable table does not spoil the rest.
 */
#include "siblings/datawarden/TableStats.h"

#include <cctype>
#include <cstdio>

#include "records/OdbcStatement.h"

namespace corvane::datawarden {
namespace {

using corvane::Dialect;

// A statement that fails and one that returns no row both give nullopt, which callers turn into
// "not known". An empty textParam binds nothing.
std::optional<long long> QueryNumber(OdbcConnection& db, const std::string& sql,
                                     const std::string& textParam = {}) {
  auto s = db.Prepare(sql);
  if (!s->ok()) return std::nullopt;
  if (!textParam.empty()) s->BindText(1, textParam);
  if (!s->Execute() || !s->Fetch()) return std::nullopt;
  return s->GetInt(1);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// "YYYY-MM-DD HH:MM:SS" is 19 characters, so a fraction such as ".123" is cut off.
std::string Cut19(std::string time) {
  if (time.size() > 19) time.resize(19);
  return time;
}

}  // namespace

TableStat ReadTableStat(OdbcConnection& db, const siblings::RecordTable& table) {
  TableStat stat;
  stat.name = table.name;
  auto s = db.Prepare(std::string("SELECT COUNT(*), MIN(") + table.time + "), MAX(" + table.time + ") FROM " +
                      table.name);
  if (!s->ok() || !s->Execute() || !s->Fetch()) {
    stat.error = db.lastError().text;
    return stat;
  }
  // MIN and MAX of an empty table are NULL, so a table with 0 rows gets empty times but no error.
  stat.rows = s->GetInt(1).value_or(-1);
  stat.oldest = Cut19(s->GetText(2).value_or(""));
  stat.newest = Cut19(s->GetText(3).value_or(""));
  // Ends the first query before the size query runs on the same connection.
  s.reset();
  if (db.dialect() == Dialect::kPostgres) {
    // Unquoted names are folded to lower case by the server.
    stat.bytes = QueryNumber(db, "SELECT pg_total_relation_size(to_regclass(?))", Lower(table.name)).value_or(-1);
  } else if (db.dialect() == Dialect::kSqlite) {
    // dbstat exists only when SQLite was built with it; otherwise unknown.
    stat.bytes = QueryNumber(db, "SELECT SUM(pgsize) FROM dbstat WHERE name = ? OR tbl_name = ?", table.name)
                     .value_or(-1);
  }
  return stat;
}

DatabaseStats ReadStats(OdbcConnection& db) {
  DatabaseStats stats;
  for (const siblings::RecordTable& table : siblings::kRecordTables) stats.tables.push_back(ReadTableStat(db, table));
  if (db.dialect() == Dialect::kSqlite) {
    auto pages = QueryNumber(db, "PRAGMA page_count");
    auto size = QueryNumber(db, "PRAGMA page_size");
    if (pages && size) stats.databaseBytes = *pages * *size;
  } else if (db.dialect() == Dialect::kPostgres) {
    stats.databaseBytes = QueryNumber(db, "SELECT pg_database_size(current_database())").value_or(-1);
  }
  return stats;
}

// Units step by 1024: 1023 gives "1023 B", 1536 gives "1.5 KB" and 5368709120 gives "5.00 GB".
// Negative sizes are caught first, as they would otherwise pass the first comparison.
std::string SizeText(long long bytes) {
  if (bytes < 0) return "未知";
  char text[32];
  if (bytes < 1024) std::snprintf(text, sizeof text, "%lld B", bytes);
  else if (bytes < 1024 * 1024) std::snprintf(text, sizeof text, "%.1f KB", bytes / 1024.0);
  else if (bytes < 1024LL * 1024 * 1024) std::snprintf(text, sizeof text, "%.1f MB", bytes / 1048576.0);
  else std::snprintf(text, sizeof text, "%.2f GB", bytes / 1073741824.0);
  return text;
}

}  // namespace corvane::datawarden

// What Datawarden shows per record table: the row count, the oldest and the
// newest time, and the space it takes (PostgreSQL: the table with its
// indexes; SQLite: its pages when the driver's SQLite has the dbstat table,
// and the size of the whole database file in any case).
#pragma once

#include <string>
#include <vector>

#include "records/OdbcConnection.h"
#include "siblings/common/RecordTables.h"

namespace corvane::datawarden {

struct TableStat {
  std::string name;
  long long rows = -1;  // -1: the table cannot be read (missing)
  std::string oldest;   // empty when the table is empty
  std::string newest;
  long long bytes = -1;  // -1: not known
  std::string error;     // why rows is -1
};

struct DatabaseStats {
  std::vector<TableStat> tables;  // in kRecordTables order
  long long databaseBytes = -1;   // SQLite: page_count x page_size; PostgreSQL: the database
};

DatabaseStats ReadStats(OdbcConnection& db);
TableStat ReadTableStat(OdbcConnection& db, const siblings::RecordTable& table);

// "12.3 MB", "512 KB", "未知" for -1.
std::string SizeText(long long bytes);

}  // namespace corvane::datawarden

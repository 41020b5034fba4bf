// The tables of the result database (PingInfo, SnmpInfo, admin, SmsLog):
// their columns as our own definitions spell them, and their creation with
// their indexes where missing, on SQLite and PostgreSQL.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "records/OdbcConnection.h"

namespace corvane {

enum class ColumnKind { kCounter, kText, kLongText, kInteger, kTimestamp };

struct ColumnDef {
  const char* name;  // our spelling ("HostIP"), whatever case a driver reports
  ColumnKind kind;
  int width = 0;            // kText: VARCHAR(width)
  const char* extra = "";   // constraints after the type
};

struct TableDef {
  const char* name;
  std::vector<ColumnDef> columns;
  std::vector<std::string> indexes;  // CREATE ... INDEX IF NOT EXISTS statements
};

// Every table, in creation order.
const std::vector<TableDef>& TableDefinitions();
// By name, without regard to case; nullptr when it is not ours.
const TableDef* FindTable(std::string_view name);
// A column as a driver names it ("hostip" on PostgreSQL) to our definition,
// without regard to case; nullptr for a column we do not define.
const ColumnDef* FindColumn(const TableDef& table, std::string_view name);

// Creates the missing tables and indexes; existing ones are left as they
// are. False (with `error`) for a dialect other than SQLite or PostgreSQL,
// or when a statement fails.
bool CreateTables(OdbcConnection& connection, std::string* error);

// At Meshboard's first start on the embedded database: when `DSN` selects
// the embedded file, connects and creates the missing tables (logged at
// level Error when it fails). Other databases are set up with
// "mbtool db init". True when nothing failed.
bool PrepareEmbeddedDatabase(const std::string& dsn, const std::string& connectionString);

}  // namespace corvane

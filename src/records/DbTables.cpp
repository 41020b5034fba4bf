/*
 * Holds the table definitions as data and turns them into CREATE statements for the connected
 * dialect. PrepareEmbeddedDatabase opens the embedded file and calls CreateTables, which runs the
 * output of Statements in order and stops at the first failure. FindTable and FindColumn look
 * names up in the same definitions, so a change to the list reaches both creation and lookup.
 */
#include "records/DbTables.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "records/ConnectionString.h"
#include "foundation/Log.h"
#include "records/ResultDb.h"

namespace corvane {
namespace {

using K = ColumnKind;

// The sizes are compared first because std::equal reads as many characters from `b` as `a` has.
// The casts matter because tolower is undefined for negative char values other than EOF.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// `width` counts only for kText; the other kinds ignore it, which is why userType can give 0 there
// just to reach its `extra` text.
std::string TypeOf(const ColumnDef& column, Dialect dialect) {
  const bool postgres = dialect == Dialect::kPostgres;
  switch (column.kind) {
    case K::kCounter:
      return postgres ? "SERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT";
    case K::kText:
      return "VARCHAR(" + std::to_string(column.width) + ")";
    case K::kLongText:
      return "TEXT";
    case K::kInteger:
      return "INTEGER";
    case K::kTimestamp:
      return postgres ? "TIMESTAMP" : "DATETIME";
  }
  return {};
}

// The indexes of a table follow directly after its CREATE TABLE, since an index cannot be made
// before its table exists.
std::vector<std::string> Statements(Dialect dialect) {
  std::vector<std::string> statements;
  for (const TableDef& table : TableDefinitions()) {
    std::string sql = "CREATE TABLE IF NOT EXISTS " + std::string(table.name) + " (";
    for (size_t i = 0; i < table.columns.size(); ++i) {
      const ColumnDef& column = table.columns[i];
      // For PostgreSQL the PingInfo list starts "id SERIAL PRIMARY KEY, HostIP VARCHAR(64)"; with
      // its constraint, userType in admin reads "userType INTEGER NOT NULL DEFAULT 63".
      sql += (i > 0 ? ", " : "") + std::string(column.name) + " " + TypeOf(column, dialect);
      if (*column.extra != '\0') sql += " " + std::string(column.extra);
    }
    statements.push_back(sql + ")");
    statements.insert(statements.end(), table.indexes.begin(), table.indexes.end());
  }
  return statements;
}

}  // namespace

const std::vector<TableDef>& TableDefinitions() {
  // Built once, on first use, and kept until the program ends, so pointers from FindTable stay
  // valid. A column added here reaches new databases only: IF NOT EXISTS passes over a table that
  // is already there and does not alter it.
  static const std::vector<TableDef> tables = {
      {"PingInfo",
       {{"id", K::kCounter},
        {"HostIP", K::kText, 64},
        {"RecordTime", K::kTimestamp},
        {"MaxRTT", K::kInteger},
        {"MinRTT", K::kInteger},
        {"AveRTT", K::kInteger},
        {"SendPackets", K::kInteger},
        {"LostPackets", K::kInteger},
        {"LostPacketRate", K::kInteger},
        {"StateFlag", K::kInteger},
        {"NetState", K::kText, 32},
        {"Remark", K::kText, 128},
        {"AssetNumber", K::kText, 64},
        {"StartTime", K::kTimestamp},
        {"WorkTimeStart", K::kInteger},
        {"WorkTimeEnd", K::kInteger},
        {"AddedInfo", K::kText, 255},
        {"AlarmAddress", K::kText, 255}},
       {"CREATE INDEX IF NOT EXISTS PingInfo_HostIP ON PingInfo (HostIP, RecordTime)",
        "CREATE INDEX IF NOT EXISTS PingInfo_RecordTime ON PingInfo (RecordTime)"}},
      {"SnmpInfo",
       {{"id", K::kCounter},
        {"HostIP", K::kText, 64},
        {"HostName", K::kText, 64},
        {"RecordTime", K::kTimestamp},
        {"OID1", K::kText, 160},
        {"Value1", K::kText, 255},
        {"OID2", K::kText, 160},
        {"Value2", K::kText, 255},
        {"OID3", K::kText, 160},
        {"Value3", K::kText, 255}},
       {"CREATE INDEX IF NOT EXISTS SnmpInfo_HostIP ON SnmpInfo (HostIP, RecordTime)",
        "CREATE INDEX IF NOT EXISTS SnmpInfo_RecordTime ON SnmpInfo (RecordTime)"}},
      {"admin",
       {{"id", K::kCounter},
        {"UserName", K::kText, 64, "NOT NULL"},
        {"Pwd", K::kText, 255},
        {"userType", K::kInteger, 0, "NOT NULL DEFAULT 63"}},
       {"CREATE UNIQUE INDEX IF NOT EXISTS admin_UserName ON admin (UserName)"}},
      {"SmsLog",
       {{"ID", K::kCounter},
        {"Phone", K::kText, 255},
        {"Content", K::kLongText},
        {"Result", K::kInteger},
        {"SendTime", K::kTimestamp}},
       {"CREATE INDEX IF NOT EXISTS SmsLog_SendTime ON SmsLog (SendTime)"}},
  };
  return tables;
}

const TableDef* FindTable(std::string_view name) {
  for (const TableDef& table : TableDefinitions())
    if (SameName(table.name, name)) return &table;
  return nullptr;
}

// The result points into `table` and must not outlive it.
const ColumnDef* FindColumn(const TableDef& table, std::string_view name) {
  for (const ColumnDef& column : table.columns)
    if (SameName(column.name, name)) return &column;
  return nullptr;
}

bool CreateTables(OdbcConnection& connection, std::string* error) {
  Dialect dialect = connection.dialect();
  // TypeOf knows the column types of these two dialects only, so others are refused before any
  // statement runs.
  if (dialect != Dialect::kSqlite && dialect != Dialect::kPostgres) {
    if (error) *error = "tables are created on SQLite and PostgreSQL only, not on " + connection.DbmsName();
    return false;
  }
  for (const std::string& sql : Statements(dialect)) {
    // Nothing is undone here on failure, but a later call can repeat the whole list, because
    // existing tables and indexes are passed over.
    if (!connection.Execute(sql)) {
      if (error) *error = connection.lastError().text;
      return false;
    }
  }
  return true;
}

bool PrepareEmbeddedDatabase(const std::string& dsn, const std::string& connectionString) {
  // For other databases true means that nothing was attempted, not that the tables exist.
  if (!IsEmbeddedDsn(dsn)) return true;
  OdbcConnection connection;
  if (!OpenDatabase(connection, connectionString)) return false;
  std::string error;
  if (!CreateTables(connection, &error)) {
    MB_ERROR(true, "Create tables Faile! %s", error.c_str());
    return false;
  }
  return true;
}

}  // namespace corvane

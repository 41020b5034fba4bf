/*
 * Builds the viewer's SQL text for each database kind. Small helpers each settle one difference
 * between the dialects (row limit, time comparison, conditional value), and the public functions
 * join their pieces into whole statements. StatementDialect comes first, since its result selects
 * the form everywhere else. The question marks are filled by position, so reordering conditions
 * here also means changing the binding code.
 */
#include "viewer/ViewerSql.h"

#include <algorithm>
#include <cctype>

#include "foundation/TextUtil.h"

namespace corvane::histora {
namespace {

// Splits the dialects in two groups for the row limit and, through UsesRangeTests, for the time
// tests as well.
bool HasTop(Dialect d) { return d == Dialect::kSqlServer || d == Dialect::kAccess; }

// For a given dialect just one of Top and Limit yields text, so a statement can include both, each
// at its own place.
std::string Top(Dialect d, int n) { return HasTop(d) ? "TOP " + std::to_string(n) + " " : ""; }
std::string Limit(Dialect d, int n) { return HasTop(d) ? "" : " LIMIT " + std::to_string(n); }

// DATEDIFF's unit argument: quoted for Access, bare for SQL Server.
std::string Unit(Dialect d, const char* unit) {
  return d == Dialect::kAccess ? "'" + std::string(unit) + "'" : std::string(unit);
}

const char* UnitWord(CalendarUnit unit) {
  switch (unit) {
    case CalendarUnit::kHour:
      return "h";
    case CalendarUnit::kDay:
      return "d";
    case CalendarUnit::kWeek:
      return "w";
    case CalendarUnit::kMonth:
      return "m";
    case CalendarUnit::kYear:
      return "yyyy";
  }
  return "d";
}

// The column in a form SQLite's planner uses no index for ("+col"), where
// walking the table in ID order beats an index: the newest rows up to a
// limit, the next row after an ID. Elsewhere the column itself.
std::string Scanned(Dialect d, const char* column) {
  return d == Dialect::kSqlite ? std::string("+") + column : std::string(column);
}

// start <= RecordTime <= end, parameters start, end.
std::string InclusiveRange(Dialect d, const std::string& column = "RecordTime") {
  if (UsesRangeTests(d)) return column + " >= ? AND " + column + " <= ?";
  std::string s = Unit(d, "s");
  // DATEDIFF counts from RecordTime to the parameter: zero or less for the start means the row is
  // not earlier, zero or more for the end means it is not later. The parameter order stays start,
  // end as in the range form.
  return "DATEDIFF(" + s + ", RecordTime, ?) <= 0 AND DATEDIFF(" + s + ", RecordTime, ?) >= 0";
}

// `value` where `condition` holds, else NULL (Access has IIF, not CASE).
std::string When(Dialect d, const std::string& condition, const std::string& value) {
  if (d == Dialect::kAccess) return "IIF(" + condition + ", " + value + ", NULL)";
  return "CASE WHEN " + condition + " THEN " + value + " END";
}
std::string CountWhen(Dialect d, const std::string& condition) {
  if (d == Dialect::kAccess) return "SUM(IIF(" + condition + ", 1, 0))";
  // The ELSE 0 gives a count of 0 when rows exist but none match; over no rows at all SUM yields
  // NULL.
  return "SUM(CASE WHEN " + condition + " THEN 1 ELSE 0 END)";
}

}  // namespace

Dialect StatementDialect(Dialect connected, std::string_view dsn) {
  // A recognised driver wins; the DSN text is consulted only for kOther, ignoring case.
  if (connected != Dialect::kOther) return connected;
  std::string lower(TrimRightBlanks(dsn));
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("sql server") != std::string::npos ? Dialect::kSqlServer : Dialect::kAccess;
}

bool UsesRangeTests(Dialect d) { return !HasTop(d); }

const char* TableName(RecordTable table) { return table == RecordTable::kPing ? "PingInfo" : "SnmpInfo"; }

std::string HostListSql(Dialect d) {
  return "SELECT " + Top(d, 100) + "HostIP FROM PingInfo GROUP BY HostIP ORDER BY HostIP ASC" + Limit(d, 100);
}

std::string ListingSql(Dialect d, RecordTable table, std::string_view columns, bool withRange, int limit) {
  std::string sql = "SELECT " + Top(d, limit) + std::string(columns) + " FROM " + TableName(table) + " WHERE ";
  // The range is placed before the host pattern, which fixes the parameter order as start, end,
  // host.
  if (withRange) sql += InclusiveRange(d, Scanned(d, "RecordTime")) + " AND ";
  sql += Scanned(d, "HostIP") + " LIKE ? ORDER BY ID DESC" + Limit(d, limit);
  return sql;
}

std::string SlotAggregateSql(Dialect d, CalendarUnit unit) {
  // Aggregates skip the NULL that When gives for down rows. With AveRTT 10 and 20 plus a down row
  // holding 0, the average is 15, not 10; if every row is down, the three RTT results are NULL.
  const std::string up = "StateFlag <> 1";
  std::string sql = "SELECT COUNT(*), SUM(SendPackets), SUM(LostPackets), MAX(" + When(d, up, "MaxRTT") +
                    "), MIN(" + When(d, up, "MinRTT") + "), AVG(" + When(d, up, "AveRTT") + "), " +
                    CountWhen(d, "StateFlag = 1") + ", " + CountWhen(d, "StateFlag = 8") + ", " +
                    CountWhen(d, "StateFlag = 4") + " FROM PingInfo WHERE HostIP LIKE ? AND ";
  if (UsesRangeTests(d)) return sql + "RecordTime >= ? AND RecordTime < ?";
  // This form takes one time where the range form takes two, so the caller must check
  // UsesRangeTests before binding.
  return sql + "DATEDIFF(" + Unit(d, UnitWord(unit)) + ", RecordTime, ?) = 0";
}

std::string DownRowsSql(Dialect d, bool byHost) {
  std::string sql =
      "SELECT ID, HostIP, RecordTime, Remark, WorkTimeStart, WorkTimeEnd, AddedInfo, AlarmAddress FROM PingInfo "
      "WHERE StateFlag = 1 AND " +
      InclusiveRange(d);
  if (byHost) sql += " AND HostIP LIKE ?";
  return sql + " ORDER BY ID ASC";
}

std::string RecoverySql(Dialect d) {
  // Ascending ID with a limit of one picks the nearest later row that is not down.
  return "SELECT " + Top(d, 1) + "ID, RecordTime FROM PingInfo WHERE ID > ? AND " + Scanned(d, "HostIP") +
         " = ? AND StateFlag <> 1 ORDER BY ID ASC" + Limit(d, 1);
}

std::string ClearSql(Dialect d, RecordTable table) {
  switch (d) {
    case Dialect::kAccess:
      return std::string("DELETE * FROM ") + TableName(table);
    case Dialect::kSqlServer:
    case Dialect::kPostgres:
      return std::string("TRUNCATE TABLE ") + TableName(table);
    // Covers SQLite and kOther.
    default:
      return std::string("DELETE FROM ") + TableName(table);
  }
}

}  // namespace corvane::histora

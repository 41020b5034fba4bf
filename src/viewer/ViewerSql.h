// The statements of the record viewer in the form of each database kind.
// SQLite and PostgreSQL get range tests on RecordTime whose bounds the
// program computes (index-friendly) and LIMIT; SQL Server and Access keep
// their DATEDIFF tests and TOP. Every host pattern and time is a bound
// parameter; only the limit, an integer, is written into the text.
//
// Parameter order of every statement that has them is given beside it.
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

#include "records/Dialect.h"
#include "viewer/ViewerTime.h"

namespace corvane::histora {

using corvane::Dialect;

// The dialect the statements are written for: the connected driver's, or,
// when that is none of the four, the DSN rule of the settings ("sql server"
// in the DSN: SQL Server, else Access).
Dialect StatementDialect(Dialect connected, std::string_view dsn);

enum class RecordTable { kPing, kSnmp };
const char* TableName(RecordTable table);

// Distinct hosts for the host list (at most 100, in order).
std::string HostListSql(Dialect dialect);

// The newest rows of `table` (columns as given), at most `limit`, newest
// first. With a range: parameters start, end, host pattern; RecordTime
// from start to end inclusive. Without: host pattern only.
std::string ListingSql(Dialect dialect, RecordTable table, std::string_view columns, bool withRange, int limit);

// The aggregates of one report slot in one statement. Result columns:
// count, sum sent, sum lost, max MaxRTT, min MinRTT, avg AveRTT (the last
// three over rows not down), down, lossy, slow.
// Range forms: host pattern, range start, range end (start <= t < end).
// DATEDIFF forms: host pattern, slot time.
std::string SlotAggregateSql(Dialect dialect, CalendarUnit unit);
// True when the slot statement takes the range bounds (SQLite, PostgreSQL).
bool UsesRangeTests(Dialect dialect);

// Down rows (StateFlag 1) in a range, ascending ID. Parameters: start, end
// and, with `byHost`, the host pattern. Columns: ID, HostIP, RecordTime,
// Remark, WorkTimeStart, WorkTimeEnd, AddedInfo, AlarmAddress.
std::string DownRowsSql(Dialect dialect, bool byHost);
// The first later row of the same host that is not down. Parameters: ID,
// host (compared exactly). Columns: ID, RecordTime.
std::string RecoverySql(Dialect dialect);

// The statements that clear a table.
std::string ClearSql(Dialect dialect, RecordTable table);

}  // namespace corvane::histora

// The tables of the result database (PingInfo, SnmpInfo, admin, SmsLog)
// and their indexes, created where missing, on SQLite and PostgreSQL.
#pragma once

#include <string>

#include "records/OdbcConnection.h"

namespace corvane::records {

// The names of the tables, in creation order.
inline constexpr const char* kTableNames[] = {"PingInfo", "SnmpInfo", "admin", "SmsLog"};

// Creates the missing tables and indexes; existing ones are left as they
// are. False (with `error`) for a dialect other than SQLite or PostgreSQL,
// or when a statement fails.
bool CreateTables(OdbcConnection& connection, std::string* error);

// At Meshboard's first start on the embedded database: when `DSN` selects
// the embedded file, connects and creates the missing tables (logged at
// level Error when it fails). Other databases are set up with
// "mbtool db init". True when nothing failed.
bool PrepareEmbeddedDatabase(const std::string& dsn, const std::string& connectionString);

}  // namespace corvane::records

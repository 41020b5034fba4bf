// The SQL dialects the suite talks to, chosen from the product name the
// driver reports, for the few statements whose form differs.
#pragma once

#include <string_view>

namespace corvane {

enum class Dialect { kSqlite, kPostgres, kSqlServer, kAccess, kOther };

// From SQLGetInfo(SQL_DBMS_NAME): "SQLite", "PostgreSQL",
// "Microsoft SQL Server", "ACCESS"; anything else is kOther.
Dialect DialectFromDbmsName(std::string_view dbmsName);
const char* DialectName(Dialect dialect);

}  // namespace corvane

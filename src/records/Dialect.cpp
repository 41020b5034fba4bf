/*
 * Maps a driver's product name to a Dialect and a Dialect back to display text.
 */
#include "records/Dialect.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace corvane {

Dialect DialectFromDbmsName(std::string_view dbmsName) {
  std::string lower(dbmsName);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Matching parts of the lowered name tolerates prefixes: "Microsoft SQL Server" contains "sql
  // server". The first match wins, so the order counts if a name ever holds two of these words.
  if (lower.find("sqlite") != std::string::npos) return Dialect::kSqlite;
  if (lower.find("postgres") != std::string::npos) return Dialect::kPostgres;
  if (lower.find("sql server") != std::string::npos) return Dialect::kSqlServer;
  if (lower.find("access") != std::string::npos) return Dialect::kAccess;
  return Dialect::kOther;
}

const char* DialectName(Dialect dialect) {
  switch (dialect) {
    case Dialect::kSqlite:
      return "SQLite";
    case Dialect::kPostgres:
      return "PostgreSQL";
    case Dialect::kSqlServer:
      return "SQL Server";
    case Dialect::kAccess:
      return "Access";
    case Dialect::kOther:
      break;
  }
  // kOther ends here, as would a value outside the enum.
  return "other";
}

}  // namespace corvane

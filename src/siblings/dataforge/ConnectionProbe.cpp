/*
 * Tests a database connection and lists the ODBC data sources. ProbeConnection connects, asks the
 * driver for its names and versions, and tries every table of TableDefinitions; the ProbeReport
 * methods turn the result into text. After a failed connection only the error is filled in.
 */
#include "siblings/dataforge/ConnectionProbe.h"

#include <sql.h>
#include <sqlext.h>

#include "records/ConnectionString.h"
#include "records/DbTables.h"
#include "records/OdbcConnection.h"
#include "records/OdbcStatement.h"

namespace corvane::dataforge {
namespace {

// Gives an empty string when the driver does not answer. A value too long for the buffer still
// counts as success and is cut to 255 bytes.
std::string Info(OdbcConnection& db, SQLUSMALLINT what) {
  SQLCHAR buffer[256] = {};
  SQLSMALLINT length = 0;
  SQLRETURN rc = SQLGetInfo(static_cast<SQLHDBC>(db.handle()), what, buffer, sizeof buffer, &length);
  if (!SQL_SUCCEEDED(rc)) return {};
  return reinterpret_cast<const char*>(buffer);
}

}  // namespace

bool ProbeReport::AllTablesExist() const {
  for (const auto& [name, exists] : tables)
    if (!exists) return false;
  // An empty list means that nothing was probed, as after a failed connection, and must not pass
  // as complete.
  return !tables.empty();
}

std::string ProbeReport::MissingTables() const {
  std::string missing;
  for (const auto& [name, exists] : tables)
    if (!exists) missing += (missing.empty() ? "" : ", ") + name;
  return missing;
}

std::string ProbeReport::Summary() const {
  if (!connected) return "连接失败: " + error;
  std::string text = "连接成功\n数据库: " + dbms + " " + version + "\n驱动程序: " + driver + "\n表: ";
  for (const auto& [name, exists] : tables) text += name + (exists ? " (存在) " : " (不存在) ");
  return text;
}

ProbeReport ProbeConnection(const std::string& connectionString, int loginTimeoutSeconds) {
  ProbeReport report;
  OdbcConnection db;
  if (!db.Connect(connectionString, loginTimeoutSeconds)) {
    // Summary() puts this text before the user, and a driver's message may repeat parts of the
    // connection string.
    report.error = MaskPassword(db.lastError().text);
    return report;
  }
  report.connected = true;
  report.dbms = db.DbmsName();
  report.version = Info(db, SQL_DBMS_VER);
  report.driver = Info(db, SQL_DRIVER_NAME) + " " + Info(db, SQL_DRIVER_VER);
  for (const TableDef& table : TableDefinitions()) {
    // The condition matches no row, so no records are counted, yet the statement still fails if
    // the table is missing. Some drivers notice that only on execution, hence both checks below. A
    // table that cannot be read is reported as missing too.
    auto s = db.Prepare(std::string("SELECT COUNT(*) FROM ") + table.name + " WHERE 1 = 0");
    report.tables.emplace_back(table.name, s->ok() && s->Execute());
  }
  return report;
}

std::vector<std::string> OdbcDataSources() {
  std::vector<std::string> names;
  SQLHENV env = SQL_NULL_HENV;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return names;
  // The ODBC version must be set before the environment is used; without it SQLDataSources fails.
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLCHAR name[SQL_MAX_DSN_LENGTH + 1];
  SQLCHAR description[256];
  SQLSMALLINT nameLength = 0, descriptionLength = 0;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  while (SQL_SUCCEEDED(SQLDataSources(env, direction, name, sizeof name, &nameLength, description,
                                      sizeof description, &descriptionLength))) {
    names.emplace_back(reinterpret_cast<const char*>(name));
    // The first call starts the list and later ones continue it; repeating SQL_FETCH_FIRST would
    // return the first source forever.
    direction = SQL_FETCH_NEXT;
  }
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return names;
}

}  // namespace corvane::dataforge

/*
 * Creates and removes the databases the record tests run on, and reads the log back for them. The
 * constructor leaves the connection string empty when no database could be made, which is what
 * ready() reports, so a test checks that first. Execute and Query open a connection of their own
 * per call and so see what other connections have committed. The log capture works through the
 * global log configuration, so one capture at a time can be in effect.
 */
#include "TestDb.h"

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "records/ConnectionString.h"
#include "foundation/GbkCodec.h"
#include "foundation/Log.h"
#include "records/OdbcStatement.h"

namespace corvane::test {

std::string BackendName(const testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::kSqlite ? "Sqlite" : "Postgres";
}

std::string PostgresServer() {
  const char* conn = std::getenv("CORVANE_PG_CONN");
  return conn ? conn : "";
}

// The attribute name is matched in any case and replaced in place. For example
// "Server=a;DATABASE=x;UID=u" with "t" gives "Server=a;Database=t;UID=u"; without such a part,
// ";Database=t" is appended.
std::string WithDatabase(const std::string& connectionString, const std::string& database) {
  std::string result;
  std::stringstream in(connectionString);
  std::string part;
  bool replaced = false;
  while (std::getline(in, part, ';')) {
    if (part.empty()) continue;
    std::string lower = part;
    // tolower is undefined for negative values, which a plain char can hold, hence the cast.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.rfind("database=", 0) == 0) {
      part = "Database=" + database;
      replaced = true;
    }
    if (!result.empty()) result += ';';
    result += part;
  }
  if (!replaced) result += ";Database=" + database;
  return result;
}

TestDatabase::TestDatabase(Backend backend) : backend_(backend) {
  if (backend == Backend::kSqlite) {
    connectionString_ = "DRIVER=SQLite3;Database=" + folder_.path() + "test.db;JournalMode=WAL;Timeout=200";
    return;
  }
  std::string server = PostgresServer();
  if (server.empty()) return;
  static std::atomic<int> counter{0};
  // The process id separates test processes running in parallel, and the counter separates
  // databases within one process.
  databaseName_ = "cvt_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  std::string error;
  // Process ids come round again, so a database left by an earlier run may still bear this name.
  // The result is ignored; the CREATE that follows reports a real problem.
  ExecuteOnServer("DROP DATABASE IF EXISTS " + databaseName_, nullptr);
  if (!ExecuteOnServer("CREATE DATABASE " + databaseName_, &error)) {
    ADD_FAILURE() << "cannot create the test database: " << error;
    return;
  }
  connectionString_ = WithDatabase(server, databaseName_);
}

TestDatabase::~TestDatabase() {
  // FORCE ends connections that are still open, which would otherwise make the server refuse the
  // DROP.
  if (backend_ == Backend::kPostgres && !databaseName_.empty())
    ExecuteOnServer("DROP DATABASE IF EXISTS " + databaseName_ + " WITH (FORCE)", nullptr);
}

bool TestDatabase::Execute(const std::string& sql, std::string* error) {
  OdbcConnection connection;
  if (!connection.Connect(connectionString_) || !connection.Execute(sql)) {
    if (error) *error = connection.lastError().text;
    return false;
  }
  return true;
}

bool TestDatabase::ExecuteOnServer(const std::string& sql, std::string* error) {
  OdbcConnection connection;
  if (!connection.Connect(PostgresServer()) || !connection.Execute(sql)) {
    if (error) *error = connection.lastError().text;
    return false;
  }
  return true;
}

std::vector<std::string> TestDatabase::Query(const std::string& sql) {
  std::vector<std::string> rows;
  OdbcConnection connection;
  if (!connection.Connect(connectionString_)) {
    ADD_FAILURE() << connection.lastError().text;
    return rows;
  }
  auto statement = connection.Prepare(sql);
  if (!statement->ok() || !statement->Execute()) {
    ADD_FAILURE() << sql << ": " << connection.lastError().text;
    return rows;
  }
  int columns = statement->ColumnCount();
  while (statement->Fetch()) {
    std::string row;
    // ODBC numbers result columns from 1.
    for (int c = 1; c <= columns; ++c) {
      if (c > 1) row += '|';
      row += statement->GetText(c).value_or("<null>");
    }
    rows.push_back(row);
  }
  return rows;
}

LogCapture::LogCapture() {
  LogConfig config;
  config.debug = 1;
  config.logLevel = 0;
  config.logFolder = folder_.path();
  SetLogConfig(config);
}

// Puts back the default configuration, not the one in force before the capture.
LogCapture::~LogCapture() { SetLogConfig(LogConfig{}); }

std::string LogCapture::Text() const {
  std::ifstream in(folder_.path() + "Trace.log", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  // The file holds GBK bytes, while the tests search for UTF-8 text.
  return GbkToUtf8(bytes.str());
}

}  // namespace corvane::test

// The PostgreSQL driver leaks a statement's buffers when the server refuses
// to prepare it (a table missing a column); that is the driver's, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:psqlodbcw.so\n"; }

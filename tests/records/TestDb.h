// Test databases: a fresh SQLite file through the SQLite3 ODBC driver, or a
// fresh PostgreSQL database on the test server ($CORVANE_PG_CONN), one per
// test so that tests run in parallel. Also a capture of the log lines.
#pragma once

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <string>

#include "records/OdbcConnection.h"

namespace corvane::test {

enum class Backend { kSqlite, kPostgres };
std::string BackendName(const testing::TestParamInfo<Backend>& info);

// Connection text of the PostgreSQL server, empty when none is configured.
std::string PostgresServer();
#define CORVANE_SKIP_WITHOUT_POSTGRES()                                                           \
  do {                                                                                            \
    if (::corvane::test::PostgresServer().empty())                                       \
      GTEST_SKIP() << "CORVANE_PG_CONN is not set: start the server with scripts/services start " \
                      "and eval \"$(scripts/services env)\"";                                     \
  } while (0)

// A connection string with its Database attribute replaced (or added).
std::string WithDatabase(const std::string& connectionString, const std::string& database);

using corvane::test::TempFolder;

// One empty database for the life of the object.
class TestDatabase {
 public:
  explicit TestDatabase(Backend backend);
  ~TestDatabase();
  bool ready() const { return !connectionString_.empty(); }
  const std::string& connectionString() const { return connectionString_; }
  Backend backend() const { return backend_; }
  // PostgreSQL: the database name (for pg_terminate_backend and ALLOW_CONNECTIONS).
  const std::string& databaseName() const { return databaseName_; }
  const std::string& folder() const { return folder_.path(); }
  // Runs a statement on a connection of its own (true on success).
  bool Execute(const std::string& sql, std::string* error = nullptr);
  // Runs a statement on the server's maintenance database (PostgreSQL).
  static bool ExecuteOnServer(const std::string& sql, std::string* error = nullptr);
  // The rows of a query as text, columns joined with '|', NULL as "<null>".
  std::vector<std::string> Query(const std::string& sql);

 private:
  Backend backend_;
  TempFolder folder_;
  std::string connectionString_;
  std::string databaseName_;
};

// Routes the log facility into a file of its own and reads it back.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::string Text() const;  // UTF-8
  bool Contains(const std::string& text) const { return Text().find(text) != std::string::npos; }

 private:
  TempFolder folder_;
};

}  // namespace corvane::test

// A small RAII layer over unixODBC: one environment per process, a
// connection, and the diagnostics of a failed call as one error text.
//
// Threads: the environment is created once (thread-safe static) and shared.
// An OdbcConnection and the statements made from it belong to one thread at
// a time; whoever shares one across threads serialises every call on it
// (ResultDb holds its lock for the whole statement).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "records/Dialect.h"

namespace corvane {

// The failure of one ODBC call: the diagnostic records joined into one text
// ("[SQLSTATE] message; ...") and the first SQLSTATE.
struct OdbcError {
  std::string text;
  std::string sqlState;
  int nativeError = 0;  // of the first record
  // Class 08 (connection exception) or a driver that reports the link gone.
  bool connectionLost = false;
};

class OdbcStatement;

class OdbcConnection {
 public:
  OdbcConnection();
  ~OdbcConnection();  // disconnects
  OdbcConnection(const OdbcConnection&) = delete;
  OdbcConnection& operator=(const OdbcConnection&) = delete;

  // Connects with a full connection string, without prompting and without
  // the cursor library. `loginTimeoutSeconds` bounds the wait for a server.
  bool Connect(const std::string& connectionString, int loginTimeoutSeconds = 10);
  void Disconnect();
  bool IsConnected() const { return connected_; }
  // Asks the driver whether the link is gone (SQL_ATTR_CONNECTION_DEAD).
  bool IsDead() const;

  // The product name the driver reports (SQL_DBMS_NAME) and what it means.
  const std::string& DbmsName() const { return dbmsName_; }
  Dialect dialect() const { return dialect_; }

  // Autocommit (the default) on or off; with it off, EndTransaction ends
  // the statements since the last end with a commit or a rollback.
  bool SetAutoCommit(bool on);
  bool EndTransaction(bool commit);

  // Runs one statement without parameters and discards any result.
  bool Execute(std::string_view sql);
  // A statement prepared on this connection; check ok() before use.
  std::unique_ptr<OdbcStatement> Prepare(std::string_view sql);

  const OdbcError& lastError() const { return error_; }
  void* handle() const { return dbc_; }

  // Internal: records the diagnostics of `handle` as the last error.
  void TakeError(short handleType, void* handle, std::string_view what);

 private:
  void* dbc_ = nullptr;
  bool connected_ = false;
  std::string dbmsName_;
  Dialect dialect_ = Dialect::kOther;
  // The SQLite file held while connected (DatabaseFiles.h).
  std::string heldFile_;
  OdbcError error_;
};

// The database refused the values of a statement (SQLSTATE class 22 data
// exception or 23 constraint violation; the SQLite driver says HY000 with
// SQLite's own code: 18 too big, 19 constraint, 20 type mismatch). The same
// values would be refused again, so they are no reason to wait.
bool IsDataError(const OdbcError& error, Dialect dialect);

// The diagnostics of a handle as an OdbcError (empty text when none).
OdbcError ReadDiagnostics(short handleType, void* handle);

}  // namespace corvane

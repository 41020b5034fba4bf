/*
 * Opens and closes one ODBC connection per object and turns driver diagnostics into an OdbcError.
 * Connect takes a handle from the process-wide environment, connects, reads the product name to
 * choose the dialect, and for SQLite holds the database file until Disconnect. Prepare hands out
 * statements that refer back to this connection and report their failures through TakeError, so
 * connection and statements share one error_ in which a later failure replaces an earlier one.
 * Successful calls after Connect do not clear it.
 */
#include "records/OdbcConnection.h"

#include <sql.h>
#include <sqlext.h>

#include <mutex>

#include "foundation/DatabaseFiles.h"
#include "foundation/GbkCodec.h"
#include "foundation/PrivateFiles.h"
#include "records/ConnectionString.h"
#include "records/OdbcStatement.h"

namespace corvane {
namespace {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC wide characters are UTF-16");

// The lambda runs once, under the thread-safe initialisation of a local static, and a null result
// is kept too. The ODBC version has to be declared before a connection handle is allocated from
// the environment.
SQLHENV Environment() {
  static SQLHENV env = []() -> SQLHENV {
    SQLHENV h = nullptr;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h))) return nullptr;
    SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    return h;
  }();
  return env;
}

std::u16string Wide(std::string_view utf8) { return Utf8ToUtf16(utf8); }

}  // namespace

// Reads records from 1 until the driver has no more, eight at most. The first one supplies
// sqlState and nativeError, while a class 08 state in any of them sets connectionLost. Two records
// give a text such as "[08S01] link failure; [HY000] general error".
OdbcError ReadDiagnostics(short handleType, void* handle) {
  OdbcError error;
  if (handle == nullptr) return error;
  for (SQLSMALLINT record = 1; record <= 8; ++record) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLWCHAR message[1024] = {};
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLGetDiagRecW(handleType, handle, record, state, &native, message,
                                  static_cast<SQLSMALLINT>(std::size(message)), &length);
    if (!SQL_SUCCEEDED(rc)) break;
    std::string stateText = Utf16ToUtf8(std::u16string_view(reinterpret_cast<char16_t*>(state), 5));
    // The driver reports the full message length even when it had to cut the text, so the length
    // is limited to the 1023 units the buffer can hold besides its terminator.
    if (length > static_cast<SQLSMALLINT>(std::size(message)) - 1)
      length = static_cast<SQLSMALLINT>(std::size(message)) - 1;
    std::string text = Utf16ToUtf8(std::u16string_view(reinterpret_cast<char16_t*>(message), length));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    for (char& c : text)
      if (c == '\n' || c == '\r') c = ' ';  // one log line
    if (error.sqlState.empty()) {
      error.sqlState = stateText;
      error.nativeError = static_cast<int>(native);
    }
    if (stateText.rfind("08", 0) == 0) error.connectionLost = true;
    if (!error.text.empty()) error.text += "; ";
    error.text += "[" + stateText + "] " + text;
  }
  return error;
}

// Only the first record's state counts. HY000 is the general error state, so it needs the native
// code as well: HY000 with 19 is a data error for SQLite and not for another dialect.
bool IsDataError(const OdbcError& error, Dialect dialect) {
  const std::string_view state = error.sqlState;
  if (state.substr(0, 2) == "22" || state.substr(0, 2) == "23") return true;
  if (dialect == Dialect::kSqlite && state == "HY000")
    return error.nativeError == 18 || error.nativeError == 19 || error.nativeError == 20;
  return false;
}

OdbcConnection::OdbcConnection() = default;

OdbcConnection::~OdbcConnection() { Disconnect(); }

// A handle without diagnostics still yields a text, for example "SQLEndTran failed".
void OdbcConnection::TakeError(short handleType, void* handle, std::string_view what) {
  error_ = ReadDiagnostics(handleType, handle);
  if (error_.text.empty()) error_.text = std::string(what) + " failed";
}

bool OdbcConnection::Connect(const std::string& connectionString, int loginTimeoutSeconds) {
  // Frees the handle and the held file of an earlier connection, so an object can connect again.
  Disconnect();
  error_ = {};
  SQLHENV env = Environment();
  if (env == nullptr) {
    error_.text = "the ODBC environment cannot be created";
    return false;
  }
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
    // The connection handle does not exist yet, so the diagnostics are on its parent, the
    // environment.
    TakeError(SQL_HANDLE_ENV, env, "SQLAllocHandle");
    return false;
  }
  dbc_ = dbc;
  // The login timeout only takes effect when set before connecting. ODBC passes integer attributes
  // in the pointer argument itself.
  SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                    reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeoutSeconds)), 0);
  SQLSetConnectAttr(dbc, SQL_ATTR_ODBC_CURSORS, reinterpret_cast<SQLPOINTER>(SQL_CUR_USE_DRIVER), 0);
  std::u16string text = Wide(connectionString);
  SQLRETURN rc;
  {
    // The SQLite driver creates a new database file with no mode of ours;
    // SQLite gives its -wal, -shm and -journal files the database's mode.
    PrivateUmask privateFiles;
    rc = SQLDriverConnectW(dbc, nullptr, reinterpret_cast<SQLWCHAR*>(text.data()),
                           static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  }
  if (!SQL_SUCCEEDED(rc)) {
    // The diagnostics belong to the handle and must be read before it is freed.
    TakeError(SQL_HANDLE_DBC, dbc, "SQLDriverConnect");
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    dbc_ = nullptr;
    return false;
  }
  connected_ = true;
  SQLWCHAR name[128] = {};
  SQLSMALLINT length = 0;
  if (SQL_SUCCEEDED(SQLGetInfoW(dbc, SQL_DBMS_NAME, name, sizeof(name), &length))) {
    // SQLGetInfoW reports bytes, not characters: 12 bytes for "SQLite" are 6 units.
    size_t chars = std::min<size_t>(static_cast<size_t>(length) / sizeof(SQLWCHAR), std::size(name) - 1);
    dbmsName_ = Utf16ToUtf8(std::u16string_view(reinterpret_cast<char16_t*>(name), chars));
  }
  dialect_ = DialectFromDbmsName(dbmsName_);
  if (dialect_ == Dialect::kSqlite) {
    // The file may be named by either attribute. The name is kept so that Disconnect releases the
    // same file.
    heldFile_ = ConnectionAttribute(connectionString, "Database");
    if (heldFile_.empty()) heldFile_ = ConnectionAttribute(connectionString, "DBQ");
    HoldDatabaseFile(heldFile_);
  }
  return true;
}

// Does nothing without a handle, so the destructor may follow an explicit call. Statements made
// from this connection must be destroyed first, because SQLDisconnect drops their handles.
void OdbcConnection::Disconnect() {
  if (dbc_ == nullptr) return;
  if (connected_) SQLDisconnect(static_cast<SQLHDBC>(dbc_));
  SQLFreeHandle(SQL_HANDLE_DBC, static_cast<SQLHDBC>(dbc_));
  dbc_ = nullptr;
  connected_ = false;
  ReleaseDatabaseFile(heldFile_);
  heldFile_.clear();
}

// No connection counts as dead, but a driver that cannot answer the question counts as alive.
bool OdbcConnection::IsDead() const {
  if (!connected_) return true;
  SQLUINTEGER dead = SQL_CD_FALSE;
  if (!SQL_SUCCEEDED(
          SQLGetConnectAttr(static_cast<SQLHDBC>(dbc_), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)))
    return false;
  return dead == SQL_CD_TRUE;
}

bool OdbcConnection::SetAutoCommit(bool on) {
  if (!connected_) return false;
  SQLULEN value = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
  if (SQL_SUCCEEDED(SQLSetConnectAttr(static_cast<SQLHDBC>(dbc_), SQL_ATTR_AUTOCOMMIT,
                                      reinterpret_cast<SQLPOINTER>(value), 0)))
    return true;
  TakeError(SQL_HANDLE_DBC, dbc_, "SQLSetConnectAttr");
  return false;
}

bool OdbcConnection::EndTransaction(bool commit) {
  if (!connected_) return false;
  if (SQL_SUCCEEDED(
          SQLEndTran(SQL_HANDLE_DBC, static_cast<SQLHDBC>(dbc_), commit ? SQL_COMMIT : SQL_ROLLBACK)))
    return true;
  TakeError(SQL_HANDLE_DBC, dbc_, "SQLEndTran");
  return false;
}

// The temporary statement is freed on return, which also closes any cursor. Its error stays in
// this connection.
bool OdbcConnection::Execute(std::string_view sql) {
  auto statement = Prepare(sql);
  return statement->ok() && statement->Execute();
}

// Never returns null; a failed preparation shows in ok(). The statement keeps a reference to this
// connection, which must outlive it.
std::unique_ptr<OdbcStatement> OdbcConnection::Prepare(std::string_view sql) {
  return std::make_unique<OdbcStatement>(*this, sql);
}

}  // namespace corvane

/*
 * Prepares one SQL text, keeps copies of its parameter values and runs it as often as needed. The
 * Bind methods only fill params_; Execute hands those buffers to the driver, runs the statement
 * and notes whether it produced a result set. Fetch then steps through the rows, and GetText and
 * GetInt read columns of the current row. Failures go to the connection's last error, which is
 * shared with its other statements.
 */
#include "records/OdbcStatement.h"

#include <sql.h>
#include <sqlext.h>

#include "foundation/GbkCodec.h"

namespace corvane {

// Param::indicator is a long whose address goes to the driver as an SQLLEN pointer, so the two
// types must agree.
static_assert(sizeof(SQLLEN) == sizeof(long), "SQLLEN is a long on this platform");

// A constructor cannot return a failure, so each early return leaves prepared_ false and ok()
// reports it. The reason is in the connection's last error.
OdbcStatement::OdbcStatement(OdbcConnection& connection, std::string_view sql)
    : connection_(connection), sql_(sql) {
  if (!connection.IsConnected()) {
    connection.TakeError(SQL_HANDLE_DBC, nullptr, "not connected: statement");
    return;
  }
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(connection.handle()), &stmt))) {
    connection.TakeError(SQL_HANDLE_DBC, connection.handle(), "SQLAllocHandle");
    return;
  }
  stmt_ = stmt;
  std::u16string text = Utf8ToUtf16(sql);
  if (!SQL_SUCCEEDED(SQLPrepareW(stmt, reinterpret_cast<SQLWCHAR*>(text.data()),
                                 static_cast<SQLINTEGER>(text.size())))) {
    // The handle stays allocated after a failed prepare, since the diagnostics are read from it;
    // the destructor frees it.
    Fail("SQLPrepare");
    return;
  }
  prepared_ = true;
}

OdbcStatement::~OdbcStatement() {
  if (stmt_ != nullptr) SQLFreeHandle(SQL_HANDLE_STMT, static_cast<SQLHSTMT>(stmt_));
}

void OdbcStatement::Fail(std::string_view what) { connection_.TakeError(SQL_HANDLE_STMT, stmt_, what); }

// Returns the slot for a parameter number, reset to defaults so nothing of an earlier binding
// remains. Binding 3 first also creates blank slots 1 and 2, which need their own Bind call before
// Execute. Numbers below 1 use slot 1.
OdbcStatement::Param& OdbcStatement::Slot(int number) {
  if (number < 1) number = 1;
  while (params_.size() < static_cast<size_t>(number)) params_.emplace_back();
  Param& p = params_[static_cast<size_t>(number) - 1];
  p = Param{};
  return p;
}

void OdbcStatement::BindText(int number, std::string_view utf8) {
  Param& p = Slot(number);
  p.cType = SQL_C_WCHAR;
  p.text = Utf8ToUtf16(utf8);
  // Sizes here are in UTF-16 units: 4000 units still go as ordinary wide text, 4001 as the long
  // type.
  p.sqlType = p.text.size() > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
  // The column size is kept at 1 or more, as drivers may refuse zero. The indicator still gives an
  // empty text its true length of 0.
  p.columnSize = std::max<size_t>(p.text.size(), 1);
  // The indicator counts bytes, so a text of three units gives 6.
  p.indicator = static_cast<long>(p.text.size() * sizeof(char16_t));
}

void OdbcStatement::BindTimestampText(int number, std::string_view text) {
  BindText(number, text);
  Param& p = params_[static_cast<size_t>(number) - 1];
  p.sqlType = SQL_TYPE_TIMESTAMP;
  // The length of "YYYY-MM-DD hh:mm:ss", without fractional seconds.
  p.columnSize = 19;
}

void OdbcStatement::BindInt(int number, long long value) {
  Param& p = Slot(number);
  p.cType = SQL_C_SBIGINT;
  // The buffer is 64 bits wide either way; only the declared SQL type changes. 2147483647 is
  // declared as INTEGER and 2147483648 as BIGINT.
  p.sqlType = (value >= INT32_MIN && value <= INT32_MAX) ? SQL_INTEGER : SQL_BIGINT;
  p.integer = value;
  p.indicator = 0;
}

void OdbcStatement::BindNull(int number) {
  Param& p = Slot(number);
  p.cType = SQL_C_WCHAR;
  p.sqlType = SQL_WVARCHAR;
  p.columnSize = 1;
  // The indicator alone marks the NULL; the text buffer is ignored.
  p.indicator = SQL_NULL_DATA;
}

// Binds every slot anew on each run, because a Bind call since the last run may have moved a text
// buffer. The driver keeps the addresses and reads the values during SQLExecute, so params_ must
// not change in between.
bool OdbcStatement::Execute() {
  if (!ok()) return false;
  CloseCursor();
  auto stmt = static_cast<SQLHSTMT>(stmt_);
  SQLFreeStmt(stmt, SQL_RESET_PARAMS);
  for (size_t i = 0; i < params_.size(); ++i) {
    Param& p = params_[i];
    SQLPOINTER value = nullptr;
    SQLLEN bufferLength = 0;
    if (p.cType == SQL_C_WCHAR) {
      value = p.text.data();
      bufferLength = static_cast<SQLLEN>((p.text.size() + 1) * sizeof(char16_t));
    } else {
      value = &p.integer;
    }
    SQLRETURN rc = SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, p.cType,
                                    p.sqlType, p.columnSize, 0, value, bufferLength, &p.indicator);
    if (!SQL_SUCCEEDED(rc)) {
      Fail("SQLBindParameter");
      return false;
    }
  }
  SQLRETURN rc = SQLExecute(stmt);
  if (rc == SQL_NO_DATA) return true;  // a searched UPDATE/DELETE that matched nothing
  if (!SQL_SUCCEEDED(rc)) {
    Fail("SQLExecute");
    return false;
  }
  SQLSMALLINT columns = 0;
  // Only a statement with result columns opens a cursor. After an UPDATE, Fetch therefore returns
  // false without asking the driver.
  cursorOpen_ = SQL_SUCCEEDED(SQLNumResultCols(stmt, &columns)) && columns > 0;
  return true;
}

long long OdbcStatement::RowCount() {
  SQLLEN count = -1;
  if (stmt_ == nullptr || !SQL_SUCCEEDED(SQLRowCount(static_cast<SQLHSTMT>(stmt_), &count))) return -1;
  return count;
}

// False means either the end of the rows or a failure; only a failure writes the last error.
bool OdbcStatement::Fetch() {
  if (!cursorOpen_) return false;
  SQLRETURN rc = SQLFetch(static_cast<SQLHSTMT>(stmt_));
  if (rc == SQL_NO_DATA) return false;
  if (!SQL_SUCCEEDED(rc)) {
    Fail("SQLFetch");
    return false;
  }
  return true;
}

int OdbcStatement::ColumnCount() {
  SQLSMALLINT columns = 0;
  if (stmt_ == nullptr || !SQL_SUCCEEDED(SQLNumResultCols(static_cast<SQLHSTMT>(stmt_), &columns))) return 0;
  return columns;
}

std::string OdbcStatement::ColumnName(int column) {
  SQLWCHAR name[256] = {};
  SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
  SQLULEN size = 0;
  if (!SQL_SUCCEEDED(SQLDescribeColW(static_cast<SQLHSTMT>(stmt_), static_cast<SQLUSMALLINT>(column), name,
                                     static_cast<SQLSMALLINT>(std::size(name)), &length, &type, &size,
                                     &digits, &nullable)))
    return {};
  if (length > static_cast<SQLSMALLINT>(std::size(name)) - 1)
    length = static_cast<SQLSMALLINT>(std::size(name)) - 1;
  return Utf16ToUtf8(std::u16string_view(reinterpret_cast<char16_t*>(name), static_cast<size_t>(length)));
}

// True for whole-number and bit columns only; decimal and floating-point types give false.
bool OdbcStatement::ColumnIsNumeric(int column) {
  SQLLEN type = 0;
  if (!SQL_SUCCEEDED(SQLColAttribute(static_cast<SQLHSTMT>(stmt_), static_cast<SQLUSMALLINT>(column),
                                     SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &type)))
    return false;
  switch (type) {
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT:
    case SQL_BIGINT:
    case SQL_BIT:
      return true;
    default:
      return false;
  }
}

// Reads the value in pieces, since each SQLGetData call continues where the last one stopped. The
// indicator gives the bytes left before the call, or SQL_NO_TOTAL, so a larger count means a full
// buffer of 511 units plus a terminator. A value of 1200 units arrives as 511, 511 and 178.
std::optional<std::string> OdbcStatement::GetText(int column) {
  std::u16string value;
  char16_t buffer[512];
  for (;;) {
    SQLLEN indicator = 0;
    SQLRETURN rc = SQLGetData(static_cast<SQLHSTMT>(stmt_), static_cast<SQLUSMALLINT>(column), SQL_C_WCHAR,
                              buffer, sizeof(buffer), &indicator);
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) {
      Fail("SQLGetData");
      return std::nullopt;
    }
    if (indicator == SQL_NULL_DATA) return std::nullopt;
    size_t capacity = std::size(buffer) - 1;
    size_t got = (indicator == SQL_NO_TOTAL || static_cast<size_t>(indicator) / sizeof(char16_t) > capacity)
                     ? capacity
                     : static_cast<size_t>(indicator) / sizeof(char16_t);
    value.append(buffer, got);
    if (rc == SQL_SUCCESS) break;  // SQL_SUCCESS_WITH_INFO: more follows
  }
  return Utf16ToUtf8(value);
}

// NULL and a failed read or conversion both give nullopt, but only the failure sets the last
// error.
std::optional<long long> OdbcStatement::GetInt(int column) {
  SQLBIGINT value = 0;
  SQLLEN indicator = 0;
  SQLRETURN rc = SQLGetData(static_cast<SQLHSTMT>(stmt_), static_cast<SQLUSMALLINT>(column), SQL_C_SBIGINT,
                            &value, sizeof(value), &indicator);
  if (!SQL_SUCCEEDED(rc)) {
    Fail("SQLGetData");
    return std::nullopt;
  }
  if (indicator == SQL_NULL_DATA) return std::nullopt;
  return value;
}

// SQL_CLOSE discards pending rows and keeps the prepared statement, so it can be executed again.
void OdbcStatement::CloseCursor() {
  if (stmt_ != nullptr && cursorOpen_) SQLFreeStmt(static_cast<SQLHSTMT>(stmt_), SQL_CLOSE);
  cursorOpen_ = false;
}

}  // namespace corvane

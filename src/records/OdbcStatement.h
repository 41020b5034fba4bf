// One prepared ODBC statement: parameters bound as wide text (SQL_C_WCHAR)
// or integers, executed any number of times, result columns read as UTF-8.
// Created by OdbcConnection::Prepare; same threading as its connection.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/OdbcConnection.h"

namespace corvane {

class OdbcStatement {
 public:
  OdbcStatement(OdbcConnection& connection, std::string_view sql);
  ~OdbcStatement();
  OdbcStatement(const OdbcStatement&) = delete;
  OdbcStatement& operator=(const OdbcStatement&) = delete;

  bool ok() const { return stmt_ != nullptr && prepared_; }
  const std::string& sql() const { return sql_; }

  // Parameters are numbered from 1; the values are copied, so temporaries
  // are fine. Binding replaces what the number held before.
  void BindText(int number, std::string_view utf8);
  // Text for a date-and-time column ("%Y-%m-%d %H:%M:%S").
  void BindTimestampText(int number, std::string_view text);
  void BindInt(int number, long long value);
  void BindNull(int number);

  // Runs the statement with the bound values; closes an open cursor first.
  bool Execute();
  // Rows changed by the last Execute (-1 when the driver does not know).
  long long RowCount();

  // Result rows: Fetch until false; columns are numbered from 1.
  bool Fetch();
  int ColumnCount();
  std::string ColumnName(int column);
  bool ColumnIsNumeric(int column);
  // The value as text, nullopt for NULL (or a read error).
  std::optional<std::string> GetText(int column);
  std::optional<long long> GetInt(int column);
  void CloseCursor();

  const OdbcError& lastError() const { return connection_.lastError(); }

 private:
  struct Param {
    short cType = 0;
    short sqlType = 0;
    unsigned long columnSize = 0;
    std::u16string text;
    long long integer = 0;
    long indicator = 0;
  };
  Param& Slot(int number);
  void Fail(std::string_view what);

  OdbcConnection& connection_;
  std::string sql_;
  void* stmt_ = nullptr;
  bool prepared_ = false;
  bool cursorOpen_ = false;
  std::deque<Param> params_;  // stable addresses for the driver
};

}  // namespace corvane

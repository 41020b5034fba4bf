/*
 * Loads a time slice of one record table into memory as text, to be written to a file before those
 * rows are deleted. The largest key read goes back to the caller, who can use it to confine the
 * deletion to the rows that were read.
 */
#include "siblings/datawarden/TableRange.h"

#include <algorithm>

#include "records/OdbcStatement.h"

namespace corvane::datawarden {

bool ReadTableRange(OdbcConnection& db, const siblings::RecordTable& table, const std::string& from,
                    const std::string& to, siblings::ExportRow* header, std::vector<siblings::ExportRow>* rows,
                    long long* lastKey, std::string* error) {
  header->clear();
  rows->clear();
  *lastKey = -1;
  // The key first, for lastKey; then every column as the table has them.
  std::string sql = std::string("SELECT ") + table.key + ", * FROM " + table.name + " WHERE " + table.time + " < ?";
  if (!from.empty()) sql += std::string(" AND ") + table.time + " >= ?";
  sql += std::string(" ORDER BY ") + table.key;
  auto s = db.Prepare(sql);
  if (s->ok()) {
    s->BindTimestampText(1, to);
    // The second marker exists only when `from` is given, so this test must match the one that
    // built the SQL.
    if (!from.empty()) s->BindTimestampText(2, from);
  }
  if (!s->ok() || !s->Execute()) {
    *error = "读取 " + std::string(table.name) + " 失败: " + db.lastError().text;
    return false;
  }
  const int columns = s->ColumnCount();
  // Column 1 is the extra key, so header and cells both start at 2 and stay aligned.
  for (int c = 2; c <= columns; ++c) header->push_back(s->ColumnName(c));
  while (s->Fetch()) {
    *lastKey = std::max(*lastKey, s->GetInt(1).value_or(-1));
    siblings::ExportRow row;
    for (int c = 2; c <= columns; ++c) row.push_back(s->GetText(c).value_or(""));
    rows->push_back(std::move(row));
  }
  return true;
}

}  // namespace corvane::datawarden

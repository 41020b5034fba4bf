/*
 * Copies table rows between two open databases in committed batches and compares the counts
 * afterwards. MigrateRows first checks the rights and creates the target's tables, then makes one
 * pass that records each table's largest key and counts, before a second pass copies page by page
 * through InsertRows. A last pass counts the target again. The passes rely on CopiedTables keeping
 * one fixed order, because the report's tables and the recorded keys are matched to it by index.
 * Batches committed before a failure or a stop remain in the target.
 */
#include "siblings/dataforge/MigrateRows.h"

#include <algorithm>
#include <array>
#include <set>

#include "records/DbTables.h"
#include "records/OdbcStatement.h"
#include "siblings/common/SiblingRights.h"

namespace corvane::dataforge {
namespace {

using corvane::ColumnKind;

// A table as the copy sees it: the counter key and every other column.
struct CopiedTable {
  std::string name;
  // Used to page through the source and never inserted, so the target assigns its own numbers.
  std::string key;
  std::vector<ColumnDef> columns;
};

const std::vector<CopiedTable>& CopiedTables() {
  // Built once on first use from the shared table definitions, so a column added there is copied
  // without a change here.
  static const std::vector<CopiedTable> tables = [] {
    std::vector<CopiedTable> out;
    for (const TableDef& def : TableDefinitions()) {
      CopiedTable table{def.name, {}, {}};
      for (const ColumnDef& column : def.columns) {
        if (column.kind == ColumnKind::kCounter) table.key = column.name;
        else table.columns.push_back(column);
      }
      out.push_back(std::move(table));
    }
    return out;
  }();
  return tables;
}

using Row = std::vector<std::optional<std::string>>;

// Runs a query for a single number. No result means that the query failed, while a NULL value
// counts as 0. A negative `bound` means that the SQL has no parameter to bind.
std::optional<long long> Number(OdbcConnection& db, const std::string& sql, long long bound = -1) {
  auto s = db.Prepare(sql);
  if (!s->ok()) return std::nullopt;
  if (bound >= 0) s->BindInt(1, bound);
  if (!s->Execute() || !s->Fetch()) return std::nullopt;
  return s->GetInt(1).value_or(0);
}

std::string ColumnList(const CopiedTable& table) {
  std::string list;
  for (const ColumnDef& c : table.columns) list += (list.empty() ? "" : ", ") + std::string(c.name);
  return list;
}

// For two columns and two rows the values part is "(?, ?), (?, ?)". The columns come in the order
// of ColumnList, which BindRow and the SELECT in MigrateRows follow as well.
std::string InsertSql(const CopiedTable& table, size_t rows) {
  std::string one = "(";
  for (size_t i = 0; i < table.columns.size(); ++i) one += i ? ", ?" : "?";
  one += ")";
  std::string sql = "INSERT INTO " + table.name + " (" + ColumnList(table) + ") VALUES ";
  for (size_t r = 0; r < rows; ++r) sql += (r ? ", " : "") + one;
  return sql;
}

void BindRow(OdbcStatement& s, const CopiedTable& table, const Row& row, int first) {
  for (size_t c = 0; c < table.columns.size(); ++c) {
    // Parameters count from 1 through the whole statement: with 5 columns the third row starts at
    // 2 * 5 + 1 = 11.
    const int n = first + static_cast<int>(c);
    const auto& value = row[c];
    const ColumnKind kind = table.columns[c].kind;
    const bool text = kind == ColumnKind::kText || kind == ColumnKind::kLongText;
    // An empty string is a real value only in a text column; in a number or time column it is
    // stored as NULL.
    if (!value || (!text && value->empty())) {
      s.BindNull(n);
    } else if (kind == ColumnKind::kInteger) {
      s.BindInt(n, std::stoll(*value));
    } else if (kind == ColumnKind::kTimestamp) {
      // "YYYY-MM-DD HH:MM:SS" is 19 characters, so a fraction of a second after it is cut off.
      s.BindTimestampText(n, value->size() > 19 ? value->substr(0, 19) : *value);
    } else {
      s.BindText(n, *value);
    }
  }
}

// Inserts `rows` with statements of up to `perStatement` rows each.
bool InsertRows(OdbcConnection& target, const CopiedTable& table, const std::vector<Row>& rows,
                int perStatement, std::string* error) {
  // Prepared at the first full-sized group and reused for the others; a shorter last group needs
  // SQL of its own. With 50 per statement, 120 rows go as 50, 50 and 20. An empty `rows` runs
  // nothing and succeeds.
  std::unique_ptr<OdbcStatement> full;
  for (size_t at = 0; at < rows.size();) {
    const size_t n = std::min(rows.size() - at, static_cast<size_t>(perStatement));
    std::unique_ptr<OdbcStatement> partial;
    OdbcStatement* s = nullptr;
    if (n == static_cast<size_t>(perStatement)) {
      if (!full) full = target.Prepare(InsertSql(table, n));
      s = full.get();
    } else {
      partial = target.Prepare(InsertSql(table, n));
      s = partial.get();
    }
    if (!s->ok()) {
      *error = target.lastError().text;
      return false;
    }
    for (size_t r = 0; r < n; ++r) BindRow(*s, table, rows[at + r], static_cast<int>(r * table.columns.size()) + 1);
    if (!s->Execute()) {
      *error = target.lastError().text;
      return false;
    }
    at += n;
  }
  return true;
}

std::set<std::string> TargetNames(OdbcConnection& target) {
  std::set<std::string> names;
  auto s = target.Prepare("SELECT UserName FROM admin");
  if (s->ok() && s->Execute())
    while (s->Fetch()) names.insert(s->GetText(1).value_or(""));
  return names;
}

}  // namespace

bool MayChangeDatabase(const LoginState& state, std::optional<bool> configuredHasAccounts) {
  return IsAdmin(state) || !configuredHasAccounts.value_or(false);
}

std::string MigrateReport::Summary() const {
  std::string text;
  for (const TableCopy& t : tables)
    text += t.table + ": 源 " + std::to_string(t.source) + " 条, 复制 " + std::to_string(t.copied) + " 条" +
            (t.skipped ? ", 跳过已有用户 " + std::to_string(t.skipped) + " 个" : "") + ", 目标 " +
            std::to_string(t.targetBefore) + " -> " + std::to_string(t.targetAfter) + "\n";
  if (!ok) text += (stopped ? "迁移已停止: " : "迁移失败: ") + error;
  else text += "迁移完成, 记录数核对无误。";
  return text;
}

MigrateReport MigrateRows(const LoginState& state, std::optional<bool> configuredHasAccounts,
                          OdbcConnection& source, OdbcConnection& target,
                          const MigrateOptions& options) {
  MigrateReport report;
  // Returns the report as filled so far, so the summary still shows the counts reached before the
  // failure.
  const auto fail = [&](std::string error) {
    report.error = std::move(error);
    return report;
  };
  if (!MayChangeDatabase(state, configuredHasAccounts)) return fail(std::string(siblings::kAdminOnlySettings));
  if (!source.IsConnected() || !target.IsConnected()) return fail("数据库未打开");
  std::string error;
  // Must come before the counting below, which would fail on a table the target does not have yet.
  if (!CreateTables(target, &error)) return fail("目标数据库建表失败: " + error);

  // What there is to copy, and what the target holds before.
  std::vector<long long> lastKey;
  long long total = 0;
  for (const CopiedTable& table : CopiedTables()) {
    TableCopy copy;
    copy.table = table.name;
    // COALESCE turns the NULL that MAX gives for an empty table into 0.
    auto maxKey = Number(source, std::string("SELECT COALESCE(MAX(") + table.key + "), 0) FROM " + table.name);
    auto before = Number(target, std::string("SELECT COUNT(*) FROM ") + table.name);
    if (!maxKey) return fail("读取源数据库 " + copy.table + " 失败: " + source.lastError().text);
    if (!before) return fail("读取目标数据库 " + copy.table + " 失败: " + target.lastError().text);
    // Counted up to the recorded key and not over the whole table, so rows added to the source
    // during the run do not upset the final comparison.
    auto count = Number(source, std::string("SELECT COUNT(*) FROM ") + table.name + " WHERE " + table.key + " <= ?",
                        *maxKey);
    if (!count) return fail("读取源数据库 " + copy.table + " 失败: " + source.lastError().text);
    copy.source = *count;
    copy.targetBefore = *before;
    // Tables are all checked in this pass, before any row is copied. The admin table is exempt
    // because accounts the target already has are skipped by name.
    if (copy.targetBefore > 0 && copy.source > 0 && !options.append && copy.table != "admin")
      return fail("目标数据库的 " + copy.table + " 已有 " + std::to_string(copy.targetBefore) +
                  " 条记录; 确认要追加时请选择追加");
    lastKey.push_back(*maxKey);
    total += copy.source;
    report.tables.push_back(copy);
  }

  long long done = 0;
  const int perTransaction = std::max(1, options.rowsPerTransaction);
  // At least 1, since with 0 the loop in InsertRows would never advance.
  const int perStatement = std::clamp(options.rowsPerStatement, 1, 50);
  for (size_t t = 0; t < CopiedTables().size(); ++t) {
    const CopiedTable& table = CopiedTables()[t];
    TableCopy& copy = report.tables[t];
    const std::set<std::string> existingNames =
        table.name == std::string("admin") ? TargetNames(target) : std::set<std::string>{};
    // Pages by key rather than by offset: each run asks for the rows after the last key seen. With
    // 2500 rows and 1000 per transaction the pages hold 1000, 1000 and 500 rows, and an empty
    // fourth one ends the loop.
    auto select = source.Prepare(std::string("SELECT ") + table.key + ", " + ColumnList(table) + " FROM " +
                                 table.name + " WHERE " + table.key + " > ? AND " + table.key + " <= ? ORDER BY " +
                                 table.key + " LIMIT " + std::to_string(perTransaction));
    if (!select->ok()) return fail("读取源数据库 " + copy.table + " 失败: " + source.lastError().text);
    // Below 0, so that a row with key 0 is copied too.
    long long after = -1;
    while (true) {
      select->BindInt(1, after);
      select->BindInt(2, lastKey[t]);
      if (!select->Execute()) return fail("读取源数据库 " + copy.table + " 失败: " + source.lastError().text);
      std::vector<Row> rows;
      long long fetched = 0;
      while (select->Fetch()) {
        ++fetched;
        // Moves on for skipped rows as well; otherwise a page made up only of known accounts would
        // be read again without end.
        after = select->GetInt(1).value_or(after);
        Row row;
        // Column 1 of the result is the key, so the table's own columns start at 2.
        for (size_t c = 0; c < table.columns.size(); ++c) row.push_back(select->GetText(static_cast<int>(c) + 2));
        // The set is empty for tables other than admin. For admin this relies on UserName being
        // the first column after the key is left out; names are compared exactly, with regard to
        // case.
        if (!existingNames.empty() && row[0] && existingNames.count(*row[0])) {
          ++copy.skipped;
          continue;
        }
        rows.push_back(std::move(row));
      }
      // The same statement is bound and executed again for the next page, which ODBC refuses while
      // its cursor is open.
      select->CloseCursor();
      if (fetched == 0) break;
      // Makes the batch one transaction, so the target receives all of its rows or none.
      target.SetAutoCommit(false);
      const bool inserted = InsertRows(target, table, rows, perStatement, &error);
      const bool committed = inserted && target.EndTransaction(true);
      if (!committed) {
        // Still empty when the inserts succeeded and the commit itself failed.
        if (error.empty()) error = target.lastError().text;
        // Roll back before autocommit is turned on again: in ODBC, turning it on commits an open
        // transaction.
        target.EndTransaction(false);
        target.SetAutoCommit(true);
        return fail("写入目标数据库 " + copy.table + " 失败: " + error);
      }
      target.SetAutoCommit(true);
      copy.copied += static_cast<long long>(rows.size());
      // Counts skipped rows too, so that progress reaches the total, which includes them.
      done += fetched;
      // Asked after the commit, so a stop falls between batches and the rows reported as done are
      // dealt with for good.
      if (options.progress && !options.progress(copy.table, done, total)) {
        report.stopped = true;
        return fail("已复制 " + std::to_string(done) + " / " + std::to_string(total) + " 条");
      }
    }
  }

  // The count check: every row the source had is in the target now.
  for (size_t t = 0; t < CopiedTables().size(); ++t) {
    TableCopy& copy = report.tables[t];
    auto after = Number(target, std::string("SELECT COUNT(*) FROM ") + CopiedTables()[t].name);
    if (!after) return fail("读取目标数据库 " + copy.table + " 失败: " + target.lastError().text);
    copy.targetAfter = *after;
    // With 100 source rows, 3 of them skipped, 97 must have been copied and the target must have
    // grown by at least 97. More growth is accepted, since other stations may write to it
    // meanwhile.
    if (copy.copied + copy.skipped != copy.source || copy.targetAfter - copy.targetBefore < copy.copied)
      return fail(copy.table + " 的记录数不一致");
  }
  report.ok = true;
  return report;
}

}  // namespace corvane::dataforge

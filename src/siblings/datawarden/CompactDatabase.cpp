/*
 * Estimates and runs a compaction in the way each database engine offers it. PlanCompact only
 * reads figures and builds the text the user confirms. CompactDatabase does the work and checks
 * the administrator right itself, so it does not depend on a plan having been made. Both turn down
 * engines other than SQLite and PostgreSQL.
 */
#include "siblings/datawarden/CompactDatabase.h"

#include "records/OdbcStatement.h"
#include "siblings/common/RecordTables.h"
#include "siblings/common/SiblingRights.h"
#include "siblings/datawarden/TableStats.h"

namespace corvane::datawarden {
namespace {

std::optional<long long> Pragma(OdbcConnection& db, const char* sql) {
  auto s = db.Prepare(sql);
  if (!s->ok() || !s->Execute() || !s->Fetch()) return std::nullopt;
  return s->GetInt(1);
}

}  // namespace

CompactPlan PlanCompact(OdbcConnection& db) {
  CompactPlan plan;
  if (db.dialect() == Dialect::kSqlite) {
    auto pages = Pragma(db, "PRAGMA page_count");
    auto free = Pragma(db, "PRAGMA freelist_count");
    auto size = Pragma(db, "PRAGMA page_size");
    plan.supported = true;
    // The three figures are needed together; with one missing, both sizes stay -1 and the text
    // shows them as unknown. For example, 1000 pages of 4096 bytes with 250 free give 4096000
    // bytes now and 3072000 expected.
    if (pages && free && size) {
      plan.currentBytes = *pages * *size;
      plan.expectedBytes = (*pages - *free) * *size;
    }
    plan.description = "数据库文件现在 " + SizeText(plan.currentBytes) + ", 压缩后约 " +
                       SizeText(plan.expectedBytes) + "。压缩期间其他程序不能写入数据库。";
  } else if (db.dialect() == Dialect::kPostgres) {
    plan.supported = true;
    plan.description = "对 PingInfo, SnmpInfo, SmsLog 执行 VACUUM ANALYZE。";
  } else {
    plan.description = "此数据库不支持压缩: " + db.DbmsName();
  }
  return plan;
}

bool CompactDatabase(const LoginState& state, OdbcConnection& db, std::string* error) {
  if (!siblings::MayDeleteRecords(state)) {
    *error = siblings::kAdminOnlyDelete;
    return false;
  }
  if (db.dialect() == Dialect::kSqlite) {
    if (!db.Execute("VACUUM")) {
      *error = "压缩数据库失败: " + db.lastError().text;
      return false;
    }
    return true;
  }
  if (db.dialect() == Dialect::kPostgres) {
    // The first failure ends the loop; tables vacuumed before it stay done.
    for (const siblings::RecordTable& table : siblings::kRecordTables) {
      if (!db.Execute(std::string("VACUUM ANALYZE ") + table.name)) {
        *error = "VACUUM ANALYZE " + std::string(table.name) + " 失败: " + db.lastError().text;
        return false;
      }
    }
    return true;
  }
  *error = "此数据库不支持压缩: " + db.DbmsName();
  return false;
}

}  // namespace corvane::datawarden

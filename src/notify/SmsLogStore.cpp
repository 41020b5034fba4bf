/*
 * Keeps one ODBC connection behind a mutex and writes SMS rows through it. OpenStore must succeed
 * before RecordSms or UpdateSmsStatus can do anything; without a connection they log and return 0
 * or false. The ID that RecordSms returns is what UpdateSmsStatus later takes to set the outcome.
 */
#include "notify/SmsLogStore.h"

#include "foundation/TextUtil.h"
#include "notify/KestrelLog.h"
#include "records/ConnectionString.h"
#include "records/DbTables.h"
#include "records/OdbcConnection.h"
#include "records/OdbcStatement.h"

namespace corvane::kestrel {
namespace {

using corvane::Dialect;

// The marker order must match the Bind calls 1 to 4 in RecordSms.
constexpr const char* kInsert = "INSERT INTO SmsLog (Phone, Content, Result, SendTime) VALUES (?, ?, ?, ?)";

// The insert, and the query that reads its ID on the same connection (empty
// when the insert itself returns it).
struct InsertForm {
  std::string insert;
  std::string idQuery;
};

InsertForm InsertFormFor(Dialect dialect) {
  switch (dialect) {
    case Dialect::kSqlite:
      return {kInsert, "SELECT last_insert_rowid()"};
    case Dialect::kPostgres:
      return {std::string(kInsert) + " RETURNING ID", ""};
    case Dialect::kSqlServer:
      // NOCOUNT suppresses the insert's row count, which would otherwise come ahead of the
      // SELECT's result.
      return {std::string("SET NOCOUNT ON; ") + kInsert + "; SELECT CAST(SCOPE_IDENTITY() AS BIGINT)", ""};
    default:
      return {kInsert, "SELECT @@IDENTITY"};
  }
}

}  // namespace

// Constructor and destructor are defined here because unique_ptr needs the complete OdbcConnection
// to delete it, and the header only declares that class.
SmsLogStore::SmsLogStore() = default;
SmsLogStore::~SmsLogStore() { CloseStore(); }

bool SmsLogStore::OpenStore(const std::string& connectionString) {
  std::lock_guard lock(mutex_);
  // An open store keeps its connection even if a different string is passed; call CloseStore first
  // to switch databases.
  if (connection_) {
    KLOG_INFO("数据库已经是打开状态");
    return true;
  }
  auto connection = std::make_unique<OdbcConnection>();
  if (!connection->Connect(connectionString)) {
    const std::string why = connection->lastError().text;
    if (why.empty()) {
      KLOG_ERROR("ODBC Connection Faile! ");
    } else {
      KLOG_ERROR("ODBC Connection Faile! %s \nDSN: %s", why.c_str(),
                 MaskPassword(connectionString).c_str());
    }
    return false;
  }
  const Dialect dialect = connection->dialect();
  if (dialect == Dialect::kSqlite || dialect == Dialect::kPostgres) {
    std::string error;
    // A failure here is logged, and the store still opens.
    if (!CreateTables(*connection, &error)) KLOG_ERROR("Create SmsLog Faile! %s", error.c_str());
  }
  // The member is set only after a successful connect, so a failed attempt leaves the store
  // closed.
  connection_ = std::move(connection);
  return true;
}

bool SmsLogStore::IsOpen() {
  std::lock_guard lock(mutex_);
  return connection_ != nullptr;
}

long long SmsLogStore::RecordSms(const std::string& phone, const std::string& content, int result) {
  // The lock spans both the insert and the ID query. An insert by another thread between them
  // would change the ID that the connection reports.
  std::lock_guard lock(mutex_);
  if (!connection_) {
    KLOG_INFO("数据库未打开");
    return 0;
  }
  const InsertForm form = InsertFormFor(connection_->dialect());
  auto insert = connection_->Prepare(form.insert);
  if (!insert || !insert->ok()) {
    KLOG_ERROR("RecordSms Faile! %s \n SQL: %s", connection_->lastError().text.c_str(), form.insert.c_str());
    return 0;
  }
  insert->BindText(1, phone);
  insert->BindText(2, content);
  insert->BindInt(3, result);
  insert->BindTimestampText(4, LocalTimeText(kRecordTimeFormat));
  if (!insert->Execute()) {
    KLOG_ERROR("RecordSms Faile! %s \n SQL: %s", insert->lastError().text.c_str(), form.insert.c_str());
    return 0;
  }
  if (form.idQuery.empty()) {
    // The insert's own result row carries the ID here; no row or a null value gives 0.
    return insert->Fetch() ? insert->GetInt(1).value_or(0) : 0;
  }
  auto query = connection_->Prepare(form.idQuery);
  if (!query || !query->ok() || !query->Execute()) {
    KLOG_ERROR("RecordSms Faile! %s \n SQL: %s", connection_->lastError().text.c_str(), form.idQuery.c_str());
    return 0;
  }
  return query->Fetch() ? query->GetInt(1).value_or(0) : 0;
}

bool SmsLogStore::UpdateSmsStatus(long long id, int result) {
  std::lock_guard lock(mutex_);
  if (!connection_) {
    KLOG_INFO("数据库未打开");
    return false;
  }
  static constexpr const char* kUpdate = "UPDATE SmsLog SET Result = ? WHERE ID = ?";
  auto update = connection_->Prepare(kUpdate);
  if (update && update->ok()) {
    update->BindInt(1, result);
    update->BindInt(2, id);
    if (update->Execute()) return true;
  }
  KLOG_ERROR("UpdateSmsStatus Faile! %s \n SQL: %s", connection_->lastError().text.c_str(), kUpdate);
  return false;
}

void SmsLogStore::CloseStore() {
  std::lock_guard lock(mutex_);
  // Resetting an empty pointer does nothing, so the destructor may run this after an explicit
  // close.
  connection_.reset();
}

}  // namespace corvane::kestrel

#include "ResultDb.h"

#include "ConnectionString.h"
#include "Log.h"

namespace corvane::records {
namespace {

constexpr const char* kPingInsert =
    "INSERT INTO PingInfo (HostIP, RecordTime, MaxRTT, MinRTT, AveRTT, SendPackets, LostPackets, "
    "LostPacketRate, StateFlag, NetState, Remark, AssetNumber) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)";
constexpr const char* kSnmpInsert =
    "INSERT INTO SnmpInfo (HostIP, HostName, RecordTime, OID1, Value1, OID2, Value2, OID3, Value3) "
    "VALUES (?,?,?,?,?,?,?,?,?)";

}  // namespace

bool OpenDatabase(OdbcConnection& connection, const std::string& connectionString, int loginTimeoutSeconds) {
  if (!connection.Connect(connectionString, loginTimeoutSeconds)) {
    const std::string& text = connection.lastError().text;
    if (text.empty()) {
      MB_ERROR(true, "ODBC Connection Faile! ");
    } else {
      std::string detail = MaskPassword(text) + " DSN: " + MaskPassword(connectionString);
      MB_ERROR(true, "ODBC Connection Faile! %s", detail.c_str());
    }
    return false;
  }
  // SQLite opens its file lazily: read it once so that a file that is not a
  // database is refused now rather than at the first row.
  if (connection.dialect() == Dialect::kSqlite && !connection.Execute("SELECT count(*) FROM sqlite_master")) {
    std::string detail =
        MaskPassword(connection.lastError().text) + " DSN: " + MaskPassword(connectionString);
    MB_ERROR(true, "ODBC Connection Faile! %s", detail.c_str());
    connection.Disconnect();
    return false;
  }
  return true;
}

ResultDb::ResultDb(std::string connectionString, ResultDbOptions options)
    : connectionString_(std::move(connectionString)), options_(std::move(options)) {}

ResultDb::~ResultDb() { Close(); }

std::chrono::steady_clock::time_point ResultDb::Now() const {
  return options_.clock ? options_.clock() : std::chrono::steady_clock::now();
}

bool ResultDb::Open() {
  std::lock_guard lock(mutex_);
  if (open_) return true;
  auto connection = std::make_unique<OdbcConnection>();
  if (!OpenDatabase(*connection, connectionString_, options_.loginTimeoutSeconds)) return false;
  dialect_ = connection->dialect();
  connection_ = std::move(connection);
  open_ = true;
  dropped_ = 0;
  droppedThisOutage_ = 0;
  needReconnect_ = outage_ = retryRequested_ = stop_ = false;
  if (options_.writerThread) writer_ = std::thread(&ResultDb::WriterLoop, this);
  return true;
}

void ResultDb::Close() {
  std::thread writer;
  {
    std::lock_guard lock(mutex_);
    if (!open_) return;
    stop_ = true;
    writer = std::move(writer_);
  }
  changed_.notify_all();
  if (writer.joinable()) writer.join();
  std::lock_guard lock(mutex_);
  if (!queue_.empty() && connection_ && connection_->IsConnected()) FlushQueue();
  if (!queue_.empty()) {
    MB_ERROR(false, "Db closed: %zu result rows could not be written and are lost", queue_.size());
    queue_.clear();
  }
  pingInsert_.reset();
  snmpInsert_.reset();
  connection_.reset();
  open_ = false;
}

bool ResultDb::IsOpen() const {
  std::lock_guard lock(mutex_);
  return open_;
}

size_t ResultDb::QueuedRows() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

size_t ResultDb::DroppedRows() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

Dialect ResultDb::dialect() const { return dialect_; }

bool ResultDb::RecordPing(const PingRow& row) {
  std::lock_guard lock(mutex_);
  if (!open_) {
    MB_ERROR(true, "Db NOT Open");
    return false;
  }
  return Record(row);
}

bool ResultDb::RecordSnmp(const SnmpRow& row) {
  std::lock_guard lock(mutex_);
  if (row.hostIp.empty()) return false;
  if (!open_) {
    MB_WARNING(true, "Db NOT Open");
    return false;
  }
  if (!HasRecordableOid(row)) return false;
  return Record(row);
}

bool ResultDb::RetryNow() {
  std::lock_guard lock(mutex_);
  if (!open_) return queue_.empty();
  if (queue_.empty()) return true;
  if (writer_.joinable()) {
    retryRequested_ = true;
    changed_.notify_all();
    return false;
  }
  lastAttempt_ = Now();
  return Reconnect() && FlushQueue();
}

bool ResultDb::WaitIdle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return queue_.empty() && !inFlight_; });
}

bool ResultDb::Record(Row row) {
  if (writer_.joinable()) {
    Keep(std::move(row));
    changed_.notify_all();
    return true;
  }
  if (queue_.empty()) {
    if (Write(row)) return true;
    lastAttempt_ = Now();
    Keep(std::move(row));
    MB_WARNING(false,
               "Result rows are kept in memory (at most %zu) and written when the database answers again",
               options_.queueLimit);
    return false;
  }
  Keep(std::move(row));
  MaybeRetry();
  return queue_.empty();
}

void ResultDb::Keep(Row row) {
  if (options_.queueLimit == 0) {
    ++dropped_;
    return;
  }
  if (queue_.size() >= options_.queueLimit) {
    queue_.pop_front();
    ++frontSeq_;
    ++dropped_;
    if (droppedThisOutage_++ == 0)
      MB_WARNING(false, "Result row queue full (%zu rows): the oldest rows are dropped", options_.queueLimit);
  }
  queue_.push_back(std::move(row));
}

void ResultDb::MaybeRetry() {
  if (Now() - lastAttempt_ < options_.reconnectInterval) return;
  lastAttempt_ = Now();
  if (Reconnect()) FlushQueue();
}

bool ResultDb::Reconnect() {
  pingInsert_.reset();
  snmpInsert_.reset();
  auto connection = std::make_unique<OdbcConnection>();
  if (!OpenDatabase(*connection, connectionString_, options_.loginTimeoutSeconds)) return false;
  dialect_ = connection->dialect();
  connection_ = std::move(connection);
  return true;
}

void ResultDb::WriterLoop() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (queue_.empty()) {
      changed_.wait(lock);
      continue;
    }
    if (needReconnect_ && !retryRequested_ && Now() - lastAttempt_ < options_.reconnectInterval) {
      // Polled, because the clock may be a test's.
      changed_.wait_for(lock, std::chrono::milliseconds(200));
      continue;
    }
    const bool reconnect = needReconnect_;
    retryRequested_ = false;
    Row row = queue_.front();
    const auto seq = frontSeq_;
    inFlight_ = true;
    lock.unlock();
    bool ok = (!reconnect || Reconnect()) && Write(row);
    lock.lock();
    inFlight_ = false;
    if (ok) {
      needReconnect_ = false;
      if (frontSeq_ == seq) {  // not dropped meanwhile by a full queue
        queue_.pop_front();
        ++frontSeq_;
      }
      if (outage_) {
        ++writtenThisOutage_;
        if (queue_.empty()) {
          MB_INFO(false,
                  "Database answers again: %zu queued result rows written, %zu dropped while it was away",
                  writtenThisOutage_, droppedThisOutage_);
          outage_ = false;
          droppedThisOutage_ = 0;
        }
      }
    } else {
      needReconnect_ = true;
      lastAttempt_ = Now();
      if (!outage_) {
        outage_ = true;
        writtenThisOutage_ = 0;
        MB_WARNING(false,
                   "Result rows are kept in memory (at most %zu) and written when the database answers again",
                   options_.queueLimit);
      }
    }
    changed_.notify_all();
  }
}

bool ResultDb::FlushQueue() {
  size_t written = 0;
  while (!queue_.empty()) {
    if (!Write(queue_.front())) {
      if (written > 0)
        MB_INFO(false, "%zu queued result rows written, %zu still waiting", written, queue_.size());
      return false;
    }
    queue_.pop_front();
    ++frontSeq_;
    ++written;
  }
  MB_INFO(false, "Database answers again: %zu queued result rows written, %zu dropped while it was away",
          written, droppedThisOutage_);
  droppedThisOutage_ = 0;
  return true;
}

bool ResultDb::Write(const Row& row) {
  if (!connection_ || !connection_->IsConnected()) {
    MB_ERROR(true, "Write DB Faile! %s", "the connection is closed");
    return false;
  }
  OdbcStatement* statement = nullptr;
  if (const auto* ping = std::get_if<PingRow>(&row)) {
    if (!pingInsert_ || !pingInsert_->ok()) pingInsert_ = connection_->Prepare(kPingInsert);
    statement = pingInsert_.get();
    if (statement->ok()) {
      statement->BindText(1, ping->hostIp);
      statement->BindTimestampText(2, RecordTimeText(ping->checkedAt));
      statement->BindInt(3, ping->maxRtt);
      statement->BindInt(4, ping->minRtt);
      statement->BindInt(5, ping->avgRtt);
      statement->BindInt(6, ping->sent);
      statement->BindInt(7, ping->lost);
      statement->BindInt(8, ping->lossRate);
      statement->BindInt(9, ping->state);
      statement->BindText(10, NetStateText(ping->state));
      statement->BindText(11, PingRemark(*ping));
      statement->BindText(12, ping->deviceNo);
    }
  } else {
    const auto& snmp = std::get<SnmpRow>(row);
    if (!snmpInsert_ || !snmpInsert_->ok()) snmpInsert_ = connection_->Prepare(kSnmpInsert);
    statement = snmpInsert_.get();
    if (statement->ok()) {
      statement->BindText(1, snmp.hostIp);
      statement->BindText(2, snmp.hostName);
      statement->BindTimestampText(3, RecordTimeText(snmp.checkedAt));
      for (int i = 0; i < 3; ++i) {
        statement->BindText(4 + 2 * i, SnmpOidText(snmp.monitors[i]));
        statement->BindText(5 + 2 * i, snmp.monitors[i].value);
      }
    }
  }
  if (statement->ok() && statement->Execute()) return true;
  MB_ERROR(true, "Write DB Faile! %s", connection_->lastError().text.c_str());
  // A statement that failed to prepare is prepared again next time.
  if (!statement->ok()) {
    if (std::holds_alternative<PingRow>(row))
      pingInsert_.reset();
    else
      snmpInsert_.reset();
  }
  return false;
}

}  // namespace corvane::records

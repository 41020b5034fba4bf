#include "records/ResultDb.h"

#include <algorithm>

#include "records/ConnectionString.h"
#include "foundation/Log.h"

namespace corvane::records {
namespace {

constexpr const char* kPingInsert =
    "INSERT INTO PingInfo (HostIP, RecordTime, MaxRTT, MinRTT, AveRTT, SendPackets, LostPackets, "
    "LostPacketRate, StateFlag, NetState, Remark, AssetNumber) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)";
constexpr const char* kSnmpInsert =
    "INSERT INTO SnmpInfo (HostIP, HostName, RecordTime, OID1, Value1, OID2, Value2, OID3, Value3) "
    "VALUES (?,?,?,?,?,?,?,?,?)";

// Rows written in one transaction by the writer thread.
constexpr size_t kBatchRows = 500;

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
  if (open_) return connected_;
  open_ = true;
  dropped_ = 0;
  stop_ = false;
  reportedWaiting_ = false;
  for (Lane& lane : lanes_) lane = Lane(lane.table);
  if (!Reconnect())
    MB_WARNING(false,
               "The database does not answer: result rows are kept in memory (at most %zu per table) and "
               "written when it answers again",
               options_.queueLimit);
  if (options_.writerThread) writer_ = std::thread(&ResultDb::WriterLoop, this);
  ReportStatus();
  return connected_;
}

size_t ResultDb::Close() {
  std::thread writer;
  {
    std::lock_guard lock(mutex_);
    if (!open_) return 0;
    stop_ = true;
    writer = std::move(writer_);
  }
  changed_.notify_all();
  if (writer.joinable()) writer.join();
  std::lock_guard lock(mutex_);
  const bool queued = !lanes_[0].rows.empty() || !lanes_[1].rows.empty();
  // One more attempt: a database that came back since the last retry gets its rows.
  if (queued && !connected_) Reconnect();
  size_t lost = 0;
  for (Lane& lane : lanes_) {
    if (!lane.rows.empty() && connected_) Flush(lane);
    lost += lane.rows.size();
    lane.rows.clear();
  }
  if (lost > 0) MB_ERROR(false, "Db closed: %zu result rows could not be written and are lost", lost);
  pingInsert_.reset();
  snmpInsert_.reset();
  connection_.reset();
  open_ = false;
  connected_ = false;
  return lost;
}

bool ResultDb::IsOpen() const {
  std::lock_guard lock(mutex_);
  return open_ && connected_;
}

RecorderStatus ResultDb::Status() const {
  std::lock_guard lock(mutex_);
  return StatusLocked();
}

RecorderStatus ResultDb::StatusLocked() const {
  RecorderStatus status;
  status.connected = !open_ || connected_;
  status.holding = lanes_[0].failing || lanes_[1].failing;
  status.waitingRows = lanes_[0].rows.size() + lanes_[1].rows.size();
  status.droppedRows = dropped_;
  return status;
}

void ResultDb::ReportStatus() {
  RecorderStatus status = StatusLocked();
  const bool waiting = !status.connected || status.holding;
  if (waiting == reportedWaiting_) return;
  reportedWaiting_ = waiting;
  if (options_.onWaitingChange) options_.onWaitingChange(status);
}

size_t ResultDb::QueuedRows() const {
  std::lock_guard lock(mutex_);
  return lanes_[0].rows.size() + lanes_[1].rows.size();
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
  bool written = Record(row);
  ReportStatus();
  return written;
}

bool ResultDb::RecordSnmp(const SnmpRow& row) {
  std::lock_guard lock(mutex_);
  if (row.hostIp.empty()) return false;
  if (!open_) {
    MB_WARNING(true, "Db NOT Open");
    return false;
  }
  if (!HasRecordableOid(row)) return false;
  bool written = Record(row);
  ReportStatus();
  return written;
}

bool ResultDb::RetryNow() {
  std::lock_guard lock(mutex_);
  if (!open_) return true;
  if (lanes_[0].rows.empty() && lanes_[1].rows.empty()) return true;
  if (writer_.joinable()) {
    for (Lane& lane : lanes_) lane.retryRequested = true;
    changed_.notify_all();
    return false;
  }
  bool connected = Reconnect();
  bool ok = connected;
  for (Lane& lane : lanes_) {
    if (lane.rows.empty()) continue;
    lane.lastAttempt = Now();
    ok = connected && Flush(lane) && ok;
  }
  ReportStatus();
  return ok;
}

bool ResultDb::WaitIdle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout,
                           [this] { return lanes_[0].rows.empty() && lanes_[1].rows.empty() && !inFlight_; });
}

bool ResultDb::RetryDue(const Lane& lane) const {
  return !lane.failing || lane.retryRequested || Now() - lane.lastAttempt >= options_.reconnectInterval;
}

bool ResultDb::Record(Row row) {
  Lane& lane = LaneOf(row);
  Keep(lane, std::move(row));
  if (writer_.joinable()) {
    changed_.notify_all();
    return true;
  }
  if (!RetryDue(lane)) return false;
  if (lane.failing || !connected_) {
    lane.lastAttempt = Now();
    if (!Reconnect()) {
      Failed(lane);
      return false;
    }
  }
  Flush(lane);
  return lane.rows.empty();
}

void ResultDb::Keep(Lane& lane, Row row) {
  if (options_.queueLimit == 0) {
    ++dropped_;
    return;
  }
  if (lane.rows.size() >= options_.queueLimit) {
    lane.rows.pop_front();
    ++lane.frontSeq;
    ++dropped_;
    if (lane.dropped++ == 0)
      MB_WARNING(false, "Result row queue of %s full (%zu rows): the oldest rows are dropped", lane.table,
                 options_.queueLimit);
  }
  lane.rows.push_back(std::move(row));
  // The database is away (since Open, or found so by the other table's
  // rows): this table's rows wait for the same retry.
  if (!connected_ && !lane.failing) {
    lane.failing = true;
    lane.written = 0;
    lane.lastAttempt = connectAttempt_;
  }
}

void ResultDb::Failed(Lane& lane) {
  lane.lastAttempt = Now();
  if (lane.failing) return;
  lane.failing = true;
  lane.written = 0;
  MB_WARNING(false, "%s rows are kept in memory (at most %zu) and written when the database answers again",
             lane.table, options_.queueLimit);
}

void ResultDb::Written(Lane& lane, size_t count) {
  for (size_t i = 0; i < count && !lane.rows.empty(); ++i) {
    lane.rows.pop_front();
    ++lane.frontSeq;
  }
  if (!lane.failing) return;
  lane.written += count;
  if (!lane.rows.empty()) return;
  MB_INFO(false, "Database answers again: %zu queued %s rows written, %zu dropped while it was away",
          lane.written, lane.table, lane.dropped);
  lane.failing = false;
  lane.dropped = 0;
}

bool ResultDb::Flush(Lane& lane) {
  lane.retryRequested = false;
  while (!lane.rows.empty()) {
    if (!Write(lane.rows.front())) {
      if (LinkLost()) connected_ = false;
      Failed(lane);
      return false;
    }
    Written(lane, 1);
  }
  return true;
}

bool ResultDb::OpenLink() {
  pingInsert_.reset();
  snmpInsert_.reset();
  connection_.reset();
  auto connection = std::make_unique<OdbcConnection>();
  if (!OpenDatabase(*connection, connectionString_, options_.loginTimeoutSeconds)) return false;
  dialect_ = connection->dialect();
  connection_ = std::move(connection);
  return true;
}

bool ResultDb::Reconnect() {
  connectAttempt_ = Now();
  connected_ = OpenLink();
  return connected_;
}

bool ResultDb::LinkLost() const {
  return !connection_ || !connection_->IsConnected() || connection_->lastError().connectionLost ||
         connection_->IsDead();
}

void ResultDb::WriterLoop() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    Lane* lane = nullptr;
    bool waiting = false;
    for (size_t turn = 0; turn < 2 && lane == nullptr; ++turn) {
      Lane& candidate = lanes_[(nextLane_ + turn) % 2];
      if (candidate.rows.empty()) continue;
      if (RetryDue(candidate))
        lane = &candidate;
      else
        waiting = true;
    }
    if (lane == nullptr) {
      // Rows waiting for their retry are polled, because the clock may be a test's.
      if (waiting)
        changed_.wait_for(lock, std::chrono::milliseconds(200));
      else
        changed_.wait(lock);
      continue;
    }
    nextLane_ = (lane == &lanes_[0]) ? 1 : 0;
    const bool reconnect = lane->failing || !connected_;
    const auto attemptAt = Now();
    lane->retryRequested = false;
    const size_t count = std::min(lane->rows.size(), kBatchRows);
    std::vector<Row> rows(lane->rows.begin(), lane->rows.begin() + static_cast<long>(count));
    const auto seq = lane->frontSeq;
    inFlight_ = true;
    lock.unlock();
    const bool linked = !reconnect || OpenLink();
    const bool ok = linked && WriteBatch(rows);
    const bool lost = !ok && linked && LinkLost();
    lock.lock();
    inFlight_ = false;
    if (reconnect) {
      connectAttempt_ = attemptAt;
      connected_ = linked;
    }
    if (lost) connected_ = false;
    if (ok) {
      // Rows dropped meanwhile by a full queue are no longer at the front.
      size_t dropped = static_cast<size_t>(lane->frontSeq - seq);
      Written(*lane, count > dropped ? count - dropped : 0);
    } else {
      Failed(*lane);
    }
    ReportStatus();
    changed_.notify_all();
  }
}

bool ResultDb::WriteBatch(const std::vector<Row>& rows) {
  if (rows.size() == 1) return Write(rows.front());
  if (!connection_ || !connection_->IsConnected()) return Write(rows.front());  // logs and fails
  if (!connection_->SetAutoCommit(false)) {
    MB_ERROR(true, "Write DB Faile! %s", connection_->lastError().text.c_str());
    return false;
  }
  bool ok = true;
  for (const Row& row : rows) {
    if (!Write(row)) {
      ok = false;
      break;
    }
  }
  if (ok && !connection_->EndTransaction(true)) {
    MB_ERROR(true, "Write DB Faile! %s", connection_->lastError().text.c_str());
    ok = false;
  }
  if (!ok) connection_->EndTransaction(false);
  connection_->SetAutoCommit(true);
  return ok;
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

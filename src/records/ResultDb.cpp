/*
 * Turns ping and SNMP results into INSERTs over ODBC and keeps rows in memory while the database
 * is away. A record call queues its row in the lane of its table; then either the caller or the
 * writer thread takes a batch from the front, writes it, and applies the outcome to the lane under
 * the mutex. Rows leave a lane only once committed, refused for their values, dropped by a full
 * queue, or cleared at close. Sequence numbers tie a batch written without the lock back to a
 * queue that may have moved meanwhile. Open must come before recording, and Close joins the writer
 * before it touches the connection itself.
 */
#include "records/ResultDb.h"

#include <algorithm>

#include "foundation/JsonText.h"
#include "foundation/Log.h"
#include "records/ConnectionString.h"

namespace corvane {
namespace {

// Rows written in one transaction by the writer thread.
constexpr size_t kBatchRows = 500;

// One value of a row, in the INSERT's column order.
struct Field {
  enum Kind { kText, kTime, kInt };
  const char* column;
  Kind kind;
  // Used by kText and kTime; a kInt field leaves it empty and carries its value in `number`.
  std::string text;
  long long number = 0;
};

// The order here sets both the column list and the parameter numbers, because InsertSql and Bind
// walk the same vector. A column added here needs no change in either of them.
std::vector<Field> Fields(const PingRow& row) {
  return {{"HostIP", Field::kText, row.hostIp},
          {"RecordTime", Field::kTime, RecordTimeText(row.checkedAt)},
          {"MaxRTT", Field::kInt, {}, row.maxRtt},
          {"MinRTT", Field::kInt, {}, row.minRtt},
          {"AveRTT", Field::kInt, {}, row.avgRtt},
          {"SendPackets", Field::kInt, {}, row.sent},
          {"LostPackets", Field::kInt, {}, row.lost},
          {"LostPacketRate", Field::kInt, {}, row.lossRate},
          {"StateFlag", Field::kInt, {}, row.state},
          {"NetState", Field::kText, std::string(NetStateText(row.state))},
          {"Remark", Field::kText, PingRemark(row)},
          {"AssetNumber", Field::kText, row.deviceNo}};
}

std::vector<Field> Fields(const SnmpRow& row) {
  std::vector<Field> fields = {{"HostIP", Field::kText, row.hostIp},
                               {"HostName", Field::kText, row.hostName},
                               {"RecordTime", Field::kTime, RecordTimeText(row.checkedAt)}};
  static const char* const kColumns[3][2] = {{"OID1", "Value1"}, {"OID2", "Value2"}, {"OID3", "Value3"}};
  for (int i = 0; i < 3; ++i) {
    fields.push_back({kColumns[i][0], Field::kText, SnmpOidText(row.monitors[i])});
    fields.push_back({kColumns[i][1], Field::kText, row.monitors[i].value});
  }
  return fields;
}

// Only column names enter the SQL text; values travel as parameters. Fields HostIP and MaxRTT for
// PingInfo give "INSERT INTO PingInfo (HostIP, MaxRTT) VALUES (?,?)".
std::string InsertSql(const char* table, const std::vector<Field>& fields) {
  std::string columns, marks;
  for (const Field& field : fields) {
    columns += (columns.empty() ? "" : ", ") + std::string(field.column);
    marks += marks.empty() ? "?" : ",?";
  }
  return "INSERT INTO " + std::string(table) + " (" + columns + ") VALUES (" + marks + ")";
}

void Bind(OdbcStatement& statement, const std::vector<Field>& fields) {
  for (size_t i = 0; i < fields.size(); ++i) {
    // ODBC numbers parameters from 1, so fields[0] binds to the first "?".
    const int number = static_cast<int>(i) + 1;
    switch (fields[i].kind) {
      case Field::kText:
        statement.BindText(number, fields[i].text);
        break;
      case Field::kTime:
        statement.BindTimestampText(number, fields[i].text);
        break;
      case Field::kInt:
        statement.BindInt(number, fields[i].number);
        break;
    }
  }
}

// "HostIP=\"...\", MaxRTT=3, ..." for the log.
std::string ValuesText(const std::vector<Field>& fields) {
  // Text and time values go through JsonString, while integers are printed bare.
  std::string text;
  for (const Field& field : fields) {
    if (!text.empty()) text += ", ";
    text += std::string(field.column) + "=" +
            (field.kind == Field::kInt ? std::to_string(field.number) : JsonString(field.text));
  }
  return text;
}

}  // namespace

bool OpenDatabase(OdbcConnection& connection, const std::string& connectionString, int loginTimeoutSeconds) {
  if (!connection.Connect(connectionString, loginTimeoutSeconds)) {
    // The text is a reference into the connection, so it is used before anything else is run on
    // it.
    const std::string& text = connection.lastError().text;
    if (text.empty()) {
      MB_ERROR(true, "ODBC Connection Faile! ");
    } else {
      // Driver text and connection string are both masked before they reach the log.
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
    // Disconnecting comes after the error text has been read for the log; the caller gets false
    // and a closed connection.
    connection.Disconnect();
    return false;
  }
  return true;
}

ResultDb::ResultDb(std::string connectionString, ResultDbOptions options)
    : connectionString_(std::move(connectionString)), options_(std::move(options)) {}

// Close joins the writer thread; destroying a std::thread that is still joinable would end the
// process.
ResultDb::~ResultDb() { Close(); }

std::chrono::steady_clock::time_point ResultDb::Now() const {
  return options_.clock ? options_.clock() : std::chrono::steady_clock::now();
}

// A second call while open changes nothing and returns the current connection state. The return
// value is about the database only: after false the object is open all the same and accepts rows.
bool ResultDb::Open() {
  std::lock_guard lock(mutex_);
  if (open_) return connected_;
  open_ = true;
  dropped_ = 0;
  setAside_ = 0;
  stop_ = false;
  reportedWaiting_ = false;
  // Each run starts with fresh lanes: sequence numbers return to 0, and a commit left uncertain in
  // the last run is forgotten.
  for (Lane& lane : lanes_) lane = Lane(lane.table);
  if (!Reconnect())
    MB_WARNING(false,
               "The database does not answer: result rows are kept in memory (at most %zu per table) and "
               "written when it answers again",
               options_.queueLimit);
  // The first connection was made above, before the thread exists. The thread's first act is to
  // lock mutex_, which is held here, so it starts work only after Open returns.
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
    // The thread is moved out under the lock but joined without it, since WriterLoop needs the
    // mutex to apply its last batch and see stop_.
    writer = std::move(writer_);
  }
  changed_.notify_all();
  // stop_ is tested only at the top of the loop, so a batch under way is finished and applied
  // before the join returns.
  if (writer.joinable()) writer.join();
  std::lock_guard lock(mutex_);
  const bool queued = !lanes_[0].rows.empty() || !lanes_[1].rows.empty();
  // One more attempt: a database that came back since the last retry gets its rows.
  if (queued && !connected_) Reconnect();
  size_t lost = 0;
  for (Lane& lane : lanes_) {
    // If the link breaks while the first lane is flushed, Flush clears connected_ and the second
    // lane is counted as lost without another try.
    if (!lane.rows.empty() && connected_) Flush(lane);
    lost += lane.rows.size();
    lane.rows.clear();
  }
  if (lost > 0) MB_ERROR(false, "Db closed: %zu result rows could not be written and are lost", lost);
  // Statements go before the connection they were prepared on.
  pingInsert_.reset();
  snmpInsert_.reset();
  connection_.reset();
  open_ = false;
  connected_ = false;
  // The three counts do not overlap: 3 rows still queued, 2 dropped and 1 set aside return 6.
  return lost + dropped_ + setAside_;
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
  // A closed object counts as connected, so that not recording is not shown as an outage.
  status.connected = !open_ || connected_;
  status.holding = lanes_[0].failing || lanes_[1].failing;
  status.waitingRows = lanes_[0].rows.size() + lanes_[1].rows.size();
  status.droppedRows = dropped_;
  status.setAsideRows = setAside_;
  return status;
}

// Reports changes only, and the mutex must be held. If both tables fail in one outage there is one
// call when waiting begins, and another once the connection is back and both lanes have drained.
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

// Read without the mutex: dialect_ is atomic because the writer thread sets it in OpenLink while
// the lock is released.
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
  // A row without host is turned away silently, before the open check can log anything.
  if (row.hostIp.empty()) return false;
  if (!open_) {
    MB_WARNING(true, "Db NOT Open");
    return false;
  }
  // Such a row is not queued and appears in none of the counters.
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
    // The flag lets RetryDue pass before the interval is over; the thread clears it when it takes
    // the lane.
    for (Lane& lane : lanes_) lane.retryRequested = true;
    changed_.notify_all();
    return false;
  }
  bool connected = Reconnect();
  bool ok = connected;
  for (Lane& lane : lanes_) {
    if (lane.rows.empty()) continue;
    lane.lastAttempt = Now();
    // Flush stands before `ok` in the expression so that a failure of the first lane does not keep
    // the second from being tried. A refused row does not spoil the result, since it leaves the
    // queue too.
    ok = connected && Flush(lane) != Outcome::kFailed && ok;
  }
  ReportStatus();
  return ok;
}

bool ResultDb::WaitIdle(std::chrono::milliseconds timeout) {
  // The wait releases the mutex, which the writer needs to apply its batches. Rows set aside or
  // dropped also leave the lanes, so true means nothing is pending, not that each row was stored.
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout,
                           [this] { return lanes_[0].rows.empty() && lanes_[1].rows.empty() && !inFlight_; });
}

// A lane that is not failing is always due. With an interval of one minute, a lane that last
// failed at 10:00:00 is due again from 10:01:00 on, or earlier when a retry was requested.
bool ResultDb::RetryDue(const Lane& lane) const {
  return !lane.failing || lane.retryRequested || Now() - lane.lastAttempt >= options_.reconnectInterval;
}

bool ResultDb::Record(Row row) {
  Lane& lane = LaneOf(row);
  // The row is queued first even when it could be written at once, so it lines up behind older
  // rows and the order holds. A false result below therefore usually means "kept", not "lost".
  Keep(lane, std::move(row));
  if (writer_.joinable()) {
    changed_.notify_all();
    return true;
  }
  if (!RetryDue(lane)) return false;
  if (lane.failing || !connected_) {
    lane.lastAttempt = Now();
    if (!Reconnect()) {
      // Restarts the interval, so the following record calls only queue their rows instead of each
      // waiting for the login timeout.
      Failed(lane);
      return false;
    }
  }
  // Flush reports on the last row of the lane, which is the one just queued.
  return Flush(lane) == Outcome::kWritten;
}

void ResultDb::Keep(Lane& lane, Row row) {
  if (options_.queueLimit == 0) {
    ++dropped_;
    return;
  }
  if (lane.rows.size() >= options_.queueLimit) {
    lane.rows.pop_front();
    // frontSeq moves with each pop from the front; Apply depends on it to notice rows dropped
    // during a write. With a limit of 3 and a, b, c queued, d pushes out a, and the front is b
    // with its number one higher.
    ++lane.frontSeq;
    ++dropped_;
    // Logged for the first drop only, until EndHoldingIfDrained sets the count back to 0.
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
    // The interval runs from the last connection attempt, not from this row: after a failed
    // attempt at 0 s, a row arriving at 50 s is retried at 60 s, not at 110 s.
    lane.lastAttempt = connectAttempt_;
  }
}

void ResultDb::Failed(Lane& lane) {
  lane.lastAttempt = Now();
  // The time above is renewed on each failure, but the count and the warning belong to the start
  // of an outage only.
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
  // Counted before the drain check, whose log line prints the total.
  if (lane.failing) lane.written += count;
  EndHoldingIfDrained(lane);
}

void ResultDb::SetAside(Lane& lane) {
  if (lane.rows.empty()) return;
  lane.rows.pop_front();
  ++lane.frontSeq;
  ++setAside_;
  EndHoldingIfDrained(lane);
}

// One successful batch does not end the holding state; the lane must be empty, whether its last
// rows were written or set aside.
void ResultDb::EndHoldingIfDrained(Lane& lane) {
  if (!lane.failing || !lane.rows.empty()) return;
  MB_INFO(false, "Database answers again: %zu queued %s rows written, %zu dropped while it was away",
          lane.written, lane.table, lane.dropped);
  lane.failing = false;
  lane.dropped = 0;
}

ResultDb::Attempt ResultDb::NextAttempt(const Lane& lane) const {
  Attempt attempt;
  const size_t count = std::min(lane.rows.size(), kBatchRows);
  // Copied, not moved: the rows stay queued until Apply knows they are committed. A lane of 1200
  // rows goes out as 500, 500 and 200.
  attempt.rows.assign(lane.rows.begin(), lane.rows.begin() + static_cast<long>(count));
  attempt.seq = lane.frontSeq;
  attempt.uncertainTxid = lane.uncertainTxid;
  attempt.uncertainEnd = lane.uncertainEnd;
  return attempt;
}

// Works on the attempt and the connection only, never on a lane, so the writer thread can run it
// without the mutex.
ResultDb::AttemptOutcome ResultDb::RunAttempt(const Attempt& attempt) {
  AttemptOutcome outcome;
  // Preset so that the early return below reads as a failure and the lane waits for its next
  // retry.
  outcome.failed = true;
  size_t skip = 0;
  if (attempt.uncertainTxid) {
    // The last commit's answer was lost: ask whether it was made before writing again.
    const std::optional<bool> committed = TransactionCommitted(*attempt.uncertainTxid);
    if (!committed) return outcome;  // cannot tell yet: the rows wait
    outcome.resolved = true;
    if (*committed && attempt.uncertainEnd > attempt.seq) {
      // Example: the lost commit covered rows up to sequence 130 and the attempt starts at 100, so
      // 30 rows are skipped. Had 5 of them been dropped since, the attempt would start at 105 and
      // skip 25.
      skip = std::min<size_t>(attempt.rows.size(), static_cast<size_t>(attempt.uncertainEnd - attempt.seq));
      MB_INFO(false, "The commit whose answer was lost was made: %zu rows are not written again", skip);
    }
  }
  const std::vector<Row> rest(attempt.rows.begin() + static_cast<long>(skip), attempt.rows.end());
  const BatchOutcome batch = WriteBatch(rest, rest.size());
  outcome.committed = skip + batch.committed;
  outcome.refused = batch.refused;
  // When all rows were skipped, `rest` is empty and 0 < 0 is false, so the attempt counts as a
  // success.
  outcome.failed = batch.committed < rest.size() && !batch.refused;
  if (batch.uncertainTxid) {
    outcome.uncertainTxid = batch.uncertainTxid;
    outcome.uncertainEnd = attempt.seq + skip + batch.uncertainCount;
  }
  return outcome;
}

void ResultDb::Apply(Lane& lane, const Attempt& attempt, const AttemptOutcome& outcome) {
  // The old id is cleared before a new one is stored, because one attempt can settle a lost commit
  // and then lose the answer to its own.
  if (outcome.resolved) lane.uncertainTxid.reset();
  if (outcome.uncertainTxid) {
    lane.uncertainTxid = outcome.uncertainTxid;
    lane.uncertainEnd = outcome.uncertainEnd;
  }
  // Rows dropped meanwhile by a full queue are no longer at the front.
  const auto dropped = static_cast<size_t>(lane.frontSeq - attempt.seq);
  // Example: the attempt began at 100 and committed 50 rows, but 8 were dropped meanwhile.
  // frontSeq is 108, so only 42 are popped; popping 50 would discard rows that were never written.
  Written(lane, outcome.committed > dropped ? outcome.committed - dropped : 0);
  // The refused row follows the committed ones. If the full queue has already dropped it, frontSeq
  // is past that point and the row now in front must stay.
  if (outcome.refused && lane.frontSeq == attempt.seq + outcome.committed) SetAside(lane);
  if (outcome.failed) Failed(lane);
}

ResultDb::Outcome ResultDb::Flush(Lane& lane) {
  lane.retryRequested = false;
  Outcome last = Outcome::kWritten;
  // Each pass that does not fail removes at least one row, committed or set aside, so the loop
  // ends.
  while (!lane.rows.empty()) {
    const Attempt attempt = NextAttempt(lane);
    const AttemptOutcome outcome = RunAttempt(attempt);
    if (outcome.failed && LinkLost()) connected_ = false;
    Apply(lane, attempt, outcome);
    if (outcome.failed) return Outcome::kFailed;
    // A refusal counts only when it hit the last row of the batch. With 3 rows, 2 committed and
    // the third refused gives kRefused; if the second was refused, the third is still to come in
    // the next pass.
    last = outcome.refused && outcome.committed + 1 == attempt.rows.size() ? Outcome::kRefused : Outcome::kWritten;
  }
  return last;
}

// The answer decides about duplicates: true skips the rows, false writes them again, and nullopt
// leaves them waiting with the id kept.
std::optional<bool> ResultDb::TransactionCommitted(long long txid) {
  auto query = connection_ ? connection_->Prepare("SELECT txid_status(?)") : nullptr;
  if (query && query->ok()) {
    query->BindInt(1, txid);
    if (query->Execute() && query->Fetch()) {
      const std::optional<std::string> status = query->GetText(1);
      query->CloseCursor();
      if (status == "committed") return true;
      if (status != "in progress") return false;  // aborted, or too old to know
      MB_WARNING(false, "The transaction whose commit answer was lost is still open on the server");
      return std::nullopt;
    }
  }
  // "transaction ID ... is in the future": a server restarted after a crash
  // never logged it, so it was not committed.
  if (connection_ && connection_->lastError().sqlState == "22023") return false;
  MB_ERROR(true, "Write DB Faile! %s", connection_ ? connection_->lastError().text.c_str() : "no connection");
  return std::nullopt;
}

// On failure connection_ stays null, which Write and LinkLost check for. connected_ is left to the
// caller, since the writer thread runs this without the mutex.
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
  // Taken before connecting, so time spent on a login timeout counts towards the interval.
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
      // The search starts with the lane whose turn it is and falls back to the other when that one
      // is empty or not yet due.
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
      // Everything is checked afresh after a wake-up, including stop_, so a spurious wake-up does
      // no harm.
      continue;
    }
    nextLane_ = (lane == &lanes_[0]) ? 1 : 0;
    const bool reconnect = lane->failing || !connected_;
    const auto attemptAt = Now();
    // Cleared before the lock is released: a RetryNow that arrives during the write sets it again
    // and is not lost.
    lane->retryRequested = false;
    const Attempt attempt = NextAttempt(*lane);
    inFlight_ = true;
    // From here to the relock only the copied attempt and the connection are used, so record calls
    // can go on queueing while a statement hangs.
    lock.unlock();
    const bool linked = !reconnect || OpenLink();
    AttemptOutcome outcome;
    if (linked)
      outcome = RunAttempt(attempt);
    else
      outcome.failed = true;  // waits for the next retry
    // Asked before relocking, because it queries the connection and must not hold up the callers.
    const bool lost = outcome.failed && linked && LinkLost();
    lock.lock();
    inFlight_ = false;
    if (reconnect) {
      connectAttempt_ = attemptAt;
      connected_ = linked;
    }
    // Must follow the assignment above: a link that opened and then broke during the batch ends as
    // not connected.
    if (lost) connected_ = false;
    Apply(*lane, attempt, outcome);
    ReportStatus();
    // Wakes WaitIdle, which looks at the lanes this batch may have emptied.
    changed_.notify_all();
  }
}

ResultDb::BatchOutcome ResultDb::WriteBatch(const std::vector<Row>& rows, size_t count) {
  if (count == 0) return {};
  const bool postgres = connection_ && connection_->dialect() == Dialect::kPostgres;
  // On PostgreSQL even one row goes in a transaction of its own, for its id.
  if ((count == 1 && !postgres) || !connection_ || !connection_->IsConnected()) {  // the latter logs and fails
    // Without an explicit transaction the statement commits by itself, so the outcome of the
    // single row is the outcome of the batch.
    const Outcome outcome = Write(rows.front());
    return {outcome == Outcome::kWritten ? size_t{1} : 0, outcome == Outcome::kRefused, std::nullopt, 0};
  }
  if (!connection_->SetAutoCommit(false)) {
    MB_ERROR(true, "Write DB Faile! %s", connection_->lastError().text.c_str());
    return {};
  }
  std::optional<long long> txid;
  // Must follow SetAutoCommit(false); otherwise the id would be that of the query's own
  // transaction, not of the rows.
  if (postgres) txid = CurrentTransaction();
  size_t i = 0;
  Outcome outcome = Outcome::kWritten;
  // i is advanced even after a row that did not go through, so that row has index i - 1.
  for (; i < count && outcome == Outcome::kWritten; ++i) outcome = Write(rows[i]);
  if (outcome == Outcome::kWritten) {
    if (connection_->EndTransaction(true)) {
      connection_->SetAutoCommit(true);
      return {count, false, std::nullopt, 0};
    }
    MB_ERROR(true, "Write DB Faile! %s", connection_->lastError().text.c_str());
    // Only a broken link leaves the commit in doubt. With the link intact, or without an id to ask
    // about later, it is handled as an ordinary failure and rolled back.
    if (txid && LinkLost()) {
      // The server may have made the commit before the link broke.
      BatchOutcome uncertain;
      uncertain.uncertainTxid = txid;
      uncertain.uncertainCount = count;
      return uncertain;
    }
    outcome = Outcome::kFailed;
  }
  connection_->EndTransaction(false);
  connection_->SetAutoCommit(true);
  if (outcome != Outcome::kRefused) return {};
  // The rows before the refused one went with the rollback: write them again.
  const size_t refused = i - 1;
  // Example: of 5 rows the third is refused, so i is 3 and `refused` is 2. Rows 0 and 1 are
  // written in a new transaction and {2, true} is returned; the last two rows go with the next
  // attempt. If the first row is refused, the inner call has nothing to write.
  const BatchOutcome before = WriteBatch(rows, refused);
  // If the second pass falls short, its own result is returned without mentioning the refused row,
  // which stays queued and is tried again.
  if (before.committed < refused || before.refused || before.uncertainTxid) return before;
  return {refused, true, std::nullopt, 0};
}

std::optional<long long> ResultDb::CurrentTransaction() {
  auto query = connection_->Prepare("SELECT txid_current()");
  if (query->ok() && query->Execute() && query->Fetch()) {
    const std::optional<long long> txid = query->GetInt(1);
    query->CloseCursor();
    if (txid) return txid;
  }
  // Without it a lost commit answer may write the batch twice; the failed
  // statement has spoilt the transaction, so start a fresh one.
  connection_->EndTransaction(false);
  // The caller goes on without an id, so a failed commit of this batch is never reported as
  // uncertain.
  return std::nullopt;
}

ResultDb::Outcome ResultDb::Write(const Row& row) {
  if (!connection_ || !connection_->IsConnected()) {
    MB_ERROR(true, "Write DB Faile! %s", "the connection is closed");
    return Outcome::kFailed;
  }
  const bool ping = std::holds_alternative<PingRow>(row);
  const std::vector<Field> fields = ping ? Fields(std::get<PingRow>(row)) : Fields(std::get<SnmpRow>(row));
  std::unique_ptr<OdbcStatement>& insert = ping ? pingInsert_ : snmpInsert_;
  // Prepared once per connection and reused, since OpenLink discards both statements; only the
  // bound values change from row to row.
  if (!insert || !insert->ok()) insert = connection_->Prepare(InsertSql(ping ? "PingInfo" : "SnmpInfo", fields));
  if (insert->ok()) {
    Bind(*insert, fields);
    if (insert->Execute()) return Outcome::kWritten;
  }
  const OdbcError& error = connection_->lastError();
  MB_ERROR(true, "Write DB Faile! %s", error.text.c_str());
  // Only a statement that was prepared can be refused for its values. When preparing fails, the
  // row is not at fault and stays queued.
  if (insert->ok() && IsDataError(error, connection_->dialect())) {
    MB_ERROR(false, "%s row set aside, the database refuses its values: %s", ping ? "PingInfo" : "SnmpInfo",
             ValuesText(fields).c_str());
    return Outcome::kRefused;
  }
  // A statement that failed to prepare is prepared again next time.
  if (!insert->ok()) insert.reset();
  return Outcome::kFailed;
}

}  // namespace corvane

// ResultDb: the connection on which Meshboard writes its PingInfo and
// SnmpInfo rows, with one prepared INSERT per kind of row.
//
// A row that cannot be written (server gone, disk full, locked file) is
// logged and kept in a bounded in-memory queue, oldest first. The queue is
// written, in order, on a fresh connection at most once per
// `reconnectInterval` (or at once on RetryNow). When the queue is full the
// oldest row is dropped; the limit, the first drop and the count are logged.
// A database that does not answer at Open is handled the same way: rows are
// kept from the first one and the connection is tried again on the same
// schedule. A row that the database refuses for its values (a data error,
// IsDataError) would be refused forever: it is logged with its values and
// set aside, and the rows after it go on.
//
// Two ways of writing:
//  - inline (the default): the record call runs the INSERT itself, and a
//    retry happens on the first record call after the interval;
//  - `writerThread`: the record call only queues the row and a writer
//    thread of the object runs the INSERTs and the retries, so that a
//    database that hangs (a central server behind a broken link) never
//    holds up the caller. Rows that wait together are written in one
//    transaction (one commit per batch, not per row). Meshboard and the
//    mbtool commands use this form (StartRecords).
//
// Threads: RecordPing comes from the UI thread, RecordSnmp from the SNMP
// reply thread, Status from any thread. One mutex guards the queue, the
// flags and the counters. Inline, it is held for the whole statement (and
// for a retry, which may wait up to the login timeout for a server). With
// the writer thread, only that thread touches the connection and the
// statements, outside the mutex; it is started by Open and stopped and
// joined by Close, which then writes what is left (connecting once more if
// it must). Open and Close come from the thread that owns the object
// (AppSettings' creator); the destructor closes.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "records/OdbcConnection.h"
#include "records/OdbcStatement.h"
#include "records/ResultRows.h"

namespace corvane {

struct ResultDbOptions {
  size_t queueLimit = 50000;
  std::chrono::steady_clock::duration reconnectInterval = std::chrono::minutes(1);
  int loginTimeoutSeconds = 5;
  bool writerThread = false;
  // The clock of the retry schedule (tests advance their own).
  std::function<std::chrono::steady_clock::time_point()> clock;
  // Called when rows begin or stop waiting for the database (Status()'s
  // `connected && !holding` changes). Runs on the thread that saw the
  // change, with the object's lock held: it must not call into the ResultDb.
  std::function<void(const RecorderStatus&)> onWaitingChange;
};

// Connects `connection` and logs a refusal or error at level Error
// ("ODBC Connection Faile! " / "ODBC Connection Faile! %s"), the connection
// text masked. An embedded (SQLite) file is read once, so that a file that
// is not a database is refused here.
bool OpenDatabase(OdbcConnection& connection, const std::string& connectionString,
                  int loginTimeoutSeconds = 10);

class ResultDb : public ResultRecorder {
 public:
  explicit ResultDb(std::string connectionString, ResultDbOptions options = {});
  ~ResultDb() override;
  ResultDb(const ResultDb&) = delete;
  ResultDb& operator=(const ResultDb&) = delete;

  // Starts recording. True when the database answered. When it did not
  // (logged), rows are kept all the same and the connection is tried again
  // every `reconnectInterval`, as after a later outage.
  bool Open();
  // Writes what is queued if the database answers; logs what is lost.
  // Returns the rows of this run that never reached the database: still
  // queued at the close, dropped from a full queue, or set aside as refused
  // (0 when it was not open).
  size_t Close();
  // Started, and the database answered the last attempt.
  bool IsOpen() const;
  RecorderStatus Status() const override;

  // Inline: true when the row was written now. With the writer thread:
  // true when it was queued for writing.
  bool RecordPing(const PingRow& row) override;
  bool RecordSnmp(const SnmpRow& row) override;

  // Writes the queue now (reconnecting first), whatever the schedule says.
  // Inline: true when the queue is empty afterwards. With the writer
  // thread: asks the thread and returns at once.
  bool RetryNow();
  // Waits until every queued row is written (true) or `timeout` passed.
  bool WaitIdle(std::chrono::milliseconds timeout);
  size_t QueuedRows() const;
  size_t DroppedRows() const;  // since Open
  Dialect dialect() const;
  const std::string& connectionString() const { return connectionString_; }

 private:
  using Row = std::variant<PingRow, SnmpRow>;
  // The rows waiting for one table. A table that refuses its rows (a
  // missing column) does not hold up the other one.
  struct Lane {
    explicit Lane(const char* name) : table(name) {}
    const char* table;
    std::deque<Row> rows;
    unsigned long long frontSeq = 0;  // sequence number of rows.front()
    bool failing = false;             // its last write failed
    bool retryRequested = false;
    std::chrono::steady_clock::time_point lastAttempt{};
    size_t written = 0;  // since it began failing
    size_t dropped = 0;  // since it began failing
    // The answer to the commit of the rows before sequence `uncertainEnd`
    // was lost; the transaction's id tells whether it was made.
    std::optional<long long> uncertainTxid;
    unsigned long long uncertainEnd = 0;
  };
  // What became of one row, or of the rows of a batch.
  enum class Outcome { kWritten, kRefused, kFailed };  // kRefused: a data error, set aside
  struct BatchOutcome {
    size_t committed = 0;  // the first `committed` rows are written
    bool refused = false;  // and the next one was refused for its values
    // Or: the commit of the first `uncertainCount` rows lost its answer.
    std::optional<long long> uncertainTxid;
    size_t uncertainCount = 0;
  };
  // One write of a lane's front rows: copied under the lock, written outside
  // it by the writer thread (inline: under it), applied under it.
  struct Attempt {
    std::vector<Row> rows;
    unsigned long long seq = 0;  // of rows.front()
    std::optional<long long> uncertainTxid;
    unsigned long long uncertainEnd = 0;
  };
  struct AttemptOutcome {
    size_t committed = 0;
    bool refused = false;
    bool failed = false;
    bool resolved = false;  // the lost commit's fate is known now
    std::optional<long long> uncertainTxid;
    unsigned long long uncertainEnd = 0;
  };
  std::chrono::steady_clock::time_point Now() const;
  Lane& LaneOf(const Row& row) { return std::holds_alternative<PingRow>(row) ? lanes_[0] : lanes_[1]; }
  bool RetryDue(const Lane& lane) const;
  Outcome Write(const Row& row);  // one INSERT; logs "Write DB Faile! %s" (and a refused row's values)
  // The first `count` rows in one transaction, up to a refused one.
  BatchOutcome WriteBatch(const std::vector<Row>& rows, size_t count);
  // PostgreSQL: the id of the open transaction (txid_current), and whether
  // a transaction was committed (txid_status; nullopt: cannot tell now).
  std::optional<long long> CurrentTransaction();
  std::optional<bool> TransactionCommitted(long long txid);
  Attempt NextAttempt(const Lane& lane) const;
  AttemptOutcome RunAttempt(const Attempt& attempt);
  void Apply(Lane& lane, const Attempt& attempt, const AttemptOutcome& outcome);
  bool OpenLink();        // a fresh connection; the writer thread's or under the lock
  bool Reconnect();       // OpenLink under the lock, noting the attempt
  bool LinkLost() const;  // after a failed write: the connection is gone
  void Keep(Lane& lane, Row row);
  RecorderStatus StatusLocked() const;
  void ReportStatus();  // calls onWaitingChange when the waiting state changed
  void Failed(Lane& lane);
  void Written(Lane& lane, size_t count);  // pops `count` rows from the front
  void SetAside(Lane& lane);               // pops the refused front row
  void EndHoldingIfDrained(Lane& lane);
  // Inline, in order; stops at the first failure. The outcome of the last row.
  Outcome Flush(Lane& lane);
  bool Record(Row row);
  void WriterLoop();

  const std::string connectionString_;
  const ResultDbOptions options_;
  mutable std::mutex mutex_;
  bool open_ = false;       // between Open and Close: rows are accepted
  bool connected_ = false;  // the database answered the last attempt
  bool reportedWaiting_ = false;
  std::chrono::steady_clock::time_point connectAttempt_{};
  std::unique_ptr<OdbcConnection> connection_;
  std::unique_ptr<OdbcStatement> pingInsert_;
  std::unique_ptr<OdbcStatement> snmpInsert_;
  Lane lanes_[2] = {Lane("PingInfo"), Lane("SnmpInfo")};
  size_t dropped_ = 0;
  size_t setAside_ = 0;
  std::atomic<Dialect> dialect_{Dialect::kOther};
  // The writer thread's state.
  std::condition_variable changed_;
  std::thread writer_;
  bool stop_ = false;
  bool inFlight_ = false;  // a batch is being written
  size_t nextLane_ = 0;    // the writer takes turns
};

}  // namespace corvane

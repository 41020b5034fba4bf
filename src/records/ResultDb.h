// ResultDb: the connection on which Meshboard writes its PingInfo and
// SnmpInfo rows, with one prepared INSERT per kind of row.
//
// A row that cannot be written (server gone, disk full, locked file) is
// logged and kept in a bounded in-memory queue, oldest first. The queue is
// written, in order, on a fresh connection at most once per
// `reconnectInterval` (or at once on RetryNow). When the queue is full the
// oldest row is dropped; the limit, the first drop and the count are logged.
//
// Two ways of writing:
//  - inline (the default): the record call runs the INSERT itself, and a
//    retry happens on the first record call after the interval;
//  - `writerThread`: the record call only queues the row and a writer
//    thread of the object runs the INSERTs and the retries, so that a
//    database that hangs (a central server behind a broken link) never
//    holds up the caller. Meshboard uses this form (StartRecords).
//
// Threads: RecordPing comes from the UI thread, RecordSnmp from the SNMP
// reply thread. One mutex guards the queue and the flags. Inline, it is
// held for the whole statement (and for a retry, which may wait up to the
// login timeout for a server). With the writer thread, only that thread
// touches the connection and the statements, outside the mutex; it is
// started by Open and stopped and joined by Close, which then writes what is
// left. Open and Close come from the thread that owns the object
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
#include <string>
#include <thread>
#include <variant>

#include "OdbcConnection.h"
#include "OdbcStatement.h"
#include "ResultRows.h"

namespace corvane::records {

struct ResultDbOptions {
  size_t queueLimit = 50000;
  std::chrono::steady_clock::duration reconnectInterval = std::chrono::minutes(1);
  int loginTimeoutSeconds = 5;
  bool writerThread = false;
  // The clock of the retry schedule (tests advance their own).
  std::function<std::chrono::steady_clock::time_point()> clock;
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

  bool Open();
  // Writes what is queued if the connection still works; logs what is lost.
  void Close();
  bool IsOpen() const;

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
  std::chrono::steady_clock::time_point Now() const;
  bool Write(const Row& row);  // one INSERT; logs "Write DB Faile! %s"
  bool Reconnect();
  bool FlushQueue();  // in order; stops at the first failure
  void Keep(Row row);
  bool Record(Row row);
  void MaybeRetry();
  void WriterLoop();

  const std::string connectionString_;
  const ResultDbOptions options_;
  mutable std::mutex mutex_;
  bool open_ = false;
  std::unique_ptr<OdbcConnection> connection_;
  std::unique_ptr<OdbcStatement> pingInsert_;
  std::unique_ptr<OdbcStatement> snmpInsert_;
  std::deque<Row> queue_;
  size_t dropped_ = 0;
  size_t droppedThisOutage_ = 0;
  std::chrono::steady_clock::time_point lastAttempt_{};
  std::atomic<Dialect> dialect_{Dialect::kOther};
  // The writer thread's state.
  std::condition_variable changed_;
  std::thread writer_;
  bool stop_ = false;
  bool inFlight_ = false;       // the front row is being written
  bool needReconnect_ = false;  // the last write failed
  bool retryRequested_ = false;
  bool outage_ = false;
  size_t writtenThisOutage_ = 0;
  unsigned long long frontSeq_ = 0;  // sequence number of queue_.front()
};

}  // namespace corvane::records

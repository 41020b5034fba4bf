// The result database on a server of the test's own that is down, killed
// and started again: rows wait from the first one and reach the table once.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "OwnPostgres.h"
#include "TestDb.h"
#include "records/DbTables.h"
#include "records/ResultDb.h"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;

// The number goes into both the name and the time: Row(3) is "row3", three seconds after the base
// time. The name ends up in Remark, which is how the tests recognise rows.
PingRow Row(int n) {
  PingRow row;
  row.hostIp = "203.0.113.5";
  row.checkedAt = 1797552000 + n;
  row.nodeName = "row" + std::to_string(n);
  return row;
}

// Both ends are included: Names(1, 4) is row1 to row4.
std::vector<std::string> Names(int from, int to) {
  std::vector<std::string> names;
  for (int n = from; n <= to; ++n) names.push_back("row" + std::to_string(n));
  return names;
}

// A loopback relay in front of the server that breaks the link at the
// client's next COMMIT: either the COMMIT reaches the server and its answer
// is thrown away (the commit is made, the client cannot know), or the
// COMMIT itself is thrown away. One connection at a time.
class CommitCutter {
 public:
  // On failure port_ stays 0, which the test checks before using the relay. The thread starts
  // last, once the listening socket and the wake pipe it polls exist.
  explicit CommitCutter(int serverPort) : serverPort_(serverPort) {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listen_, 4) != 0 ||
        getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
    if (pipe(wake_) != 0) return;
    thread_ = std::thread([this] { Run(); });
  }
  ~CommitCutter() {
    // The byte in the pipe ends the poll at once. The join must come before ClosePair, because the
    // relay thread uses client_ and server_ without a lock.
    if (thread_.joinable()) {
      if (write(wake_[1], "x", 1) < 0) {
      }
      thread_.join();
    }
    ClosePair();
    close(listen_);
    close(wake_[0]);
    close(wake_[1]);
  }
  int port() const { return port_; }
  // Good for one cut: Cut disarms the relay, so the reconnect afterwards passes through untouched.
  // Clearing cut_ keeps WaitCut from returning on an earlier cut.
  void Arm(bool forwardCommit) {
    std::lock_guard lock(mutex_);
    armed_ = true;
    forward_ = forwardCommit;
    cut_ = false;
  }
  // The predicate also covers a cut made before the wait began. Returns false on timeout.
  bool WaitCut(std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    return cutDone_.wait_for(lock, timeout, [this] { return cut_; });
  }

 private:
  // The -1 values keep a descriptor from being closed twice and make poll skip it. Resetting
  // awaitingAnswer_ matters too: otherwise the first reply on the next connection would be taken
  // for the lost answer.
  void ClosePair() {
    if (client_ >= 0) close(client_);
    if (server_ >= 0) close(server_);
    client_ = server_ = -1;
    awaitingAnswer_ = false;
  }
  void Cut() {
    // The sockets close before the flag is set, so when WaitCut returns true the link is already
    // broken.
    ClosePair();
    std::lock_guard lock(mutex_);
    armed_ = false;
    cut_ = true;
    cutDone_.notify_all();
  }
  void Run() {
    char buffer[65536];
    for (;;) {
      // Rebuilt on every turn since the descriptors change. poll ignores negative entries and
      // reports no events for them.
      pollfd fds[4] = {{wake_[0], POLLIN, 0}, {listen_, POLLIN, 0}, {client_, POLLIN, 0}, {server_, POLLIN, 0}};
      if (poll(fds, 4, 1000) < 0) return;
      if (fds[0].revents) return;
      if (fds[1].revents & POLLIN) {
        // A new client replaces the old pair. The turn ends afterwards because fds still describes
        // the closed descriptors.
        ClosePair();
        client_ = accept(listen_, nullptr, nullptr);
        server_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(serverPort_));
        // With the server down the client is closed as well and sees a lost connection, not a
        // hang.
        if (connect(server_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ClosePair();
        continue;
      }
      if (client_ >= 0 && fds[2].revents) {
        ssize_t n = read(client_, buffer, sizeof buffer);
        if (n <= 0) {
          ClosePair();
          continue;
        }
        // Copied out so that the lock is released before Cut, which takes the same mutex and would
        // deadlock otherwise.
        bool armed, forward;
        {
          std::lock_guard lock(mutex_);
          armed = armed_;
          forward = forward_;
        }
        // memmem and not strstr, as protocol messages contain zero bytes that would end a string
        // search early.
        if (armed && memmem(buffer, static_cast<size_t>(n), "COMMIT", 6) != nullptr) {
          if (!forward) {
            // The server never sees the COMMIT, only a closed connection, and rolls the
            // transaction back.
            Cut();
            continue;
          }
          awaitingAnswer_ = true;
        }
        if (write(server_, buffer, static_cast<size_t>(n)) != n) ClosePair();
      }
      // The client branch above may have closed the pair in this same turn, so server_ is tested
      // again before reading.
      if (server_ >= 0 && fds[3].revents) {
        ssize_t n = read(server_, buffer, sizeof buffer);
        if (n <= 0) {
          ClosePair();
          continue;
        }
        if (awaitingAnswer_) {
          Cut();  // the commit is made; its answer never arrives
          continue;
        }
        if (write(client_, buffer, static_cast<size_t>(n)) != n) ClosePair();
      }
    }
  }

  const int serverPort_;
  int port_ = 0;
  int listen_ = -1;
  int wake_[2] = {-1, -1};
  int client_ = -1;
  int server_ = -1;
  bool awaitingAnswer_ = false;  // the relay thread's
  // Guards armed_, forward_ and cut_, which the test and the relay thread share.
  std::mutex mutex_;
  std::condition_variable cutDone_;
  bool armed_ = false;
  bool forward_ = false;
  bool cut_ = false;
  std::thread thread_;
};

// The parameter is the writerThread option: false writes inside the record calls, true on a
// separate thread.
class ResultOutageTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { CORVANE_SKIP_WITHOUT_OWN_POSTGRES(server_); }
  ResultDbOptions Options() {
    ResultDbOptions options;
    options.loginTimeoutSeconds = 3;
    options.writerThread = GetParam();
    // Time moves only when a test adds to seconds_, so retry delays pass without waiting. The
    // counter is atomic because the writer thread may read the clock meanwhile.
    options.clock = [this] { return std::chrono::steady_clock::time_point{} + 1h + seconds_.load() * 1s; };
    options.onWaitingChange = [this](const RecorderStatus& status) {
      std::lock_guard lock(reportsMutex_);
      // A lost connection counts first: "refused" means connected but still holding rows.
      reports_.push_back(!status.connected ? "away" : status.holding ? "refused" : "back");
    };
    return options;
  }
  // A failed ASSERT leaves only this helper, so callers check HasFatalFailure before going on.
  void StartServerWithTables() {
    ASSERT_TRUE(server_.Start());
    ASSERT_TRUE(server_.CreateDatabase());
    OdbcConnection connection;
    ASSERT_TRUE(connection.Connect(server_.ConnectionString())) << connection.lastError().text;
    std::string error;
    ASSERT_TRUE(CreateTables(connection, &error)) << error;
  }
  std::vector<std::string> Remarks() {
    std::vector<std::string> rows;
    OdbcConnection connection;
    // Failures come back as a marker row, so the comparison in the test fails and shows the
    // reason.
    if (!connection.Connect(server_.ConnectionString())) return {"<no connection>"};
    auto select = connection.Prepare("SELECT Remark FROM PingInfo ORDER BY id");
    if (!select->ok() || !select->Execute()) return {"<no table>"};
    while (select->Fetch()) rows.push_back(select->GetText(1).value_or("<null>"));
    return rows;
  }
  std::vector<std::string> Reports() {
    std::lock_guard lock(reportsMutex_);
    return reports_;
  }
  // Gives waiting rows their chance to be written. Inline mode does that only within a record
  // call, so one more row, next, is recorded there; the writer thread needs none.
  void LetItWrite(ResultDb& db, int next) {
    if (GetParam())
      EXPECT_TRUE(db.WaitIdle(20s));
    else
      db.RecordPing(Row(next));
  }

  LogCapture log_;
  OwnPostgres server_;
  std::atomic<long long> seconds_{0};
  std::mutex reportsMutex_;
  std::vector<std::string> reports_;
};

TEST_P(ResultOutageTest, ServerDownAtStartIsRetriedLikeALaterOutage) {
  ResultDb db(server_.ConnectionString(), Options());
  EXPECT_FALSE(db.Open());
  EXPECT_FALSE(db.IsOpen());
  EXPECT_TRUE(log_.Contains("The database does not answer")) << log_.Text();
  for (int n = 1; n <= 3; ++n) db.RecordPing(Row(n));
  RecorderStatus status = db.Status();
  EXPECT_FALSE(status.connected);
  EXPECT_EQ(status.waitingRows, 3u);
  EXPECT_EQ(RecorderStatusText(status), "结果数据库未连接: 3 条记录等待写入");

  // Moves the clock far enough for another attempt to be due. The three rows before it came at an
  // unchanged time and must not have caused one.
  seconds_ += 61;  // a retry while the server is still down
  db.RecordPing(Row(4));
  // Real time, for the writer thread to make its attempt.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(db.Status().waitingRows, 4u);
  // One attempt at Open and one at the retry, not one after another.
  const std::string text = log_.Text();
  size_t attempts = 0;
  for (size_t at = text.find("ODBC Connection Faile!"); at != std::string::npos;
       at = text.find("ODBC Connection Faile!", at + 1))
    ++attempts;
  EXPECT_EQ(attempts, 2u) << text;

  StartServerWithTables();
  if (HasFatalFailure()) return;
  seconds_ += 61;
  LetItWrite(db, 5);
  // Inline mode recorded row 5 to trigger the write; the writer thread stops at row 4.
  const int last = GetParam() ? 4 : 5;
  EXPECT_EQ(Remarks(), Names(1, last));
  status = db.Status();
  EXPECT_TRUE(status.connected);
  EXPECT_EQ(status.waitingRows, 0u);
  EXPECT_EQ(RecorderStatusText(status), "");
  EXPECT_TRUE(db.IsOpen());
  // The failed retry adds no second "away": only changes are reported.
  EXPECT_EQ(Reports(), (std::vector<std::string>{"away", "back"}));
}

// The server is killed while a commit is under way; whether or not the
// commit was made, every row is in the table exactly once afterwards.
TEST_P(ResultOutageTest, ServerKilledDuringACommitWritesEveryRowOnce) {
  StartServerWithTables();
  if (HasFatalFailure()) return;
  CommitCutter cutter(server_.port());
  ASSERT_NE(cutter.port(), 0);
  const std::string viaCutter = "DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=" +
                                std::to_string(cutter.port()) + ";Database=corvane;UID=corvane";
  // Grows across both passes, as does next, because the table is not emptied between them. The
  // final comparison therefore finds lost, doubled and reordered rows alike.
  std::vector<std::string> recorded;
  int next = 1;
  for (bool commitMade : {true, false}) {
    SCOPED_TRACE(commitMade ? "commit made, answer lost" : "commit lost");
    ResultDb db(viaCutter, Options());
    ASSERT_TRUE(db.Open());
    auto record = [&](int count) {
      for (int i = 0; i < count; ++i) {
        recorded.push_back(Row(next).nodeName);
        db.RecordPing(Row(next++));
      }
    };
    // Inline rows are written by a record call; the writer thread on its own.
    auto settle = [&] {
      if (GetParam()) {
        EXPECT_TRUE(db.WaitIdle(20s));
      } else {
        record(1);
      }
    };
    // These rows are settled before the relay is armed, so the cut hits a commit of the following
    // 20.
    record(5);
    settle();
    cutter.Arm(commitMade);
    record(20);
    // The server may be stopped only after the cut; earlier, the commit would not be in the
    // intended state.
    ASSERT_TRUE(cutter.WaitCut(20s));
    ASSERT_TRUE(server_.Stop("immediate"));
    // Same port and data folder as before, so the relay still reaches it and committed rows
    // survive.
    ASSERT_TRUE(server_.Start());
    seconds_ += 61;
    settle();
    EXPECT_EQ(db.Status().waitingRows, 0u);
    db.Close();
    EXPECT_EQ(Remarks(), recorded);
  }
  EXPECT_TRUE(log_.Contains("The commit whose answer was lost was made")) << log_.Text();
}

INSTANTIATE_TEST_SUITE_P(Modes, ResultOutageTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "WriterThread" : "Inline";
                         });

}  // namespace
}  // namespace corvane::test

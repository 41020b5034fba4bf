// The result database on a server of the test's own that is down, killed
// and started again: rows wait from the first one and reach the table once.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "OwnPostgres.h"
#include "TestDb.h"
#include "records/DbTables.h"
#include "records/ResultDb.h"

namespace corvane::records::test {
namespace {

using namespace std::chrono_literals;

PingRow Row(int n) {
  PingRow row;
  row.hostIp = "203.0.113.5";
  row.checkedAt = 1797552000 + n;
  row.nodeName = "row" + std::to_string(n);
  return row;
}

std::vector<std::string> Names(int from, int to) {
  std::vector<std::string> names;
  for (int n = from; n <= to; ++n) names.push_back("row" + std::to_string(n));
  return names;
}

class ResultOutageTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { CORVANE_SKIP_WITHOUT_OWN_POSTGRES(server_); }
  ResultDbOptions Options() {
    ResultDbOptions options;
    options.loginTimeoutSeconds = 3;
    options.writerThread = GetParam();
    options.clock = [this] { return std::chrono::steady_clock::time_point{} + 1h + seconds_.load() * 1s; };
    options.onWaitingChange = [this](const RecorderStatus& status) {
      std::lock_guard lock(reportsMutex_);
      reports_.push_back(!status.connected ? "away" : status.holding ? "refused" : "back");
    };
    return options;
  }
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
  // Inline rows are written by a record call; the writer thread on its own.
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

  seconds_ += 61;  // a retry while the server is still down
  db.RecordPing(Row(4));
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(db.Status().waitingRows, 4u);

  StartServerWithTables();
  if (HasFatalFailure()) return;
  seconds_ += 61;
  LetItWrite(db, 5);
  const int last = GetParam() ? 4 : 5;
  EXPECT_EQ(Remarks(), Names(1, last));
  status = db.Status();
  EXPECT_TRUE(status.connected);
  EXPECT_EQ(status.waitingRows, 0u);
  EXPECT_EQ(RecorderStatusText(status), "");
  EXPECT_TRUE(db.IsOpen());
  EXPECT_EQ(Reports(), (std::vector<std::string>{"away", "back"}));
}

INSTANTIATE_TEST_SUITE_P(Modes, ResultOutageTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "WriterThread" : "Inline";
                         });

}  // namespace
}  // namespace corvane::records::test

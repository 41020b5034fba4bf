// The SNMP page's rules against the fixture's snmpd: log lines of GET and
// SET, the answer's lines, the buttons.
#include "dialogs/snmp/SnmpBrowser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "snmp/SnmpAgent.h"

namespace corvane {
namespace {

// The page's thread: tasks posted from the reply thread, run by the test.
class TaskQueue {
 public:
  // The returned function keeps a bare pointer to this queue, so the queue must outlive every
  // browser it is given to. Here it is a fixture member, and the browsers are locals of the test
  // bodies.
  SnmpBrowser::Poster Poster() {
    return [this](std::function<void()> task) {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
      cv_.notify_all();
    };
  }
  // Waits up to ms for a task and runs it on the caller's thread; false means that none arrived in
  // time. One task per call lets a test look at the page before and after a reply is handled.
  bool RunOne(int ms = 3000) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      if (!cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !tasks_.empty(); })) return false;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs with the lock released: a task that posted another one would otherwise lock mutex_
    // twice on the same thread.
    task();
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
};

class SnmpBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!agent_.Available()) GTEST_SKIP() << agent_.Reason();
    char tmpl[] = "/tmp/cvn-browser-XXXXXX";
    folder_ = std::string(mkdtemp(tmpl)) + "/";
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, and folder_ is still empty then.
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  // The path is the same on each call, so a second call within a test replaces the first list.
  std::string OidFile(const std::string& text) {
    const std::string path = folder_ + "test.oid";
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  test::SnmpAgent agent_;
  TaskQueue tasks_;
  std::string folder_;
};

TEST_F(SnmpBrowserTest, GetWritesItsLinesAndTheAnswerOnlyForListedOids) {
  SnmpBrowser b("127.0.0.1", tasks_.Poster(), agent_.Port());
  b.Open("", OidFile("up:1.3.6.1.2.1.1.3.0\r\n"
                     "x:1.3.6.1.4.1.8072.9999.1.0\r\n"  // a one-character name: skipped
                     "counter : 1.3.6.1.4.1.8072.9999.2.0\r\n"
                     "text:1.3.6.1.4.1.8072.9999.3.0\r\n"));
  // Open was given an empty community, which falls back to "public".
  EXPECT_EQ(b.Community(), "public");
  ASSERT_EQ(b.List().size(), 3u);
  EXPECT_TRUE(b.GetEnabled());
  EXPECT_EQ(b.Get(), std::nullopt);
  EXPECT_EQ(b.Log(),
            "获取SNMP信息:\r\n创建SNMP会话...\r\n设置VBL: 1.3.6.1.2.1.1.3.0\r\n设置VBL: 1.3.6.1.4.1.8072.9999.2.0"
            "\r\n设置VBL: 1.3.6.1.4.1.8072.9999.3.0\r\n发送SNMP获取信息请求--> 127.0.0.1\r\n等待响应...");
  // The reply only waits in the queue until RunOne, so the checks up to this point cannot race
  // with the reply thread.
  EXPECT_FALSE(b.GetEnabled());
  ASSERT_TRUE(tasks_.RunOne());
  // The log still holds the lines of the request, so the answer is cut out from the separator
  // onward. The counter of 3000000000 is above the signed 32-bit maximum of 2147483647 and must
  // come out without a minus sign.
  const std::string answer = b.Log().substr(b.Log().find("\r\n-------"));
  EXPECT_EQ(answer,
            "\r\n-------------------------------- \r\n接收SNMP响应: \r\n活动时间: 1天1小时1分1秒\r\n"
            "counter: 3000000000\r\ntext: 12abc value\r\n");
  EXPECT_TRUE(b.GetEnabled());
  EXPECT_TRUE(b.SetEnabled());
}

TEST_F(SnmpBrowserTest, SetThenGetAndTheSetOidJoinsTheListInMemory) {
  const std::string file = OidFile("up:1.3.6.1.2.1.1.3.0\r\n");
  SnmpBrowser b("127.0.0.1", tasks_.Poster(), agent_.Port());
  b.Open("private", file);
  // A SET takes two steps: BeginSet checks whether a request is possible, and FinishSet receives
  // the OID and value, or nullopt if the user cancelled.
  EXPECT_EQ(b.BeginSet(), std::nullopt);
  b.FinishSet(std::make_pair(std::string(test::kAgentWritableOid), std::string("from the page")));
  EXPECT_NE(b.Log().find("设置OID: 1.3.6.1.4.1.8072.9999.7.0\r\n设置值:  from the page\r\n发送SNMP设置信息请求--> "
                         "127.0.0.1\r\n等待响应..."),
            std::string::npos)
      << b.Log();
  EXPECT_FALSE(b.SetEnabled());
  ASSERT_TRUE(tasks_.RunOne());
  EXPECT_NE(b.Log().find("1.3.6.1.4.1.8072.9999.7.0: from the page\r\n"), std::string::npos) << b.Log();
  // The OID was not in the list, so it is added with itself as its name.
  EXPECT_EQ(b.List().back(), "1.3.6.1.4.1.8072.9999.7.0:1.3.6.1.4.1.8072.9999.7.0");
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "up:1.3.6.1.2.1.1.3.0\r\n");  // not in the file

  // Back to the read community: this GET has to include the OID that joined the list a moment ago.
  b.SetCommunity("public");
  EXPECT_EQ(b.Get(), std::nullopt);
  ASSERT_TRUE(tasks_.RunOne());
  EXPECT_NE(b.Log().find("1.3.6.1.4.1.8072.9999.7.0: from the page\r\n"), std::string::npos) << b.Log();

  EXPECT_EQ(b.BeginSet(), std::nullopt);
  b.FinishSet(std::nullopt);
  // The whole log is compared, so a new SET starts it afresh instead of adding to the earlier
  // lines.
  EXPECT_EQ(b.Log(), "设置SNMP信息:\r\n操作取消!");
}

TEST_F(SnmpBrowserTest, ChecksBeforeARequestAndAFailedListMakeSnmpUnavailable) {
  SnmpBrowser empty("127.0.0.1", tasks_.Poster(), agent_.Port());
  empty.Open("", folder_ + "missing.oid");
  EXPECT_EQ(empty.Get()->text, "无OID");

  SnmpBrowser broken("127.0.0.1", tasks_.Poster(), agent_.Port());
  broken.Open("", OidFile("uptime:sysUpTime.0\r\n"));
  // The first failure is reported in the log and not as a notice. It also marks SNMP as
  // unavailable, so the next Get and BeginSet give the notice without trying again.
  EXPECT_EQ(broken.Get(), std::nullopt);
  EXPECT_EQ(broken.Log(), "获取SNMP信息:\r\n创建SNMP会话...\r\n创建VBL失败: sysUpTime.0");
  const auto notice = broken.Get();
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->text, "SNMP当前不可用...");
  EXPECT_EQ(broken.BeginSet()->text, "SNMP当前不可用...");

  // Without an address both buttons stay off, even though the OID list itself is good.
  SnmpBrowser noAddress("", tasks_.Poster(), agent_.Port());
  noAddress.Open("", OidFile("up:1.3.6.1.2.1.1.3.0\r\n"));
  EXPECT_FALSE(noAddress.GetEnabled());
  EXPECT_FALSE(noAddress.SetEnabled());
}

}  // namespace
}  // namespace corvane

#include "foundation/Log.h"

#include <gtest/gtest.h>

#include "TestFiles.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/GbkCodec.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;

class LogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("corvane-log-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    LogConfig config;
    config.debug = 1;
    config.logLevel = 3;
    config.logFolder = folder_.string() + "/";
    SetLogConfig(config);
  }
  void TearDown() override {
    SetLogConfig(LogConfig{});
    SetStatusEchoHook({});
    SetMessageBoxHook({});
    SetRightsMaskSource({});
    fs::remove_all(folder_);
  }
  fs::path file() const { return folder_ / "Trace.log"; }
  fs::path folder_;
};

TEST(LogLine, FormatsPerLevel) {
  struct Case {
    int level;
    std::string expected;
  } cases[] = {
      {0, "cvn: Trace: 20261218120000 | hi #7\n"},
      {1, "cvn: Log: 20261218120000 | hi  #7\n"},
      {2, "cvn: Warning: 20261218120000 | hi  #7\n"},
      {3, "cvn: Error: 20261218120000 | hi  #7\n"},
      {4, "cvn: System: 20261218120000 | hi  #7\n"},
      {5, ""},
      {-1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ComposeLogLine(c.level, "20261218120000", "hi", 7), c.expected);
}

TEST_F(LogFile, OnlyLevelsAtOrAboveLogLevelReachTheFile) {
  MB_INFO(false, "info line");
  MB_WARNING(false, "warning line");
  MB_ERROR(false, "error %d", 3);
  errno = 0;
  MB_SYSTEM(false, "system line");
  std::string text = ReadAll(file());
  EXPECT_EQ(text.find("info line"), std::string::npos);
  EXPECT_EQ(text.find("warning line"), std::string::npos);
  EXPECT_NE(text.find("| error 3  #"), std::string::npos);
  EXPECT_NE(text.find("| system line  #"), std::string::npos);
  // Every entry: the line's own "\n" and then "\r\n".
  EXPECT_NE(text.find("\n\r\n"), std::string::npos);
  EXPECT_EQ(text.find("系统错误码"), std::string::npos) << "errno 0 adds nothing";
}

TEST_F(LogFile, DebugOffWritesNothingButHooksStillWork) {
  LogConfig config = GetLogConfig();
  config.debug = 0;
  SetLogConfig(config);
  std::string boxed;
  SetMessageBoxHook([&](const std::string& t, int) { boxed = t; });
  MB_SHOW(kLogError, false, "shown %s", "text");
  EXPECT_EQ(boxed, "shown text");
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(LogFile, SystemLevelAppendsErrnoDescription) {
  errno = ENOENT;
  MB_SYSTEM(false, "open failed");
  std::string text = GbkToUtf8(ReadAll(file()));
  EXPECT_NE(text.find("open failed 系统错误码：2， 说明："), std::string::npos);
}

TEST_F(LogFile, FileIsGbkAndMovesToDatedNameOncePerDay) {
  LogConfig config = GetLogConfig();
  config.logFileMaxSize = 10;
  SetLogConfig(config);
  MB_ERROR(false, "网络中断");  // passes the limit: written, then moved
  ASSERT_FALSE(fs::exists(file()));
  int dated = 0;
  for (auto& e : fs::directory_iterator(folder_)) {
    ++dated;
    EXPECT_NE(e.path().filename().string().find("Trace.log_"), std::string::npos);
    EXPECT_NE(ReadAll(e.path()).find(Utf8ToGbk("网络中断")), std::string::npos);
  }
  EXPECT_EQ(dated, 1);
  MB_ERROR(false, "second");  // the dated name exists today: the file keeps growing
  MB_ERROR(false, "third");
  EXPECT_NE(ReadAll(file()).find("third"), std::string::npos);
  EXPECT_NE(ReadAll(file()).find("second"), std::string::npos);
}

TEST_F(LogFile, EchoOnlyFromUiThreadCutAndHiddenWithoutRight) {
  std::string echoed;
  SetStatusEchoHook([&](const std::string& t) { echoed = t; });
  SetUiThread(std::this_thread::get_id());
  std::string longText(300, 'x');
  MB_INFO(true, "%s", longText.c_str());
  EXPECT_EQ(echoed.size(), 256u);
  echoed.clear();
  std::thread([] { MB_INFO(true, "from a worker"); }).join();
  EXPECT_EQ(echoed, "");
  SetRightsMaskSource([] { return 32; });
  MB_INFO(true, "secret");
  EXPECT_EQ(echoed, "无权限");
  echoed.clear();
  MB_INFO(false, "no echo asked");
  EXPECT_EQ(echoed, "");
}

TEST_F(LogFile, UnwritableFolderLeavesStandardErrorOnly) {
  LogConfig config = GetLogConfig();
  config.logFolder = "/proc/no-such-folder/";
  SetLogConfig(config);
  MB_ERROR(false, "still fine");  // no crash, nothing written
  SUCCEED();
}

}  // namespace
}  // namespace corvane

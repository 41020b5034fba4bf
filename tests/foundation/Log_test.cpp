/*
 * Drives the logger and checks what arrives at its outlets: standard error, the log file, the
 * message box hook and the status echo hook. With debug on, a message goes to standard error
 * whatever its level, and to the file if its level reaches logLevel; the hooks work with debug off
 * too. Configuration and hooks are process-wide, so the fixture sets a configuration before a test
 * and puts the defaults back afterwards. Two plain tests check line layout and box style without
 * that state.
 */
#include "foundation/Log.h"

#include <gtest/gtest.h>

#include "TestFiles.h"

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "foundation/GbkCodec.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;

// Points the logger at a folder that does not exist yet, named after the process and the test, so
// parallel runs do not share a file and a test can see whether the logger made it.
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
    // The hooks hold references to locals of the test that has just ended, so they must be gone
    // before anything logs again.
    SetLogConfig(LogConfig{});
    SetStatusEchoHook({});
    SetMessageBoxHook({});
    SetRightsMaskSource({});
    fs::remove_all(folder_);
  }
  fs::path file() const { return folder_ / "Trace.log"; }
  // Uses local time, as the dated file name is expected to carry the local day.
  static std::string Today() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[16];
    std::strftime(date, sizeof date, "%Y%m%d", &local);
    return date;
  }
  fs::path folder_;
};

// Trace puts one blank before the '#', the other levels two. A level outside 0 to 4 gives an empty
// string.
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

TEST(LogBox, CaptionIsAlwaysPromptAndTheIconFollowsTheLevel) {
  struct Case {
    int level;
    LogBoxIcon icon;
  } cases[] = {
      {kLogTrace, LogBoxIcon::kInformation},   {kLogInfo, LogBoxIcon::kInformation},
      {kLogWarning, LogBoxIcon::kExclamation}, {kLogError, LogBoxIcon::kStop},
      {kLogSystem, LogBoxIcon::kStop},         {5, LogBoxIcon::kInformation},
      {-1, LogBoxIcon::kInformation},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LogBoxStyleFor(c.level).caption, "提示") << c.level;
    EXPECT_EQ(LogBoxStyleFor(c.level).icon, c.icon) << c.level;
  }
}

TEST_F(LogFile, OnlyLevelsAtOrAboveLogLevelReachTheFile) {
  ::testing::internal::CaptureStderr();
  MB_TRACE(false, "trace line");
  MB_INFO(false, "info line");
  MB_WARNING(false, "warning line");
  MB_ERROR(false, "error %d", 3);
  // A system message gets the errno text appended when errno is not zero, so a value left by an
  // earlier call would spoil the last check of this test.
  errno = 0;
  MB_SYSTEM(false, "system line");
  const std::string debugger = ::testing::internal::GetCapturedStderr();
  // The debugger output gets every line, whatever LogLevel is.
  for (const char* line : {"cvn: Trace: ", "| trace line #", "cvn: Log: ", "| info line  #",
                           "cvn: Warning: ", "| warning line  #", "cvn: Error: ", "| error 3  #",
                           "cvn: System: ", "| system line  #"})
    EXPECT_NE(debugger.find(line), std::string::npos) << line;
  // SetUp chose logLevel 3, so error (3) and system (4) are stored while trace, info and warning
  // (0 to 2) stop at standard error.
  std::string text = ReadAll(file());
  EXPECT_EQ(text.find("trace line"), std::string::npos);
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
  // Level 0 would let the messages through, so the silence checked below is due to debug alone.
  config.logLevel = 0;
  SetLogConfig(config);
  std::string boxed, echoed;
  int boxLevel = -1;
  SetMessageBoxHook([&](const std::string& t, int level) {
    boxed = t;
    boxLevel = level;
  });
  SetStatusEchoHook([&](const std::string& t) { echoed = t; });
  SetUiThread(std::this_thread::get_id());
  ::testing::internal::CaptureStderr();
  MB_SHOW(kLogWarning, true, "shown %s", "text");
  MB_INFO(true, "echoed");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(boxed, "shown text");
  EXPECT_EQ(boxLevel, kLogWarning);
  EXPECT_EQ(echoed, "echoed");
  // Not even the folder is made: SetUp removed it, and with debug off nothing has created it
  // since.
  EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(LogFile, SystemLevelAppendsErrnoDescription) {
  errno = ENOENT;
  MB_SYSTEM(false, "open failed");
  // The file holds GBK while the expected text here is UTF-8, so it is converted before the
  // search. ENOENT is 2 on Linux.
  std::string text = GbkToUtf8(ReadAll(file()));
  EXPECT_NE(text.find("open failed 系统错误码：2， 说明："), std::string::npos);
}

TEST_F(LogFile, FileIsGbkAndMovesToDatedNameOncePerDay) {
  LogConfig config = GetLogConfig();
  // One line is already longer than 10 bytes, so the first message triggers the move.
  config.logFileMaxSize = 10;
  SetLogConfig(config);
  // The day is taken before and after the message, because midnight may pass in between; either
  // name is then accepted.
  const std::string before = Today();
  MB_ERROR(false, "网络中断");  // passes the limit: written, then moved
  const std::string after = Today();
  ASSERT_FALSE(fs::exists(file()));
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(folder_)) {
    names.push_back(e.path().filename().string());
    EXPECT_NE(ReadAll(e.path()).find(Utf8ToGbk("网络中断")), std::string::npos);
  }
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(names[0] == "Trace.log_" + before + ".LOG" || names[0] == "Trace.log_" + after + ".LOG")
      << names[0];
  MB_ERROR(false, "second");  // the dated name exists today: the file keeps growing
  MB_ERROR(false, "third");
  EXPECT_NE(ReadAll(file()).find("third"), std::string::npos);
  EXPECT_NE(ReadAll(file()).find("second"), std::string::npos);
}

TEST_F(LogFile, EchoOnlyFromUiThreadCutAndHiddenWithoutRight) {
  std::string echoed;
  SetStatusEchoHook([&](const std::string& t) { echoed = t; });
  SetUiThread(std::this_thread::get_id());
  // 300 characters of three bytes each: the first 256 characters are shown.
  std::string longText;
  for (int i = 0; i < 300; ++i) longText += "网";
  MB_INFO(true, "%s", longText.c_str());
  // The expected text is 768 of 900 bytes. A cut counted in bytes would stop at 256, inside the
  // 86th character.
  EXPECT_EQ(echoed, longText.substr(0, 256 * 3));
  echoed.clear();
  // Joining first means that an empty text shows a missing echo and not one that is still on its
  // way.
  std::thread([] { MB_INFO(true, "from a worker"); }).join();
  EXPECT_EQ(echoed, "");
  // With this mask the echo is not dropped but replaced by a fixed notice, so the message text
  // does not reach the status bar.
  SetRightsMaskSource([] { return 32; });
  MB_INFO(true, "secret");
  EXPECT_EQ(echoed, "无权限");
  echoed.clear();
  MB_INFO(false, "no echo asked");
  EXPECT_EQ(echoed, "");
  // A failing status bar costs the caller nothing but a note.
  SetRightsMaskSource({});
  SetStatusEchoHook([](const std::string&) { throw std::runtime_error("no pane"); });
  ::testing::internal::CaptureStderr();
  MB_INFO(true, "echo throws");
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("cvn: 写状态栏出现异常!"), std::string::npos);
}

// A log folder that cannot be made: the line reaches standard error and no
// file appears anywhere else, not in the current folder either.
TEST_F(LogFile, UnwritableFolderLeavesStandardErrorOnly) {
  LogConfig config = GetLogConfig();
  // Nobody can create folders under /proc, root included, so the failure does not depend on who
  // runs the tests.
  config.logFolder = "/proc/no-such-folder/";
  SetLogConfig(config);
  fs::create_directories(folder_);
  const fs::path before = fs::current_path();
  // A log file that fell back to the current folder would land in this empty one, where the last
  // checks would find it.
  fs::current_path(folder_);
  ::testing::internal::CaptureStderr();
  MB_ERROR(false, "still fine");
  const std::string debugger = ::testing::internal::GetCapturedStderr();
  // The current folder is process-wide and TearDown deletes this one, so it is restored before the
  // checks.
  fs::current_path(before);
  EXPECT_NE(debugger.find("cvn: Error: "), std::string::npos);
  EXPECT_NE(debugger.find("| still fine  #"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(folder_));
  EXPECT_FALSE(fs::exists("/proc/no-such-folder"));
}

}  // namespace
}  // namespace corvane

// CMsgX: the line format, the Debug/Write/level gating, MsgX.ini, and the
// move aside at the maximum size.
#include <gtest/gtest.h>

#include <filesystem>

#include "NotifyTestSupport.h"
#include "notify/KestrelLog.h"

namespace corvane::kestrel {
namespace {

using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

// The log configuration is shared by the whole process. It is reset after each test, since it
// would otherwise still point into a temporary folder that is about to go.
class MsgX : public testing::Test {
 protected:
  void TearDown() override { SetMsgXConfig(MsgXConfig{}); }
  std::string LogFile() const { return folder_.path() + "Notify.log"; }
  TempFolder folder_;
};

TEST_F(MsgX, LineFormat) {
  EXPECT_EQ(ComposeMsgXLine(1, "文本", 12), "Corvane_Kestrel  Info: 文本  #12 \n");
  EXPECT_EQ(ComposeMsgXLine(3, "x", 7), "Corvane_Kestrel  Error: x  #7 \n");
  // Level 0 has no name, so the prefix goes straight to the colon.
  EXPECT_EQ(ComposeMsgXLine(0, "x", 7), "Corvane_Kestrel : x  #7 \n");
  // The extra text comes after the line number, which is why the number is followed by a space
  // even when there is none.
  EXPECT_EQ(ComposeMsgXLine(1, "Path: ", 3, "/opt/cvn/"), "Corvane_Kestrel  Info: Path:   #3 /opt/cvn/\n");
}

TEST_F(MsgX, DebugOffAndNoIniLogsNothing) {
  // Write is on and the named MsgX.ini does not exist, so it is Debug being 0 that keeps the file
  // from being created.
  SetUpMsgX(0, 1, 0, 1000, folder_.path(), folder_.path() + "MsgX.ini");
  KLOG_ERROR("never");
  EXPECT_FALSE(std::filesystem::exists(LogFile()));
}

TEST_F(MsgX, IniDecidesWhenDebugIsOff) {
  WriteFile(folder_.path() + "MsgX.ini",
            "[Log]\r\nDebug=1\r\nWrite=1\r\nLevel=2\r\nfile=" + folder_.path() + "other.log\r\n");
  // Debug and Write are both 0 here, so the ini file supplies them along with level and file name.
  // Its level 2 drops the info line (1) and keeps the warning (2).
  SetUpMsgX(0, 0, 0, 1000, folder_.path(), folder_.path() + "MsgX.ini");
  KLOG_INFO("info line");
  KLOG_WARNING("warning line");
  const std::string text = GbkToUtf8(ReadFile(folder_.path() + "other.log"));
  EXPECT_EQ(text.find("info line"), std::string::npos);
  EXPECT_NE(text.find("Corvane_Kestrel  Warning: warning line  #"), std::string::npos);
}

TEST_F(MsgX, OnlyLinesAtTheLevelReachTheFile) {
  SetUpMsgX(1, 1, 3, 1000000, folder_.path());
  KLOG_INFO("信息");
  KLOG_WARNING("warn");
  KLOG_ERROR("错误 %d", 5);
  const std::string bytes = ReadFile(LogFile());
  const std::string text = GbkToUtf8(bytes);
  EXPECT_EQ(text.find("信息"), std::string::npos);
  EXPECT_EQ(text.find("warn"), std::string::npos);
  // The text is searched after conversion to UTF-8; the raw bytes are checked separately below.
  EXPECT_NE(text.find(" |  Corvane_Kestrel  Error: 错误 5  #"), std::string::npos);
  EXPECT_NE(bytes.find(Utf8ToGbk("错误")), std::string::npos);  // GBK on disk
}

TEST_F(MsgX, FileOverTheMaximumIsMovedAside) {
  SetUpMsgX(1, 1, 0, 100, folder_.path());
  // One byte over the maximum of 100. The size is checked before the new line is written, so that
  // line starts a new file.
  WriteFile(LogFile(), std::string(101, 'x'));
  KLOG_INFO("fresh");
  int aside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
    const std::string name = entry.path().filename().string();
    // "Notify.log_" has 11 characters and ".log" has 4, so a length over 15 requires something
    // between them that tells the moved files apart.
    if (name.rfind("Notify.log_", 0) == 0 && name.size() > 15 && name.substr(name.size() - 4) == ".log") {
      ++aside;
      EXPECT_EQ(ReadFile(entry.path().string()), std::string(101, 'x'));
    }
  }
  EXPECT_EQ(aside, 1);
  const std::string text = ReadFile(LogFile());
  // Searches for "xx", a run that the old filling would have left behind.
  EXPECT_EQ(text.find('x' + std::string("x")), std::string::npos);
  EXPECT_NE(text.find("fresh"), std::string::npos);
}

TEST_F(MsgX, FileAtTheMaximumStays) {
  SetUpMsgX(1, 1, 0, 100, folder_.path());
  // Exactly the maximum is not over it, so the new line is appended and takes the file past 100
  // bytes; the old content must still be at the front.
  WriteFile(LogFile(), std::string(100, 'x'));
  KLOG_INFO("more");
  EXPECT_EQ(ReadFile(LogFile()).substr(0, 100), std::string(100, 'x'));
}

}  // namespace
}  // namespace corvane::kestrel

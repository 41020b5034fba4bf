/*
 * The modem log is checked from the layout of one line up to the file on disk. Each file test
 * installs its own configuration with a fresh folder, logs through ModemLog and then looks at what
 * the folder holds. The configuration and the box hook are shared by the whole process, so each
 * test sets what it depends on.
 */
#include "modem/ModemLog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "foundation/GbkCodec.h"
#include "ModemTestSupport.h"

namespace corvane::gannet {
namespace {

namespace fs = std::filesystem;

TEST(ModemLog, LineFormats) {
  // The number appears only when the third argument is 1 and the fourth is not zero.
  EXPECT_EQ(ComposeModemLogLine("20261218120000", "发送成功", 0, 42),
            "Corvane_SMS: 20261218120000 | 发送成功 \n");
  EXPECT_EQ(ComposeModemLogLine("20261218120000", "发送成功", 1, 42),
            "Corvane_SMS: 20261218120000 | 发送成功 #42\n");
  EXPECT_EQ(ComposeModemLogLine("20261218120000", "x", 1, 0), "Corvane_SMS: 20261218120000 | x \n");
}

TEST(ModemLog, WritesGbkLinesOnlyWhenRecording) {
  std::string folder = test::MakeTempFolder();
  ModemLogConfig config;
  config.logFolder = folder;
  SetModemLogConfig(config);
  ModemLog(false, 1, "不写 %d", 1);
  // With recording off, the file must not even be created.
  EXPECT_FALSE(fs::exists(folder + "SMS.log"));
  config.recordSms = 1;
  SetModemLogConfig(config);
  ModemLog(false, 1, "发送：%s", "13912345678");
  std::ifstream in(folder + "SMS.log", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string expected = Utf8ToGbk("发送：13912345678 \n") + "\r\n";
  ASSERT_GE(bytes.size(), expected.size());
  // Just the end is compared, because the line starts with the current time.
  EXPECT_EQ(bytes.substr(bytes.size() - expected.size()), expected);
  EXPECT_EQ(bytes.rfind("Corvane_SMS: ", 0), 0u);
}

TEST(ModemLog, AFullFileIsMovedAsideOncePerDay) {
  std::string folder = test::MakeTempFolder();
  ModemLogConfig config;
  config.recordSms = 1;
  config.logFolder = folder;
  config.logFileMaxSize = 100;
  SetModemLogConfig(config);
  // One line takes about 114 bytes, so the file is over its limit of 100 after each write. The
  // first full file is moved aside; the next finds that day's name taken. An aside file below 200
  // bytes holds one line, as two would need 228.
  for (int i = 0; i < 3; ++i) ModemLog(false, 1, "%s", std::string(80, 'a').c_str());
  std::string aside;
  int asideCount = 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    std::string name = e.path().filename().string();
    if (name.rfind("SMS.log_", 0) == 0) {
      aside = name;
      ++asideCount;
    }
  }
  EXPECT_EQ(asideCount, 1);
  EXPECT_EQ(aside.size(), std::string("SMS.log_20261218.LOG").size());
  // The second full file of the day stays and keeps growing.
  EXPECT_GT(fs::file_size(folder + "SMS.log"), 100u);
  EXPECT_LT(fs::file_size(folder + aside), 200u);
}

TEST(ModemLog, TheBoxShowsEvenWhenNothingIsRecorded) {
  SetModemLogConfig(ModemLogConfig{});
  std::string shown;
  SetModemBoxHook([&](const std::string& text) { shown = text; });
  ModemLog(true, 1, "该端口上没有发现MODEM!");
  // The hook refers to the local string, so it is removed before the test ends.
  SetModemBoxHook(nullptr);
  EXPECT_EQ(shown, "该端口上没有发现MODEM!");
}

}  // namespace
}  // namespace corvane::gannet

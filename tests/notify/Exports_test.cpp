// libkestrel.so loaded the way the alarm module loads it, with a recording
// stand-in for postrider in the host folder: the exports end to end and the
// one argument the mail program gets (no shell in between).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "NotifyTestSupport.h"
#include "tocsin/KestrelLibrary.h"

namespace corvane::kestrel {
namespace {

using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

// Waits for the stand-in to write its record (it runs detached).
std::string WaitForFile(const std::string& path, size_t lines) {
  for (int i = 0; i < 500; ++i) {
    std::string text = ReadFile(path);
    if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ReadFile(path);
}

TEST(KestrelExports, LoadedAsTheAlarmModuleDoes) {
  TempFolder folder;
  WriteFile(folder.path() + "Config.ini", "[Notify]\r\nIsSms=0\r\nSmsDll=" FAKE_GANNET_PATH
                                          "\r\nAlertAddress=ops@example.com\r\n"
                                          "[Log]\r\nDebug=1\r\nWrite=1\r\nLogLevel=0\r\n");
  // The stand-in records how many arguments it got and each of them.
  const std::string record = folder.path() + "postrider.args";
  WriteFile(folder.path() + "postrider", "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" + record + "'\n");
  chmod((folder.path() + "postrider").c_str(), 0755);
  test::FakeGannet gannet;
  gannet.Reset("13800100500", 1);
  setenv("CORVANE_HOME", folder.path().c_str(), 1);

  tocsin::KestrelLibrary kestrel;
  ASSERT_TRUE(kestrel.Load("Kestrel.dll", CORVANE_BIN_DIR));
  EXPECT_TRUE(kestrel.HasOptions());
  // IsSms=0: OnCreate succeeded without touching the modem library.
  EXPECT_EQ(gannet.Calls(), "");

  const std::string text =
      Utf8ToGbk("<msg>主机 192.0.2.7 断开; 请检查 $(id) `id`</msg><title>告警;紧急</title>");
  EXPECT_TRUE(kestrel.Send(text, 2));
  EXPECT_EQ(WaitForFile(record, 1),  // the argument is UTF-8
            "1|MailTo;0;ops@example.com;告警;紧急;主机 192.0.2.7 断开; 请检查 $(id) `id`\n");

  // Header injection through the address: refused before any start.
  EXPECT_FALSE(kestrel.Send("<addr>a@example.com\nBcc: b@example.org</addr><msg>m</msg>", 2));
  void* handle = dlopen((std::string(CORVANE_BIN_DIR) + "/libkestrel.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  auto lastError = reinterpret_cast<const char* (*)()>(dlsym(handle, "KestrelLastError"));
  ASSERT_NE(lastError, nullptr);
  EXPECT_NE(GbkToUtf8(lastError()).find("地址不正确"), std::string::npos);
  auto addWait = reinterpret_cast<void (*)(const char*, const char*, const char*, int, int)>(
      dlsym(handle, "OnAddWaitSendSms"));
  auto deleteWait = reinterpret_cast<void (*)(const char*)>(dlsym(handle, "OnDeleteWaitSendSms"));
  ASSERT_NE(addWait, nullptr);
  ASSERT_NE(deleteWait, nullptr);
  addWait(nullptr, nullptr, nullptr, 0, 0);  // null texts are refused, not read
  deleteWait(nullptr);
  dlclose(handle);
  kestrel.Unload();

  const std::string log = GbkToUtf8(ReadFile(folder.path() + "Log/Notify.log"));
  EXPECT_NE(log.find("CDataProcess..."), std::string::npos);
  EXPECT_NE(log.find("Path:   #"), std::string::npos);
  EXPECT_NE(log.find("Kestrel Send: "), std::string::npos);
  EXPECT_NE(log.find("不支持定时短信功能。"), std::string::npos);
  EXPECT_NE(log.find("短信猫未开启."), std::string::npos);  // OnClose without a started modem
  unsetenv("CORVANE_HOME");
}

}  // namespace
}  // namespace corvane::kestrel

// SMS end to end: CDataProcess binds the real libgannet.so, which drives the
// pseudo-terminal modem; the alarm text becomes an SMS on the line and its
// SmsLog row goes from 3 (sending) to 1 (sent).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "../modem/ModemSimulator.h"
#include "NotifyTestSupport.h"
#include "notify/DataProcess.h"

namespace corvane::kestrel {
namespace {

TEST(KestrelModem, AlarmTextBecomesAnSmsOnTheLine) {
  test::MsgXCapture log;
  gannet::test::ModemSimulator modem;
  corvane::test::TestDatabase db(corvane::test::Backend::kSqlite);
  test::TempFolder folder;
  test::WriteFile(folder.path() + "Config.ini", "[SMS]\r\nCOM=" + modem.DevicePath() +
                                                    "\r\nRATE=115200\r\n[Notify]\r\nSmsDll=" CORVANE_BIN_DIR
                                                    "/libgannet.so\r\n[DB]\r\nIsRecordSmsToDB=1\r\nDSN=" +
                                                    db.connectionString() + "\r\n");
  // Gannet's own copy of the program-folder rule reads CORVANE_HOME.
  setenv("CORVANE_HOME", folder.path().c_str(), 1);
  CDataProcess p(LoadNotifySettings(folder.path()));
  ASSERT_TRUE(p.Start()) << log.Text();
  EXPECT_EQ(p.settings().carrierCode, kDefaultBillCodeCM);  // SMSC 13800100500
  ASSERT_TRUE(p.OnSend("<addr>13800000000</addr><msg>主机 192.0.2.3 断开</msg>", 1));
  EXPECT_EQ(db.Query("SELECT Phone, Content, Result FROM SmsLog"),
            std::vector<std::string>{"13800000000|主机 192.0.2.3 断开|3"});
  std::vector<std::string> result;
  for (int i = 0; i < 3000; ++i) {
    result = db.Query("SELECT Result FROM SmsLog");
    if (result == std::vector<std::string>{"1"}) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(result, std::vector<std::string>{"1"}) << log.Text();
  EXPECT_EQ(modem.Submitted().size(), 1u);
  p.Stop();
  unsetenv("CORVANE_HOME");
}

}  // namespace
}  // namespace corvane::kestrel

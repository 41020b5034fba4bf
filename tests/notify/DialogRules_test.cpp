// What the settings and test dialogs decide, with the fake modem library.
#include <gtest/gtest.h>

#include "NotifyTestSupport.h"
#include "notify/DataProcess.h"
#include "notify/DialogRules.h"

namespace corvane::kestrel {
namespace {

TEST(DialogRules, AddressCleanUp) {
  // The full-width comma becomes an ASCII one, so that the list can be split at a single
  // separator.
  EXPECT_EQ(CleanAlertAddress("13800000000，13900000000,a@b"), "13800000000,13900000000,a@b");
  EXPECT_EQ(CleanAlertAddress(kAddressHint), "");
  // Text that merely contains the word 格式 is dropped as well, not just the exact hint.
  EXPECT_EQ(CleanAlertAddress("写了格式两个字"), "");
  EXPECT_TRUE(IsAddressHint(kAddressHint));
  EXPECT_FALSE(IsAddressHint("13800000000"));
  EXPECT_FALSE(IsValidSmtpPort(0));
  EXPECT_TRUE(IsValidSmtpPort(1));
  EXPECT_TRUE(IsValidSmtpPort(65535));
  EXPECT_FALSE(IsValidSmtpPort(65536));
}

TEST(DialogRules, EventTextsAndBalanceQuery) {
  // The first argument is the event: 0 is a send result, where 3 means sending and 0 failed, and 1
  // is a received message, where the third argument supplies the text.
  EXPECT_EQ(NotifyEventText(0, 3, ""), "\r\n发送中\r\n");
  EXPECT_EQ(NotifyEventText(0, 0, ""), "\r\n发送失败\r\n");
  EXPECT_EQ(NotifyEventText(1, 0, "(138) 你好, t"), "\r\n接收短信:\r\n(138) 你好, t\r\n");
  BalanceQuery q = BalanceQueryOf(kDefaultBillCodeCM);
  EXPECT_EQ(q.address, "10086");
  EXPECT_EQ(q.message, "11");
  EXPECT_EQ(BalanceQueryOf("").address, "");
  // A code with too few fields gives an empty query rather than a partly filled one.
  EXPECT_EQ(BalanceQueryOf("a|b").address, "");
}

TEST(DialogRules, TestSend) {
  test::MsgXCapture log;
  test::TempFolder folder;
  test::FakeGannet gannet;
  std::vector<std::string> mails;
  CDataProcess p(test::TestSettings(folder.path(), gannet.path()), {[&](const std::string& a) {
                                                                      mails.push_back(a);
                                                                      return 1;
                                                                    },
                                                                    {}});
  ASSERT_TRUE(p.Start());
  // Clears the IniSms entry left by Start, so the exact comparison of the calls below holds only
  // the AT commands.
  gannet.Reset("13800100500", 1);

  EXPECT_EQ(RunTestSend(p, "  ", "x", true).notice, "请输入发送地址!");
  // The last argument chooses the channel, and false means mail, for which a phone number is no
  // valid address.
  EXPECT_EQ(RunTestSend(p, "13800000000", "x", false).notice, "请输入正确邮件地址!");

  TestSendOutcome at = RunTestSend(p, "13800000000", "AT+CSQ", true);
  EXPECT_TRUE(at.largeForm);
  EXPECT_EQ(at.output, "执行AT命令:\r\nAT+CSQ\r\n+CSQ: 20,99\r\nOK\r\n");
  // A leading ">" also marks a command. It is shown in the output but removed before the modem
  // gets it, and the address x is not checked because nothing is sent.
  EXPECT_EQ(RunTestSend(p, "x", ">AT+CGMI", true).output, "执行AT命令:\r\n>AT+CGMI\r\n+CSQ: 20,99\r\nOK\r\n");
  EXPECT_EQ(gannet.Calls(), "RunSmsAT AT+CSQ\nRunSmsAT AT+CGMI\n");  // nothing sent

  EXPECT_EQ(RunTestSend(p, " 13800000000 ", "测试信息", true).output, "发送短信...\r\n");
  // Only the start is compared, which shows the trimmed number without fixing the rest of the
  // record.
  EXPECT_NE(gannet.Calls().find("SendSms 13800000000 "), std::string::npos);
  TestSendOutcome mail = RunTestSend(p, "ops@example.com", "hello", false);
  EXPECT_FALSE(mail.largeForm);
  EXPECT_EQ(mails, std::vector<std::string>{"MailTo;0;ops@example.com;测试信息;hello"});
  // Four characters are too short for a phone number, so the reason follows the failure line.
  EXPECT_EQ(RunTestSend(p, "1234", "m", true).output, "发送失败!\r\n接收短信地址为空!\r\n");
}

}  // namespace
}  // namespace corvane::kestrel

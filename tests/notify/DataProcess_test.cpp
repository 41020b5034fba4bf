// Start/Stop, the Gannet binding and the routing of CDataProcess, with the
// fake modem library and a recording mail starter.
#include <gtest/gtest.h>

#include <vector>

#include "NotifyTestSupport.h"
#include "notify/DataProcess.h"

namespace corvane::kestrel {
namespace {

using test::FakeGannet;
using test::MsgXCapture;
using test::TempFolder;
using test::TestSettings;

struct Fixture {
  TempFolder folder;
  MsgXCapture log;
  std::vector<std::string> mails;
  // The starter records the argument instead of running a mail program and returns a nonzero
  // number, which counts as started. It captures this, so the Fixture has to outlive the
  // CDataProcess that uses it; the tests declare it first.
  DataProcessHooks Hooks() {
    return {[this](const std::string& argument) {
              mails.push_back(argument);
              return 4242;
            },
            {}};
  }
};

TEST(DataProcessStart, MissingLibraryStartsNothing) {
  Fixture f;
  NotifySettings s = TestSettings(f.folder.path(), f.folder.path() + "libnone.so");
  // Both options are switched on, so the idle scheduler and the closed store below are due to the
  // failed library load and not to the settings.
  s.waitSendSms = 1;
  s.isRecordSmsToDB = 1;
  CDataProcess p(s, f.Hooks());
  EXPECT_FALSE(p.Start());
  EXPECT_FALSE(p.SchedulerRunning());
  EXPECT_FALSE(p.store().IsOpen());
  EXPECT_TRUE(f.log.Contains("加载短信接口库失败:"));
  // Mail still works.
  EXPECT_TRUE(p.OnSend("<addr>ops@example.com</addr><msg>x</msg>", 2));
  EXPECT_EQ(f.mails.size(), 1u);
  p.Stop();
  EXPECT_TRUE(f.log.Contains("短信猫未开启."));
}

TEST(DataProcessStart, MissingEntryPointsAreSkipped) {
  Fixture f;
  FakeGannet partial(FAKE_GANNET_PARTIAL_PATH);
  NotifySettings s = TestSettings(f.folder.path(), partial.path());
  s.waitSendSms = 1;
  CDataProcess p(s, f.Hooks());
  EXPECT_FALSE(p.Start());  // no IniSms: the modem did not start
  EXPECT_EQ(p.lastError(), "初始化短信猫失败!");
  EXPECT_TRUE(p.SchedulerRunning());  // the scheduler starts all the same
  // RunSmsAT is missing from this library, so the answer is empty instead of a call through a null
  // pointer.
  EXPECT_EQ(p.RunAtCommand("AT+CSQ"), "");
  p.OpenModemSettings();
  EXPECT_FALSE(p.OnSend("<addr>13800000000</addr><msg>m</msg>", 1));
  EXPECT_TRUE(f.log.Contains("短信猫未打开，(13800000000) 短信未发送: m"));
  p.Stop();
  EXPECT_FALSE(p.SchedulerRunning());
  // The SetSms entry comes from OpenModemSettings, which works without a started modem.
  EXPECT_EQ(partial.Calls(), "SetSms\n");  // CloseSms only for an open modem
}

TEST(DataProcessStart, CarrierFromTheSmscNumber) {
  struct Case {
    const char* smsc;
    const char* want;
  };
  // The number is matched without a country code, and four digits are enough, as 1530 shows. With
  // three digits, no number or an unknown prefix, the configured carrier code stays as it was.
  const Case cases[] = {
      {"13800100500", kDefaultBillCodeCM},
      {"13010200500", kDefaultBillCodeCU},
      {"1530", kDefaultBillCodeCT},
      {"133", "previous"},
      {"", "previous"},
      {"99900000000", "previous"},
  };
  FakeGannet gannet;
  for (const Case& c : cases) {
    Fixture f;
    // Has to come before Start, which reads the number. It also clears the call record, so the
    // comparison below sees this case alone although the library is shared by all of them.
    gannet.Reset(c.smsc, 1);
    NotifySettings s = TestSettings(f.folder.path(), gannet.path());
    s.carrierCode = "previous";
    CDataProcess p(s, f.Hooks());
    EXPECT_TRUE(p.Start());
    EXPECT_EQ(p.settings().carrierCode, c.want) << c.smsc;
    p.Stop();
    EXPECT_EQ(gannet.Calls(), "IniSms\nCloseSms\n");
    EXPECT_TRUE(f.log.Contains("关闭短信接口."));
  }
}

// Gives the routing tests a started CDataProcess on the complete fake library. A test that needs
// other settings changes settings_ before it calls Started.
class Routing : public testing::Test {
 protected:
  void SetUp() override {
    settings_ = TestSettings(f_.folder.path(), gannet_.path());
    // One phone number and one mail address, so a text without an address element can reach either
    // channel.
    settings_.alertAddress = "13900000000,ops@example.com";
  }
  std::unique_ptr<CDataProcess> Started() {
    auto p = std::make_unique<CDataProcess>(settings_, f_.Hooks());
    EXPECT_TRUE(p->Start());
    return p;
  }
  Fixture f_;
  FakeGannet gannet_;
  NotifySettings settings_;
};

TEST_F(Routing, MixedCaseTagsGiveOneSms) {
  auto p = Started();
  EXPECT_TRUE(p->OnSend("<ADDR>13800000000</Addr> <mSg>Host 192.0.2.1 down</MSG>", 1));
  // The record ends with the message id, which is -1 for texts sent this way. IniSms comes first
  // because Started has already opened the modem.
  EXPECT_EQ(gannet_.Calls(), "IniSms\nSendSms 13800000000 Host 192.0.2.1 down -1\n");
  EXPECT_TRUE(f_.mails.empty());
}

TEST_F(Routing, DefaultAddressesWithBothChannels) {
  auto p = Started();
  // Kind 1 is SMS, 2 is mail and 3 is both; with 3 the form of an address decides its channel, so
  // each default address gets one message.
  EXPECT_TRUE(p->OnSend("<msg>a;b</msg><title>t;1</title>", 3));
  EXPECT_EQ(gannet_.Calls(), "IniSms\nSendSms 13900000000 a;b -1\n");
  // Semicolons in title and text are passed on unescaped, so the title t;1 and the text a;b simply
  // add separators to the argument.
  EXPECT_EQ(f_.mails, (std::vector<std::string>{"MailTo;0;ops@example.com;t;1;a;b"}));
}

TEST_F(Routing, EmptyElementAndSkippedMailGiveFalse) {
  auto p = Started();
  // Kind 1 sends to the phone number, fails on the empty element and skips the mail address. One
  // failure makes the whole result false, but the SMS before it has still gone out.
  EXPECT_FALSE(p->OnSend("<addr>13800000000,,ops@example.com</addr><msg>m</msg>", 1));
  EXPECT_EQ(gannet_.Calls(), "IniSms\nSendSms 13800000000 m -1\n");
  EXPECT_EQ(p->lastError(), "接收短信地址为空!");
  EXPECT_TRUE(f_.log.Contains("接收短信地址为空."));
}

TEST_F(Routing, AddressKindsAndLengths) {
  auto p = Started();
  EXPECT_FALSE(p->DeliverSms("@123", "<msg>m</msg>"));  // a phone of 4 characters
  EXPECT_TRUE(p->DeliverSms("@1234", "<msg>m</msg>"));  // "@" first: a phone number
  // Blanks around the number are trimmed, and a text without tags has an empty message, hence the
  // two spaces before -1 in the record.
  EXPECT_TRUE(p->DeliverSms("  13800000000  ", "no tags"));
  EXPECT_TRUE(p->DeliverMail("a@b", "<msg>m</msg>"));
  // An "@" in first place does not make a mail address, which matches its treatment as a phone
  // number above.
  EXPECT_FALSE(p->DeliverMail("@b", "<msg>m</msg>"));
  EXPECT_EQ(gannet_.Calls(), "IniSms\nSendSms @1234 m -1\nSendSms 13800000000  -1\n");
  EXPECT_EQ(f_.mails, (std::vector<std::string>{"MailTo;0;a@b;;m"}));
}

TEST_F(Routing, LineBreaksInMailAddressOrTitleNeverReachTheMailer) {
  auto p = Started();
  EXPECT_FALSE(p->OnSend("<addr>ops@example.com\r\nBcc: x@example.org</addr><msg>m</msg>", 2));
  // The explicit length 5 keeps the NUL and the c after it; a plain literal would end at a@b,
  // which is a valid address.
  EXPECT_FALSE(p->DeliverMail(std::string("a@b\0c", 5), "<msg>m</msg>"));
  EXPECT_NE(p->lastError().find("地址不正确"), std::string::npos);
  EXPECT_FALSE(p->DeliverMail("a@b", "<title>t\r\nBcc: x@example.org</title><msg>m</msg>"));
  EXPECT_EQ(p->lastError(), "邮件标题含有换行, 未发送: a@b");
  EXPECT_TRUE(f_.mails.empty());
}

TEST_F(Routing, DisabledChannelsAndEmptyTexts) {
  settings_.isMail = 0;
  auto p = Started();
  EXPECT_FALSE(p->OnSend("<addr>ops@example.com</addr><msg>m</msg>", 2));
  EXPECT_TRUE(f_.mails.empty());
  // Dispatch does not fall back to the default addresses as OnSend does; an empty address is an
  // error.
  EXPECT_FALSE(p->Dispatch("", "text", 1));
  EXPECT_EQ(p->lastError(), "地址()或信息为空(text).");
}

TEST_F(Routing, TenThousandAddresses) {
  auto p = Started();
  std::string list;
  for (int i = 0; i < 10000; ++i)
    list += (i ? "," : "") + std::string("u") + std::to_string(i) + "@example.com";
  // Kind 3 with mail addresses alone is a full success, and the last entry shows that the order of
  // the list is kept.
  EXPECT_TRUE(p->Dispatch(list, "<msg>m</msg>", 3));
  EXPECT_EQ(f_.mails.size(), 10000u);
  EXPECT_EQ(f_.mails.back(), "MailTo;0;u9999@example.com;;m");
}

TEST_F(Routing, CallbacksReachTheTestWindow) {
  auto p = Started();
  std::vector<std::pair<int, long>> posted;
  p->SetTestWindow([&](int w, long l) { posted.emplace_back(w, l); });
  gannet_.FireResult(-1, 1);
  gannet_.FireReceive("13800000000", "2026-12-18 10:00:00", "\xc4\xe3\xba\xc3");  // 你好 in GBK
  EXPECT_EQ(p->lastReceived(), "(13800000000) 你好, 2026-12-18 10:00:00");
  // Code 0 carries the send result, here 1; code 1 announces a received message, whose text is
  // fetched through lastReceived.
  EXPECT_EQ(posted, (std::vector<std::pair<int, long>>{{0, 1}, {1, 0}}));
  CDataProcess::SendResultCallback(1, 1, 0);  // a null user does nothing
  // After this a result must no longer be posted. It also drops the reference to posted, which is
  // destroyed before p.
  p->SetTestWindow({});
  gannet_.FireResult(-1, 2);
  EXPECT_EQ(posted.size(), 2u);
}

TEST_F(Routing, RunAtCommandReturnsTheAnswer) {
  auto p = Started();
  EXPECT_EQ(p->RunAtCommand("AT+CSQ"), "+CSQ: 20,99\r\nOK");
}

}  // namespace
}  // namespace corvane::kestrel

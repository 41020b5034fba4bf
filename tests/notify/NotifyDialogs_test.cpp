// Kestrel's dialogs on the offscreen platform, over the fake modem library:
// the hint, the address clean-up and save, the mail dialog's port check and
// enciphered password, and the test dialog's forms and queued results.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "NotifyTestSupport.h"
#include "foundation/ProfileFile.h"
#include "notify/DataProcess.h"
#include "notify/ui/NotifyDialogs.h"

namespace corvane::kestrel {
namespace {

// Qt allows one QApplication per process and keeps referring to argc and argv, so all of them are
// static and outlive the tests that share them.
QApplication& App() {
  static int argc = 1;
  static char name[] = "kestrel_ui_test";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

// Finds a widget by its object name. A missing one is reported with that name before the caller
// uses the pointer.
template <typename T>
T* Child(QWidget& w, const char* name) {
  T* child = w.findChild<T*>(QString::fromUtf8(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

class Dialogs : public testing::Test {
 protected:
  void SetUp() override {
    App();
    // Notices are collected instead of shown, so no message box waits for a click. The function
    // captures this fixture, which is why TearDown has to clear it.
    SetNoticeFunction([this](QWidget*, const QString& text) { notices_.push_back(text.toStdString()); });
    gannet_.Reset("13800100500", 1);
    test::WriteFile(folder_.path() + "Config.ini", "[Notify]\r\nSmsDll=" FAKE_GANNET_PATH "\r\n");
    service_ = std::make_unique<CDataProcess>(LoadNotifySettings(folder_.path()),
                                              DataProcessHooks{[this](const std::string& a) {
                                                                 // Mail stops at this hook: the argument is recorded,
                                                                 // and 1 reports success without starting a program.
                                                                 mails_.push_back(a);
                                                                 return 1;
                                                               },
                                                               {}});
  }
  void TearDown() override { SetNoticeFunction({}); }

  // Members are destroyed in reverse order, so service_ goes before the fake library, the folder
  // and the log that it uses.
  test::MsgXCapture log_;
  test::TempFolder folder_;
  test::FakeGannet gannet_;
  std::unique_ptr<CDataProcess> service_;
  std::vector<std::string> notices_;
  std::vector<std::string> mails_;
};

TEST_F(Dialogs, SettingsHintCommasAndSave) {
  NotifyOptionsDialog dialog(*service_);
  auto* address = Child<QLineEdit>(dialog, "address");
  // The hint is real text in the field, told apart by its grey colour, so saving must not take it
  // for an address.
  EXPECT_TRUE(address->text().startsWith(QStringLiteral("格式如：")));
  EXPECT_EQ(address->palette().color(QPalette::Text), QColor(195, 195, 195));
  Child<QCheckBox>(dialog, "recordSms")->setChecked(true);
  dialog.accept();  // confirmed while the hint shows
  ProfileFile p = ProfileFile::Load(folder_.path() + "Config.ini");
  // The default "x" tells an empty stored value from a missing key: the hint has to be saved as an
  // empty AlertAddress.
  EXPECT_EQ(p.GetString("Notify", "AlertAddress", "x"), "");
  EXPECT_EQ(p.GetInt("DB", "IsRecordSmsToDB", 0), 1);
  EXPECT_TRUE(service_->modemOpen());  // IsSms: confirming starts the modem

  NotifyOptionsDialog again(*service_);
  address = Child<QLineEdit>(again, "address");
  // The comma typed here is the full-width one; the saved list has the ASCII comma.
  address->setText(QStringLiteral("13800000000，13900000000"));
  again.accept();
  EXPECT_EQ(ReadProfileString(folder_.path() + "Config.ini", "Notify", "AlertAddress", ""),
            "13800000000,13900000000");
}

TEST_F(Dialogs, MailSettingsCheckThePortAndEncipherThePassword) {
  MailSettingsDialog dialog(service_->settings());
  // 65536 is one above the highest TCP port, 65535, so accept must raise one notice and leave the
  // dialog open.
  Child<QLineEdit>(dialog, "port")->setText(QStringLiteral("65536"));
  Child<QLineEdit>(dialog, "password")->setText(QStringLiteral("秘密pw"));
  dialog.accept();
  EXPECT_EQ(notices_.size(), 1u);
  // A QDialog that was never finished has result 0, which equals Rejected, so this shows that the
  // first accept did not go through.
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  Child<QLineEdit>(dialog, "port")->setText(QStringLiteral("587"));
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  NotifySettings back = LoadNotifySettings(folder_.path());
  EXPECT_EQ(back.smtpPort, 587);
  EXPECT_EQ(back.psw, "秘密pw");
  // The ASCII tail of the password is searched for, since it would read the same in GBK and UTF-8
  // if the text were stored as it is.
  EXPECT_EQ(ReadProfileString(folder_.path() + "Config.ini", "Mail", "Psw", "").find("pw"),
            std::string::npos);
}

TEST_F(Dialogs, TestDialogFormsCommandsAndResults) {
  ASSERT_TRUE(service_->Start());
  auto dialog = std::make_unique<NotifyTestDialog>(*service_, QStringLiteral("13800000000"));
  EXPECT_FALSE(dialog->IsLargeForm());
  EXPECT_TRUE(Child<QRadioButton>(*dialog, "sms")->isChecked());
  EXPECT_EQ(Child<QPlainTextEdit>(*dialog, "message")->toPlainText(), QStringLiteral("测试信息"));
  EXPECT_TRUE(Child<QPushButton>(*dialog, "balance")->isHidden());

  // A message that begins with AT runs as a modem command: its reply is shown in the large form
  // and no SendSms call is made.
  Child<QPlainTextEdit>(*dialog, "message")->setPlainText(QStringLiteral("AT+CSQ"));
  dialog->Send();
  EXPECT_TRUE(dialog->IsLargeForm());
  EXPECT_EQ(dialog->Output(), QStringLiteral("执行AT命令:\nAT+CSQ\n+CSQ: 20,99\nOK\n"));
  EXPECT_EQ(gannet_.Calls().find("SendSms"), std::string::npos);

  // A result from the modem's thread arrives queued on ours.
  std::thread([this] { gannet_.FireResult(-1, 3); }).join();
  // The join guarantees that the result was fired, yet the text is absent until processEvents runs
  // the queued delivery. Widgets may be touched on the GUI thread alone, so the modem's thread
  // must not write the output itself.
  EXPECT_EQ(dialog->Output().count(QStringLiteral("发送中")), 0);
  QApplication::processEvents();
  EXPECT_TRUE(dialog->Output().endsWith(QStringLiteral("\n发送中\n")));

  // The address field still holds the phone number, so the first mail attempt ends in a notice.
  // The same Send works once an address with an at sign is entered.
  Child<QRadioButton>(*dialog, "mail")->setChecked(true);
  dialog->Send();
  EXPECT_EQ(notices_, std::vector<std::string>{"请输入正确邮件地址!"});
  Child<QLineEdit>(*dialog, "address")->setText(QStringLiteral("ops@example.com"));
  Child<QPlainTextEdit>(*dialog, "message")->setPlainText(QStringLiteral("hello"));
  dialog->Send();
  // A mail shows no modem reply, so the form is small again after the AT command had enlarged it.
  EXPECT_FALSE(dialog->IsLargeForm());
  EXPECT_EQ(mails_, std::vector<std::string>{"MailTo;0;ops@example.com;测试信息;hello"});

  dialog->QueryBalance();  // carrier CM from the SMSC: 11 to 10086
  EXPECT_NE(gannet_.Calls().find("SendSms 10086 11 -1"), std::string::npos);

  // The dialog is destroyed before the result is fired; processEvents then runs whatever is still
  // queued, so a delivery to the dead dialog would surface here.
  dialog.reset();  // a result after the dialog went reaches nobody
  gannet_.FireResult(-1, 1);
  QApplication::processEvents();
}

}  // namespace
}  // namespace corvane::kestrel

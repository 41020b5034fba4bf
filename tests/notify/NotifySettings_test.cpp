/*
 * Checks how Kestrel's settings are read from Config.ini, saved back and combined with deploy.ini.
 * The tests write small files into a temporary folder, load them, and compare either the fields or
 * the file text after a save. Passwords take the longest path: UTF-8 in memory, GBK before
 * enciphering, and a key that deploy.ini can replace.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "NotifyTestSupport.h"
#include "foundation/ProfileFile.h"
#include "foundation/StringCipher.h"
#include "notify/NotifySettings.h"

namespace corvane::kestrel {
namespace {

using test::TempFolder;
using test::WriteFile;

TEST(NotifySettings, MissingFileGivesEveryDefault) {
  TempFolder folder;
  NotifySettings s = LoadNotifySettings(folder.path());
  EXPECT_EQ(s.hostFolder, folder.path());
  EXPECT_EQ(s.alertAddress, "");
  EXPECT_EQ(s.isSms, 1);
  EXPECT_EQ(s.isMail, 1);
  EXPECT_EQ(s.waitSendSms, 0);
  EXPECT_EQ(s.billCodeCT, "133,153,189|10000|102");
  EXPECT_EQ(s.billCodeCM, "134,135,136,137,138,139|10086|11");
  EXPECT_EQ(s.billCodeCU, "130,132,131,156|10010|102");
  EXPECT_EQ(s.smsDll, "Gannet.dll");
  EXPECT_EQ(s.logLevel, 3);
  EXPECT_EQ(s.logFolder, folder.path() + "Log/");
  // Loading has a side effect: the log folder exists afterwards, although nothing created it
  // beforehand.
  EXPECT_TRUE(std::filesystem::is_directory(s.logFolder));
  EXPECT_EQ(s.logFileMaxSize, 10240000);
  EXPECT_EQ(s.debug, 0);
  EXPECT_EQ(s.write, 0);
  EXPECT_EQ(s.isMailLog, 0);
  EXPECT_EQ(s.isMailAuth, 1);
  EXPECT_EQ(s.smtpPort, 25);
  EXPECT_EQ(s.smtpSvr, kShippedDefaultSmtpServer);
  EXPECT_EQ(s.account, kShippedDefaultMailAccount);
  EXPECT_EQ(s.psw, "");
  EXPECT_EQ(s.mailSender, "管理员");
  EXPECT_EQ(s.isRecordSmsToDB, 0);
  EXPECT_EQ(s.carrierCode, "");
}

TEST(NotifySettings, LogPathGetsItsSlashAndResolvesAgainstTheHost) {
  TempFolder folder;
  // A relative path is joined to the host folder, its backslash becomes a slash and a final slash
  // is added. The absolute path below gets just the final slash.
  WriteFile(folder.path() + "Config.ini", "[Log]\r\nLogPath=logs\\kestrel\r\n");
  EXPECT_EQ(LoadNotifySettings(folder.path()).logFolder, folder.path() + "logs/kestrel/");
  WriteFile(folder.path() + "Config.ini", "[Log]\r\nLogPath=/var/tmp/x\r\n");
  EXPECT_EQ(LoadNotifySettings(folder.path()).logFolder, "/var/tmp/x/");
}

TEST(NotifySettings, SaveWritesTheRuleAndEnciphersThePassword) {
  TempFolder folder;
  WriteFile(folder.path() + "deploy.ini", "[Deploy]\r\nMailPwdKey=Site#Key9\r\n");
  // Debug and DSN are here to be left alone: saving has to merge into the file, not rewrite it
  // from the settings.
  WriteFile(folder.path() + "Config.ini", "[Log]\r\nDebug=1\r\n[DB]\r\nDSN=keep\r\n");
  NotifySettings s = LoadNotifySettings(folder.path());
  s.alertAddress = "13800000000,ops@example.com";
  s.isSms = 0;
  s.waitSendSms = 1;
  s.smtpPort = 2525;
  s.psw = "密码secret";
  s.mailSender = "值班";
  s.isRecordSmsToDB = 1;
  s.debug = 7;  // read only: not saved
  ASSERT_TRUE(SaveNotifySettings(s));

  const ProfileFile p = ProfileFile::Load(folder.path() + "Config.ini");
  // The raw value is read straight from the file, because LoadNotifySettings would hand back the
  // deciphered password.
  const std::string cipher = p.GetString("Mail", "Psw", "");
  EXPECT_EQ(cipher.find("secret"), std::string::npos);
  EXPECT_EQ(GbkToUtf8(DecryptText(cipher, "Site#Key9")), "密码secret");
  // Enciphering the same text with the shipped key must give another result, which proves that the
  // key from deploy.ini was used.
  EXPECT_NE(cipher, EncryptText(Utf8ToGbk("密码secret"), kShippedMailPwdKey));
  EXPECT_EQ(p.GetInt("Log", "Debug", 0), 1);
  EXPECT_EQ(p.GetString("DB", "DSN", ""), "keep");

  NotifySettings back = LoadNotifySettings(folder.path());
  EXPECT_EQ(back.alertAddress, s.alertAddress);
  EXPECT_EQ(back.isSms, 0);
  EXPECT_EQ(back.waitSendSms, 1);
  EXPECT_EQ(back.smtpPort, 2525);
  EXPECT_EQ(back.psw, "密码secret");
  EXPECT_EQ(back.mailSender, "值班");
  EXPECT_EQ(back.isRecordSmsToDB, 1);
  // The 7 set in memory is gone and the file's 1 is back, so a save does not carry debug over.
  EXPECT_EQ(back.debug, 1);
}

TEST(NotifySettings, DbDefaultPasswordComesFromDeployIni) {
  TempFolder folder;
  WriteFile(folder.path() + "deploy.ini", "[Deploy]\r\nDbDefaultPwd=fromdeploy\r\n");
  // The DSN value contains equals signs and semicolons of its own and must be read to the end of
  // its line. PWD=Default is the word that deploy.ini's password replaces.
  WriteFile(folder.path() + "Config.ini",
            "[DB]\r\nDSN=DRIVER={PostgreSQL Unicode};Server=127.0.0.1\r\nPWD=Default\r\n");
  EXPECT_EQ(SmsStoreConnectionString(LoadNotifySettings(folder.path())),
            "DRIVER={PostgreSQL Unicode};Server=127.0.0.1;PWD=fromdeploy");
}

}  // namespace
}  // namespace corvane::kestrel

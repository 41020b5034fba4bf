/*
 * Turns Config.ini into a NotifySettings value and back, and derives the SMS store's connection
 * text from such a value. Loading normalises the host folder first, because the config path, the
 * deploy.ini lookup, the default log folder and the mail key are all built from it. The mail
 * password is GBK cipher text in the file and UTF-8 plain text in memory; loading and saving fetch
 * the key through the same helper, so the two directions have to change together.
 */
#include "notify/NotifySettings.h"

#include <algorithm>
#include <filesystem>

#include "foundation/DeploySettings.h"
#include "foundation/GbkCodec.h"
#include "foundation/ProfileFile.h"
#include "foundation/StringCipher.h"
#include "records/ConnectionString.h"

namespace corvane::kestrel {
namespace {

// "C:\Kst" becomes "C:/Kst/", and a folder that already ends in a slash gets no second one. An
// empty folder comes back as "/", so the result has at least one character.
std::string WithSlash(std::string folder) {
  std::replace(folder.begin(), folder.end(), '\\', '/');
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string MailPwdKeyOf(const std::string& hostFolder) {
  return DeploySettingIn(DeployFilesOf(hostFolder), "MailPwdKey", kShippedMailPwdKey);
}

}  // namespace

std::vector<std::string> DeployFilesOf(const std::string& hostFolder) {
  // The host's own file comes before the machine-wide one.
  return {WithSlash(hostFolder) + "deploy.ini", "/etc/corvane/deploy.ini"};
}

NotifySettings LoadNotifySettings(const std::string& hostFolder) {
  NotifySettings s;
  s.hostFolder = WithSlash(hostFolder);
  // ConfigPath() is built from hostFolder, so the folder must be set before this line.
  const ProfileFile p = ProfileFile::Load(s.ConfigPath());
  const std::vector<std::string> deploy = DeployFilesOf(s.hostFolder);

  s.alertAddress = p.GetString("Notify", "AlertAddress", "", 1024);
  s.isSms = p.GetInt("Notify", "IsSms", 1);
  s.isMail = p.GetInt("Notify", "IsMail", 1);
  s.waitSendSms = p.GetInt("Notify", "WaitSendSms", 0);
  s.billCodeCT = p.GetString("Notify", "BillCodeCT", kDefaultBillCodeCT);
  s.billCodeCM = p.GetString("Notify", "BillCodeCM", kDefaultBillCodeCM);
  s.billCodeCU = p.GetString("Notify", "BillCodeCU", kDefaultBillCodeCU);
  s.smsDll = p.GetString("Notify", "SmsDll", "Gannet.dll");

  s.logLevel = p.GetInt("Log", "LogLevel", 3);
  std::string logPath = p.GetString("Log", "LogPath", "");
  // An absent LogPath and an empty one both select the default folder.
  if (logPath.empty()) {
    s.logFolder = s.hostFolder + "Log/";
    std::error_code ignored;
    // The error_code overload reports a failure without throwing, so loading goes on when the
    // folder can't be created.
    std::filesystem::create_directories(s.logFolder, ignored);
  } else {
    s.logFolder = WithSlash(logPath);
    // A relative path is taken from the host folder: "Logs" becomes "Logs/" and then
    // "<host>/Logs/".
    if (s.logFolder.front() != '/') s.logFolder = s.hostFolder + s.logFolder;
  }
  s.logFileMaxSize = p.GetInt("Log", "LogFileMaxSize", 10240000);
  s.debug = p.GetInt("Log", "Debug", 0);
  s.write = p.GetInt("Log", "Write", 0);

  s.isMailLog = p.GetInt("Mail", "IsMailLog", 0);
  s.isMailAuth = p.GetInt("Mail", "IsMailAuth", 1);
  s.smtpPort = p.GetInt("Mail", "SmtpPort", 25);
  // The deploy setting is looked up first and serves as the default for a key that Config.ini
  // lacks.
  s.smtpSvr = p.GetString("Mail", "SmtpSvr",
                          DeploySettingIn(deploy, "DefaultSmtpServer", kShippedDefaultSmtpServer), 256);
  s.account = p.GetString("Mail", "Account",
                          DeploySettingIn(deploy, "DefaultMailAccount", kShippedDefaultMailAccount), 256);
  const std::string cipher =
      p.GetString("Mail", "Psw", DeploySettingIn(deploy, "DefaultMailPsw", kShippedDefaultMailPsw), 256);
  // The deploy default passes through the same decryption, so DefaultMailPsw has to hold cipher
  // text, not a plain password.
  s.psw = GbkToUtf8(DecryptText(cipher, MailPwdKeyOf(s.hostFolder), EmptyCipherRule::kEmptyText));
  s.mailSender = p.GetString("Mail", "MailSender", "管理员", 256);

  s.dsn = p.GetString("DB", "DSN", "Default");
  s.dbq = p.GetString("DB", "DBQ", "");
  s.pwd = p.GetString("DB", "PWD", "");
  s.isRecordSmsToDB = p.GetInt("DB", "IsRecordSmsToDB", 0);
  return s;
}

bool SaveNotifySettings(const NotifySettings& s) {
  // Mirrors the load in reverse order: first to GBK, then enciphered.
  const std::string cipher = EncryptText(Utf8ToGbk(s.psw), MailPwdKeyOf(s.hostFolder));
  // The [Log] keys and DSN, DBQ and PWD are not in this list, so changing them in memory does not
  // reach the file.
  return WriteProfileStrings(s.ConfigPath(), {
                                                 {"Notify", "AlertAddress", s.alertAddress},
                                                 {"Notify", "IsSms", std::to_string(s.isSms)},
                                                 {"Notify", "IsMail", std::to_string(s.isMail)},
                                                 {"Notify", "WaitSendSms", std::to_string(s.waitSendSms)},
                                                 {"Notify", "BillCodeCT", s.billCodeCT},
                                                 {"Notify", "BillCodeCM", s.billCodeCM},
                                                 {"Notify", "BillCodeCU", s.billCodeCU},
                                                 {"Notify", "SmsDll", s.smsDll},
                                                 {"DB", "IsRecordSmsToDB", std::to_string(s.isRecordSmsToDB)},
                                                 {"Mail", "IsMailLog", std::to_string(s.isMailLog)},
                                                 {"Mail", "IsMailAuth", std::to_string(s.isMailAuth)},
                                                 {"Mail", "SmtpPort", std::to_string(s.smtpPort)},
                                                 {"Mail", "SmtpSvr", s.smtpSvr},
                                                 {"Mail", "Account", s.account},
                                                 {"Mail", "Psw", cipher},
                                                 {"Mail", "MailSender", s.mailSender},
                                             });
}

std::string SmsStoreConnectionString(const NotifySettings& s) {
  DbKeys keys{s.dsn, s.dbq, s.pwd};
  const std::vector<std::string> deploy = DeployFilesOf(s.hostFolder);
  // The default password is handed over as a callback that looks it up when called. It captures
  // deploy by reference, so it must not outlive this function.
  return ComposeConnectionString(keys, s.hostFolder, [&deploy] {
    return DeploySettingIn(deploy, "DbDefaultPwd", kShippedDbDefaultPwd);
  });
}

}  // namespace corvane::kestrel

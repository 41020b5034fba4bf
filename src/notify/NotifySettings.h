// Kestrel's settings: the [Notify], [Mail], [Log] and [DB] keys of the
// host program's Config.ini, with their defaults and the save rule.
//
// The host folder is the program folder of the process that loaded Kestrel;
// the mail password is held here as plain text and stored enciphered under
// the deployment setting MailPwdKey. A NotifySettings is a plain value: the
// service owns one and hands copies to whoever needs them.
#pragma once

#include <string>
#include <vector>

namespace corvane::kestrel {

// Shipped values of the deployment settings Kestrel reads (deploy.ini).
inline constexpr const char* kShippedMailPwdKey = "Kst#M2012";
inline constexpr const char* kShippedDefaultMailPsw = "";  // no password until one is set
inline constexpr const char* kShippedDefaultMailAccount = "";
inline constexpr const char* kShippedDefaultSmtpServer = "127.0.0.1";

inline constexpr const char* kDefaultBillCodeCT = "133,153,189|10000|102";
inline constexpr const char* kDefaultBillCodeCM = "134,135,136,137,138,139|10086|11";
inline constexpr const char* kDefaultBillCodeCU = "130,132,131,156|10010|102";

struct NotifySettings {
  std::string hostFolder;   // ends in '/'
  std::string carrierCode;  // the BillCode entry Start chose; empty until then

  // [Notify]
  std::string alertAddress;
  int isSms = 1;
  int isMail = 1;
  int waitSendSms = 0;
  std::string billCodeCT = kDefaultBillCodeCT;
  std::string billCodeCM = kDefaultBillCodeCM;
  std::string billCodeCU = kDefaultBillCodeCU;
  std::string smsDll = "Gannet.dll";
  // [Log] (read only)
  int logLevel = 3;
  std::string logFolder;  // ends in '/'; <host>/Log/ when LogPath is empty
  long long logFileMaxSize = 10240000;
  int debug = 0;
  int write = 0;
  // [Mail]
  int isMailLog = 0;
  int isMailAuth = 1;
  int smtpPort = 25;
  std::string smtpSvr;
  std::string account;
  std::string psw;  // plain text
  std::string mailSender = "管理员";
  // [DB]
  std::string dsn = "Default";
  std::string dbq;
  std::string pwd;
  int isRecordSmsToDB = 0;

  std::string ConfigPath() const { return hostFolder + "Config.ini"; }
};

// The deploy.ini files of a host folder, in lookup order.
std::vector<std::string> DeployFilesOf(const std::string& hostFolder);

// Reads the settings of `hostFolder` (missing keys give their defaults).
// The Log folder is created when it is the default one.
NotifySettings LoadNotifySettings(const std::string& hostFolder);

// Writes the keys of the save rule ([Notify], [DB] IsRecordSmsToDB, [Mail]
// with Psw enciphered again) in one locked update. False when the file
// could not be written (the failure is logged by the profile layer).
bool SaveNotifySettings(const NotifySettings& settings);

// The connection text of the SMS log store (the rule Meshboard shares).
std::string SmsStoreConnectionString(const NotifySettings& settings);

}  // namespace corvane::kestrel

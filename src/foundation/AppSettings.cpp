#include "foundation/AppSettings.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "foundation/GbkCodec.h"
#include "foundation/IconList.h"
#include "foundation/Log.h"
#include "foundation/OidList.h"
#include "foundation/PrivateFiles.h"
#include "foundation/ProgramFolder.h"

namespace corvane {
namespace {

constexpr size_t kTextBuffer = 1024;
constexpr size_t kInfoPicBuffer = 256;

// One Config.ini key: where it lives, its field, its default and whether
// SaveSettings writes it. The table order is the save order.
struct KeySpec {
  const char* section;
  const char* key;
  int AppSettings::*intField;
  std::string AppSettings::*textField;
  int intDefault;
  const char* textDefault;
  size_t buffer;
  bool written;
};

constexpr KeySpec Int(const char* section, const char* key, int AppSettings::*field, int def,
                      bool written = true) {
  return {section, key, field, nullptr, def, nullptr, 0, written};
}
constexpr KeySpec Text(const char* section, const char* key, std::string AppSettings::*field, const char* def,
                       bool written = true, size_t buffer = kTextBuffer) {
  return {section, key, nullptr, field, 0, def, buffer, written};
}

using S = AppSettings;
const KeySpec kKeys[] = {
    Int("Meshboard", "IsShowTop", &S::IsShowTop, 1),
    Int("Meshboard", "IsHidePingLine", &S::IsHidePingLine, 0),
    Text("Meshboard", "HelpFile", &S::HelpFile, "Corvane使用手册.doc"),
    Text("Meshboard", "InfoPic", &S::InfoPic, "bg.jpg", true, kInfoPicBuffer),
    Text("Meshboard", "Kestrel", &S::Kestrel, "Kestrel.dll"),
    Int("Meshboard", "IsNotifyInterface", &S::IsNotifyInterface, 1),
    Text("Meshboard", "IPDataFile", &S::IPDataFile, "IP.Dat"),
    Text("Meshboard", "TelnetExeFile", &S::TelnetExeFile, "telnet.exe"),
    Int("Meshboard", "TelnetPort", &S::TelnetPort, 23),
    Int("Meshboard", "MstscPort", &S::MstscPort, 3389),
    Int("Meshboard", "IsCreateNetOutNode", &S::IsCreateNetOutNode, 0),
    Int("Meshboard", "PingTimeSpan", &S::PingTimeSpan, 300),
    Int("Meshboard", "IconNum", &S::IconNum, 36),
    Int("Log", "LogFileMaxSize", &S::LogFileMaxSize, 10240000),
    Int("Log", "LogLevel", &S::LogLevel, 3),
    Int("Log", "Debug", &S::Debug, 0),
    Text("Log", "LogPath", &S::LogPath, ""),
    Int("Options_Route", "MaxHops", &S::MaxHops, 20),
    Int("Options_Route", "MaxHopsHistory", &S::MaxHopsHistory, 1024),
    Int("Options_Route", "SpanAutoScan", &S::SpanAutoScan, 60),
    Int("Options_Route", "IsAutoScan", &S::IsAutoScan, 0),
    Int("Options_Ping", "IsAutoPing", &S::IsAutoPing, 0),
    Int("Options_Ping", "SpanAutoPing", &S::SpanAutoPing, 10),
    Int("Options_Ping", "NetOutTimes", &S::NetOutTimes, 5),
    Int("Options_Ping", "PingPackets", &S::PingPackets, 5),
    Int("Options_Ping", "PingOkPackets", &S::PingOkPackets, 3),
    Int("Options_Ping", "RTTFlag", &S::RTTFlag, 300),
    Int("Options_Ping", "LostRateFlag", &S::LostRateFlag, 20),
    Int("Options_Ping", "PingBytes", &S::PingBytes, 32),
    Int("Options_Ping", "PingTTL", &S::PingTTL, 228),
    Int("Options_Ping", "PingTimeOut", &S::PingTimeOut, 1000),
    Int("Options_Ping", "TcpConnectTimeout", &S::TcpConnectTimeout, 2),
    Int("Options_Snmp", "SpanAutoSnmp", &S::SpanAutoSnmp, 20),
    Int("Options_Snmp", "IsAutoSnmp", &S::IsAutoSnmp, 0),
    Int("Options_System", "MaxAreaWidth", &S::MaxAreaWidth, 2600),
    Int("Options_System", "MaxAreaHeight", &S::MaxAreaHeight, 1600),
    Int("Options_System", "IsSaveBeforeQuit", &S::IsSaveBeforeQuit, 1),
    Int("Options_System", "IsOpenLastFile", &S::IsOpenLastFile, 1),
    Int("Options_System", "IsShowGrid", &S::IsShowGrid, 1),
    Int("Options_System", "IsShowPingLine", &S::IsShowPingLine, 1),
    Int("Options_System", "IconX", &S::IconX, 32),
    Int("Options_System", "IconY", &S::IconY, 32),
    Int("Options_Alert", "IsAlert", &S::IsAlert, 0),
    Int("Options_Alert", "IsAlertPingSlow", &S::IsAlertPingSlow, 0),
    Int("Options_Alert", "IsAlertPingLost", &S::IsAlertPingLost, 0),
    Int("Options_Alert", "IsAlertPingNetOut", &S::IsAlertPingNetOut, 0),
    Int("Options_Alert", "IsAlertPingRecover", &S::IsAlertPingRecover, 0),
    Int("Options_Alert", "IsAlertSnmp", &S::IsAlertSnmp, 0),
    Text("Options_Alert", "MidFileForNetOut", &S::MidFileForNetOut, "网络中断.mp3"),
    Text("Options_Alert", "MidFileForLostRate", &S::MidFileForLostRate, "网络丢包率过大.mp3"),
    Text("Options_Alert", "MidFileForRtt", &S::MidFileForRtt, "网络响应较慢.mp3"),
    Text("Options_Alert", "MidFileForNetRecover", &S::MidFileForNetRecover, "网络恢复.mp3"),
    Text("Options_Alert", "MidFileForSnmpOut", &S::MidFileForSnmpOut, "Snmp监测异常.mp3"),
    Int("Options_Alert", "AlertType", &S::AlertType, 8),
    Int("Options_Alert", "PlayTimes", &S::PlayTimes, 0),
    Int("Options_Record", "IsRecordPing", &S::IsRecordPing, 0),
    Int("Options_Record", "IsRecordSnmp", &S::IsRecordSnmp, 0),
    Int("Login", "IsSavePwd", &S::IsSavePwd, 1),
    Int("Login", "IsAutoLogin", &S::IsAutoLogin, 0),
    Text("Login", "Users", &S::Users, ""),
    Text("History", "Oids", &S::Oids, ""),
    Text("History", "LastMbdFile", &S::LastMbdFile, ""),
    // Read only: never written by SaveSettings.
    Int("Meshboard", "IssueVersion", &S::IssueVersion, 0, false),
    Text("DB", "DSN", &S::DSN, "Default", false),
    Text("DB", "DBQ", &S::DBQ, "", false),
    Text("DB", "PWD", &S::PWD, "", false),
    Int("Main", "MainHandle", &S::MainHandle, 0, false),
};

// The text as a load would read it back: at most `buffer` - 1 GBK bytes.
std::string CutForBuffer(const std::string& utf8, size_t buffer) {
  std::string gbk = Utf8ToGbk(utf8);
  if (gbk.size() < buffer) return utf8;
  return GbkToUtf8(CutGbk(gbk, buffer - 1));
}

// Worker threads read the fields without a lock while the UI thread loads or
// saves: a field whose value stays the same is not written at all.
template <typename T>
void Assign(T& field, T value) {
  if (field != value) field = std::move(value);
}

// The settings object whose rights mask the log facility reads.
std::atomic<AppSettings*> g_rightsOwner{nullptr};

}  // namespace

AppSettings::AppSettings(std::string folder) : programFolder(std::move(folder)) {
  if (programFolder.empty()) programFolder = "./";
  if (programFolder.back() != '/') programFolder += '/';
  programFileName = ExecutableName();
  int chdirError = chdir(programFolder.c_str()) == 0 ? 0 : errno;
  LoadSettings();
  WarnIfReadableByOthers(ConfigPath());
  if (chdirError != 0) {
    errno = chdirError;
    MB_SYSTEM(false, "设置当前目录失败: %s", programFolder.c_str());
  }
  iconList = LoadIconList(programFolder + "icon.dat");
  oidList = LoadOidList(programFolder + "Snmp.oid");
  creatorThread = std::this_thread::get_id();
  rightsMask = 63;
  SetUiThread(creatorThread);
  g_rightsOwner = this;
  SetRightsMaskSource([] {
    AppSettings* owner = g_rightsOwner.load();
    return owner ? owner->rightsMask.load() : 63;
  });
}

AppSettings::~AppSettings() {
  oidList.clear();
  iconList.clear();
  if (saveAtDestruction) SaveSettings();
  AppSettings* self = this;
  g_rightsOwner.compare_exchange_strong(self, nullptr);
}

void AppSettings::LoadSettings() {
  ProfileFile profile = ProfileFile::Load(ConfigPath());
  for (const KeySpec& k : kKeys) {
    if (k.intField) {
      Assign(this->*k.intField, profile.GetInt(k.section, k.key, k.intDefault));
    } else {
      std::string value = profile.GetString(k.section, k.key, k.textDefault, k.buffer);
      if (k.textField == &AppSettings::LogPath) value = NormaliseLogPath(value);
      Assign(this->*k.textField, std::move(value));
    }
  }
  Assign(titleText, ComposeTitleText(IssueVersion));
  ApplyLogConfig();
}

std::vector<ProfileWrite> AppSettings::SavedKeys() const {
  std::vector<ProfileWrite> writes;
  for (const KeySpec& k : kKeys) {
    if (!k.written) continue;
    std::string value;
    if (k.intField)
      value = std::to_string(this->*k.intField);
    else if (k.textField == &AppSettings::LogPath)
      value = CutForBuffer(NormaliseLogPath(LogPath), k.buffer);
    else
      value = CutForBuffer(this->*k.textField, k.buffer);
    writes.push_back({k.section, k.key, std::move(value)});
  }
  return writes;
}

std::vector<ProfileWrite> AppSettings::ReadOnlyKeys() const {
  std::vector<ProfileWrite> keys;
  for (const KeySpec& k : kKeys) {
    if (k.written) continue;
    keys.push_back({k.section, k.key, k.intField ? std::to_string(this->*k.intField) : this->*k.textField});
  }
  return keys;
}

void AppSettings::SaveSettings() {
  std::vector<ProfileWrite> writes = SavedKeys();
  // The fields hold what the file now holds.
  size_t i = 0;
  for (const KeySpec& k : kKeys) {
    if (!k.written) continue;
    if (k.textField) Assign(this->*k.textField, writes[i].value);
    ++i;
  }
  WriteProfileStrings(ConfigPath(), writes);  // a failure is logged there; the fields stay
  ApplyLogConfig();
}

std::string AppSettings::LogFolder() const {
  std::string path = NormaliseLogPath(LogPath);
  if (path.front() == '/') return path;
  // A Windows absolute path ("D:/corvane/Log/") names its last folder, which
  // lives under the program folder here.
  if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
      path[2] == '/') {
    std::string_view rest = std::string_view(path).substr(0, path.size() - 1);
    size_t slash = rest.rfind('/');
    std::string last(slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1));
    return programFolder + (last.empty() ? std::string("Log") : last) + "/";
  }
  return programFolder + path;
}

void AppSettings::ApplyLogConfig() const {
  LogConfig config = GetLogConfig();
  config.debug = Debug;
  config.logLevel = LogLevel;
  config.logFileMaxSize = LogFileMaxSize;
  config.logFolder = LogFolder();
  SetLogConfig(config);
}

std::string AppSettings::NormaliseLogPath(std::string_view logPath) {
  std::string path(logPath);
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.empty()) return "Log/";
  if (path.back() != '/') path += '/';
  return path;
}

std::string AppSettings::ComposeTitleText(int issueVersion) {
  char title[128];
  std::snprintf(title, sizeof title, "%s %s.%d %s", "Corvane", "V5.2", issueVersion, "");
  return title;
}

AppSettings& Settings() {
  // Destroyed with the other statics: the destructor saves a last time (the
  // codec works then too, see GbkCodec.cpp).
  static AppSettings settings(ProgramFolder());
  return settings;
}

}  // namespace corvane

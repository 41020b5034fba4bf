/*
 * Reads and writes Config.ini through one table, kKeys, whose rows tie a section and key to an
 * AppSettings field. Loading walks the table, clamps integers, normalises the log path, applies
 * the log settings and keeps a snapshot of the savable values in stored_. Saving turns the fields
 * back into texts with SavedKeys; the full save writes them all, the changed-only save just those
 * that differ from the snapshot. Both renew the snapshot only after a successful write, and both
 * refuse to write once loadFailure_ is set.
 */
#include "foundation/AppSettings.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <filesystem>

#include "foundation/GbkCodec.h"
#include "foundation/IconList.h"
#include "foundation/Log.h"
#include "foundation/OidList.h"
#include "foundation/PrivateFiles.h"
#include "foundation/ProgramFolder.h"

namespace corvane {
namespace {

// Sizes count a terminator, as for a C buffer: 1024 leaves room for 1023 GBK bytes of text, 256
// for 255.
constexpr size_t kTextBuffer = 1024;
constexpr size_t kInfoPicBuffer = 256;

// One Config.ini key: where it lives, its field, its default and whether
// SaveSettings writes it. The table order is the save order.
struct KeySpec {
  const char* section;
  const char* key;
  // Exactly one of intField and textField is set. The loops test one of them and take the other
  // for granted, so a row with neither would dereference a null member pointer.
  int AppSettings::*intField;
  std::string AppSettings::*textField;
  int intDefault;
  const char* textDefault;
  size_t buffer;
  bool written;
  int low;  // the range an integer is clamped to at load
  int high;
};

constexpr int kAny = INT_MIN;  // low of a switch: any value, non-zero is on
// Fills KeySpec by position, so a member added or moved there must be matched here and in Text.
constexpr KeySpec Int(const char* section, const char* key, int AppSettings::*field, int def, int low,
                      int high, bool written = true) {
  return {section, key, field, nullptr, def, nullptr, 0, written, low, high};
}
constexpr KeySpec Switch(const char* section, const char* key, int AppSettings::*field, int def) {
  return Int(section, key, field, def, kAny, INT_MAX);
}
constexpr KeySpec Text(const char* section, const char* key, std::string AppSettings::*field, const char* def,
                       bool written = true, size_t buffer = kTextBuffer) {
  return {section, key, nullptr, field, 0, def, buffer, written, 0, 0};
}

using S = AppSettings;
// SaveSettings and ChangedKeys pair values with rows by position among the written rows, so every
// walk over the table must skip the same rows. A new key needs only its field and a row here to be
// loaded, saved and compared.
const KeySpec kKeys[] = {
    Switch("Meshboard", "IsShowTop", &S::IsShowTop, 1),
    Switch("Meshboard", "IsHidePingLine", &S::IsHidePingLine, 0),
    Switch("Meshboard", "IsHotKey", &S::IsHotKey, 1),
    Text("Meshboard", "HelpFile", &S::HelpFile, "guide/index.html"),
    Text("Meshboard", "InfoPic", &S::InfoPic, "bg.jpg", true, kInfoPicBuffer),
    Text("Meshboard", "Kestrel", &S::Kestrel, "Kestrel.dll"),
    Switch("Meshboard", "IsNotifyInterface", &S::IsNotifyInterface, 1),
    Text("Meshboard", "IPDataFile", &S::IPDataFile, "IP.Dat"),
    Text("Meshboard", "TelnetExeFile", &S::TelnetExeFile, "telnet.exe"),
    Int("Meshboard", "TelnetPort", &S::TelnetPort, 23, 1, 65535),
    Int("Meshboard", "MstscPort", &S::MstscPort, 3389, 1, 65535),
    Text("Meshboard", "TerminalCommand", &S::TerminalCommand, "x-terminal-emulator -e"),
    Text("Meshboard", "RdpCommand", &S::RdpCommand, "xfreerdp /v:ADDRESS:PORT"),
    Switch("Meshboard", "IsCreateNetOutNode", &S::IsCreateNetOutNode, 0),
    Int("Meshboard", "PingTimeSpan", &S::PingTimeSpan, 300, 0, 60000),
    Int("Meshboard", "IconNum", &S::IconNum, 36, 0, 4096),
    Int("Log", "LogFileMaxSize", &S::LogFileMaxSize, 10240000, 1024, 1073741824),
    Int("Log", "LogLevel", &S::LogLevel, 3, 0, 4),
    Switch("Log", "Debug", &S::Debug, 0),
    Text("Log", "LogPath", &S::LogPath, ""),
    Int("Options_Route", "MaxHops", &S::MaxHops, 20, 1, 255),
    Int("Options_Route", "MaxHopsHistory", &S::MaxHopsHistory, 1024, 0, 100000),
    Int("Options_Route", "SpanAutoScan", &S::SpanAutoScan, 60, 1, 65535),
    Switch("Options_Route", "IsAutoScan", &S::IsAutoScan, 0),
    Switch("Options_Ping", "IsAutoPing", &S::IsAutoPing, 0),
    Int("Options_Ping", "SpanAutoPing", &S::SpanAutoPing, 10, 1, 65535),
    Int("Options_Ping", "NetOutTimes", &S::NetOutTimes, 5, 1, 500),
    Int("Options_Ping", "PingPackets", &S::PingPackets, 5, 1, 100),
    Int("Options_Ping", "PingOkPackets", &S::PingOkPackets, 3, 1, 100),
    Int("Options_Ping", "RTTFlag", &S::RTTFlag, 300, 1, 10000),
    Int("Options_Ping", "LostRateFlag", &S::LostRateFlag, 20, 0, 100),
    Int("Options_Ping", "PingBytes", &S::PingBytes, 32, 0, 65500),
    Int("Options_Ping", "PingTTL", &S::PingTTL, 228, 1, 255),
    Int("Options_Ping", "PingTimeOut", &S::PingTimeOut, 1000, 1, 60000),
    Int("Options_Ping", "TcpConnectTimeout", &S::TcpConnectTimeout, 2, 1, 300),
    Int("Options_Ping", "CheckConcurrency", &S::CheckConcurrency, 1, 1, 256),
    Int("Options_Snmp", "SpanAutoSnmp", &S::SpanAutoSnmp, 20, 1, 65535),
    Switch("Options_Snmp", "IsAutoSnmp", &S::IsAutoSnmp, 0),
    Int("Options_Snmp", "SnmpPort", &S::SnmpPort, 161, 1, 65535),
    Int("Options_System", "MaxAreaWidth", &S::MaxAreaWidth, 2600, 100, 10000),
    Int("Options_System", "MaxAreaHeight", &S::MaxAreaHeight, 1600, 100, 10000),
    Switch("Options_System", "IsSaveBeforeQuit", &S::IsSaveBeforeQuit, 1),
    Switch("Options_System", "IsOpenLastFile", &S::IsOpenLastFile, 1),
    Switch("Options_System", "IsShowGrid", &S::IsShowGrid, 1),
    Switch("Options_System", "IsShowPingLine", &S::IsShowPingLine, 1),
    Int("Options_System", "IconX", &S::IconX, 32, 16, 256),
    Int("Options_System", "IconY", &S::IconY, 32, 16, 256),
    Switch("Options_Alert", "IsAlert", &S::IsAlert, 0),
    Switch("Options_Alert", "IsAlertPingSlow", &S::IsAlertPingSlow, 0),
    Switch("Options_Alert", "IsAlertPingLost", &S::IsAlertPingLost, 0),
    Switch("Options_Alert", "IsAlertPingNetOut", &S::IsAlertPingNetOut, 0),
    Switch("Options_Alert", "IsAlertPingRecover", &S::IsAlertPingRecover, 0),
    Switch("Options_Alert", "IsAlertSnmp", &S::IsAlertSnmp, 0),
    Text("Options_Alert", "MidFileForNetOut", &S::MidFileForNetOut, "网络中断.mp3"),
    Text("Options_Alert", "MidFileForLostRate", &S::MidFileForLostRate, "网络丢包率过大.mp3"),
    Text("Options_Alert", "MidFileForRtt", &S::MidFileForRtt, "网络响应较慢.mp3"),
    Text("Options_Alert", "MidFileForNetRecover", &S::MidFileForNetRecover, "网络恢复.mp3"),
    Text("Options_Alert", "MidFileForSnmpOut", &S::MidFileForSnmpOut, "Snmp监测异常.mp3"),
    Int("Options_Alert", "AlertType", &S::AlertType, 8, 0, 15),
    Int("Options_Alert", "PlayTimes", &S::PlayTimes, 0, 0, 1000),
    Switch("Options_Record", "IsRecordPing", &S::IsRecordPing, 0),
    Switch("Options_Record", "IsRecordSnmp", &S::IsRecordSnmp, 0),
    Switch("Login", "IsSavePwd", &S::IsSavePwd, 1),
    Switch("Login", "IsAutoLogin", &S::IsAutoLogin, 0),
    Text("Login", "Users", &S::Users, ""),
    Text("History", "Oids", &S::Oids, ""),
    Text("History", "LastMbdFile", &S::LastMbdFile, ""),
    // Read only: never written by SaveSettings.
    Int("Meshboard", "IssueVersion", &S::IssueVersion, 0, 0, 65535, false),
    Text("DB", "DSN", &S::DSN, "Default", false),
    Text("DB", "DBQ", &S::DBQ, "", false),
    Text("DB", "PWD", &S::PWD, "", false),
    Int("Main", "MainHandle", &S::MainHandle, 0, 0, INT_MAX, false),
};

// The text as a load would read it back: at most `buffer` - 1 GBK bytes.
std::string CutForBuffer(const std::string& utf8, size_t buffer) {
  // The limit counts GBK bytes, not UTF-8 ones: "网络中断.mp3" is 12 bytes here against 16 in UTF-8. A
  // text that fits is returned as it came, without the round trip through GBK.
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

// `value` inside the key's range; for an outside value the Warning line
// (with the text read and the value used) is added to `warnings`.
int Clamped(const KeySpec& k, int value, const ProfileFile& profile, std::vector<std::string>& warnings) {
  // Both bounds are allowed values. With the range 1..255 of PingTTL, 300 becomes 255 and 0
  // becomes 1, while 255 passes without a warning.
  if (k.low == kAny || (value >= k.low && value <= k.high)) return value;
  const int used = value < k.low ? k.low : k.high;
  // The value is fetched a second time as text, so that the line shows what the file says rather
  // than the number parsed from it.
  char line[512];
  std::snprintf(line, sizeof line, "配置项 [%s] %s 的值 %s 超出范围 %d..%d, 使用 %d", k.section, k.key,
                profile.GetString(k.section, k.key, "", 64).c_str(), k.low, k.high, used);
  warnings.push_back(line);
  return used;
}

}  // namespace

// Covers the read-only integer keys too, since only intField is tested. A switch is reported with
// the full int range, because Clamped lets any value of it through.
std::vector<IntKeyRange> IntKeyRanges() {
  std::vector<IntKeyRange> ranges;
  for (const KeySpec& k : kKeys)
    if (k.intField) ranges.push_back({k.section, k.key, k.low == kAny ? INT_MIN : k.low, k.high});
  return ranges;
}

AppSettings::AppSettings(std::string folder) : programFolder(std::move(folder)) {
  if (programFolder.empty()) programFolder = ProgramFolder();
  // File names are appended directly below, so the folder must end in a slash: "/opt/a" becomes
  // "/opt/a/".
  if (programFolder.back() != '/') programFolder += '/';
  programFileName = ExecutableName();
  // Needs programFolder to be final, and comes before the remaining steps so that they run under
  // the log settings read from the file.
  LoadSettings();
  WarnIfReadableByOthers(ConfigPath());
  iconList = LoadIconList(programFolder + "icon.dat");
  oidList = LoadOidList(programFolder + "Snmp.oid");
  creatorThread = std::this_thread::get_id();
  rightsMask = 63;
}

void AppSettings::LoadSettings() {
  // A failure text left in loadFailure_ outlasts this call: it is what later stops the save
  // methods from writing.
  ProfileFile profile = ProfileFile::Load(ConfigPath(), &loadFailure_);
  std::vector<std::string> warnings;
  for (const KeySpec& k : kKeys) {
    if (k.intField) {
      Assign(this->*k.intField,
             Clamped(k, profile.GetInt(k.section, k.key, k.intDefault), profile, warnings));
    } else {
      std::string value = profile.GetString(k.section, k.key, k.textDefault, k.buffer);
      // The field then holds the same form SavedKeys produces: "D:\corvane\Log" is kept as
      // "D:/corvane/Log/".
      if (k.textField == &AppSettings::LogPath) value = NormaliseLogPath(value);
      Assign(this->*k.textField, std::move(value));
    }
  }
  // Built from IssueVersion, so it has to follow the loop that loads that field.
  Assign(titleText, ComposeTitleText(IssueVersion));
  ApplyLogConfig();
  // Logged once the file's own log configuration applies.
  for (const std::string& w : warnings) MB_WARNING(false, "%s", w.c_str());
  // Taken from the fields, not from the file's text, so a clamped value does not count as a
  // change: a PingTTL of 300 is held as 255, and the file keeps 300 until a full save or a new
  // value for that key.
  stored_ = SavedKeys();
}

// One entry for each written row, in table order; the index of an entry is what ties it to its row
// and to stored_.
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

// The complement of SavedKeys: the rows no save writes, with their texts uncut.
std::vector<ProfileWrite> AppSettings::ReadOnlyKeys() const {
  std::vector<ProfileWrite> keys;
  for (const KeySpec& k : kKeys) {
    if (k.written) continue;
    keys.push_back({k.section, k.key, k.intField ? std::to_string(this->*k.intField) : this->*k.textField});
  }
  return keys;
}

// The fields take the cut texts and the log settings are applied even when the write is then
// refused or fails. stored_ stays as it was in that case, so ChangedKeys still reports the unsaved
// differences.
bool AppSettings::SaveSettings() {
  std::vector<ProfileWrite> writes = SavedKeys();
  // The fields hold what the file now holds.
  size_t i = 0;
  for (const KeySpec& k : kKeys) {
    if (!k.written) continue;
    if (k.textField) Assign(this->*k.textField, writes[i].value);
    // Counts integer rows as well, since they also have an entry in `writes`.
    ++i;
  }
  ApplyLogConfig();
  // After a failed load the fields do not come from the file, and writing them would replace the
  // user's settings.
  if (!loadFailure_.empty()) {
    MB_ERROR(true, "配置文件无法读取, 设置未保存: %s", ConfigPath().c_str());
    return false;
  }
  if (!WriteProfileStrings(ConfigPath(), writes)) return false;  // logged there; the fields stay
  // Moves the list away, so it must stay after the write that uses it.
  stored_ = std::move(writes);
  return true;
}

std::vector<ProfileWrite> AppSettings::ChangedKeys() const {
  std::vector<ProfileWrite> changed;
  std::vector<ProfileWrite> now = SavedKeys();
  // A value changed and then set back is not reported. With an empty snapshot every written key
  // counts as changed.
  for (size_t i = 0; i < now.size(); ++i)
    if (i >= stored_.size() || now[i].value != stored_[i].value) changed.push_back(now[i]);
  return changed;
}

bool AppSettings::SaveChangedSettings() {
  std::vector<ProfileWrite> changed = ChangedKeys();
  // Tested before the load failure: with nothing to write, an unreadable file gives neither an
  // error line nor false.
  if (changed.empty()) return true;
  if (!loadFailure_.empty()) {
    MB_ERROR(true, "配置文件无法读取, 设置未保存: %s", ConfigPath().c_str());
    return false;
  }
  if (!WriteProfileStrings(ConfigPath(), changed)) return false;
  // The whole list, not just `changed`, because ChangedKeys compares by index over all written
  // keys.
  stored_ = SavedKeys();
  return true;
}

bool AppSettings::SaveAtExit() {
  std::error_code ec;
  // With no file yet, all keys are written so that the new one is complete. If the check itself
  // fails, ec is set and only changes are saved.
  if (!std::filesystem::exists(ConfigPath(), ec) && !ec) return SaveSettings();
  return SaveChangedSettings();
}

// An empty result means the load had no failure to report.
std::string AppSettings::LoadFailureMessage() const {
  if (loadFailure_.empty()) return {};
  return "配置文件无法读取 (" + loadFailure_ + "): " + ConfigPath() +
         "\n程序使用默认设置运行, 不会写回该文件。";
}

std::string AppSettings::LogFolder() const {
  std::string path = NormaliseLogPath(LogPath);
  // front() relies on NormaliseLogPath never returning an empty text.
  if (path.front() == '/') return path;
  // A Windows absolute path ("D:/corvane/Log/") names its last folder, which
  // lives under the program folder here.
  if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
      path[2] == '/') {
    // The final slash is dropped so that rfind meets the one before the last folder:
    // "D:/corvane/Log/" gives "Log". "D:/" leaves "D:", which has no slash, and falls back to
    // "Log".
    std::string_view rest = std::string_view(path).substr(0, path.size() - 1);
    size_t slash = rest.rfind('/');
    std::string last(slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1));
    return programFolder + (last.empty() ? std::string("Log") : last) + "/";
  }
  // A relative path, such as the default "Log/", lies under the program folder.
  return programFolder + path;
}

void AppSettings::ApplyLogConfig() const {
  // Starts from the configuration in force, so whatever is not set below keeps its value.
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
  // Must precede back(), which needs a non-empty text. Normalising a result again changes nothing,
  // so load, save and LogFolder can each do it.
  if (path.empty()) return "Log/";
  if (path.back() != '/') path += '/';
  return path;
}

// An issue version of 7 gives a title starting "Corvane V5.2.7".
std::string AppSettings::ComposeTitleText(int issueVersion) {
  char title[128];
  std::snprintf(title, sizeof title, "%s %s.%d %s", "Corvane", "V5.2", issueVersion, "");
  return title;
}

}  // namespace corvane

/*
 * Turns AppSettings into the texts and ticks of the options boxes and writes the edited boxes
 * back. Both directions walk the same control tables, whose string keys are resolved to
 * AppSettings members through two binding tables, so a control is mostly data. OpenOptions fills a
 * form, the alarm rules adjust it while the user clicks, and OptionsOk reads it back page by page
 * until one refuses. The form is the caller's; apart from constant tables nothing is kept between
 * calls. The sound test and the folder path functions stand apart from that flow.
 */
#include "dialogs/OptionsRules.h"

#include <climits>
#include <filesystem>

#include "dialogs/NodeInfoRules.h"

namespace corvane {
namespace {

using S = AppSettings;
using K = ControlKind;

// Ties a key to a pointer to an int member, so one loop can read or write settings it knows only
// by name. On/off settings are ints too and share this table with the numbers.
struct IntBinding {
  const char* key;
  int S::*field;
};
// A kNumber or kCheck control needs its key here: OpenOptions and ReadBackPage dereference the
// found member pointer without testing it for null.
const IntBinding kIntFields[] = {
    {"MaxHops", &S::MaxHops},
    {"MaxHopsHistory", &S::MaxHopsHistory},
    {"SpanAutoScan", &S::SpanAutoScan},
    {"IsAutoScan", &S::IsAutoScan},
    {"SpanAutoPing", &S::SpanAutoPing},
    {"PingPackets", &S::PingPackets},
    {"PingOkPackets", &S::PingOkPackets},
    {"NetOutTimes", &S::NetOutTimes},
    {"RTTFlag", &S::RTTFlag},
    {"LostRateFlag", &S::LostRateFlag},
    {"PingTTL", &S::PingTTL},
    {"PingBytes", &S::PingBytes},
    {"PingTimeOut", &S::PingTimeOut},
    {"TcpConnectTimeout", &S::TcpConnectTimeout},
    {"CheckConcurrency", &S::CheckConcurrency},
    {"IsAutoPing", &S::IsAutoPing},
    {"SpanAutoSnmp", &S::SpanAutoSnmp},
    {"IsAutoSnmp", &S::IsAutoSnmp},
    {"SnmpPort", &S::SnmpPort},
    {"IsRecordPing", &S::IsRecordPing},
    {"IsRecordSnmp", &S::IsRecordSnmp},
    {"MaxAreaWidth", &S::MaxAreaWidth},
    {"MaxAreaHeight", &S::MaxAreaHeight},
    {"IsSaveBeforeQuit", &S::IsSaveBeforeQuit},
    {"IsHotKey", &S::IsHotKey},
    {"IsOpenLastFile", &S::IsOpenLastFile},
    {"IsShowGrid", &S::IsShowGrid},
    {"IsShowPingLine", &S::IsShowPingLine},
    {"IsAlert", &S::IsAlert},
    {"IsAlertPingNetOut", &S::IsAlertPingNetOut},
    {"IsAlertPingSlow", &S::IsAlertPingSlow},
    {"IsAlertPingLost", &S::IsAlertPingLost},
    {"IsAlertPingRecover", &S::IsAlertPingRecover},
    {"IsAlertSnmp", &S::IsAlertSnmp},
};

struct TextBinding {
  const char* key;
  std::string S::*field;
};
// The same holds for text: the key of a kText or kSoundFile control must be listed, as OpenOptions
// uses the result of TextField unchecked.
const TextBinding kTextFields[] = {
    {"LogPath", &S::LogPath},
    {"MidFileForNetOut", &S::MidFileForNetOut},
    {"MidFileForRtt", &S::MidFileForRtt},
    {"MidFileForLostRate", &S::MidFileForLostRate},
    {"MidFileForNetRecover", &S::MidFileForNetRecover},
    {"MidFileForSnmpOut", &S::MidFileForSnmpOut},
};

int S::*IntField(std::string_view key) {
  for (const IntBinding& b : kIntFields)
    if (key == b.key) return b.field;
  return nullptr;
}
std::string S::*TextField(std::string_view key) {
  for (const TextBinding& b : kTextFields)
    if (key == b.key) return b.field;
  return nullptr;
}

const char* kDependentAlarms[] = {"IsAlertPingNetOut", "IsAlertPingSlow", "IsAlertPingLost", "IsAlertSnmp"};

// Indexed by sound row, so the order must match the kSoundFile controls of the alarm page: row 3
// is the recovery sound in both.
const char* kSoundPrefixes[] = {"播放断网告警声音: ", "播放响应较慢告警声音: ", "播放丢包率较大告警声音: ",
                                "播放网络恢复提示声音: ", "播放Snmp监测异常告警声音: "};

// Builds the mask from zero, so a bit outside kAlertTypeBits that was in the old setting is not
// carried over. Boxes 0 and 2 ticked give 8 | 1 = 9.
int AlertTypeOf(const OptionsForm& form) {
  int type = 0;
  for (int i = 0; i < 4; ++i)
    if (form.alertBoxes[i]) type |= kAlertTypeBits[i];
  return type;
}

// A key absent from the form counts as unticked and is not inserted. ReadBackPage would then store
// 0, so a form should start from OpenOptions rather than be built empty.
bool Checked(const OptionsForm& form, const std::string& key) {
  auto it = form.checks.find(key);
  return it != form.checks.end() && it->second;
}

std::string TextOf(const OptionsForm& form, const std::string& key) {
  auto it = form.texts.find(key);
  return it == form.texts.end() ? std::string() : it->second;
}

// One page: every number checked first, then everything written.
bool ReadBackPage(OptionsPage page, const OptionsForm& form, S& settings, OptionsOutcome& out) {
  // Accepted numbers wait here until the whole page has passed; writing them at once would leave a
  // refused page half stored.
  std::vector<std::pair<int S::*, int>> numbers;
  for (const OptionsControl& c : OptionsControls(page)) {
    if (c.kind != K::kNumber) continue;
    const std::optional<long long> v = ParseWholeNumber(TextOf(form, c.key));
    const KeyRange r = RangeOfKey(c.key);
    // The comparison is made in long long, before the cast to int below, so a number too large for
    // an int is refused instead of wrapping into the range.
    if (!v || *v < r.low || *v > r.high) {
      out.page = page;
      out.focusKey = c.key;
      // Text that is no whole number gets the general message; a number outside the range gets the
      // one that names the limits.
      out.message = v ? RangeMessage(r.low, r.high) : kWholeNumberMessage;
      return false;
    }
    numbers.emplace_back(IntField(c.key), static_cast<int>(*v));
  }
  for (auto& [field, value] : numbers) settings.*field = value;
  for (const OptionsControl& c : OptionsControls(page)) {
    // Stores exactly 0 or 1: a setting of 2 opens as ticked and comes back as 1. The enabled state
    // of a box is not consulted, so a greyed alarm box keeps its tick in the settings.
    if (c.kind == K::kCheck) settings.*IntField(c.key) = Checked(form, c.key) ? 1 : 0;
    // Writes LogPath whatever the key is, which fits while LogPath is the only kText control;
    // another one would need a lookup as in the next line.
    if (c.kind == K::kText) settings.LogPath = AppSettings::NormaliseLogPath(TextOf(form, c.key));
    if (c.kind == K::kSoundFile) settings.*TextField(c.key) = TextOf(form, c.key);
  }
  switch (page) {
    case OptionsPage::kPing:
      // More lost packets in a row than are sent could not be reached, so the count is capped: 4
      // packets with NetOutTimes 6 stores 4. This needs the new PingPackets, hence its place after
      // the writes.
      if (settings.NetOutTimes > settings.PingPackets) settings.NetOutTimes = settings.PingPackets;
      break;
    case OptionsPage::kSystem: {
      // Radio 0 means neither size was chosen and leaves IconX and IconY as they are, so a size
      // set by hand, such as 40, survives OK.
      const int size = form.iconRadio == 1 ? 32 : form.iconRadio == 2 ? 48 : 0;
      if (size != 0) {
        if (settings.IconX != size) out.notices.push_back(kIconSizeRestart);
        settings.IconX = settings.IconY = size;
      }
      break;
    }
    case OptionsPage::kAlarm: {
      const int type = AlertTypeOf(form);
      // Bit 1 is the SMS box. The notice is due only when the bit is newly set, so the old
      // AlertType must be compared before it is overwritten.
      if ((type & 1) && !(settings.AlertType & 1)) out.notices.push_back(kSmsRestart);
      settings.AlertType = type;
      break;
    }
    default:
      break;
  }
  return true;
}

}  // namespace

const char* OptionsTabText(OptionsPage page) {
  switch (page) {
    case OptionsPage::kRoute:
      return "路由";
    case OptionsPage::kPing:
      return "检测";
    case OptionsPage::kSnmp:
      return "SNMP";
    case OptionsPage::kAlarm:
      return "告警";
    case OptionsPage::kRecord:
      return "记录";
    case OptionsPage::kSystem:
      return "系统";
  }
  return "";
}

const char* OptionsGroupText(OptionsPage page) {
  switch (page) {
    case OptionsPage::kRoute:
      return "路由扫描";
    case OptionsPage::kPing:
      return "Ping";
    case OptionsPage::kSnmp:
      return "Snmp";
    case OptionsPage::kAlarm:
      return "告警";
    case OptionsPage::kRecord:
      return "记录";
    case OptionsPage::kSystem:
      return "系统";
  }
  return "";
}

// The tables are built once, at the first call, and live until the program ends, so callers may
// keep the reference. Order matters beyond layout: read-back checks the numbers in this order, and
// the first bad one gets the focus.
const std::vector<OptionsControl>& OptionsControls(OptionsPage page) {
  static const std::vector<OptionsControl> route = {
      {K::kNumber, "MaxHops", "路由最大跳数", ""},
      {K::kNumber, "MaxHopsHistory", "最大历史路径记录", "节点"},
      {K::kNumber, "SpanAutoScan", "自动扫描时间间隔", "分"},
      {K::kCheck, "IsAutoScan", "启用自动扫描路由拓朴", ""},
  };
  static const std::vector<OptionsControl> ping = {
      {K::kNumber, "SpanAutoPing", "自动Ping网络时间间隔", "分"},
      {K::kNumber, "PingPackets", "每地址", "个包,连续"},
      {K::kNumber, "PingOkPackets", "", "次连通则停止"},
      {K::kNumber, "NetOutTimes", "连续Ping", "个包不通判断为网络中断"},
      {K::kNumber, "RTTFlag", "平均响应时间>", "ms 时判断为网络较慢"},
      {K::kNumber, "LostRateFlag", "丢包率>", "% 时判断为丢包较大"},
      {K::kNumber, "PingTTL", "Ping包TTL", ""},
      {K::kNumber, "PingBytes", "Ping包大小", "字节"},
      {K::kNumber, "PingTimeOut", "超时时间", "毫秒"},
      {K::kNumber, "TcpConnectTimeout", "TCP连接超时时间", "秒"},
      {K::kNumber, "CheckConcurrency", "同时检测的地址数", "个"},
      {K::kCheck, "IsAutoPing", "启用自动检测网络", ""},
  };
  static const std::vector<OptionsControl> snmp = {
      {K::kNumber, "SpanAutoSnmp", "自动扫描Snmp时间间隔", "分"},
      {K::kCheck, "IsAutoSnmp", "启用自动Snmp扫描", ""},
      {K::kNumber, "SnmpPort", "Snmp代理端口", "(UDP)"},
  };
  static const std::vector<OptionsControl> alarm = {
      {K::kCheck, "IsAlert", "发生告警事件时告警", ""},
      {K::kCheck, "IsAlertPingNetOut", "网络中断时告警", ""},
      {K::kCheck, "IsAlertPingSlow", "Ping响应慢时告警", ""},
      {K::kCheck, "IsAlertPingLost", "Ping丢包大时告警", ""},
      {K::kCheck, "IsAlertPingRecover", "网络恢复时告警", ""},
      {K::kCheck, "IsAlertSnmp", "Snmp异常时告警", ""},
      {K::kSoundFile, "MidFileForNetOut", "断网告警音", ""},
      {K::kSoundFile, "MidFileForRtt", "响应慢告警", ""},
      {K::kSoundFile, "MidFileForLostRate", "丢包大告警", ""},
      {K::kSoundFile, "MidFileForNetRecover", "恢复提示音", ""},
      {K::kSoundFile, "MidFileForSnmpOut", "Snmp告警音", ""},
  };
  static const std::vector<OptionsControl> record = {
      {K::kCheck, "IsRecordPing", "记录网络检测结果", ""},
      {K::kCheck, "IsRecordSnmp", "记录Snmp结果", ""},
  };
  static const std::vector<OptionsControl> system = {
      {K::kNumber, "MaxAreaWidth", "滚动条最大宽度", ""},
      {K::kNumber, "MaxAreaHeight", "高度", ""},
      {K::kText, "LogPath", "日志目录", ""},
      {K::kCheck, "IsSaveBeforeQuit", "退出时自动保存文件", ""},
      {K::kCheck, "IsOpenLastFile", "启动时打开上次的文件", ""},
      {K::kCheck, "IsShowGrid", "显示网格线", ""},
      {K::kCheck, "IsShowPingLine", "显示检测连线", ""},
      {K::kCheck, "IsHotKey", "全局热键 (Alt+S 显示, Alt+H 隐藏)", ""},
  };
  switch (page) {
    case OptionsPage::kRoute:
      return route;
    case OptionsPage::kPing:
      return ping;
    case OptionsPage::kSnmp:
      return snmp;
    case OptionsPage::kAlarm:
      return alarm;
    case OptionsPage::kRecord:
      return record;
    case OptionsPage::kSystem:
      return system;
  }
  return route;
}

KeyRange RangeOfKey(std::string_view key) {
  for (const IntKeyRange& r : IntKeyRanges())
    if (key == r.key) return {r.low, r.high};
  // A key without a listed range is limited only by what an int can hold.
  return {INT_MIN, INT_MAX};
}

OptionsForm OpenOptions(const AppSettings& settings) {
  OptionsForm form;
  for (OptionsPage page : kOptionsTabs) {
    for (const OptionsControl& c : OptionsControls(page)) {
      switch (c.kind) {
        case K::kNumber:
          form.texts[c.key] = std::to_string(settings.*IntField(c.key));
          break;
        case K::kCheck:
          form.checks[c.key] = settings.*IntField(c.key) != 0;
          break;
        case K::kText:
        case K::kSoundFile:
          form.texts[c.key] = settings.*TextField(c.key);
          break;
      }
    }
  }
  // A size other than 32 or 48 selects neither radio.
  form.iconRadio = settings.IconX == 32 ? 1 : settings.IconX == 48 ? 2 : 0;
  for (int i = 0; i < 4; ++i) form.alertBoxes[i] = (settings.AlertType & kAlertTypeBits[i]) != 0;
  return form;
}

// Looks only at the IsAlert tick and leaves the dependent ticks alone, so they reappear unchanged
// when IsAlert is ticked again.
bool IsAlarmBoxEnabled(const OptionsForm& form, std::string_view key) {
  for (const char* dependent : kDependentAlarms)
    if (key == dependent) return Checked(form, "IsAlert");
  return true;
}

// Read-back does not enforce this rule, so it has to run on each click. Unticking slow or lost
// leaves net-out ticked.
void ApplyAlarmTickRule(OptionsForm& form, std::string_view key) {
  if ((key == "IsAlertPingSlow" || key == "IsAlertPingLost") && Checked(form, std::string(key)))
    form.checks["IsAlertPingNetOut"] = true;
  if (key == "IsAlertPingNetOut" && !Checked(form, "IsAlertPingNetOut")) {
    form.checks["IsAlertPingSlow"] = false;
    form.checks["IsAlertPingLost"] = false;
  }
}

OptionsOutcome OptionsOk(const OptionsForm& form, AppSettings& settings) {
  OptionsOutcome out;
  // Pages already passed stay written: a bad SnmpPort is refused after the ping and route values
  // have reached `settings`. Only the first four pages in this order have number boxes, so the
  // record and alarm pages cannot refuse.
  for (OptionsPage page : kReadBackOrder)
    if (!ReadBackPage(page, form, settings, out)) return out;
  out.ok = true;
  return out;
}

AlarmCall SoundTestCall(int row, const std::string& soundPath) {
  AlarmCall call;
  // A row outside 0 to 4 falls back to the first prefix instead of indexing past the array.
  call.text = std::string(kSoundPrefixes[row < 0 || row > 4 ? 0 : row]) + soundPath;
  call.soundFile = soundPath;
  call.title = "播放";
  call.channels = 8;
  call.playTimes = 1;
  return call;
}

FolderCheck CheckFolderPath(std::string_view path) {
  // The limit counts bytes, so a Chinese character in UTF-8 usually uses three of the 259.
  if (path.empty() || path.size() > 259 || path.front() != '/') return FolderCheck::kInvalid;
  // The system call would end the path at a NUL and so test a different folder from the one given.
  if (path.find('\0') != std::string_view::npos) return FolderCheck::kInvalid;
  std::string_view rest = path.substr(1);
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  if (!rest.empty() && rest.find("//") != std::string_view::npos) return FolderCheck::kInvalid;
  if (rest.empty() && path.size() > 1) return FolderCheck::kInvalid;  // "//"
  std::error_code ec;
  // The error_code overload does not throw. A path that names a plain file, or that cannot be
  // examined, also yields kMissing.
  return std::filesystem::is_directory(std::string(path), ec) ? FolderCheck::kExists : FolderCheck::kMissing;
}

std::string FolderInvalidMessage(std::string_view path) {
  return "The folder:\n\n" + std::string(path) + "\n\nis invalid. Please reenter.";
}
std::string FolderMissingQuestion(std::string_view path) {
  return "The folder:\n\n" + std::string(path) + "\n\ndoes not exist. Do you want the folder to be created?";
}
std::string FolderNotCreatedMessage(std::string_view path) {
  return "The folder:\n\n" + std::string(path) + "\n\ncan not be created. Please double check.";
}

bool CreateFolderPath(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // The result rests on this test, not on create_directories, which returns false for a folder
  // that already exists. After a failure part way, the parents made so far remain.
  return std::filesystem::is_directory(path, ec);
}

}  // namespace corvane

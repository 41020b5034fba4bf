/*
 * Converts between the node dialog's box texts and the HOSTINFO record. The read-back functions
 * share one pattern: clean and check the boxes first, return a PageRefusal at the first failure,
 * and write to the record only once the checks have passed, so a refused page leaves it unchanged.
 * Box texts are UTF-8, while the length limits are measured in GBK bytes. Clock, file-existence
 * test, name resolution and location lookup are passed in as functions; CopyDevicePicture is the
 * one that changes files itself.
 */
#include "dialogs/NodeInfoRules.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "foundation/Log.h"
#include "foundation/ProgramFolder.h"
#include "foundation/Rights.h"
#include "foundation/TextUtil.h"
#include "map/NodePictures.h"

namespace corvane {
namespace {

constexpr const char* kCrLf = "\r\n";
constexpr std::string_view kFullWidthComma = "，";
// One byte of the array is kept for the terminating zero.
constexpr size_t kAddrBytes = sizeof(ADDRINFO::szAddr) - 1;
constexpr size_t kOidBytes = sizeof(SNMPMONITOR::szOid) - 1;

// The first snprintf call only measures, the second fills the string; its final zero lands on the
// string's own terminator. A failed measurement gives an empty text. Arguments go straight to a C
// variadic call, so strings must be passed as c_str() and match the format.
std::string Format(const char* format, auto... args) {
  const int n = std::snprintf(nullptr, 0, format, args...);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  std::snprintf(out.data(), out.size() + 1, format, args...);
  return out;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string WithoutSpaces(std::string text) {
  std::erase(text, ' ');
  return text;
}

// Empty pieces are dropped: "a,,b," gives "a" and "b". For the last piece comma is set to the
// text's size, which moves start past the end and stops the loop.
std::vector<std::string> NonEmptyEntries(std::string_view text) {
  std::vector<std::string> entries;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    if (comma > start) entries.emplace_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return entries;
}

// A Chinese character usually takes three bytes in UTF-8 but two in GBK, so the UTF-8 size would
// refuse texts that still fit.
size_t GbkSize(std::string_view utf8) { return Utf8ToGbk(utf8).size(); }

}  // namespace

std::string NodeStatusText(const HOSTINFO& host) {
  std::string text;
  for (int i = 0; i < AddrCount(host); ++i) {
    const ADDRINFO& a = host.addr[i];
    const std::string addr = GetText(a.szAddr);
    const std::string when = LocalTimeText(static_cast<std::time_t>(a.tChecked), kRecordTimeFormat);
    const std::string state = StateWord(a.nState);
    // A TCP-checked host lists each of its addresses, whereas a pinged one skips addresses for
    // which no ping has been sent yet.
    if (host.bTcpCheck) {
      text +=
          Format("TCP 地址: %s:%d %s响应时间: %d ms%s网络状态: %s %s记录时间：%s%s%s", addr.c_str(),
                 host.nTcpPort, kCrLf, a.nAvgRtt, kCrLf, state.c_str(), kCrLf, when.c_str(), kCrLf, kCrLf);
    } else if (a.nSent >= 1) {
      text += Format(
          "地    址: %s %s响应时间: 最大 %d ms, 最小 %d ms,平均 %d ms %s丢 包 率: 发送Ping包 %d 个，丢失 %d "
          "个，丢包率 "
          "%d%c%s网络状态: %s %s记录时间：%s%s%s",
          addr.c_str(), kCrLf, a.nMaxRtt, a.nMinRtt, a.nAvgRtt, kCrLf, a.nSent, a.nLost, a.nLossRate, '%',
          kCrLf, state.c_str(), kCrLf, when.c_str(), kCrLf, kCrLf);
    }
  }
  // Other information appears from four GBK bytes on; anything shorter is left out.
  if (GbkView(host.szOtherInfo).size() > 3)
    text += std::string(kCrLf) + "其他信息: " + GetText(host.szOtherInfo);
  return text;
}

void OpenForAdd(HOSTINFO& host) {
  if (GbkView(host.szIconName).empty()) {
    SetText(host.szIconName, kDefaultIconName);
    host.nType = kNodeTypeDefaultIcon;
  }
}

std::string CleanAddressText(std::string_view text) {
  return WithoutSpaces(ReplaceAll(std::string(TrimBlanks(text)), kFullWidthComma, ","));
}

std::optional<PageRefusal> ReadBackBasicPage(const BasicPageBoxes& boxes, HOSTINFO& host) {
  const std::string name(TrimBlanks(boxes.name));
  const std::string addresses = CleanAddressText(boxes.addresses);
  if (name.empty() && addresses.empty()) return PageRefusal{kNameAndAddressEmpty};
  const std::vector<std::string> entries = NonEmptyEntries(addresses);
  // Two entries need a comma after the first character, so the pairwise comparison is skipped
  // otherwise. The comparison is by exact text, after cleaning.
  if (addresses.find(',', 1) != std::string::npos) {
    for (size_t i = 0; i < entries.size(); ++i)
      for (size_t j = i + 1; j < entries.size(); ++j)
        if (entries[i] == entries[j]) return PageRefusal{kDuplicateAddress + entries[i], true};
  }
  // This must stay ahead of the write loop, because it bounds the index into host.addr.
  if (entries.size() > static_cast<size_t>(kMaxNodeAddrs))
    return PageRefusal{Format(kTooManyAddresses, kMaxNodeAddrs), false, true};
  // The record holds 47 bytes of an address; a longer one is refused rather
  // than cut into another address.
  for (const std::string& e : entries)
    if (GbkSize(e) > kAddrBytes) return PageRefusal{kAddressTooLong + e, true};
  // From here on nothing can refuse. Slots beyond the new count are not cleared; nAddrCount marks
  // how many are in use.
  for (size_t i = 0; i < entries.size(); ++i) SetText(host.addr[i].szAddr, entries[i]);
  host.nAddrCount = static_cast<int32_t>(entries.size());
  host.nType = boxes.iconType;
  SetText(host.szIconName, boxes.iconName);
  SetText(host.szName, name);
  host.bLocked = boxes.locked;
  host.bRouteTarget = boxes.routeTarget;
  // Zero stands for no custom icon, which is also how MayDeleteCustomIcon reads it.
  host.nCustomIcon = boxes.customIcon ? boxes.customIconNumber : 0;
  return std::nullopt;
}

bool StartsLookup(bool addMode, std::string_view addressText) {
  // Length is counted in GBK bytes, so two Chinese characters already reach the limit of 4.
  return !addMode && GbkSize(addressText) >= 4;
}

std::string FirstAddressOf(std::string_view addressText) {
  // Without a comma, find returns npos and substr yields the whole text.
  return std::string(addressText.substr(0, addressText.find(',')));
}

LookupLines LookupNode(std::string_view addressText, int rtt,
                       const std::function<std::string(const std::string&)>& resolve,
                       const std::function<std::string(const std::string&)>& locate) {
  const std::string first = FirstAddressOf(addressText);
  const std::string dotted = resolve(first);
  // When resolving gives nothing, the location is looked up with the address as typed.
  return {"域名解析:" + dotted, Format("响应时间:%d ms", rtt),
          "IP属地:" + locate(dotted.empty() ? first : dotted)};
}

int NewCustomIconNumber(const std::function<long long()>& tickMs, const std::function<bool(int)>& exists,
                        const std::function<void()>& waitOneMs) {
  auto take = [&] {
    // Keeping the low 31 bits makes the number non-negative as an int, and 0 is replaced by 1
    // because 0 means no custom icon. A tick count of 0x80000005 gives 5.
    const int n = static_cast<int>(tickMs() & 0x7FFFFFFF);
    return n == 0 ? 1 : n;
  };
  int number = take();
  if (exists(number)) {
    waitOneMs();
    number = take();
  }
  return number;
}

bool MayDeleteCustomIcon(int number, int rightsMask) {
  return number != 0 && !IsWithheld(rightsMask, kDenyModifyNode);
}

// The folder must already end with a separator, since "pic/" is appended directly. The node id
// keeps pictures of nodes with equal names apart.
std::string DevicePictureTarget(const std::string& folder, const HOSTINFO& host, const std::string& chosen) {
  std::string ext = std::filesystem::path(chosen).extension().string();
  // The dot goes first, then whatever is not a letter or digit; case is kept. "photo.JPG" gives
  // "JPG", and a file without an extension gets "dat".
  if (!ext.empty()) ext.erase(0, 1);
  std::erase_if(ext, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
  if (ext.empty()) ext = "dat";
  return folder + "pic/" + std::to_string(host.nId) + "_" + SafePathComponent(GetText(host.szName)) + "." +
         ext;
}

bool CopyDevicePicture(const std::string& chosen, const std::string& target) {
  std::error_code ec;
  // Errors of these two preparing steps are not examined; the copy's own result decides. The old
  // target has to go first because copy_file without options fails on an existing file.
  std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ec);
  std::filesystem::remove(target, ec);
  if (std::filesystem::copy_file(chosen, target, ec)) return true;
  // The filesystem call reports through ec, so its code is put into errno before the log call.
  errno = ec.value();
  MB_SYSTEM(true, kCopyFileFailed, chosen.c_str(), target.c_str());
  return false;
}

int PortShown(int tcpPort) { return tcpPort == 0 ? 80 : tcpPort; }

std::string AlarmAddressShown(std::string_view stored) {
  return stored.empty() ? std::string(kAlarmAddrHint) : std::string(stored);
}

bool IsAlarmAddressHint(std::string_view text) { return text.find("格式") != std::string_view::npos; }

// Counterpart of AlarmAddressShown: a hint left untouched in the box comes back as empty and is
// not saved as an address. A text containing the hint's marker word anywhere is treated the same
// way.
std::string AlarmAddressStored(std::string_view text) {
  if (IsAlarmAddressHint(text)) return {};
  return WithoutSpaces(ReplaceAll(std::string(text), kFullWidthComma, ","));
}

std::string RangeMessage(int low, int high) {
  return Format("请输入一个介于 %d 和 %d 之间的整数。", low, high);
}

std::optional<long long> ParseWholeNumber(std::string_view text) {
  const std::string t(TrimBlanks(text));
  // At most 18 characters, sign included, always fit a long long, so stoll cannot throw for range.
  // A lone sign is refused below, as stoll would throw on it.
  if (t.empty() || t.size() > 18) return std::nullopt;
  size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  if (i == t.size()) return std::nullopt;
  for (size_t k = i; k < t.size(); ++k)
    if (t[k] < '0' || t[k] > '9') return std::nullopt;
  return std::stoll(t);
}

std::optional<PageRefusal> ReadBackNetworkPage(const NetworkPageBoxes& boxes, HOSTINFO& host) {
  const std::optional<long long> port = ParseWholeNumber(boxes.port);
  if (!port) return PageRefusal{kWholeNumberMessage};
  // The comparison is done on the long long, before the narrowing cast further down. 65534 passes
  // and 65535 is refused.
  if (*port < kTcpPortLow || *port > kTcpPortHigh)
    return PageRefusal{RangeMessage(kTcpPortLow, kTcpPortHigh)};
  const std::string alarm = AlarmAddressStored(boxes.alarmAddresses);
  SetText(host.szAlarmAddr, alarm);
  host.bTcpCheck = boxes.tcp;
  host.nTcpPort = static_cast<int32_t>(*port);
  host.bNoAlarm = boxes.noAlarm;
  host.bNoPing = boxes.noPing;
  return std::nullopt;
}

// CondChar is the reverse mapping. Any other stored value becomes kNone and is therefore written
// back as '0'.
MonitorCond CondOf(int nCond) {
  switch (nCond) {
    case '>':
      return MonitorCond::kGreater;
    case '<':
      return MonitorCond::kLess;
    case '=':
      return MonitorCond::kEqual;
    default:
      return MonitorCond::kNone;
  }
}

int CondChar(MonitorCond cond) {
  switch (cond) {
    case MonitorCond::kGreater:
      return '>';
    case MonitorCond::kLess:
      return '<';
    case MonitorCond::kEqual:
      return '=';
    default:
      return '0';
  }
}

std::optional<PageRefusal> ReadBackSnmpMonitorPage(const std::vector<MonitorBoxes>& monitors, bool snmpCheck,
                                                   HOSTINFO& host) {
  std::vector<std::string> names, oids;
  std::vector<int> thresholds;
  for (int i = 0; i < kSnmpMonitorCount; ++i) {
    // Monitors missing from the list are read as empty boxes, so their record slots end up blank
    // with threshold 0 and no condition.
    const MonitorBoxes empty;
    const MonitorBoxes& m = i < static_cast<int>(monitors.size()) ? monitors[i] : empty;
    names.emplace_back(TrimBlanks(m.name));
    oids.emplace_back(TrimBlanks(m.oid));
    // An empty threshold box means 0, but one holding only blanks goes to ParseWholeNumber and is
    // refused.
    const std::optional<long long> t = m.threshold.empty() ? 0LL : ParseWholeNumber(m.threshold);
    if (!t) return PageRefusal{kWholeNumberMessage};
    if (*t < INT32_MIN || *t > INT32_MAX) return PageRefusal{RangeMessage(INT32_MIN, INT32_MAX)};
    thresholds.push_back(static_cast<int>(*t));
  }
  // Empty OIDs may repeat, since unused monitors have none. The values compared are already
  // trimmed.
  if ((!oids[0].empty() && (oids[0] == oids[1] || oids[0] == oids[2])) ||
      (!oids[1].empty() && oids[1] == oids[2]))
    return PageRefusal{kDuplicateOid};
  for (const std::string& oid : oids)
    if (GbkSize(oid) > kOidBytes) return PageRefusal{kOidTooLong + oid};
  // A second loop does the writing, so a bad third monitor cannot leave the first two already
  // changed.
  for (int i = 0; i < kSnmpMonitorCount; ++i) {
    SNMPMONITOR& mon = host.snmpMon[i];
    SetText(mon.szName, names[i]);
    SetText(mon.szOid, oids[i]);
    mon.nThreshold = thresholds[i];
    mon.nCond = CondChar(i < static_cast<int>(monitors.size()) ? monitors[i].cond : MonitorCond::kNone);
  }
  host.bSnmpCheck = snmpCheck;
  return std::nullopt;
}

}  // namespace corvane

// The rules of the node dialog (CNodeInfoDlg), without the dialog: what each
// page shows when it opens, what its read-back checks and stores, and the
// file names the basic and device pages make. The pages call these and
// show the results; texts are UTF-8.
// Pure functions on the caller's thread, except where a function says it
// touches the file system.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "map/NodeRecords.h"
#include "engine/NodeHealth.h"

namespace corvane {

inline constexpr const char* kNodeDlgTitle = "节点信息";
inline constexpr const char* kAddNodeDlgTitle = "添加节点";
inline constexpr const char* kNameAndAddressEmpty = "节点地址和名称不能全为空";
inline constexpr const char* kDuplicateAddress = "地址中存在重复地址,请检查地址输入。";
inline constexpr const char* kTooManyAddresses = "最多只能输入%d个地址!";
inline constexpr const char* kAddressTooLong = "地址过长(最多47个字节): ";
inline constexpr const char* kDuplicateOid = "Oid不能重复";
inline constexpr const char* kOidTooLong = "OID过长(最多47个字节): ";
inline constexpr const char* kLoadPictureFailed = "加载图片失败!";
inline constexpr const char* kCopyFileFailed = "拷贝文件失败: %s --> %s";
inline constexpr const char* kAlarmAddrHint = "格式如: 13800000000,13900000000,admin@example.com";
inline constexpr int kNodeNameMaxChars = 47;
inline constexpr int kAddressBoxMaxChars = 127;
inline constexpr int kDeviceLocationMaxChars = 35;
inline constexpr int kDescriptionMaxChars = 255;
inline constexpr int kPictureMaxChars = 255;
inline constexpr unsigned kHintColour = 0xC3C3C3;  // COLORREF grey
inline constexpr int kTcpPortLow = 1;
inline constexpr int kTcpPortHigh = 65534;

// A page that refuses: the message (caption "提示") and what gets the focus.
struct PageRefusal {
  std::string message;
  bool focusAddresses = false;  // select the whole address text, focus it
  bool logTrace = false;        // also logged at level Trace
};

// ---- basic page ----

// The read-only status box of an existing node (line breaks "\r\n").
std::string NodeStatusText(const HOSTINFO& host);
// Add mode's opening: an empty icon name becomes "默认" with type 168.
void OpenForAdd(HOSTINFO& host);
// The address text as read back: trimmed, every space removed, "，" -> ",".
std::string CleanAddressText(std::string_view text);

struct BasicPageBoxes {
  std::string name;
  std::string addresses;
  int iconType = kNodeTypeDefaultIcon;  // the icon combo box's selected type
  std::string iconName;                 // its text
  bool customIcon = false;              // "自定义图标" ticked
  int customIconNumber = 0;
  bool locked = false;
  bool routeTarget = false;
};
// OK of the basic page: nullopt and `host` updated, or the refusal with
// `host` unchanged.
std::optional<PageRefusal> ReadBackBasicPage(const BasicPageBoxes& boxes, HOSTINFO& host);

// The lookup timer starts in edit mode for an address text of 4 characters
// or more; the looked-up address is the text before the first ",".
bool StartsLookup(bool addMode, std::string_view addressText);
std::string FirstAddressOf(std::string_view addressText);
struct LookupLines {
  std::string resolved;  // "域名解析:%s"
  std::string rtt;       // "响应时间:%d ms"
  std::string location;  // "IP属地:%s"
};
// What the lookup thread computes; `resolve` gives the dotted address and
// `locate` the location text of one.
LookupLines LookupNode(std::string_view addressText, int rtt,
                       const std::function<std::string(const std::string&)>& resolve,
                       const std::function<std::string(const std::string&)>& locate);

// A new custom-icon number: the tick count, taken once more after 1 ms when
// "<folder>CustomIcon/<n>.bmp" exists already. Never 0.
int NewCustomIconNumber(const std::function<long long()>& tickMs, const std::function<bool(int)>& exists,
                        const std::function<void()>& waitOneMs);
// Unticking "自定义图标" deletes the bitmap only with a number and the
// modify right.
bool MayDeleteCustomIcon(int number, int rightsMask);

// ---- device page ----

// "<folder>pic/<nId>_<name>.<ext>" with the node name reduced to a safe
// path component and the extension (letters and digits only) of `chosen`.
std::string DevicePictureTarget(const std::string& folder, const HOSTINFO& host, const std::string& chosen);
// Copies `chosen` to the target (the old target removed first). False with
// the log line "拷贝文件失败" (level System) when it fails.
bool CopyDevicePicture(const std::string& chosen, const std::string& target);

// ---- network check page ----

int PortShown(int tcpPort);  // 80 for 0
// Opening: an empty text becomes the hint.
std::string AlarmAddressShown(std::string_view stored);
bool IsAlarmAddressHint(std::string_view text);  // contains "格式"
// Read-back: "，" -> ",", spaces removed, the hint stored as empty.
std::string AlarmAddressStored(std::string_view text);

struct NetworkPageBoxes {
  bool tcp = false;
  std::string port;
  bool noPing = false;
  bool noAlarm = false;
  std::string alarmAddresses;
};
// The framework's range message for the port ("请输入一个介于 1 和 65534 之间的整数。").
std::optional<PageRefusal> ReadBackNetworkPage(const NetworkPageBoxes& boxes, HOSTINFO& host);

// ---- SNMP monitor page ----

enum class MonitorCond { kGreater, kLess, kEqual, kNone };
MonitorCond CondOf(int nCond);
int CondChar(MonitorCond cond);  // '>', '<', '=', '0'

struct MonitorBoxes {
  std::string name;
  std::string oid;
  std::string threshold;
  MonitorCond cond = MonitorCond::kNone;
};
std::optional<PageRefusal> ReadBackSnmpMonitorPage(const std::vector<MonitorBoxes>& monitors, bool snmpCheck,
                                                   HOSTINFO& host);

// The dialog framework's messages for a number box.
std::string RangeMessage(int low, int high);
inline constexpr const char* kWholeNumberMessage = "请输入一个整数。";
// A whole decimal number (blanks around allowed), or nullopt.
std::optional<long long> ParseWholeNumber(std::string_view text);

}  // namespace corvane

// The node commands of the map view's context menu, without the view: who
// may run them, what they refuse with, the record an added node gets, and
// the argument vectors of the outside tools they start (Histora, a
// terminal with telnet or ping, the remote-desktop client). No command line
// ever goes through a shell: every word is an argument of its own, and an
// address becomes an argument only when it looks like a host name or an
// IPv4 address and does not begin with "-".
// Pure functions on the UI thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/AppSettings.h"
#include "map/NodeRecords.h"

namespace corvane {

inline constexpr const char* kSelectNodeFirst = "请先选择节点";
inline constexpr const char* kNodeAddressEmpty = "节点地址为空";
inline constexpr const char* kNoTelnetProgram = "未设置Telnet程序";
inline constexpr const char* kTelnetPortWrong = "Telnet 端口错误";
inline constexpr const char* kAddressRefused = "节点地址不是有效的主机名或IPv4地址: ";
inline constexpr const char* kNoToolCommand = "未设置外部程序命令";
inline constexpr const char* kHistoraProgram = "histora";

// A host name (letters, digits, '-', '.', '_') or a dotted IPv4 address,
// at most 253 bytes, never beginning with '-'.
bool IsToolAddress(std::string_view address);

// A setting's command words split at blanks (no quoting, no shell).
std::vector<std::string> CommandWords(std::string_view command);

struct ProgramLaunch {
  std::string program;
  std::vector<std::string> args;
};
struct ToolDecision {
  std::optional<ProgramLaunch> launch;  // what to start, or none
  std::string status;                   // the status-bar text when refused
};

enum class NodeTool { kTelnet, kPingTest, kRemoteDesktop };
// `node` null: no context node. `isLocal`: the map's local computer.
ToolDecision DecideNodeTool(NodeTool tool, const HOSTINFO* node, bool isLocal, const AppSettings& settings);

// "历史记录": Histora with the first address as its only argument; nothing
// for no node, the local computer, a node without addresses or an address
// that is not a host name or IPv4 address.
std::optional<ProgramLaunch> HistoraLaunch(const HOSTINFO* node, bool isLocal);

// "添加节点": the icon rectangle of the new node at the click point.
RECT32 NewNodeIconRect(int clickX, int clickY, int iconX, int iconY);

// CLinkLabel: the link of a text; nullopt ("Error: wrong superlink format")
// for a text of no known form, an empty link for an empty text.
std::optional<std::string> LinkOfText(std::string_view text);
inline constexpr const char* kWrongLinkFormat = "Error: wrong superlink format";
// Only http, https and mailto links are opened.
bool IsOpenableLink(std::string_view link);

}  // namespace corvane

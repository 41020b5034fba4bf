/*
 * Turns a context-menu choice on a node into a program name plus argument vector, or into a status
 * text saying why nothing starts. DecideNodeTool and HistoraLaunch both pass the node's first
 * address through IsToolAddress before it becomes an argument. Terminal and remote-desktop
 * commands come from settings, split into words by CommandWords before the address is added. The
 * link functions first build a link from a label text, then decide by its prefix whether it may be
 * opened. No state is kept between calls.
 */
#include "dialogs/NodeCommands.h"

#include <cctype>

#include "foundation/TextUtil.h"

namespace corvane {
namespace {

constexpr const char* kQqSite = "Corvane";

// Needs exactly four parts of one to three digits, each at most 255. An empty part fails, so
// "1..2.3" and "1.2.3.4." are rejected. The three-character cap is tested before the digits are
// summed, which keeps value at 999 or less.
bool IsDottedIpv4(std::string_view a) {
  int parts = 0;
  size_t start = 0;
  while (true) {
    const size_t dot = a.find('.', start);
    const std::string_view part = a.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty() || part.size() > 3) return false;
    int value = 0;
    for (char c : part) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts == 4;
}

bool IsHostName(std::string_view a) {
  for (char c : a) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && c != '-' && c != '.' && c != '_') return false;
  }
  return true;
}

// The search resumes after the inserted text, so the loop ends even when `to` itself contains
// `from`.
void Replace(std::string& word, std::string_view from, const std::string& to) {
  for (size_t at = word.find(from); at != std::string::npos; at = word.find(from, at + to.size()))
    word.replace(at, from.size(), to);
}

// A terminal command's words, then the tool's.
std::optional<ProgramLaunch> InTerminal(const AppSettings& s, std::vector<std::string> tool) {
  // The first word is the program, the rest its leading arguments. A blank setting gives nullopt,
  // which DecideNodeTool reports as kNoToolCommand.
  std::vector<std::string> words = CommandWords(s.TerminalCommand);
  if (words.empty()) return std::nullopt;
  ProgramLaunch launch{words.front(), {words.begin() + 1, words.end()}};
  for (std::string& w : tool) launch.args.push_back(std::move(w));
  return launch;
}

// TelnetExeFile as written by a Windows installation ("telnet.exe").
std::string TelnetProgram(std::string name) {
  // The ending is matched in any case: "Telnet.EXE" becomes "Telnet". The name must be longer than
  // the suffix, so a bare ".exe" stays as it is and the result is not emptied.
  if (name.size() > 4) {
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (tail == ".exe") name.resize(name.size() - 4);
  }
  return name;
}

}  // namespace

bool IsToolAddress(std::string_view address) {
  // The empty test must come before front(). A leading '-' is refused because the started tool
  // could read such an argument as an option.
  if (address.empty() || address.size() > 253 || address.front() == '-') return false;
  return IsDottedIpv4(address) || IsHostName(address);
}

std::vector<std::string> CommandWords(std::string_view command) {
  std::vector<std::string> words;
  std::string word;
  for (char c : command) {
    if (IsBlankByte(static_cast<unsigned char>(c))) {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is cleared before the next word is
      // collected.
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

ToolDecision DecideNodeTool(NodeTool tool, const HOSTINFO* node, bool isLocal, const AppSettings& settings) {
  ToolDecision d;
  // The null test comes first because the later conditions and the address read dereference node.
  if (node == nullptr || isLocal || node->nType == kNodeTypeLocal) {
    d.status = kSelectNodeFirst;
    return d;
  }
  const std::string address = AddrCount(*node) > 0 ? GetText(node->addr[0].szAddr) : std::string();
  if (address.empty()) {
    d.status = kNodeAddressEmpty;
    return d;
  }
  if (!IsToolAddress(address)) {
    d.status = kAddressRefused + address;
    return d;
  }
  switch (tool) {
    case NodeTool::kTelnet: {
      const std::string telnet = TelnetProgram(settings.TelnetExeFile);
      if (telnet.empty()) {
        d.status = kNoTelnetProgram;
        return d;
      }
      if (settings.TelnetPort > 65534) {
        d.status = kTelnetPortWrong;
        return d;
      }
      d.launch = InTerminal(settings, {telnet, address, std::to_string(settings.TelnetPort)});
      break;
    }
    case NodeTool::kPingTest:
      d.launch = InTerminal(settings, {"ping", address});
      break;
    case NodeTool::kRemoteDesktop: {
      std::vector<std::string> words = CommandWords(settings.RdpCommand);
      if (!words.empty()) {
        for (std::string& w : words) {
          Replace(w, "ADDRESS", address);
          Replace(w, "PORT", std::to_string(settings.MstscPort));
        }
        d.launch = ProgramLaunch{words.front(), {words.begin() + 1, words.end()}};
      }
      break;
    }
  }
  // Reached with no launch when the terminal or remote-desktop setting holds no words.
  if (!d.launch) d.status = kNoToolCommand;
  return d;
}

// Applies the same gates as DecideNodeTool but refuses silently, with nullopt instead of a status
// text.
std::optional<ProgramLaunch> HistoraLaunch(const HOSTINFO* node, bool isLocal) {
  if (node == nullptr || isLocal || node->nType == kNodeTypeLocal || AddrCount(*node) < 1) return std::nullopt;
  const std::string address = GetText(node->addr[0].szAddr);
  if (!IsToolAddress(address)) return std::nullopt;
  return ProgramLaunch{kHistoraProgram, {address}};
}

// The click point is the middle of the left edge, not the centre: a click at (100, 50) with a 32
// by 32 icon gives 100, 34, 132, 66.
RECT32 NewNodeIconRect(int clickX, int clickY, int iconX, int iconY) {
  return {clickX, clickY - iconY / 2, clickX + iconX, clickY + iconY / 2};
}

// The first matching form wins, so a text with both "http" and '@' is returned unchanged rather
// than as a mailto link. "QQ:123" puts 123 into the uin parameter.
std::optional<std::string> LinkOfText(std::string_view text) {
  if (text.empty()) return std::string();
  if (text.find("http") != std::string_view::npos) return std::string(text);
  if (text.find('@') != std::string_view::npos) return "mailto:" + std::string(text);
  if (const size_t qq = text.find("QQ:"); qq != std::string_view::npos)
    return "tencent://message/?uin=" + std::string(text.substr(qq + 3)) + "&Site=" + kQqSite + "&Menu=yes";
  return std::nullopt;
}

// Prefixes are compared case-sensitively and must stand at the very start.
bool IsOpenableLink(std::string_view link) {
  return link.starts_with("http://") || link.starts_with("https://") || link.starts_with("mailto:");
}

}  // namespace corvane

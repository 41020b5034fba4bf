/*
 * Condenses the per-address results that the checks leave in a node into one health value, and
 * builds counts, lists and display texts from it. HealthOf is the base of the counts, the sorted
 * list and the one-line text, while the tooltip goes through the addresses itself. Nothing is
 * cached, so each call reflects the fields as they are at that moment. The node pointers passed in
 * must not be null.
 */
#include "engine/NodeHealth.h"

#include <algorithm>

#include "engine/CheckAlarm.h"
#include "engine/ResultFields.h"
#include "foundation/TextUtil.h"

namespace corvane {
namespace {

// A tChecked of 0 marks an address that has no result yet; its state must not be read as one.
bool SlotChecked(const ADDRINFO& a) { return a.szAddr[0] != '\0' && Get(a.tChecked) != 0; }

bool SlotDown(int state) { return state == kStateDown || state == kStateTcpDown; }

std::string NodeName(const MapNode& node) {
  std::string name = GetText(node.szName);
  return name.empty() ? AddressListText(node) : name;
}

const char* HealthWord(NodeHealth h) {
  switch (h) {
    case NodeHealth::kGood:
      return "正常";
    case NodeHealth::kWarning:
      return "告警";
    case NodeHealth::kDown:
      return "中断";
    case NodeHealth::kUnchecked:
      break;
  }
  return "未检测";
}

}  // namespace

std::string StateWord(int state) {
  switch (state) {
    case kStateDown:
      return "网络中断";
    case kStateSlow:
      return "响应较慢";
    case kStateLossy:
      return "丢包较大";
    case kStateTcpDown:
      return "TCP连接超时";
    // kStateGood has no case of its own and ends here, as does any value not listed above.
    default:
      return "网络良好";
  }
}

// The worst address decides. Slow then down gives kDown, and the loop stops there; good, slow and
// an unchecked one give kWarning. Empty and unchecked slots are skipped.
NodeHealth HealthOf(const MapNode& node) {
  bool checked = false, warning = false;
  for (int i = 0; i < AddrCount(node); ++i) {
    const ADDRINFO& a = node.addr[i];
    if (!SlotChecked(a)) continue;
    checked = true;
    const int state = Get(a.nState);
    if (SlotDown(state)) return NodeHealth::kDown;
    if (state != kStateGood) warning = true;
  }
  if (!checked) return NodeHealth::kUnchecked;
  return warning ? NodeHealth::kWarning : NodeHealth::kGood;
}

HealthCounts CountHealth(const std::vector<NodePtr>& nodes) {
  HealthCounts c;
  for (const NodePtr& node : nodes) {
    switch (HealthOf(*node)) {
      case NodeHealth::kGood:
        ++c.good;
        break;
      case NodeHealth::kWarning:
        ++c.warning;
        break;
      case NodeHealth::kDown:
        ++c.down;
        break;
      // Left out of the counts, so their sum can be below the number of nodes: five nodes with one
      // unchecked add up to 4.
      case NodeHealth::kUnchecked:
        break;
    }
  }
  return c;
}

std::vector<NodePtr> NodesNotGood(const std::vector<NodePtr>& nodes) {
  std::vector<NodePtr> down, warning;
  for (const NodePtr& node : nodes) {
    const NodeHealth h = HealthOf(*node);
    if (h == NodeHealth::kDown) down.push_back(node);
    if (h == NodeHealth::kWarning) warning.push_back(node);
  }
  // Down nodes come first, each group in its input order: A warning, B down, C good, D down gives
  // B, D, A.
  down.insert(down.end(), warning.begin(), warning.end());
  return down;
}

std::string HealthCountsText(const HealthCounts& c) {
  return "正常 " + std::to_string(c.good) + "  告警 " + std::to_string(c.warning) + "  中断 " +
         std::to_string(c.down);
}

std::string NotGoodLine(const MapNode& node) {
  return std::string(HealthWord(HealthOf(node))) + "  " + NodeName(node) + " (" + AddressListText(node) + ")";
}

std::string NodeTooltipText(const MapNode& node) {
  std::string text = NodeName(node);
  int32_t last = 0;
  for (int i = 0; i < AddrCount(node); ++i) {
    const ADDRINFO& a = node.addr[i];
    if (a.szAddr[0] == '\0') continue;
    text += "\n" + GetText(a.szAddr) + "  ";
    if (!SlotChecked(a)) {
      text += "未检测";
      continue;
    }
    // Keeps the newest check time of all addresses; it stays 0 when none was checked, which the
    // last line shows as unchecked.
    last = std::max(last, Get(a.tChecked));
    const int state = Get(a.nState);
    text += StateWord(state);
    text += SlotDown(state) ? "  无响应" : "  " + std::to_string(Get(a.nAvgRtt)) + " ms";
  }
  text += "\n最后检测: ";
  text += last == 0 ? "未检测" : LocalTimeText(static_cast<std::time_t>(last), kRecordTimeFormat);
  return text;
}

}  // namespace corvane

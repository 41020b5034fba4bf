// How a node stands after the checks, for the status-bar counts and the
// node tooltip. A node is judged on the address slots that were checked
// (tChecked set): down (中断) when one of them is down or its TCP port did
// not answer, the red frame on the map; warning (告警) when one answers
// slowly or loses packets; good (正常) when every checked slot is good.
// A node that is not checked, or has not been yet, is unchecked and is not
// counted.
//
// Threads: reads the result fields that the check workers write; call it on
// the UI thread after a result message, as the map drawing does.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "map/MapNode.h"

namespace corvane {

enum class NodeHealth { kUnchecked, kGood, kWarning, kDown };

NodeHealth HealthOf(const MapNode& node);

struct HealthCounts {
  int good = 0;
  int warning = 0;
  int down = 0;
  friend bool operator==(const HealthCounts&, const HealthCounts&) = default;
};

HealthCounts CountHealth(const std::vector<NodePtr>& nodes);

// The nodes that are down or warning, down ones first, each group in map
// order.
std::vector<NodePtr> NodesNotGood(const std::vector<NodePtr>& nodes);

// The state word of an address slot's nState: 网络中断, 响应较慢, 丢包较大,
// TCP连接超时, 网络良好.
std::string StateWord(int state);

// "正常 12  告警 3  中断 2".
std::string HealthCountsText(const HealthCounts& counts);

// One line of the "not good" list: "中断  名称 (地址)".
std::string NotGoodLine(const MapNode& node);

// The tooltip of a node: its name, each address with its state and last
// round trip, and the time of its last check ("未检测" when none).
std::string NodeTooltipText(const MapNode& node);

}  // namespace corvane

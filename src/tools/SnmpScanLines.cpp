/*
 * Gathers the alarm texts of an SNMP scan per node until they are taken for printing, and writes
 * scan results as JSON lines whose strings come from JsonString with their quotes.
 */
#include "tools/SnmpScanLines.h"

#include <cstdio>

#include "foundation/JsonText.h"

namespace corvane::mbtool {

SnmpMonitor::ReplyHook SnmpScanLines::Hook() {
  return [this](const NodePtr& node, const std::vector<std::string>& raised) {
    std::lock_guard lock(mutex_);
    // Replies that come before a take append to one entry: {a}, then {b}, is taken as {a, b}.
    auto& list = alarms_[node.get()];
    list.insert(list.end(), raised.begin(), raised.end());
  };
}

std::vector<std::string> SnmpScanLines::TakeAlarms(const MapNode& node) {
  std::lock_guard lock(mutex_);
  auto it = alarms_.find(&node);
  if (it == alarms_.end()) return {};
  std::vector<std::string> taken = std::move(it->second);
  // Dropped so that the next call finds nothing instead of the moved-from list.
  alarms_.erase(it);
  return taken;
}

void SnmpScanLines::PrintNode(const MapNode& n, const std::vector<std::string>& alarms) {
  std::string values, raised;
  // Empty values are printed too, so a value's position in the array is its monitor index.
  for (int i = 0; i < kSnmpMonitorCount; ++i) values += (i ? "," : "") + JsonString(GetText(n.snmpMon[i].szValue));
  for (const std::string& text : alarms) raised += (raised.empty() ? "" : ",") + JsonString(text);
  std::printf("{\"id\":%d,\"name\":%s,\"addr\":%s,\"values\":[%s],\"tSnmpChecked\":%d,\"alarms\":[%s]}\n", n.nId,
              JsonString(GetText(n.szName)).c_str(), JsonString(GetText(n.addr[0].szAddr)).c_str(),
              values.c_str(), n.tSnmpChecked, raised.c_str());
  std::fflush(stdout);
}

void SnmpScanLines::PrintAlarm(const MapNode& n, const std::string& alarm) {
  std::printf("{\"alarm\":%s,\"id\":%d,\"name\":%s,\"addr\":%s}\n", JsonString(alarm).c_str(), n.nId,
              JsonString(GetText(n.szName)).c_str(), JsonString(GetText(n.addr[0].szAddr)).c_str());
  std::fflush(stdout);
}

}  // namespace corvane::mbtool

// The JSON lines of the engine's SNMP scan, for mbtool snmp scan and mbtool
// monitor: one per node scanned {"id","name","addr","values","tSnmpChecked",
// "alarms"}, and one {"alarm","id","name","addr"} per alarm raised.
//
// Threads: the reply hook runs on the scan's reply thread and keeps each
// node's alarm texts under mutex_; the main thread takes them when the node's
// message (code 5 with the node) arrives, after the node's reply handling.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/SnmpMonitor.h"

namespace corvane::mbtool {

class SnmpScanLines {
 public:
  // For MonitorEngine::SetSnmpReplyHook; the object must outlive the scans.
  SnmpMonitor::ReplyHook Hook();
  // The alarms raised for `node` since the last call.
  std::vector<std::string> TakeAlarms(const MapNode& node);

  static void PrintNode(const MapNode& node, const std::vector<std::string>& alarms);
  static void PrintAlarm(const MapNode& node, const std::string& alarm);

 private:
  std::mutex mutex_;
  std::map<const MapNode*, std::vector<std::string>> alarms_;
};

}  // namespace corvane::mbtool

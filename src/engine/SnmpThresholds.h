// The SNMP threshold decision: after each reply, every monitor of the node
// whose value meets its comparison raises an alarm (no memory between
// replies), and the values are recorded when IsRecordSnmp is set.
//
// Threads: called on the SNMP reply thread; reads the settings, writes only
// tSnmpChecked of the node. The alarm module and the recorder take calls
// from any thread.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "engine/AlarmModule.h"
#include "foundation/AppSettings.h"
#include "foundation/ResultRecorder.h"
#include "map/MapNode.h"

namespace corvane {

inline constexpr const char* kSnmpAlarmTitle = "Snmp告警";

// The alarm text of one monitor, or none: only for an OID longer than one
// character and a condition '>', '<' or '=' that holds between the number
// at the start of the value (0 without one) and the threshold.
std::optional<std::string> SnmpThresholdAlarmText(const SNMPMONITOR& monitor, const std::string& stamp,
                                                  const std::string& address, const std::string& nodeName);

// The SnmpInfo row of a node's current values.
SnmpRow SnmpRowOf(const HOSTINFO& node);

struct SnmpThresholdTargets {
  const AppSettings& settings;
  std::string mapName;
  AlarmModule* alarm = nullptr;
  ResultRecorder* recorder = nullptr;
};

// Sets tSnmpChecked, raises the alarms and records the row; returns the
// alarm texts raised.
std::vector<std::string> CheckSnmpThresholds(HOSTINFO& node, const SnmpThresholdTargets& targets,
                                             std::time_t now);

}  // namespace corvane

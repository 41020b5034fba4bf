/*
 * Judges a node's stored SNMP values after a reply. CheckSnmpThresholds stamps the time, turns
 * each monitor whose condition holds into an alarm text and hands a row of the values to the
 * recorder. Alarms and records have separate switches, so a row can be written with alarms off.
 */
#include "engine/SnmpThresholds.h"

#include <atomic>
#include <cstdio>

#include "engine/snmp/SnmpValue.h"
#include "foundation/Log.h"

namespace corvane {

std::optional<std::string> SnmpThresholdAlarmText(const SNMPMONITOR& m, const std::string& stamp,
                                                  const std::string& address, const std::string& nodeName) {
  if (GbkView(m.szOid).size() <= 1) return std::nullopt;
  const long long value = LeadingNumber(GbkView(m.szValue));
  const long long threshold = m.nThreshold;
  bool holds = false;
  // The comparisons are strict: with '>' and a threshold of 80, a value of 80 raises nothing and
  // 81 does.
  switch (m.nCond) {
    case '>': holds = value > threshold; break;
    case '<': holds = value < threshold; break;
    case '=': holds = value == threshold; break;
    default: return std::nullopt;  // '0' and anything else: no comparison
  }
  if (!holds) return std::nullopt;
  const std::string name = GetText(m.szName);
  const std::string text = GetText(m.szValue);
  char line[1024];
  std::snprintf(line, sizeof line, "Snmp: %s | %s(%s) 监测目标: %s 值: %s %c 告警阀值: %d", stamp.c_str(),
                address.c_str(), nodeName.c_str(), name.c_str(), text.c_str(), static_cast<char>(m.nCond),
                m.nThreshold);
  return std::string(line);
}

// Fills one entry per monitor, with or without an OID, so the row's indexes match those of
// node.snmpMon.
SnmpRow SnmpRowOf(const HOSTINFO& node) {
  SnmpRow row;
  if (AddrCount(node) > 0) row.hostIp = GetText(node.addr[0].szAddr);
  row.hostName = GetText(node.szName);
  // The cast only lets atomic_ref bind to a const node; the field is just read.
  row.checkedAt = std::atomic_ref<int32_t>(const_cast<int32_t&>(node.tSnmpChecked)).load();
  for (int i = 0; i < kSnmpMonitorCount; ++i) {
    row.monitors[i].oid = GetText(node.snmpMon[i].szOid);
    row.monitors[i].name = GetText(node.snmpMon[i].szName);
    row.monitors[i].value = GetText(node.snmpMon[i].szValue);
  }
  return row;
}

std::vector<std::string> CheckSnmpThresholds(HOSTINFO& node, const SnmpThresholdTargets& t, std::time_t now) {
  std::vector<std::string> raised;
  if (AddrCount(node) < 1) return raised;
  // Stored before the row is built, so the row carries the time of this check. It is set with
  // alarms and records off too.
  std::atomic_ref<int32_t>(node.tSnmpChecked).store(static_cast<int32_t>(now));
  const AppSettings& s = t.settings;
  if (s.IsAlert != 0 && s.IsAlertSnmp != 0 && node.bNoAlarm == 0) {
    const std::string stamp = LogTimeStamp();
    const std::string address = GetText(node.addr[0].szAddr);
    const std::string name = GetText(node.szName);
    const std::string alarmAddr = GetText(node.szAlarmAddr);
    for (const SNMPMONITOR& m : node.snmpMon) {
      auto text = SnmpThresholdAlarmText(m, stamp, address, name);
      if (!text) continue;
      if (t.alarm)
        t.alarm->Alarm(AlarmCall{*text, s.MidFileForSnmpOut, kSnmpAlarmTitle, 0, t.mapName, alarmAddr, alarmAddr,
                                 s.AlertType, s.PlayTimes});
      // Moved last, since the alarm call still reads the text. The text is returned even when
      // there is no alarm module.
      raised.push_back(std::move(*text));
    }
  }
  if (s.IsRecordSnmp != 0 && t.recorder) t.recorder->RecordSnmp(SnmpRowOf(node));
  return raised;
}

}  // namespace corvane

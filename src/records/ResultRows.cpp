/*
 * Turns ping and SNMP rows into texts and tells whether an SNMP row carries a long enough OID; the
 * functions keep no state.
 */
#include "records/ResultRows.h"

#include "foundation/TextUtil.h"

namespace corvane {

std::string_view NetStateText(int state) {
  switch (state) {
    case 0:
      return "网络状态良好";
    case 1:
      return "网络中断";
    case 4:
      return "网络响应慢";
    case 8:
      return "网络状态丢包大";
    case 16:
      return "TCP连接超时";
    default:
      return "";
  }
}

std::string PingRemark(const PingRow& row) {
  if (row.tcpCheck != 1) return row.nodeName;
  return row.nodeName + " (TCP端口:" + std::to_string(row.tcpPort) + ")";
}

std::string RecordTimeText(std::time_t time) { return LocalTimeText(time, kRecordTimeFormat); }

std::string SnmpOidText(const SnmpMonitorValue& monitor) { return monitor.oid + "(" + monitor.name + ")"; }

// One qualifying monitor is enough: "1.3" has three characters and passes, "1." does not, and a
// row without monitors gives false.
bool HasRecordableOid(const SnmpRow& row) {
  for (const auto& monitor : row.monitors) {
    // UTF-8: count characters, not bytes (continuation bytes are 10xxxxxx).
    size_t characters = 0;
    for (unsigned char c : monitor.oid)
      if ((c & 0xC0) != 0x80) ++characters;
    if (characters >= 3) return true;
  }
  return false;
}

}  // namespace corvane

// The texts derived from the rows of PingInfo and SnmpInfo (the rows and the
// recorder interface are foundation/ResultRecorder.h).
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

#include "foundation/ResultRecorder.h"

namespace corvane {

// "网络状态良好", "网络中断", "网络响应慢", "网络状态丢包大", "TCP连接超时"
// by StateFlag; empty for other values.
std::string_view NetStateText(int state);
// The node name, or "%s (TCP端口:%d)" for a TCP-checked node.
std::string PingRemark(const PingRow& row);
// Local time as "%Y-%m-%d %H:%M:%S".
std::string RecordTimeText(std::time_t time);
// "%s(%s)" of a monitor's OID and name.
std::string SnmpOidText(const SnmpMonitorValue& monitor);
// True when at least one monitor has an OID of 3 or more characters.
bool HasRecordableOid(const SnmpRow& row);

}  // namespace corvane

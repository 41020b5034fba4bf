// The rows of PingInfo and SnmpInfo as plain values, and the interface
// through which the monitor engine records results. The result database
// (records/ResultDb.h) implements it; the engine uses it without linking
// the database.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>

namespace corvane {

// One completed check of one address of a node (UTF-8 texts).
struct PingRow {
  std::string hostIp;         // szAddr of the slot
  std::time_t checkedAt = 0;  // tChecked of the slot
  int maxRtt = 0;
  int minRtt = 0;
  int avgRtt = 0;
  int sent = 0;
  int lost = 0;
  int lossRate = 0;
  int state = 0;  // StateFlag: 0, 1, 4, 8, 16
  std::string nodeName;
  int tcpCheck = 0;  // bTcpCheck; exactly 1 means a TCP check
  int tcpPort = 0;
  std::string deviceNo;  // szDeviceNo
};

// One SNMP monitor of a node as recorded.
struct SnmpMonitorValue {
  std::string oid;    // szOid
  std::string name;   // szName
  std::string value;  // szValue
};

// One SNMP reply of a node.
struct SnmpRow {
  std::string hostIp;  // the node's first address; empty when it has none
  std::string hostName;
  std::time_t checkedAt = 0;  // tSnmpChecked
  SnmpMonitorValue monitors[3];
};

// How recording goes, for the status bar and the tools' standard error.
struct RecorderStatus {
  bool connected = true;  // false: the database did not answer the last attempt
  bool holding = false;   // rows are kept back by a failure and retried later
  size_t waitingRows = 0;
  size_t droppedRows = 0;  // lost to a full queue since the start
  // Rows the database refused for their values (logged with them) since the start.
  size_t setAsideRows = 0;
};

// The status bar's text: empty while rows reach the database.
std::string RecorderStatusText(const RecorderStatus& status);

// What the engine is given to record results. RecordPing is called on the
// UI thread, RecordSnmp on the SNMP reply thread; implementations serialise.
class ResultRecorder {
 public:
  virtual ~ResultRecorder() = default;
  // False when the row is not recorded now: the database is not open, the
  // row has nothing to record, or (written inline) it was kept for a later
  // write. True when it was written, or accepted by a writer thread.
  virtual bool RecordPing(const PingRow& row) = 0;
  virtual bool RecordSnmp(const SnmpRow& row) = 0;
  // Any thread.
  virtual RecorderStatus Status() const { return {}; }
};

}  // namespace corvane

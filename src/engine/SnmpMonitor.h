// SnmpMonitor: one SNMP scan's conversation with the agents of the nodes:
// one GET of a node's three monitor OIDs, the wait for its reply, and the
// reply handling (value texts into the monitors, thresholds, alarms, row).
//
// Threads and ownership:
// - Created, used (CheckNode) and destroyed by the scan's worker thread
//   (ThreadCheckSnmp); it owns its SnmpSession and with it the reply thread.
// - OnReply runs on the session's reply thread. mutex_ guards current_:
//   a reply that arrives after its wait timed out finds no current node (or
//   another one) and writes nothing; only the current node is written.
// - The settings, the alarm module and the recorder are not owned and must
//   outlive the monitor.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/SnmpThresholds.h"
#include "engine/snmp/SnmpSession.h"
#include "foundation/Event.h"

namespace corvane {

inline constexpr int kSnmpReplyWaitMs = 5000;

class SnmpMonitor {
 public:
  // Told on the reply thread after each handled reply: the node and the
  // alarm texts its reply raised.
  using ReplyHook = std::function<void(const NodePtr&, const std::vector<std::string>& alarms)>;

  SnmpMonitor(SnmpThresholdTargets targets, int port, ReplyHook hook = nullptr);
  ~SnmpMonitor();

  // One request and its wait (at most 5000 ms; `cancelled` is asked every
  // 100 ms so that an engine stop ends the wait).
  void CheckNode(const NodePtr& node, const std::function<bool()>& cancelled = nullptr);
  bool Ready() const { return session_.Ready(); }

 private:
  void OnReply();

  SnmpThresholdTargets targets_;
  ReplyHook hook_;
  SnmpSession session_;
  std::mutex mutex_;
  NodePtr current_;
  Event reply_{true};
  std::atomic<bool> answered_{false};  // set with reply_, seen without a lock
};

// A node the SNMP scan asks: not the local node, SNMP monitoring on, an
// address.
inline bool IsSnmpScanTarget(const HOSTINFO& node) {
  return node.nType != kNodeTypeLocal && node.bSnmpCheck != 0 && AddrCount(node) > 0;
}

// Stores a binding's value text into the first monitor of `node` whose OID
// is the binding's OID: the up-time OID as its up-time text (nothing below
// one second). Cut to 255 bytes on a character boundary.
void StoreSnmpBinding(HOSTINFO& node, const SnmpBinding& binding);

}  // namespace corvane

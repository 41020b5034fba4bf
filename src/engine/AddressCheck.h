// The check of one address slot, apart from how its probes are waited for:
// the counting of echo attempts (failure run, early stop, loss, RTT range),
// the classification and the result fields it writes. The sequential check
// and the concurrent one both use it, so that an address is judged the same
// way whatever the number in flight.
//
// Threads: an EchoTally belongs to the worker that checks its address; the
// Write functions store through atomic_ref (ResultFields.h).
#pragma once

#include "foundation/AppSettings.h"
#include "map/MapNode.h"

namespace corvane {

class EchoTally {
 public:
  explicit EchoTally(const AppSettings& settings);
  // The attempt limit of the address: no attempt beyond it is sent.
  int Limit() const { return limit_; }
  // Counts attempt number `Sent() + 1` with its round-trip time (-1: no
  // answer) and writes nRtt, nSent and nLastSent. True when the address is
  // done early: the failure run or the run of clean answers reached its
  // setting.
  bool Count(MapNode& node, ADDRINFO& slot, int rtt);
  // Attempts are left within the limit.
  bool More() const { return sent_ < limit_; }
  int Sent() const { return sent_; }
  // Writes the slot's results and its state, and the node's nRtt.
  void Write(MapNode& node, ADDRINFO& slot) const;

 private:
  const AppSettings* s_;
  int limit_;
  int sent_ = 0, failureRun_ = 0, lost_ = 0, answered_ = 0, clean_ = 0;
  bool previousFailed_ = true;
  long long sum_ = 0;
  int largest_ = 0, smallest_ = 65535;
};

// The result of a TCP check of one slot (`ms` < 0: no connection).
void WriteTcpResult(MapNode& node, ADDRINFO& slot, int ms);

// A network check checks the node: not the local node, not an excluded
// one, with a first address that is no placeholder.
inline bool IsNetworkChecked(const MapNode& node) {
  return node.nType != kNodeTypeLocal && !(node.bTcpCheck == 0 && node.bNoPing != 0) &&
         AddrCount(node) >= 1 && node.addr[0].szAddr[0] != '*';
}

// The TCP port a node is checked on.
inline int TcpCheckPort(const MapNode& node) { return node.nTcpPort == 0 ? 80 : node.nTcpPort; }

}  // namespace corvane

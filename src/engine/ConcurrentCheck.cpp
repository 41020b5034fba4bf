// The network check with several addresses in flight: one worker thread
// keeps up to `inFlight` nodes under way, each checking its address slots in
// order as the one-by-one check does (its own attempts, gap, time-outs,
// early stop, TCP rule and down latch); their probes share the thread's
// Probes and are waited for together. Results may follow completion.
#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <vector>

#include "engine/AddressCheck.h"
#include "engine/MonitorEngine.h"
#include "engine/ResultFields.h"
#include "foundation/SteadyClock.h"

namespace corvane {
namespace {

// Collect looks at the run flags at least this often, so a cancel (which
// signals no event) is seen soon.
constexpr int kLongestCollectMs = 200;

struct NodeUnderWay {
  NodePtr node;
  int slot = -1;
  bool downLatch = false;
  std::optional<EchoTally> tally;
  bool inFlight = false;
  int64_t nextSendMs = 0;
};

// The next slot of `node` after `slot` that has an address, or -1.
int NextSlot(const MapNode& node, int slot) {
  const int count = AddrCount(node);
  for (int i = slot + 1; i < count; ++i)
    if (node.addr[i].szAddr[0] != '\0') return i;
  return -1;
}

}  // namespace

void MonitorEngine::CheckConcurrently(Probes& probes, int inFlight) {
  const int ttl = settings_.PingTTL;
  const size_t count = map_.NodeCount();
  std::vector<NodeUnderWay> places(static_cast<size_t>(std::max(inFlight, 1)));
  size_t next = 0;
  size_t busy = 0;
  bool listEnded = false;
  std::vector<ProbeEnded> ended;

  auto beginSlot = [&](NodeUnderWay& w) {
    Stage(kCodeInProgress, w.node);
    w.tally.emplace(settings_);
    w.inFlight = false;
    w.nextSendMs = 0;
  };
  auto release = [&](NodeUnderWay& w) {
    if (AddrCount(*w.node) < 3) w.node->szOtherInfo[0] = '\0';
    w = NodeUnderWay{};
    --busy;
  };
  auto finishSlot = [&](NodeUnderWay& w) {
    SlotDone(w.node, w.slot, w.downLatch);
    w.slot = Checking() ? NextSlot(*w.node, w.slot) : -1;
    if (w.slot < 0)
      release(w);
    else
      beginSlot(w);
  };
  auto fill = [&] {
    for (NodeUnderWay& w : places) {
      if (w.node) continue;
      while (!listEnded && next < count && Checking()) {
        NodePtr node = map_.NodeAt(next++);
        if (!node) {
          runFlags.checkBusy = 0;
          listEnded = true;
          break;
        }
        if (!IsNetworkChecked(*node)) continue;
        node->szOtherInfo[0] = '\0';
        const int slot = NextSlot(*node, -1);
        if (slot < 0) {
          if (AddrCount(*node) < 3) node->szOtherInfo[0] = '\0';
          continue;
        }
        w.node = std::move(node);
        w.slot = slot;
        ++busy;
        beginSlot(w);
        break;
      }
    }
  };

  while (Checking()) {
    fill();
    if (busy == 0) break;
    const int64_t now = SteadyMs();
    int64_t wake = std::numeric_limits<int64_t>::max();
    size_t waiting = 0;
    for (size_t tag = 0; tag < places.size(); ++tag) {
      NodeUnderWay& w = places[tag];
      if (!w.node || w.inFlight) {
        waiting += w.node ? 1 : 0;
        continue;
      }
      if (w.nextSendMs > now) {
        wake = std::min(wake, w.nextSendMs);
        continue;
      }
      const ADDRINFO& a = w.node->addr[w.slot];
      if (settings_.IsShowPingLine) Stage(kCodeCheckLine, w.node);
      w.inFlight = true;
      ++waiting;
      if (w.node->bTcpCheck == 0) {
        probes.StartEcho(tag, GetText(a.szAddr), ttl);
      } else {
        Put(w.node->nLastSent, 1);
        FlushStaged();  // a connect may look a name up
        probes.StartProbe(tag, GetText(a.szAddr), TcpCheckPort(*w.node));
      }
    }
    const int64_t left = wake == std::numeric_limits<int64_t>::max() ? kLongestCollectMs : wake - now;
    const int ms = static_cast<int>(std::clamp<int64_t>(left, 0, kLongestCollectMs));
    ended.clear();
    if (waiting > 0) {
      FlushStagedBefore(probes);
      probes.Collect(ms, ended);
    } else {
      if (ms > 0) FlushStaged();
      if (stop_.Wait(ms)) break;
    }
    if (!Checking()) break;  // stopped or cancelled: what is under way has no complete results
    const int64_t after = SteadyMs();
    for (const ProbeEnded& e : ended) {
      if (e.tag >= places.size() || !places[e.tag].node || !places[e.tag].inFlight) continue;
      NodeUnderWay& w = places[e.tag];
      w.inFlight = false;
      ADDRINFO& a = w.node->addr[w.slot];
      if (w.node->bTcpCheck != 0) {
        WriteTcpResult(*w.node, a, e.rtt);
        Stage(kCodeAttempt + w.slot, w.node, e.rtt);
        finishSlot(w);
        continue;
      }
      const bool early = w.tally->Count(*w.node, a, e.rtt);
      Stage(kCodeAttempt + w.slot, w.node, e.rtt);
      if (early || !w.tally->More()) {
        w.tally->Write(*w.node, a);
        finishSlot(w);
      } else {
        w.nextSendMs = after + std::max(settings_.PingTimeSpan, 0);
      }
    }
  }
}

}  // namespace corvane

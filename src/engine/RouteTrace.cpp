// The route scan of MonitorEngine: targets one after another, one trace
// thread at a time, every change of the map made by the hop handler on the
// owner thread.
#include <algorithm>
#include <atomic>
#include <new>

#include "foundation/Log.h"
#include "engine/MonitorEngine.h"

namespace corvane {
namespace {

// Each store is atomic but orders nothing else: a reader can see a new nRtt beside an old nHop.
void Put(int32_t& field, int value) {
  std::atomic_ref<int32_t>(field).store(value, std::memory_order_relaxed);
}

}  // namespace

void MonitorEngine::StartRouteScan() {
  if (!IsRunning()) return;
  map_.ClearChecked();
  if (runFlags.routeBusy) return;
  runFlags.routeBusy = 1;
  lastTarget_ = false;
  traceCount_ = 0;
  // NextTarget searches from scanPosition_ + 1, so the node at index 0 is passed over as a target.
  scanPosition_ = 0;
  target_.reset();
  previous_ = map_.LocalNode();
  // A history that is too long is emptied as a whole, not trimmed: with a limit of 100, 100 nodes
  // stay and 101 are all dropped. A negative limit counts as 0.
  if (map_.HistoryPath().size() > static_cast<size_t>(std::max(settings_.MaxHopsHistory, 0))) {
    map_.SetPath(CNetMap::PathKind::kHistory, {});
    MB_INFO(true, "记录满，清除历史路径");
  }
  map_.SetPath(CNetMap::PathKind::kCurrent, {});
  Invalidate();
  // Hops arrive as messages handled on this same thread, so the local node is in the path before
  // the first of them. Without a target nothing is appended.
  if (NextTarget()) map_.AppendReachedNode(map_.LocalNode());
}

// Only drops the flags and does not wait. The trace thread tests routeBusy before each TTL, so it
// ends after its current echo and still posts its closing messages.
void MonitorEngine::StopScan() {
  runFlags.routeBusy = 0;
  runFlags.checkBusy = 0;
}

// Runs a path command of the map unless a scan is under way, because the hop handler is then
// appending to the path. False means refused.
bool MonitorEngine::PathCommand(void (CNetMap::*command)()) {
  if (runFlags.routeBusy) return false;
  (map_.*command)();
  return true;
}

bool MonitorEngine::ClearPath() { return PathCommand(&CNetMap::ClearPath); }
bool MonitorEngine::ClearLines() { return PathCommand(&CNetMap::ClearLines); }
bool MonitorEngine::ClearHistory() { return PathCommand(&CNetMap::ClearHistory); }
bool MonitorEngine::ToggleHistory() { return PathCommand(&CNetMap::ToggleHistory); }

// Starts the trace of the next route target behind scanPosition_ and tells whether there was one.
// If that target is the last node of the list, lastTarget_ is set but routeBusy stays, since its
// trace has yet to run and HandleHop clears the flag. If the list runs out without a target, the
// flag is cleared here.
bool MonitorEngine::NextTarget() {
  NodePtr next;
  bool isLastNode = false;
  const std::vector<NodePtr> nodes = map_.Nodes();  // this thread is the list's only writer
  for (size_t i = scanPosition_ + 1; i < nodes.size() && IsRunning(); ++i) {
    const NodePtr& node = nodes[i];
    if (AddrCount(*node) < 1) continue;
    // Moves on for nodes that are not targets too, so the next call does not look at them again.
    scanPosition_ = i;
    if (node->bRouteTarget) {
      next = node;
      isLastNode = i + 1 == nodes.size();
      break;
    }
  }
  if (next) StartTrace(next);
  if (!next || isLastNode) {
    lastTarget_ = true;
    Post(kCodeRouteScanEnd, nullptr);
    if (!next) runFlags.routeBusy = 0;
  }
  return next != nullptr;
}

void MonitorEngine::StartTrace(const NodePtr& target) {
  // The previous trace left the path start at its last placed hop; unless it is set back, this
  // trace's first router would be placed beside that one.
  map_.SetPathStart(map_.LocalNode());
  previous_ = map_.LocalNode();
  target_ = target;
  ++traceCount_;
  map_.TakeTargetColour();
  MB_TRACE(true, "开始 TRACE %s", GetText(target->szName).c_str());
  StartThread(kSendIcmp, [this, target] { ThreadSendIcmp(target); });
}

// Runs on the trace thread and reports through messages only. It sends echoes to the target's
// first address with TTL 1, 2, 3 and so on: a target three hops away gives two router hops (11013)
// and then status 0, which ends the loop. The trace-ended message is posted last on every path,
// because it is what starts the next target.
void MonitorEngine::ThreadSendIcmp(NodePtr target) {
  threadEvents_[kSendIcmp].Reset();
  if (target->bRouteTarget != 0 && AddrCount(*target) >= 1) {
    std::unique_ptr<Probes> probes = probes_(Options());
    const std::string destination = GetText(target->addr[0].szAddr);
    int status = -1;
    for (int ttl = 1; ttl <= settings_.MaxHops && IsRunning() && runFlags.routeBusy != 0; ++ttl) {
      std::string from;
      int rtt = -1;
      status = probes->Echo(destination, ttl, from, rtt);
      std::unique_ptr<HopRecord> hop;
      try {
        hop = std::make_unique<HopRecord>(HopRecord{from, ttl, rtt, status});
      } catch (const std::bad_alloc&) {
        MB_SYSTEM(true, "new SUBTHREADINFO error");
        continue;  // this TTL is skipped, without the pause
      }
      Post(kCodeHop, nullptr, std::move(hop));
      if (status == 0) break;
      // The pause sleeps on the stop event, so an engine stop cuts it short.
      if (stop_.Wait(std::max(settings_.PingTimeSpan, 0))) break;
    }
    // A message without a hop stands for a target that was not reached, whether the TTLs ran out
    // or the scan was stopped.
    if (status != 0) Post(kCodeHop, nullptr);
  }
  Post(kCodeTraceEnded, nullptr);
  threadEvents_[kSendIcmp].Set();
}

// Adds a node two icon widths right of the path start and half an icon height below the target,
// stepping down while the spot is taken. With 32 by 32 icons, a start whose right edge is 100 and
// a target whose bottom is 200, it tries (164, 216), then (164, 248). The guard bounds the steps
// to one more than the node count. target_ must be set.
NodePtr MonitorEngine::PlaceRouteNode(const std::string& address, int type, const std::string& name) {
  const int iconX = settings_.IconX, iconY = settings_.IconY;
  const NodePtr start = map_.PathStart();
  const int x = (start ? start->rcIcon.right : 0) + 2 * iconX;
  int y = target_->rcIcon.bottom + iconY / 2;
  for (size_t guard = map_.NodeCount() + 1; guard > 0 && map_.HitTest(x, y); --guard) y += iconY;
  return map_.AddNode(address, x, y, type, name, false, false);
}

void MonitorEngine::HandleHop(std::unique_ptr<HopRecord> hop) {
  if (!target_) return;
  const std::string targetAddress = GetText(target_->addr[0].szAddr);
  const NodePtr local = map_.LocalNode();
  if (!hop) {
    previous_ = local;
    // A stopped scan also sends the empty hop; without this test it would mark its target as not
    // reached.
    if (runFlags.routeBusy) {
      Put(target_->nHop, settings_.MaxHops);
      Put(target_->nRtt, -1);
      map_.AppendReachedNode(target_);
    }
    if (lastTarget_) runFlags.routeBusy = 0;
    MB_TRACE(true, "中断退出");
    return;
  }
  // Each placed hop moves the path start, so this is the node of the hop before; the silent branch
  // builds its pseudo address from it.
  previous_ = map_.PathStart();
  if (hop->status == 0) {
    target_->crPath = map_.PathColour();
    Put(target_->nRtt, hop->rtt);
    Put(target_->nHop, hop->ttl);
    MB_TRACE(true, "到达目标(%d) %s", hop->ttl, targetAddress.c_str());
    if (lastTarget_) runFlags.routeBusy = 0;
    map_.AppendReachedNode(target_);
    previous_ = local;
  } else if (hop->status == 11013) {
    MB_TRACE(true, "跟踪到节点(%d) %s,  %dms", hop->ttl, hop->address.c_str(), hop->rtt);
    NodePtr node = map_.FindByAddress(hop->address);
    if (!node) node = PlaceRouteNode(hop->address, kNodeTypeDefaultIcon, "");
    if (!node) return;  // not created: the hop is not appended, the path start stays
    node->crPath = map_.PathColour();
    Put(node->nRtt, hop->rtt);
    Put(node->nHop, hop->ttl);
    map_.AppendReachedNode(node);
    map_.SetPathStart(node);
  } else {
    char name[48];
    std::snprintf(name, sizeof name, "%d 超时  ", hop->ttl);
    const std::string previousAddress =
        previous_ && AddrCount(*previous_) > 0 ? GetText(previous_->addr[0].szAddr) : std::string();
    // After a node with address A a silent hop gets the address *A. If the next hop is silent too,
    // the previous address already begins with a star and is kept, so the run shares one node
    // instead of growing a chain.
    const std::string pseudo = previousAddress.rfind('*', 0) == 0 ? previousAddress : "*" + previousAddress;
    if (settings_.IsCreateNetOutNode) {
      NodePtr node = map_.FindByAddress(pseudo);
      // "*" alone matches nothing: a run of silent hops after a node without
      // an address must still reuse its one timeout node.
      if (!node && previous_ && previous_->nType == kNodeTypeSilentHop && previousAddress == pseudo)
        node = previous_;
      if (!node) node = PlaceRouteNode(pseudo, kNodeTypeSilentHop, name);
      if (node) {
        Put(node->nRtt, hop->rtt);
        Put(node->nHop, hop->ttl);
        SetText(node->addr[0].szAddr, pseudo);
        if (node->nAddrCount < 1) node->nAddrCount = 1;
        // A reused node takes the figures of the latest hop: silent hops at TTL 4 and 5 leave one
        // node named for 5.
        SetText(node->szName, name);
        map_.AppendReachedNode(node);
        map_.SetPathStart(node);
      }
    }
    MB_TRACE(true, "跟踪目标 %s, 位置　%s, 第%d跳, 超时", targetAddress.c_str(), pseudo.c_str(), hop->ttl);
  }
}

// The next trace starts only after the ended message, which is posted behind all hops of its
// trace, so target_ still names their target while they are handled.
void MonitorEngine::HandleTraceEnded() {
  if (NextTarget()) map_.AppendReachedNode(map_.LocalNode());
}

}  // namespace corvane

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

void Put(int32_t& field, int value) {
  std::atomic_ref<int32_t>(field).store(value, std::memory_order_relaxed);
}

}  // namespace

void MonitorEngine::StartRouteScan() {
  if (!IsRunning()) return;
  ClearChecked();
  if (runFlags.routeBusy) return;
  runFlags.routeBusy = 1;
  lastTarget_ = false;
  traceCount_ = 0;
  scanPosition_ = 0;
  target_.reset();
  previous_ = m_local;
  {
    auto lock = Lock();
    if (m_history.size() > static_cast<size_t>(std::max(m_settings.MaxHopsHistory, 0))) {
      m_history.clear();
      MB_INFO(true, "记录满，清除历史路径");
    }
    m_current.clear();
  }
  Invalidate();
  if (NextTarget()) AppendReachedNode(m_local);
}

void MonitorEngine::StopScan() {
  runFlags.routeBusy = 0;
  runFlags.checkBusy = 0;
}

bool MonitorEngine::NextTarget() {
  NodePtr next;
  bool isLastNode = false;
  {
    auto lock = Lock();
    for (size_t i = scanPosition_ + 1; i < m_nodes.size() && IsRunning(); ++i) {
      const NodePtr& node = m_nodes[i];
      if (AddrCount(*node) < 1) continue;
      scanPosition_ = i;
      if (node->bRouteTarget) {
        next = node;
        isLastNode = i + 1 == m_nodes.size();
        break;
      }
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
  m_pathStart = m_local;
  previous_ = m_local;
  target_ = target;
  ++traceCount_;
  if (m_colourIndex >= 10) m_colourIndex = 0;
  m_pathColour = TakeTargetColour();
  MB_TRACE(true, "开始 TRACE %s", GetText(target->szName).c_str());
  StartThread(kSendIcmp, [this, target] { ThreadSendIcmp(target); });
}

void MonitorEngine::ThreadSendIcmp(NodePtr target) {
  threadEvents_[kSendIcmp].Reset();
  if (target->bRouteTarget != 0 && AddrCount(*target) >= 1) {
    std::unique_ptr<Probes> probes = probes_(Options());
    const std::string destination = GetText(target->addr[0].szAddr);
    int status = -1;
    for (int ttl = 1; ttl <= m_settings.MaxHops && IsRunning() && runFlags.routeBusy != 0; ++ttl) {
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
      if (stop_.Wait(std::max(m_settings.PingTimeSpan, 0))) break;
    }
    if (status != 0) Post(kCodeHop, nullptr);
  }
  Post(kCodeTraceEnded, nullptr);
  threadEvents_[kSendIcmp].Set();
}

NodePtr MonitorEngine::PlaceRouteNode(const std::string& address, int type, const std::string& name) {
  const int iconX = m_settings.IconX, iconY = m_settings.IconY;
  const int x = (m_pathStart ? m_pathStart->rcIcon.right : 0) + 2 * iconX;
  int y = target_->rcIcon.bottom + iconY / 2;
  for (size_t guard = NodeCount() + 1; guard > 0 && HitTest(x, y); --guard) y += iconY;
  return AddNode(address, x, y, type, name, false, false);
}

void MonitorEngine::HandleHop(std::unique_ptr<HopRecord> hop) {
  if (!target_) return;
  const std::string targetAddress = GetText(target_->addr[0].szAddr);
  if (!hop) {
    previous_ = m_local;
    if (runFlags.routeBusy) {
      Put(target_->nHop, m_settings.MaxHops);
      Put(target_->nRtt, -1);
      AppendReachedNode(target_);
    }
    if (lastTarget_) runFlags.routeBusy = 0;
    MB_TRACE(true, "中断退出");
    return;
  }
  previous_ = m_pathStart;
  if (hop->status == 0) {
    target_->crPath = m_pathColour;
    Put(target_->nRtt, hop->rtt);
    Put(target_->nHop, hop->ttl);
    MB_TRACE(true, "到达目标(%d) %s", hop->ttl, targetAddress.c_str());
    if (lastTarget_) runFlags.routeBusy = 0;
    AppendReachedNode(target_);
    previous_ = m_local;
  } else if (hop->status == 11013) {
    MB_TRACE(true, "跟踪到节点(%d) %s,  %dms", hop->ttl, hop->address.c_str(), hop->rtt);
    NodePtr node = FindByAddress(hop->address);
    if (!node) node = PlaceRouteNode(hop->address, kNodeTypeDefaultIcon, "");
    if (!node) return;  // not created: the hop is not appended, the path start stays
    node->crPath = m_pathColour;
    Put(node->nRtt, hop->rtt);
    Put(node->nHop, hop->ttl);
    AppendReachedNode(node);
    m_pathStart = node;
  } else {
    char name[48];
    std::snprintf(name, sizeof name, "%d 超时  ", hop->ttl);
    const std::string previousAddress =
        previous_ && AddrCount(*previous_) > 0 ? GetText(previous_->addr[0].szAddr) : std::string();
    const std::string pseudo = previousAddress.rfind('*', 0) == 0 ? previousAddress : "*" + previousAddress;
    if (m_settings.IsCreateNetOutNode) {
      NodePtr node = FindByAddress(pseudo);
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
        SetText(node->szName, name);
        AppendReachedNode(node);
        m_pathStart = node;
      }
    }
    MB_TRACE(true, "跟踪目标 %s, 位置　%s, 第%d跳, 超时", targetAddress.c_str(), pseudo.c_str(), hop->ttl);
  }
}

void MonitorEngine::HandleTraceEnded() {
  if (NextTarget()) AppendReachedNode(m_local);
}

}  // namespace corvane

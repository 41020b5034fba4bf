/*
 * Runs checks of the map's nodes on worker threads and turns their messages into drawing, alarms
 * and recorded rows. A start method on the owner thread sets a busy flag and starts the worker,
 * which probes, writes results into the nodes and hands messages to the sink. HandleResult then
 * picks the action by message code, which for per-address messages is a base code plus the slot
 * number. The network check and SNMP loops re-read their busy flags between steps, so clearing a
 * flag cancels the run.
 */
#include "engine/MonitorEngine.h"

#include <algorithm>
#include <atomic>
#include <ctime>

#include "engine/AddressCheck.h"
#include "engine/CheckAlarm.h"
#include "engine/HostAddress.h"
#include "foundation/GbkCodec.h"
#include "engine/ProbeSettings.h"
#include "engine/ResultFields.h"
#include "foundation/Log.h"

namespace corvane {
namespace {

// Indexed by the Thread enum, like threads_ and threadEvents_, so the order must match it.
const char* const kThreadNames[] = {"ThreadSendIcmp", "ThreadPingNetwork", "ThreadPingHost",
                                    "ThreadCheckSnmp"};

RECT32 Grown(const RECT32& r, int by) { return {r.left - by, r.top - by, r.right + by, r.bottom + by}; }

}  // namespace

MonitorEngine::MonitorEngine(CNetMap& map, ProbesFactory probes)
    : map_(map), settings_(map.settings()), probes_(std::move(probes)) {
  // A nonzero value means the overlay shows: ShowAttempt stores 1 and OnOverlayTimer stores 0.
  overlay_ = settings_.IsHidePingLine != 0;
}

MonitorEngine::~MonitorEngine() {
  StopEngine();
  // StopEngine gives up on a slow thread after its time limit, but these joins have no limit. They
  // also cover threads that have finished, because destroying a std::thread that is still joinable
  // terminates the program.
  for (auto& t : threads_)
    if (t.joinable()) t.join();
}

ProbeOptions MonitorEngine::Options() const { return ProbeOptionsFrom(settings_, stop_.PollFd()); }

void MonitorEngine::SetSink(ResultSink* sink) {
  std::lock_guard lock(sinkMutex_);
  sink_ = sink;
}

void MonitorEngine::Post(int code, const NodePtr& node, std::unique_ptr<HopRecord> hop, int rtt) {
  // The lock is held through the sink's post and std::mutex is not recursive, so a sink that
  // called SetSink from inside post would deadlock. With no sink, the hop record is freed on
  // return.
  std::lock_guard lock(sinkMutex_);
  if (sink_) sink_->post(code, node, std::move(hop), rtt);
}

void MonitorEngine::Stage(int code, const NodePtr& node, int rtt) {
  staged_.push_back(MonitorMessage{code, node, nullptr, rtt});
  if (staged_.size() >= kMaxStaged) FlushStaged();
}

void MonitorEngine::FlushStaged() {
  if (staged_.empty()) return;
  {
    std::lock_guard lock(sinkMutex_);
    if (sink_) sink_->postAll(staged_);
  }
  // Cleared with or without a sink, so messages staged while none is attached are dropped and do
  // not turn up at a later one.
  staged_.clear();
}

void MonitorEngine::Invalidate() const {
  if (MapCanvas* canvas = map_.Canvas()) canvas->Invalidate();
}

// A finished thread stays joinable until it is joined, and assigning over a joinable std::thread
// terminates the program. The join blocks the caller for whatever the old worker still has to do
// after clearing its busy flag.
void MonitorEngine::StartThread(Thread which, std::function<void()> body) {
  std::thread& slot = threads_[which];
  if (slot.joinable()) slot.join();  // the previous run of this kind has ended its loop
  slot = std::thread(std::move(body));
}

// ---- lifecycle ----

void MonitorEngine::StartEngine(int localCentreY) {
  if (!map_.LocalNode()) map_.AddLocalNode(LocalHostAddress(), localCentreY);
  // The event is manual-reset and still set after an earlier StopEngine; left set, it would cut
  // short the new run's first wait.
  stop_.Reset();
  runFlags.running = 1;
  // A set event means no thread of that kind is at work, so StopEngine does not wait out its limit
  // for a kind that was not started.
  for (auto& e : threadEvents_) e.Set();
}

void MonitorEngine::StopEngine() {
  if (runFlags.running == 0) return;
  // The flags drop before the stop event is set: a worker woken by the event re-reads them, and
  // with the old values it could go on to another node.
  runFlags.routeBusy = 0;
  runFlags.checkBusy = 0;
  runFlags.running = 0;
  stop_.Set();
  // The waits run one after another on the calling thread, so four stuck workers hold it for about
  // 4 x 3000 ms = 12 s.
  for (int t = 0; t < 4; ++t)
    if (!threadEvents_[t].Wait(kThreadStopWaitMs)) MB_INFO(true, "Wait %s Timeout", kThreadNames[t]);
}

// ---- network check ----

void MonitorEngine::StartNetworkCheck() {
  if (!IsRunning()) return;
  if (runFlags.routeBusy) {
    MB_TRACE(true, "正在扫描路由中，不能进行 网络检测");
    // A message without a node reports the run as ended, so a refused start still reaches the
    // runEnded hook through HandleResult.
    Post(kCodeAttempt, nullptr);
    return;
  }
  if (runFlags.checkBusy) {
    MB_TRACE(true, "正在进行 网络检测,结束后再进行...");
    Post(kCodeAttempt, nullptr);
    return;
  }
  // Set before the thread exists, so a second start is refused at once and the worker does not
  // find itself cancelled.
  runFlags.checkBusy = 1;
  MB_TRACE(true, "开始 网络检测");
  map_.ClearChecked();
  Invalidate();
  StartThread(kPingNetwork, [this] { ThreadPingNetwork(); });
}

void MonitorEngine::ThreadPingNetwork() {
  threadEvents_[kPingNetwork].Reset();
  ProbeOptions options = Options();
  options.beforeWait = [this] { FlushStaged(); };
  std::unique_ptr<Probes> probes = probes_(options);
  staged_.reserve(kMaxStaged);
  if (settings_.CheckConcurrency > 1)
    CheckConcurrently(*probes, settings_.CheckConcurrency);
  else
    CheckOneByOne(*probes);
  // The kept messages go out ahead of the end message. The flag drops ahead of it too, or a
  // runEnded hook that starts the next check straight away could be refused.
  FlushStaged();
  runFlags.checkBusy = 0;
  Post(kCodeAttempt, nullptr);
  // Released before the event is set, since StopEngine takes the event as the sign that this
  // thread is done.
  probes.reset();
  threadEvents_[kPingNetwork].Set();
}

void MonitorEngine::CheckOneByOne(Probes& probes) {
  const int ttl = settings_.PingTTL;
  // Read once, so nodes added during the run wait for the next one. A null from NodeAt ends the
  // whole run, not just one step.
  const size_t count = map_.NodeCount();
  for (size_t n = 0; n < count && Checking(); ++n) {
    NodePtr node = map_.NodeAt(n);
    if (!node) {
      runFlags.checkBusy = 0;
      break;
    }
    if (!IsNetworkChecked(*node)) continue;
    const int addrCount = AddrCount(*node);
    bool downLatch = false;
    node->szOtherInfo[0] = '\0';
    for (int i = 0; i < addrCount && Checking(); ++i) {
      if (node->addr[i].szAddr[0] == '\0') continue;
      Stage(kCodeInProgress, node);
      bool complete = true;
      if (node->bTcpCheck == 0)
        complete = CheckIcmp(probes, node, i, ttl);
      else
        CheckTcp(probes, node, i);
      if (!complete) break;  // cut short by a stop or cancel: no results to judge
      SlotDone(node, i, downLatch);
    }
    if (addrCount < 3) node->szOtherInfo[0] = '\0';
  }
}

// Once a slot of a node is down, the node's later slots count as down too.
void MonitorEngine::SlotDone(const NodePtr& node, int slot, bool& downLatch) {
  ADDRINFO& a = node->addr[slot];
  if (Get(a.nState) == kStateDown) downLatch = true;
  if (downLatch) {
    // With slot 0 good, slot 1 down and slot 2 answering in 12 ms, slot 2 is still stored as down
    // and its message carries -1. The fields are written before the message is staged because
    // RaiseCheckAlarm reads the state when it handles that message.
    Put(a.nState, kStateDown);
    Put(node->nRtt, -1);
  }
  Stage(kCodeSlotDone + slot, node, Get(node->nRtt));
}

bool MonitorEngine::CheckIcmp(Probes& probes, const NodePtr& node, int slot, int ttl) {
  ADDRINFO& a = node->addr[slot];
  const std::string host = GetText(a.szAddr);
  EchoTally tally(settings_);
  while (tally.More()) {
    if (!Checking()) return false;  // cut by a stop or a cancel: the results are not complete
    if (settings_.IsShowPingLine) Stage(kCodeCheckLine, node);
    std::string from;
    int rtt = -1;
    FlushStagedBefore(probes);
    probes.Echo(host, ttl, from, rtt);
    const bool early = tally.Count(*node, a, rtt);
    Stage(kCodeAttempt + slot, node, rtt);
    // An early end skips the remaining echoes and the gap but still reaches tally.Write; a stop or
    // cancel returns before it.
    if (early) break;
    const int gap = std::max(settings_.PingTimeSpan, 0);
    if (gap > 0) FlushStaged();
    // Called even for a gap of 0, so a stop is noticed between echoes. A cancel does not set this
    // event and is seen at the next Checking().
    if (stop_.Wait(gap)) return false;
  }
  tally.Write(*node, a);
  return true;
}

void MonitorEngine::CheckTcp(Probes& probes, const NodePtr& node, int slot) {
  ADDRINFO& a = node->addr[slot];
  Put(node->nLastSent, 1);
  if (settings_.IsShowPingLine) Stage(kCodeCheckLine, node);
  FlushStaged();  // a connect waits for an answer
  const int ms = probes.Probe(GetText(a.szAddr), TcpCheckPort(*node));
  WriteTcpResult(*node, a, ms);
  Stage(kCodeAttempt + slot, node, ms);
}

// ---- SNMP scan ----

void MonitorEngine::StartSnmpScan() {
  if (!IsRunning()) return;
  if (runFlags.snmpBusy) {
    MB_INFO(true, "正在进行Snmp扫描,结束后再进行...");
    Post(kCodeSnmp, nullptr);
    return;
  }
  runFlags.snmpBusy = 1;
  MB_INFO(true, "开始 Snmp扫描");
  // The previous scan's thread has ended its loop; once it is joined, the
  // event is reset here, so that a stop right after this start waits for
  // the new thread.
  if (threads_[kCheckSnmp].joinable()) threads_[kCheckSnmp].join();
  threadEvents_[kCheckSnmp].Reset();
  // The name is copied on the owner thread and kept by the closure, so the worker does not read it
  // from the map while the owner may change it.
  StartThread(kCheckSnmp, [this, name = std::string(CutUtf8(map_.MapName(), 47))] { ThreadCheckSnmp(name); });
}

void MonitorEngine::ThreadCheckSnmp(const std::string& mapName) {
  threadEvents_[kCheckSnmp].Reset();
  {
    SnmpMonitor monitor(SnmpThresholdTargets{settings_, mapName, alarm_, recorder_},
                        snmpPort_.value_or(settings_.SnmpPort), snmpReplyHook_);
    // Clearing snmpBusy ends the scan between nodes, whereas CheckNode is given a test of the
    // running flag alone.
    auto scanning = [this] { return runFlags.running != 0 && runFlags.snmpBusy != 0; };
    const size_t count = map_.NodeCount();
    for (size_t n = 0; n < count && scanning(); ++n) {
      NodePtr node = map_.NodeAt(n);
      if (!node) {
        runFlags.snmpBusy = 0;
        break;
      }
      if (!IsSnmpScanTarget(*node)) continue;
      // Posted directly because staged_ belongs to the network check's worker, which may be
      // running at the same time.
      Post(kCodeSnmpCheckLine, node);
      Post(kCodeInProgress, node);
      monitor.CheckNode(node, [this] { return runFlags.running == 0; });
      Post(kCodeSnmp, node);
    }
  }  // the monitor ends its session and reply thread here
  runFlags.snmpBusy = 0;
  Post(kCodeSnmp, nullptr);
  threadEvents_[kCheckSnmp].Set();
}

// ---- single-node check ----

void MonitorEngine::StartHostCheck(const NodePtr& node) {
  if (runFlags.routeBusy) {
    MB_TRACE(true, "正在扫描路由中，不能进行Ping");
    return;
  }
  if (runFlags.checkBusy) {
    MB_TRACE(true, "正在进行Ping,结束后再进行...");
    return;
  }
  if (!node) return;
  for (auto& a : node->addr) Put(a.nSent, 1);
  Put(node->nLastSent, 1);
  // Shared with the network check, so either run refuses to start while the other is under way.
  runFlags.checkBusy = 1;
  map_.ClearChecked();
  Invalidate();
  StartThread(kPingHost, [this, node] { ThreadPingHost(node); });
}

void MonitorEngine::ThreadPingHost(NodePtr node) {
  const int addrCount = AddrCount(*node);
  // Returning before the Reset leaves the thread event as it was, so StopEngine has nothing to
  // wait for. The flag must still be cleared here, or later checks would be refused.
  if (addrCount < 1 || node->owner == nullptr || runFlags.checkBusy == 0 || node->addr[0].szAddr[0] == '*') {
    runFlags.checkBusy = 0;
    return;
  }
  threadEvents_[kPingHost].Reset();
  std::unique_ptr<Probes> probes = probes_(Options());
  node->szOtherInfo[0] = '\0';
  std::string text;
  for (int i = 0; i < addrCount && IsRunning(); ++i) {
    std::string address = GetText(node->addr[i].szAddr);
    while (!address.empty() && address.back() == ' ') address.pop_back();
    if (address.empty()) continue;
    std::string from;
    int rtt = -1;
    probes->Echo(address, settings_.PingTTL, from, rtt);
    Put(node->nRtt, rtt);
    char part[128];
    std::snprintf(part, sizeof part, "%s RTT:%d ms ", address.c_str(), rtt);
    text += part;
    // The whole text is rewritten after each address, for example "a RTT:12 ms b RTT:-1 ms ", and
    // cut to 255 bytes.
    SetText(node->szOtherInfo, std::string_view(text).substr(0, 255));
    // No slot-done message is sent, so this check leads to no alarm decision and no recorded row.
    Post(kCodeAttempt + i, node, nullptr, rtt);
  }
  // With one or two addresses the text is blanked again at the end; from three on it stays.
  if (addrCount < 3) node->szOtherInfo[0] = '\0';
  runFlags.checkBusy = 0;
  probes.reset();
  threadEvents_[kPingHost].Set();
}

// ---- messages ----

void MonitorEngine::HandleResult(MonitorMessage& m) {
  const int code = m.code;
  if (code == kCodeHop) {
    HandleHop(std::move(m.hop));
  } else if (code == kCodeRouteScanEnd) {
    if (hooks_.runEnded) hooks_.runEnded(RunKind::kRouteScan);
  } else if (code == kCodeInProgress) {
    if (MapCanvas* canvas = map_.Canvas(); m.node && canvas)
      canvas->DrawFrame(Grown(m.node->rcIcon, 2), kColourCheckFrame, 2);
  } else if (code == kCodeTraceEnded) {
    HandleTraceEnded();
  } else if (code == kCodeSnmp) {
    if (m.node)
      Invalidate();
    else if (hooks_.runEnded)
      hooks_.runEnded(RunKind::kSnmpScan);
  } else if (code == kCodeCheckLine) {
    DrawCheckLine(m.node);
  } else if (code == kCodeSnmpCheckLine) {
    if (const NodePtr local = map_.LocalNode(); m.node && local && map_.Canvas())
      map_.DrawRoadLine(local, m.node, PenStyle::kDot, 1, kCheckLineIcmp, 0);
  } else if (code >= kCodeAttempt && code < kCodeAttempt + kMaxNodeAddrs) {
    // The slot is the offset from the base code, so kCodeAttempt + 2 means slot 2. A null node
    // counts as the end of the check only with the bare base code.
    if (m.node)
      ShowAttempt(m.node, code - kCodeAttempt, m.rtt);
    else if (code == kCodeAttempt && hooks_.runEnded)
      hooks_.runEnded(RunKind::kNetworkCheck);
  } else if (code >= kCodeSlotDone && code < kCodeSlotDone + kMaxNodeAddrs && m.node) {
    RaiseCheckAlarm(m.node, code - kCodeSlotDone);
  }
}

void MonitorEngine::DrawCheckLine(const NodePtr& node) {
  const NodePtr local = map_.LocalNode();
  if (!node || !map_.Canvas() || !local) return;
  map_.DrawRoadLine(local, node, PenStyle::kDot, 1, node->bTcpCheck ? kCheckLineTcp : kCheckLineIcmp, 0);
}

void MonitorEngine::ShowAttempt(const NodePtr& node, int slot, int rtt) {
  Invalidate();
  const std::string name = GetText(node->szName);
  const std::string address = GetText(node->addr[slot].szAddr);
  if (node->bTcpCheck == 1)
    MB_TRACE(true, "TCP连接 %s(%s:%d) RTT: %dms", name.c_str(), address.c_str(), node->nTcpPort, rtt);
  else
    MB_TRACE(true, "Ping %s(%s) RTT: %dms", name.c_str(), address.c_str(), rtt);
  overlay_ = true;
  settings_.IsHidePingLine = 1;  // the flag's value is what the next save writes back
  // The repaint requested above wipes what is drawn directly, so the node is also listed for
  // DrawCheckOverlay to draw again.
  map_.AddChecked(node);
  DrawOverlayEntry(node, rtt);
  // Restarted on each attempt: with attempts at 0 s and 3 s, the overlay hides at 8 s.
  if (hooks_.setOverlayTimer) hooks_.setOverlayTimer(kOverlayHideMs);
}

void MonitorEngine::OnOverlayTimer() {
  overlay_ = false;
  settings_.IsHidePingLine = 0;
  Invalidate();
}

void MonitorEngine::DrawOverlayEntry(const NodePtr& node, int rtt) {
  MapCanvas* canvas = map_.Canvas();
  const NodePtr local = map_.LocalNode();
  if (!canvas || !node || node == local || node->nType == kNodeTypeLocal) return;
  // A round trip of 0 ms counts as an answer; -1 is drawn in red as "-1ms".
  const Colour colour = rtt >= 0 ? kColourCheckFrame : kOverlayBad;
  if (settings_.IsShowPingLine && local)
    map_.DrawRoadLine(local, node, PenStyle::kDot, 1, colour, Get(node->nLastSent));
  char text[32];
  std::snprintf(text, sizeof text, "%dms  ", rtt);
  const RECT32 r = node->rcIcon;
  canvas->DrawText(r.right + 3, r.top + 17, text, LabelFont::kPlain, colour);
  canvas->DrawFrame(Grown(r, 2), colour, 2);
}

void MonitorEngine::DrawCheckOverlay() {
  if (!overlay_ || !map_.Canvas()) return;
  // Uses the node's current round trip, which may be newer than the one ShowAttempt drew.
  for (const NodePtr& node : map_.CheckedList()) DrawOverlayEntry(node, Get(node->nRtt));
}

// ---- alarm decision ----

std::optional<std::string> MonitorEngine::RaiseCheckAlarm(const NodePtr& node, int slot) {
  if (!node || slot < 0 || slot >= kMaxNodeAddrs) return std::nullopt;
  const AppSettings& s = settings_;
  ADDRINFO& a = node->addr[slot];
  // Read once, so the alarm decision, the stored previous state and the row agree even if a worker
  // writes meanwhile.
  const int state = Get(a.nState);
  const int prev = Get(a.nPrevState);
  std::optional<std::string> raised;
  // Only a change of state can raise an alarm: for good, down, down, good, the second and fourth
  // results qualify.
  if (s.IsAlert != 0 && node->bNoAlarm == 0 && state != prev) {
    CheckAlarmFacts facts{state,
                          prev,
                          std::time(nullptr),
                          GetText(a.szAddr),
                          GetText(node->szName),
                          Get(a.nLossRate),
                          Get(a.nAvgRtt),
                          node->nTcpPort};
    if (auto kind = CheckAlarmFor(facts, s); kind && kind->enabled) {
      const std::string addresses = GetText(node->szAlarmAddr);
      AlarmCall call{kind->text, kind->soundFile, kCheckAlarmTitle, 0,          map_.MapName(),
                     addresses,  addresses,       s.AlertType,      s.PlayTimes};
      if (alarm_) alarm_->Alarm(call);
      // The text is returned even when no alarm module is attached.
      raised = kind->text;
    }
  }
  // Stored even when alarms are off or the node is muted, so turning them on later does not raise
  // an alarm for an old change.
  Put(a.nPrevState, state);
  if (s.IsRecordPing != 0 && recorder_) {
    PingRow row;
    row.hostIp = GetText(a.szAddr);
    row.checkedAt = Get(a.tChecked);
    row.maxRtt = Get(a.nMaxRtt);
    row.minRtt = Get(a.nMinRtt);
    row.avgRtt = Get(a.nAvgRtt);
    row.sent = Get(a.nSent);
    row.lost = Get(a.nLost);
    row.lossRate = Get(a.nLossRate);
    row.state = state;
    row.nodeName = GetText(node->szName);
    row.tcpCheck = node->bTcpCheck;
    row.tcpPort = node->nTcpPort;
    row.deviceNo = GetText(node->szDeviceNo);
    recorder_->RecordPing(row);
  }
  return raised;
}

}  // namespace corvane

// MonitorEngine: the runs over one map. It checks the CNetMap it is given
// (nodes, paths, drawing, map file) with the run flags, the stop and thread
// events, the network check, the single-node check and the route scan,
// their worker threads, the handlers of their messages, the check overlay
// and the alarm decision.
//
// Ownership and teardown:
// - The engine holds a reference to its map and owns neither the map nor
//   its observers. MonitoredMap (engine/MonitoredMap.h) owns the map and its
//   engine together, in the order below; every host of a map document
//   (Meshboard's map window, mbtool, the tests) holds one.
// - The map must outlive the engine: it may be freed only after the
//   engine's destructor has returned. The destructor stops the engine and
//   joins every worker, so no thread touches the map afterwards.
// - The owner of the document stops the engine (StopEngine) when the
//   document closes; the destructor stops it anyway.
// - The sink, the hooks, the alarm module and the recorder are not owned.
//   The alarm module and the recorder must outlive the engine. An observer
//   (the map view) that goes before the engine detaches first:
//   SetSink(nullptr) returns only when no worker is inside its post(), and
//   no message reaches it afterwards; SetHooks({}) drops its hooks.
//
// Threads:
// - The owner thread (the map view's UI thread; mbtool's main thread) makes
//   every public call and runs HandleResult for each message the workers
//   post to the ResultSink. Every change of the node list, the paths and the
//   route state happens there.
// - A network check runs on one worker thread whatever CheckConcurrency
//   says: above 1 that thread keeps several addresses under way with one
//   Probes (ConcurrentCheck.cpp); there is no thread per address.
// - Worker threads (ThreadPingNetwork, ThreadPingHost, ThreadSendIcmp,
//   ThreadCheckSnmp) only
//   probe, write the result fields of nodes they hold a NodePtr to, write the
//   run flags when they end, and post. They fetch nodes from the map (under
//   its lock) and never hold it while probing or waiting. Each makes its own
//   Probes. ThreadCheckSnmp makes its own SnmpMonitor per scan; its replies
//   are handled on that monitor's reply thread, which writes the monitors'
//   values of the node being checked and raises SNMP alarms and rows there.
// - sinkMutex_ guards sink_: every post holds it, so a detach waits for a
//   post under way.
// - The stop event is manual-reset; every wait of a worker waits on it, and
//   the probes poll its fd, so engine stop ends every wait at once.
// - StopEngine waits up to 3 s per thread.
// - runFlags are written by the owner thread when a run starts and by the
//   worker when it ends; anyone may read them.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/AlarmModule.h"
#include "engine/Probes.h"
#include "engine/ResultSink.h"
#include "engine/RunScheduler.h"
#include "engine/SnmpMonitor.h"
#include "foundation/Event.h"
#include "foundation/ResultRecorder.h"
#include "map/NetMap.h"

namespace corvane {

inline constexpr Colour kCheckLineIcmp = 0x008000;  // green
inline constexpr Colour kCheckLineTcp = 0xFF0000;   // blue
inline constexpr Colour kOverlayBad = 0x0000FF;     // red
inline constexpr int kOverlayHideMs = 5000;
inline constexpr int kThreadStopWaitMs = 3000;

// What the owner of the engine does for it: re-arm a periodic timer when a
// run ends (the RunScheduler), and (re)start timer 6 for the check overlay.
struct EngineHooks {
  std::function<void(RunKind)> runEnded;
  std::function<void(int ms)> setOverlayTimer;
};

class MonitorEngine {
 public:
  enum Thread { kSendIcmp = 0, kPingNetwork = 1, kPingHost = 2, kCheckSnmp = 3 };
  static constexpr size_t kMaxStaged = 64;

  // The run state, read by the views and tools that drive the runs.
  struct RunFlags {
    std::atomic<int> running{0};
    std::atomic<int> routeBusy{0};
    std::atomic<int> checkBusy{0};
    std::atomic<int> snmpBusy{0};
  };

  // Checks `map` with the map's settings.
  explicit MonitorEngine(CNetMap& map, ProbesFactory probes = SystemProbesFactory());
  ~MonitorEngine();
  MonitorEngine(const MonitorEngine&) = delete;
  MonitorEngine& operator=(const MonitorEngine&) = delete;

  CNetMap& Map() const { return map_; }
  RunFlags runFlags;

  // Where the workers' messages go; null: they are dropped. Any thread.
  void SetSink(ResultSink* sink);
  void SetAlarmModule(AlarmModule* alarm) { alarm_ = alarm; }
  void SetRecorder(ResultRecorder* recorder) { recorder_ = recorder; }
  void SetHooks(EngineHooks hooks) { hooks_ = std::move(hooks); }

  // ---- lifecycle ----
  // Creates the local node (this computer's first address) with its
  // vertical centre at `localCentreY`, sets the running flag and signals the
  // four thread events.
  void StartEngine(int localCentreY = 300);
  // Clears the busy and running flags, signals the stop event and waits for
  // each thread up to 3 s (a timeout is logged and the stop goes on).
  void StopEngine();
  bool IsRunning() const { return runFlags.running != 0; }

  // ---- runs (owner thread) ----
  void StartNetworkCheck();
  void StartHostCheck(const NodePtr& node);
  void StartRouteScan();
  // The SNMP scan (timer 8): refused with code 5 while one runs.
  void StartSnmpScan();
  // The agents' UDP port for the SNMP scans, instead of the settings'
  // SnmpPort (mbtool snmp --port).
  void SetSnmpPort(int port) { snmpPort_ = port; }
  // Told on the SNMP reply thread after each handled reply (mbtool's lines).
  void SetSnmpReplyHook(SnmpMonitor::ReplyHook hook) { snmpReplyHook_ = std::move(hook); }
  // "停止扫描": clears the route-busy and the check-busy flags.
  void StopScan();
  // The map's path commands, refused (false, nothing changes) while a route
  // scan runs: the scan's hop handler extends the paths meanwhile.
  bool ClearPath();
  bool ClearLines();
  bool ClearHistory();
  bool ToggleHistory();

  // ---- messages (owner thread) ----
  void HandleResult(MonitorMessage& message);
  // Timer 6: hide the check overlay.
  void OnOverlayTimer();
  bool CheckOverlay() const { return overlay_; }
  // The overlay of every checked node (after a full repaint while it shows).
  void DrawCheckOverlay();

  // The alarm decision for a completed slot (code 20000 + slot), then the
  // PingInfo row when IsRecordPing is set. Returns the text of the alarm
  // raised, if one was.
  std::optional<std::string> RaiseCheckAlarm(const NodePtr& node, int slot);

  // ---- route scan state (owner thread) ----
  NodePtr CurrentTarget() const { return target_; }
  int TraceCount() const { return traceCount_; }
  bool LastTarget() const { return lastTarget_; }

 private:
  void StartThread(Thread which, std::function<void()> body);
  ProbeOptions Options() const;
  bool Checking() const { return runFlags.running != 0 && runFlags.checkBusy != 0; }
  void Invalidate() const;
  bool PathCommand(void (CNetMap::*command)());
  void Post(int code, const NodePtr& node, std::unique_ptr<HopRecord> hop = nullptr, int rtt = -1);
  // The network check's messages (its worker only) go to the sink in
  // groups, one lock for all: a check of loopback addresses posts eight
  // per address, and each hand-over costs a good part of an echo. Stage
  // keeps one; FlushStaged hands them all over, in order. The check flushes
  // before anything that may wait (a probe's wait or name lookup, a TCP
  // connect, the gap between echoes), after kMaxStaged messages and when
  // it ends, so the observer sees them as soon as the worker is idle.
  void Stage(int code, const NodePtr& node, int rtt = -1);
  void FlushStaged();
  // Before a probe call: when the probes do not tell before they wait.
  void FlushStagedBefore(const Probes& probes) {
    if (!probes.TellsBeforeWaiting()) FlushStaged();
  }

  void ThreadPingNetwork();
  void ThreadPingHost(NodePtr node);
  void ThreadSendIcmp(NodePtr target);
  void ThreadCheckSnmp(const std::string& mapName);
  // False when the check was cut short (stop, cancel): its results are not complete.
  void CheckOneByOne(Probes& probes);
  void SlotDone(const NodePtr& node, int slot, bool& downLatch);
  bool CheckIcmp(Probes& probes, const NodePtr& node, int slot, int ttl);
  void CheckTcp(Probes& probes, const NodePtr& node, int slot);
  // The check with up to CheckConcurrency addresses in flight
  // (ConcurrentCheck.cpp): one worker thread, the probes multiplexed.
  void CheckConcurrently(Probes& probes, int inFlight);

  void ShowAttempt(const NodePtr& node, int slot, int rtt);
  void DrawOverlayEntry(const NodePtr& node, int rtt);
  void DrawCheckLine(const NodePtr& node);

  bool NextTarget();
  void StartTrace(const NodePtr& target);
  void HandleHop(std::unique_ptr<HopRecord> hop);
  void HandleTraceEnded();
  NodePtr PlaceRouteNode(const std::string& address, int type, const std::string& name);

  CNetMap& map_;
  AppSettings& settings_;  // the map's
  // A cache line of their own: every post of a worker writes the mutex, and
  // the owner thread reads the fields around it for every message it handles.
  alignas(64) std::mutex sinkMutex_;
  ResultSink* sink_ = nullptr;
  alignas(64) ProbesFactory probes_;
  AlarmModule* alarm_ = nullptr;
  ResultRecorder* recorder_ = nullptr;
  EngineHooks hooks_;
  std::optional<int> snmpPort_;
  SnmpMonitor::ReplyHook snmpReplyHook_;

  Event stop_{true};
  std::array<Event, 4> threadEvents_{Event(false), Event(false), Event(false), Event(false)};
  std::array<std::thread, 4> threads_;
  bool overlay_ = false;
  std::vector<MonitorMessage> staged_;  // the network check worker's

  // Route scan state (owner thread).
  size_t scanPosition_ = 0;
  NodePtr target_;
  NodePtr previous_;
  bool lastTarget_ = false;
  int traceCount_ = 0;
};

}  // namespace corvane

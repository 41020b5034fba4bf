// MonitorEngine: the map engine with its runs. It extends CNetMap (nodes,
// paths, drawing, map file) with the run flags, the stop and thread events,
// the network check, the single-node check and the route scan, their worker
// threads, the handlers of their messages, the check overlay and the alarm
// decision.
//
// Threads and ownership:
// - The owner thread (the map view's UI thread; mbtool's main thread) makes
//   every public call and runs HandleResult for each message the workers
//   post to the ResultSink. Every change of the node list, the paths and the
//   route state happens there.
// - Worker threads (ThreadPingNetwork, ThreadPingHost, ThreadSendIcmp) only
//   probe, write the result fields of nodes they hold a NodePtr to, write the
//   run flags when they end, and post. They fetch nodes under Lock() and
//   never hold it while probing or waiting. Each makes its own Probes.
// - The stop event is manual-reset; every wait of a worker waits on it, and
//   the probes poll its fd, so engine stop ends every wait at once.
// - StopEngine waits up to 3 s per thread; the destructor stops the engine
//   and joins the threads, so no thread outlives the engine.
// - The sink, the alarm module and the recorder are not owned and must
//   outlive the engine.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "engine/AlarmModule.h"
#include "foundation/Event.h"
#include "map/NetMap.h"
#include "engine/Probes.h"
#include "records/ResultRows.h"
#include "engine/ResultSink.h"
#include "engine/RunScheduler.h"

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

class MonitorEngine : public CNetMap {
 public:
  enum Thread { kSendIcmp = 0, kPingNetwork = 1, kPingHost = 2, kCheckSnmp = 3 };

  MonitorEngine(AppSettings& settings, ResultSink& sink, ProbesFactory probes = SystemProbesFactory());
  ~MonitorEngine() override;

  void SetAlarmModule(AlarmModule* alarm) { alarm_ = alarm; }
  void SetRecorder(records::ResultRecorder* recorder) { recorder_ = recorder; }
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
  // "停止扫描": clears the route-busy and the check-busy flags.
  void StopScan();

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
  NodePtr NodeAt(size_t index) const;
  void Post(int code, const NodePtr& node, std::unique_ptr<HopRecord> hop = nullptr);

  void ThreadPingNetwork();
  void ThreadPingHost(NodePtr node);
  void ThreadSendIcmp(NodePtr target);
  // False when the check was cut short (stop, cancel): its results are not complete.
  bool CheckIcmp(Probes& probes, const NodePtr& node, int slot, int limit, int ttl);
  void CheckTcp(Probes& probes, const NodePtr& node, int slot);

  void ShowAttempt(const NodePtr& node, int slot);
  void DrawOverlayEntry(const NodePtr& node);
  void DrawCheckLine(const NodePtr& node);

  bool NextTarget();
  void StartTrace(const NodePtr& target);
  void HandleHop(std::unique_ptr<HopRecord> hop);
  void HandleTraceEnded();
  NodePtr PlaceRouteNode(const std::string& address, int type, const std::string& name);

  ResultSink& sink_;
  ProbesFactory probes_;
  AlarmModule* alarm_ = nullptr;
  records::ResultRecorder* recorder_ = nullptr;
  EngineHooks hooks_;

  Event stop_{true};
  std::array<Event, 4> threadEvents_{Event(false), Event(false), Event(false), Event(false)};
  std::array<std::thread, 4> threads_;
  bool overlay_ = false;

  // Route scan state (owner thread).
  size_t scanPosition_ = 0;
  NodePtr target_;
  NodePtr previous_;
  bool lastTarget_ = false;
  int traceCount_ = 0;
};

}  // namespace corvane

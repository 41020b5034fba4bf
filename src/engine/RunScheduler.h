// RunScheduler: the periodic runs of a map (route scan, network check, SNMP
// scan; the view's timers 2, 5 and 8) as deadlines on an injectable clock.
// The map view drives it from its timers, the headless monitor from a loop
// that sleeps until NextDue(); tests from a fake clock.
//
// Threads: one owner thread (the UI thread, or the monitor loop) makes every
// call; the hooks are called on it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace corvane {

enum class RunKind { kRouteScan = 0, kNetworkCheck = 1, kSnmpScan = 2 };

// The timer ids of the map view for each kind.
inline constexpr std::array<int, 3> kRunTimerIds = {2, 5, 8};

struct RunSwitch {
  int isAuto = 0;       // IsAutoScan, IsAutoPing, IsAutoSnmp
  int spanMinutes = 0;  // SpanAutoScan, SpanAutoPing, SpanAutoSnmp
};

struct RunHooks {
  std::function<RunSwitch(RunKind)> settings;  // read at every decision
  std::function<bool(RunKind)> isBusy;         // a run of that kind is under way
  std::function<bool()> isPresetMode;          // the view edits the preset path
  std::function<void(RunKind)> start;          // start a run of that kind
};

class RunScheduler {
 public:
  using Clock = std::function<int64_t()>;  // milliseconds, monotonic
  RunScheduler(Clock clock, RunHooks hooks);

  // After start-up: arm each run whose switch is on and whose period is > 0.
  void Arm();
  // Fires every timer that is due now: a run that is busy, or any run while
  // the view is in preset-path mode, waits one more period; a network check
  // due while a route scan runs (the engine would refuse it) waits for the
  // end of that scan; otherwise the timer stops and the run starts.
  void RunDue();
  // A run has ended: with its switch on and a period of at least 1 minute
  // the next run is due one full period from now (and the end is logged).
  // A run that waited for this one starts now, once, and says so.
  void OnRunEnded(RunKind kind);
  // The options changed: re-arm every timer whose switch is on, stop the rest.
  void Reschedule();

  bool IsArmed(RunKind kind) const { return due_[Index(kind)].has_value(); }
  // Due, and waiting for the end of the run that keeps it out.
  bool IsWaiting(RunKind kind) const { return waiting_[Index(kind)]; }
  std::optional<int64_t> DueAt(RunKind kind) const { return due_[Index(kind)]; }
  // The earliest deadline of all armed timers; none when nothing is armed.
  std::optional<int64_t> NextDue() const;

  static int64_t PeriodMs(int minutes) { return static_cast<int64_t>(minutes) * 60000; }

 private:
  static size_t Index(RunKind kind) { return static_cast<size_t>(kind); }
  bool Enabled(RunKind kind) const;
  void SetTimer(RunKind kind);

  Clock clock_;
  RunHooks hooks_;
  std::array<std::optional<int64_t>, 3> due_;
  std::array<bool, 3> waiting_{};
};

}  // namespace corvane

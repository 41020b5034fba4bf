/*
 * Keeps an optional deadline and a waiting flag for each kind of run. RunDue turns a passed
 * deadline into a start, a delay or a wait, and OnRunEnded sets the next one. A started run has no
 * deadline, so its end must be reported for it to repeat.
 */
#include "engine/RunScheduler.h"

#include "foundation/Log.h"

namespace corvane {
namespace {

// The order matters: when both are due in one pass, the route scan is started before the network
// check is looked at.
constexpr RunKind kKinds[] = {RunKind::kRouteScan, RunKind::kNetworkCheck, RunKind::kSnmpScan};

// The run whose being under way makes the engine refuse a run of `kind`.
std::optional<RunKind> KeptOutBy(RunKind kind) {
  if (kind == RunKind::kNetworkCheck) return RunKind::kRouteScan;
  return std::nullopt;
}

}  // namespace

RunScheduler::RunScheduler(Clock clock, RunHooks hooks)
    : clock_(std::move(clock)), hooks_(std::move(hooks)) {}

bool RunScheduler::Enabled(RunKind kind) const {
  RunSwitch s = hooks_.settings(kind);
  return s.isAuto != 0 && s.spanMinutes >= 1;
}

void RunScheduler::SetTimer(RunKind kind) {
  due_[Index(kind)] = clock_() + PeriodMs(hooks_.settings(kind).spanMinutes);
}

void RunScheduler::Arm() {
  for (RunKind kind : kKinds)
    if (Enabled(kind)) SetTimer(kind);
}

void RunScheduler::RunDue() {
  const int64_t now = clock_();
  for (RunKind kind : kKinds) {
    auto& due = due_[Index(kind)];
    if (!due || *due > now) continue;
    if (hooks_.isBusy(kind) || hooks_.isPresetMode()) {
      // The timer keeps running: the next try is one period after this one.
      int64_t period = PeriodMs(hooks_.settings(kind).spanMinutes);
      *due += period > 0 ? period : 60000;
      if (*due <= now) *due = now + (period > 0 ? period : 60000);
      continue;
    }
    // Cleared before the start, so a deadline set from within the hook is kept.
    due.reset();
    if (std::optional<RunKind> blocker = KeptOutBy(kind); blocker && hooks_.isBusy(*blocker)) {
      // Started now it would be refused and wait a whole period; with equal
      // periods the route scan would win every time.
      waiting_[Index(kind)] = true;
      MB_INFO(true, "正在扫描路由中，网络检测在扫描结束后进行");
      continue;
    }
    hooks_.start(kind);
  }
}

void RunScheduler::OnRunEnded(RunKind kind) {
  if (Enabled(kind)) {
    SetTimer(kind);
    switch (kind) {
      case RunKind::kRouteScan:
        MB_TRACE(true, "Trace结束 \n");
        break;
      case RunKind::kNetworkCheck:
        MB_TRACE(true, "网络检测结束");
        break;
      case RunKind::kSnmpScan:
        MB_TRACE(true, "Snmp 结束 \n");
        break;
    }
  }
  for (RunKind waiter : kKinds) {
    if (!waiting_[Index(waiter)] || KeptOutBy(waiter) != kind) continue;
    // Dropped before the tests, so a run switched off meanwhile is forgotten.
    waiting_[Index(waiter)] = false;
    if (!Enabled(waiter)) continue;
    if (hooks_.isBusy(waiter) || hooks_.isPresetMode()) {
      SetTimer(waiter);
      continue;
    }
    MB_INFO(true, "路由扫描结束，开始等待中的网络检测");
    hooks_.start(waiter);
  }
}

void RunScheduler::Reschedule() {
  for (RunKind kind : kKinds) {
    if (Enabled(kind)) {
      // A waiting run gets its start from OnRunEnded; a deadline as well could start it a second
      // time.
      if (!waiting_[Index(kind)]) SetTimer(kind);
    } else {
      due_[Index(kind)].reset();
      waiting_[Index(kind)] = false;
    }
  }
}

std::optional<int64_t> RunScheduler::NextDue() const {
  std::optional<int64_t> next;
  for (const auto& due : due_)
    if (due && (!next || *due < *next)) next = due;
  return next;
}

}  // namespace corvane

#include "engine/RunScheduler.h"

#include "foundation/Log.h"

namespace corvane {
namespace {

constexpr RunKind kKinds[] = {RunKind::kRouteScan, RunKind::kNetworkCheck, RunKind::kSnmpScan};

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
    due.reset();
    hooks_.start(kind);
  }
}

void RunScheduler::OnRunEnded(RunKind kind) {
  if (!Enabled(kind)) return;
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

void RunScheduler::Reschedule() {
  for (RunKind kind : kKinds) {
    if (Enabled(kind))
      SetTimer(kind);
    else
      due_[Index(kind)].reset();
  }
}

std::optional<int64_t> RunScheduler::NextDue() const {
  std::optional<int64_t> next;
  for (const auto& due : due_)
    if (due && (!next || *due < *next)) next = due;
  return next;
}

}  // namespace corvane

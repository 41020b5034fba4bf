/*
 * Ties the run scheduler's hooks to one engine: the lambdas turn a run kind into a switch with its
 * period, a busy test or a start call. They hold references and read on each call, so a changed
 * setting counts from the next query.
 */
#include "engine/EngineRuns.h"

namespace corvane {

RunHooks EngineRunHooks(MonitorEngine& engine, std::function<bool()> isPresetMode) {
  RunHooks hooks;
  const AppSettings& s = engine.Map().settings();
  hooks.settings = [&s](RunKind kind) {
    switch (kind) {
      case RunKind::kRouteScan:
        return RunSwitch{s.IsAutoScan, s.SpanAutoScan};
      case RunKind::kNetworkCheck:
        return RunSwitch{s.IsAutoPing, s.SpanAutoPing};
      case RunKind::kSnmpScan:
        // Goes on to the return below the switch, which also gives a value for a kind outside the
        // three.
        break;
    }
    return RunSwitch{s.IsAutoSnmp, s.SpanAutoSnmp};
  };
  hooks.isBusy = [&engine](RunKind kind) {
    const auto& f = engine.runFlags;
    return (kind == RunKind::kRouteScan      ? f.routeBusy.load()
            : kind == RunKind::kNetworkCheck ? f.checkBusy.load()
                                             : f.snmpBusy.load()) != 0;
  };
  // Calling an empty std::function throws, so a missing callback becomes one that answers false.
  hooks.isPresetMode = isPresetMode ? std::move(isPresetMode) : [] { return false; };
  hooks.start = [&engine](RunKind kind) {
    switch (kind) {
      case RunKind::kRouteScan:
        engine.StartRouteScan();
        break;
      case RunKind::kNetworkCheck:
        engine.StartNetworkCheck();
        break;
      case RunKind::kSnmpScan:
        engine.StartSnmpScan();
        break;
    }
  };
  return hooks;
}

}  // namespace corvane

// mbtool monitor: the periodic runs of a map (route scan, network check,
// SNMP scan; the view's timers 2, 5 and 8 through the RunScheduler) by the
// engine without a view, until SIGINT or SIGTERM; results are JSON lines.
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "engine/EngineRuns.h"
#include "engine/TocsinAlarm.h"
#include "engine/snmp/SnmpSession.h"
#include "foundation/AppSettings.h"
#include "foundation/ProgramFolder.h"
#include "foundation/SteadyClock.h"
#include "tools/MbtoolCommand.h"
#include "tools/SnmpScanLines.h"
#include "tools/ToolDocumentHost.h"
#include "tools/ToolSession.h"

namespace corvane::mbtool {
namespace {

int RunMonitor(Args& args, AppSettings& settings);

const MbtoolCommand kMonitor(
    "monitor",
    "monitor MAP.mbd [--now] [--quiet] [--save] [--folder DIR]   periodic checks, route scans and\n"
    "    SNMP scans by the settings until SIGINT or SIGTERM (--now: a network check at once as\n"
    "    well, and an SNMP scan when they are on); a JSON line per address checked (as check prints it) and per node SNMP-scanned (as\n"
    "    snmp scan prints it), and one {\"alarm\",\"id\",\"name\",\"slot\",\"addr\"} per check\n"
    "    alarm and {\"alarm\",\"id\",\"name\",\"addr\"} per SNMP alarm raised, which also go to\n"
    "    the alarm module; --quiet: the alarm lines only; --save: the map is written back at the\n"
    "    end (never without it); exit status 4 when no ICMP socket can be opened",
    RunMonitor);

int RunMonitor(Args& args, AppSettings& settings) {
  const bool quiet = TakeSwitch(args, "--quiet");
  const bool save = TakeSwitch(args, "--save");
  const bool now = TakeSwitch(args, "--now");
  if (args.size() != 1) return UsageError(kMonitor, "monitor: one map file expected");
  args[0] = Absolute(args[0]);
  if (!IcmpSocketAvailable()) return kNoIcmpSocket;
  // SIGINT and SIGTERM are taken by a thread of their own; every other
  // thread (the engine's workers included) keeps them blocked.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  SnmpStartup();           // before any thread of this run
  SnmpScanLines snmpLines;  // outlives the engine that calls its hook
  ToolSession s(settings);
  std::atomic<bool> stop{false};
  std::thread waiter([&] {
    int sig = 0;
    sigwait(&signals, &sig);
    stop = true;
    s.queue.Wake();
  });
  auto finish = [&](int code) {
    if (!stop) pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    return code;
  };
  if (!s.Open(args[0], settings.IsRecordPing != 0 || settings.IsRecordSnmp != 0)) return finish(1);
  TocsinAlarm alarm;
  alarm.Open(ProgramFolder(), s.settings.Kestrel);
  s.engine->SetAlarmModule(&alarm);
  s.engine->SetSnmpReplyHook(snmpLines.Hook());
  // A result the view would show: a checked address slot or a node the SNMP
  // scan has asked, as a JSON line with its alarm lines.
  auto handle = [&](MonitorMessage& m) {
    if (IsSlotDone(m)) {
      ReportSlot(s, m, !quiet, true);
      return;
    }
    if (m.code == kCodeSnmp && m.node) {
      const std::vector<std::string> alarms = snmpLines.TakeAlarms(*m.node);
      if (!quiet) SnmpScanLines::PrintNode(*m.node, alarms);
      for (const std::string& text : alarms) SnmpScanLines::PrintAlarm(*m.node, text);
    }
    s.engine->HandleResult(m);
  };

  AppSettings& st = s.settings;
  RunScheduler scheduler(SteadyMs, EngineRunHooks(*s.engine));  // the view's timers 2, 5 and 8
  s.engine->SetHooks(EngineHooks{[&scheduler](RunKind k) { scheduler.OnRunEnded(k); }, nullptr});
  scheduler.Arm();
  if (now) {
    s.engine->StartNetworkCheck();
    if (st.IsAutoSnmp) s.engine->StartSnmpScan();
  }
  size_t snmpNodes = 0;
  for (const NodePtr& n : s.document->Map().Nodes())
    if (IsSnmpScanTarget(*n)) ++snmpNodes;
  std::fprintf(stderr,
               "mbtool: monitoring %s (network check every %d min: %s, route scan every %d min: %s, SNMP "
               "scan of %zu nodes every %d min: %s)\n",
               args[0].c_str(), st.SpanAutoPing, st.IsAutoPing ? "on" : "off", st.SpanAutoScan,
               st.IsAutoScan ? "on" : "off", snmpNodes, st.SpanAutoSnmp, st.IsAutoSnmp ? "on" : "off");
  while (!stop) {
    std::optional<int64_t> due = scheduler.NextDue();
    int64_t wait = due ? std::max<int64_t>(*due - SteadyMs(), 0) : -1;
    if (s.queue.Wait(wait < 0 ? -1 : static_cast<int>(std::min<int64_t>(wait, INT_MAX))))
      for (auto& m : s.queue.TakeAll()) handle(m);
    std::fflush(stdout);
    scheduler.RunDue();
  }
  s.engine->StopEngine();
  for (auto& m : s.queue.TakeAll()) handle(m);  // results completed before the stop
  std::fflush(stdout);
  // The map is written only when asked: Meshboard may have the same map open.
  int status = 0;
  if (save) {
    ToolDocumentHost host(*s.engine);
    if (!host.SaveTo(s.path)) {
      std::fprintf(stderr, "mbtool: cannot write %s\n", s.path.c_str());
      status = 1;
    }
  }
  st.LastMbdFile = s.path;  // remembered as the last map; main() writes what changed
  return finish(status);
}

}  // namespace
}  // namespace corvane::mbtool

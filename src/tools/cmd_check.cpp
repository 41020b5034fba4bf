// mbtool check, trace and monitor: the monitor engine without a view. The
// engine's messages are handled on the main thread, as the map view's UI
// thread would; results are printed as JSON lines.
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "engine/MonitoredMap.h"
#include "engine/RunScheduler.h"
#include "engine/TocsinAlarm.h"
#include "foundation/AppSettings.h"
#include "foundation/JsonText.h"
#include "foundation/ProgramFolder.h"
#include "foundation/SteadyClock.h"
#include "map/MapDocument.h"
#include "records/RecordsStartup.h"
#include "tools/CheckStateFile.h"
#include "tools/MbtoolCommand.h"
#include "tools/ToolDocumentHost.h"

namespace corvane::mbtool {
namespace {

// Exit status of a check whose result rows did not all reach the database.
constexpr int kRowsLost = 3;

// One map with its engine, the database when rows are recorded, and the
// message queue pumped on this thread. The queue and the database are
// declared first: they outlive the engine that posts and records to them.
struct Session {
  explicit Session(AppSettings& runSettings)
      : settings(runSettings), storedOverlay(runSettings.IsHidePingLine) {}
  // The check overlay is a display's flag: a run without one leaves the
  // stored value as it was.
  ~Session() {
    if (engine) engine->StopEngine();  // no row arrives after the close
    CloseDatabase();
    settings.IsHidePingLine = storedOverlay;
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  AppSettings& settings;
  const int storedOverlay;
  MessageQueue queue;
  RecordsStartup records;
  std::unique_ptr<MonitoredMap> document;
  MonitorEngine* engine = nullptr;  // the document's
  std::string path;

  bool Open(const std::string& mapPath) {
    path = mapPath;
    document = std::make_unique<MonitoredMap>(settings);
    engine = &document->Engine();
    engine->SetSink(&queue);
    engine->StartEngine();
    ToolDocumentHost host(*engine);
    const auto opened = OpenMapSequence(document->Map(), mapPath, std::string(), host);
    if (!opened) {
      const bool older = opened.error().kind == MapFileError::kOlderVersion;
      std::fprintf(stderr, "mbtool: %s: %s\n", mapPath.c_str(),
                   older ? "a map of an older version (convert it first)" : "not a readable map file");
      return false;
    }
    if (settings.IsRecordPing) {
      // Rows wait in memory while the database is away, from the start on.
      ResultDbOptions options;
      options.onWaitingChange = [](const RecorderStatus& status) {
        if (status.connected && !status.holding)
          std::fputs("mbtool: the result database answers again: the waiting rows are written\n", stderr);
        else if (!status.connected)
          std::fprintf(stderr,
                       "mbtool: the result database does not answer: %zu rows wait in memory and are "
                       "written when it does\n",
                       status.waitingRows);
        else
          std::fprintf(stderr, "mbtool: the result database refuses rows: %zu wait in memory (see the log)\n",
                       status.waitingRows);
      };
      records = StartRecords(settings, std::move(options));
      engine->SetRecorder(records.resultDb.get());
    }
    return true;
  }
  // Closes the database (a second call finds it closed); the rows of this run that never reached it,
  // also said on standard error.
  size_t CloseDatabase() {
    if (!records.resultDb) return 0;
    const size_t lost = records.resultDb->Close();
    if (lost > 0) std::fprintf(stderr, "mbtool: %zu result rows could not be written to the database\n", lost);
    return lost;
  }
  // Handles messages until `done` or the stop flag; `each` sees a message
  // before the engine handles it and may handle it itself (returns true).
  template <typename Done, typename Each>
  void Pump(Done done, Each each, const std::atomic<bool>* stop = nullptr) {
    while (!done() && !(stop && *stop)) {
      if (!queue.Wait(200)) continue;
      for (auto& m : queue.TakeAll())
        if (!each(m)) engine->HandleResult(m);
      std::fflush(stdout);  // the lines of what came together, at once
    }
  }
};

// Names given on the command line are the caller's, taken against the
// directory mbtool started in (the engine's log lines show them whole).
std::string Absolute(const std::string& path) { return std::filesystem::absolute(path).string(); }

std::string NodeId(const NodePtr& node) { return node ? std::to_string(node->nId) : "null"; }

// One checked address slot as a JSON line; the alarm decision is taken
// here, before the engine would (the line shows the state it compared).
void ReportSlot(Session& s, MonitorMessage& m, bool print, bool printAlarm) {
  const int i = m.code - kCodeSlotDone;
  const MapNode& n = *m.node;
  const ADDRINFO& a = n.addr[i];
  const int prevState = a.nPrevState;
  std::optional<std::string> alarm = s.engine->RaiseCheckAlarm(m.node, i);
  if (print)
    std::printf(
        "{\"id\":%d,\"name\":%s,\"slot\":%d,\"addr\":%s,\"sent\":%d,\"lost\":%d,\"lossRate\":%d,"
        "\"min\":%d,\"max\":%d,\"avg\":%d,\"rtt\":%d,\"state\":%d,\"prevState\":%d,\"alarm\":%s}\n",
        n.nId, JsonString(GetText(n.szName)).c_str(), i, JsonString(GetText(a.szAddr)).c_str(), a.nSent,
        a.nLost, a.nLossRate, a.nMinRtt, a.nMaxRtt, a.nAvgRtt, m.rtt, a.nState, prevState,
        alarm ? JsonString(*alarm).c_str() : "null");
  if (printAlarm && alarm)
    std::printf("{\"alarm\":%s,\"id\":%d,\"name\":%s,\"slot\":%d,\"addr\":%s}\n", JsonString(*alarm).c_str(),
                n.nId, JsonString(GetText(n.szName)).c_str(), i, JsonString(GetText(a.szAddr)).c_str());
}

bool IsSlotDone(const MonitorMessage& m) {
  return m.node && m.code >= kCodeSlotDone && m.code < kCodeSlotDone + kMaxNodeAddrs;
}

int RunCheck(Args& args, AppSettings& settings);
int RunTrace(Args& args, AppSettings& settings);
int RunMonitor(Args& args, AppSettings& settings);

const MbtoolCommand kCheck(
    "check",
    "check MAP.mbd [--state FILE] [--folder DIR]   one network check of the map; a JSON line per\n"
    "    address {\"id\",\"name\",\"slot\",\"addr\",\"sent\",\"lost\",\"lossRate\",\"min\",\"max\",\"avg\",\n"
    "    \"rtt\",\"state\",\"prevState\",\"alarm\"}, then {\"end\":true}; --state keeps each address's\n"
    "    state in FILE between runs (an alarm only when it changed); exit status 3 when result rows\n"
    "    ([Options_Record] IsRecordPing=1) could not be written to the database, 4 when no ICMP\n"
    "    socket can be opened (nothing checked)",
    RunCheck);
const MbtoolCommand kTrace(
    "trace",
    "trace MAP.mbd [--folder DIR] [--save OUT.mbd]   one route scan; a JSON line per hop\n"
    "    {\"target\",\"ttl\",\"status\",\"from\",\"rtt\",\"node\"}, then {\"path\":[ids]}; exit status\n"
    "    4 when no ICMP socket can be opened",
    RunTrace);
const MbtoolCommand kMonitor(
    "monitor",
    "monitor MAP.mbd [--now] [--quiet] [--save] [--folder DIR]   periodic checks and route scans by\n"
    "    the settings until SIGINT or SIGTERM (--now: a network check at once as well); a JSON line\n"
    "    per address checked (as check prints it)\n"
    "    and one {\"alarm\",\"id\",\"name\",\"slot\",\"addr\"} per alarm raised, which also goes to\n"
    "    the alarm module; --quiet: the alarm lines only; --save: the map is written back at the\n"
    "    end (never without it); exit status 4 when no ICMP socket can be opened",
    RunMonitor);

int RunCheck(Args& args, AppSettings& settings) {
  std::optional<std::string> statePath = TakeOption(args, "--state");
  if (args.size() != 1) return UsageError(kCheck, "check: one map file expected");
  args[0] = Absolute(args[0]);
  if (statePath) statePath = Absolute(*statePath);
  std::optional<CheckStateFile> previous;
  if (statePath) {
    std::string error;
    previous = CheckStateFile::Load(*statePath, error);
    if (!previous) {
      std::fprintf(stderr, "mbtool: %s\n", error.c_str());
      return 1;
    }
  }
  if (!IcmpSocketAvailable()) return kNoIcmpSocket;
  Session s(settings);
  if (!s.Open(args[0])) return 1;
  if (previous) previous->ApplyTo(s.document->Map());
  bool ended = false;
  s.engine->StartNetworkCheck();
  s.Pump([&] { return ended; },
         [&](MonitorMessage& m) {
           if (m.code == kCodeAttempt && !m.node) {
             ended = true;
             return true;
           }
           if (!IsSlotDone(m)) return false;
           ReportSlot(s, m, true, false);
           return true;
         });
  std::printf("{\"end\":true}\n");
  std::fflush(stdout);
  s.engine->StopEngine();
  int status = 0;
  if (statePath) {
    std::string error;
    if (!CheckStateFile::Save(*statePath, s.document->Map(), error)) {
      std::fprintf(stderr, "mbtool: %s\n", error.c_str());
      status = 1;
    }
  }
  if (s.CloseDatabase() > 0) return kRowsLost;
  return status;
}

int RunTrace(Args& args, AppSettings& settings) {
  std::optional<std::string> save = TakeOption(args, "--save");
  if (args.size() != 1) return UsageError(kTrace, "trace: one map file expected");
  args[0] = Absolute(args[0]);
  if (save) save = Absolute(*save);
  if (!IcmpSocketAvailable()) return kNoIcmpSocket;
  Session s(settings);
  if (!s.Open(args[0])) return 1;
  s.engine->StartRouteScan();
  int tracesRunning = s.engine->runFlags.routeBusy ? 1 : 0;
  s.Pump([&] { return s.engine->runFlags.routeBusy == 0 && tracesRunning == 0; },
         [&](MonitorMessage& m) {
           if (m.code == kCodeTraceEnded) {
             s.engine->HandleResult(m);
             tracesRunning = s.engine->runFlags.routeBusy ? 1 : 0;
             return true;
           }
           if (m.code != kCodeHop || !m.hop) return false;
           const HopRecord hop = *m.hop;
           NodePtr target = s.engine->CurrentTarget();
           const size_t before = s.document->Map().CurrentPath().size();
           s.engine->HandleResult(m);
           std::vector<NodePtr> path = s.document->Map().CurrentPath();
           NodePtr node = path.size() > before ? path.back() : nullptr;
           if (!node && hop.status == 11013) node = s.document->Map().FindByAddress(hop.address);
           std::printf("{\"target\":%s,\"ttl\":%d,\"status\":%d,\"from\":%s,\"rtt\":%d,\"node\":%s}\n",
                       JsonString(target ? GetText(target->addr[0].szAddr) : "").c_str(), hop.ttl, hop.status,
                       JsonString(hop.address).c_str(), hop.rtt, NodeId(node).c_str());
           std::fflush(stdout);
           return true;
         });
  std::string ids;
  for (const NodePtr& n : s.document->Map().CurrentPath()) ids += (ids.empty() ? "" : ",") + NodeId(n);
  std::printf("{\"path\":[%s]}\n", ids.c_str());
  if (save && !s.document->Map().Save(*save)) {
    std::fprintf(stderr, "mbtool: cannot write %s\n", save->c_str());
    return 1;
  }
  return 0;
}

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
  Session s(settings);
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
  if (!s.Open(args[0])) return finish(1);
  TocsinAlarm alarm;
  alarm.Open(ProgramFolder(), s.settings.Kestrel);
  s.engine->SetAlarmModule(&alarm);

  AppSettings& st = s.settings;
  RunScheduler scheduler(SteadyMs,
                         RunHooks{[&st](RunKind k) {
                                    switch (k) {
                                      case RunKind::kRouteScan:
                                        return RunSwitch{st.IsAutoScan, st.SpanAutoScan};
                                      case RunKind::kNetworkCheck:
                                        return RunSwitch{st.IsAutoPing, st.SpanAutoPing};
                                      default:
                                        return RunSwitch{0, 0};  // SNMP scans are not run by this command
                                    }
                                  },
                                  [&s](RunKind k) {
                                    return k == RunKind::kRouteScan ? s.engine->runFlags.routeBusy != 0
                                                                    : s.engine->runFlags.checkBusy != 0;
                                  },
                                  [] { return false; },
                                  [&s](RunKind k) {
                                    if (k == RunKind::kRouteScan) s.engine->StartRouteScan();
                                    if (k == RunKind::kNetworkCheck) s.engine->StartNetworkCheck();
                                  }});
  s.engine->SetHooks(EngineHooks{[&scheduler](RunKind k) { scheduler.OnRunEnded(k); }, nullptr});
  scheduler.Arm();
  if (now) s.engine->StartNetworkCheck();
  std::fprintf(stderr,
               "mbtool: monitoring %s (network check every %d min: %s, route scan every %d min: %s)\n",
               args[0].c_str(), st.SpanAutoPing, st.IsAutoPing ? "on" : "off", st.SpanAutoScan,
               st.IsAutoScan ? "on" : "off");
  while (!stop) {
    std::optional<int64_t> due = scheduler.NextDue();
    int64_t wait = due ? std::max<int64_t>(*due - SteadyMs(), 0) : -1;
    if (s.queue.Wait(wait < 0 ? -1 : static_cast<int>(std::min<int64_t>(wait, INT_MAX)))) {
      for (auto& m : s.queue.TakeAll()) {
        if (IsSlotDone(m))
          ReportSlot(s, m, !quiet, true);
        else
          s.engine->HandleResult(m);
      }
      std::fflush(stdout);
    }
    scheduler.RunDue();
  }
  s.engine->StopEngine();
  for (auto& m : s.queue.TakeAll()) {  // results completed before the stop
    if (IsSlotDone(m))
      ReportSlot(s, m, !quiet, true);
    else
      s.engine->HandleResult(m);
  }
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

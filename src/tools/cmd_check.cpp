// mbtool check and trace: one network check or route scan of a map by the
// monitor engine without a view (ToolSession); results are JSON lines.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "foundation/AppSettings.h"
#include "foundation/JsonText.h"
#include "tools/CheckStateFile.h"
#include "tools/MbtoolCommand.h"
#include "tools/ToolSession.h"

namespace corvane::mbtool {
namespace {

std::string NodeId(const NodePtr& node) { return node ? std::to_string(node->nId) : "null"; }

int RunCheck(Args& args, AppSettings& settings);
int RunTrace(Args& args, AppSettings& settings);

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
int RunCheck(Args& args, AppSettings& settings) {
  std::optional<std::string> statePath = TakeOption(args, "--state");
  if (args.size() != 1) return UsageError(kCheck, "check: one map file expected");
  args[0] = Absolute(args[0]);
  if (statePath) statePath = Absolute(*statePath);
  std::optional<CheckStateFile> previous;
  if (statePath) {
    std::string error;
    // Loaded before the socket test and the session, so a state file that fails to load ends the
    // command with 1 before any echo is sent.
    previous = CheckStateFile::Load(*statePath, error);
    if (!previous) {
      std::fprintf(stderr, "mbtool: %s\n", error.c_str());
      return 1;
    }
  }
  if (!IcmpSocketAvailable()) return kNoIcmpSocket;
  ToolSession s(settings);
  if (!s.Open(args[0], settings.IsRecordPing != 0)) return 1;
  // Must precede StartNetworkCheck: the slots need the earlier run's states before new results are
  // compared with them.
  if (previous) previous->ApplyTo(s.document->Map());
  bool ended = false;
  s.engine->StartNetworkCheck();
  s.Pump([&] { return ended; },
         [&](MonitorMessage& m) {
           // An attempt message without a node ends the run, and true keeps it from the engine.
           if (m.code == kCodeAttempt && !m.node) {
             ended = true;
             return true;
           }
           // False hands the message to HandleResult. Slot results return true instead, since
           // ReportSlot has already taken the alarm decision.
           if (!IsSlotDone(m)) return false;
           ReportSlot(s, m, true, false);
           return true;
         });
  std::printf("{\"end\":true}\n");
  std::fflush(stdout);
  // Stopped before the map's states are saved and the recorder closes, so that the engine adds no
  // results during either.
  s.engine->StopEngine();
  int status = 0;
  if (statePath) {
    std::string error;
    if (!CheckStateFile::Save(*statePath, s.document->Map(), error)) {
      std::fprintf(stderr, "mbtool: %s\n", error.c_str());
      status = 1;
    }
  }
  // Lost rows outrank a failed state save: with both, the exit status is 3, not 1.
  if (s.CloseDatabase() > 0) return kRowsLost;
  return status;
}

int RunTrace(Args& args, AppSettings& settings) {
  std::optional<std::string> save = TakeOption(args, "--save");
  if (args.size() != 1) return UsageError(kTrace, "trace: one map file expected");
  args[0] = Absolute(args[0]);
  if (save) save = Absolute(*save);
  if (!IcmpSocketAvailable()) return kNoIcmpSocket;
  ToolSession s(settings);
  if (!s.Open(args[0], settings.IsRecordPing != 0)) return 1;
  s.engine->StartRouteScan();
  // Stays 0 when no scan started, and Pump then returns without waiting.
  int tracesRunning = s.engine->runFlags.routeBusy ? 1 : 0;
  // Both must be 0: routeBusy alone could drop while hops and the trace-ended message are still
  // queued, and their lines would be lost.
  s.Pump([&] { return s.engine->runFlags.routeBusy == 0 && tracesRunning == 0; },
         [&](MonitorMessage& m) {
           if (m.code == kCodeTraceEnded) {
             // Handled first, because the flag afterwards tells whether the scan goes on with
             // another trace.
             s.engine->HandleResult(m);
             tracesRunning = s.engine->runFlags.routeBusy ? 1 : 0;
             return true;
           }
           if (m.code != kCodeHop || !m.hop) return false;
           // Hop, target and path length are taken before HandleResult, which may move on to
           // another target and extend the path.
           const HopRecord hop = *m.hop;
           NodePtr target = s.engine->CurrentTarget();
           const size_t before = s.document->Map().CurrentPath().size();
           s.engine->HandleResult(m);
           std::vector<NodePtr> path = s.document->Map().CurrentPath();
           // A path grown from 3 to 4 nodes means this hop added the last one; with no growth the
           // node stays null.
           NodePtr node = path.size() > before ? path.back() : nullptr;
           // The path did not grow, but the answering address may belong to a node already on the
           // map.
           if (!node && hop.status == 11013) node = s.document->Map().FindByAddress(hop.address);
           std::printf("{\"target\":%s,\"ttl\":%d,\"status\":%d,\"from\":%s,\"rtt\":%d,\"node\":%s}\n",
                       JsonString(target ? GetText(target->addr[0].szAddr) : "").c_str(), hop.ttl, hop.status,
                       JsonString(hop.address).c_str(), hop.rtt, NodeId(node).c_str());
           std::fflush(stdout);
           return true;
         });
  std::string ids;
  // Nodes 4 and 7 give 4,7; an empty path prints as [].
  for (const NodePtr& n : s.document->Map().CurrentPath()) ids += (ids.empty() ? "" : ",") + NodeId(n);
  std::printf("{\"path\":[%s]}\n", ids.c_str());
  // Without --save the scan's changes to the map stay in memory.
  if (save && !s.document->Map().Save(*save)) {
    std::fprintf(stderr, "mbtool: cannot write %s\n", save->c_str());
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace corvane::mbtool

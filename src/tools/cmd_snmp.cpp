// mbtool snmp get|set|scan: the SNMP session layer and the engine's SNMP
// scan without a view. Results are JSON lines on standard output.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engine/snmp/SnmpSession.h"
#include "foundation/AppSettings.h"
#include "foundation/Event.h"
#include "foundation/JsonText.h"
#include "tools/MbtoolCommand.h"
#include "tools/SnmpScanLines.h"
#include "tools/ToolSession.h"

namespace corvane::mbtool {
namespace {

// PrintError's "no answer within 5 s" in Ask and the help text of kSnmp spell this time out in
// words, so the three change together.
constexpr int kAnswerWaitMs = 5000;

// The SNMP v2 exceptions such as noSuchObject arrive as a syntax value too, not as an error. An
// unlisted value gives "unknown", so the JSON line still has its field.
const char* SyntaxName(uint8_t syntax) {
  switch (syntax) {
    case kSnmpInteger:
      return "INTEGER";
    case kSnmpOctetString:
      return "OCTET STRING";
    case kSnmpNull:
      return "NULL";
    case kSnmpObjectId:
      return "OBJECT IDENTIFIER";
    case kSnmpIpAddress:
      return "IpAddress";
    case kSnmpCounter32:
      return "Counter32";
    case kSnmpGauge32:
      return "Gauge32";
    case kSnmpTimeTicks:
      return "TimeTicks";
    case kSnmpOpaque:
      return "Opaque";
    case kSnmpNsapAddress:
      return "NsapAddress";
    case kSnmpCounter64:
      return "Counter64";
    case kSnmpUInteger32:
      return "UInteger32";
    case kSnmpNoSuchObject:
      return "noSuchObject";
    case kSnmpNoSuchInstance:
      return "noSuchInstance";
    case kSnmpEndOfMibView:
      return "endOfMibView";
    default:
      return "unknown";
  }
}

// Errors go to standard output as a JSON line, like the results, so a reader of the output needs
// just one format. The format has no quotes around %s because JsonString supplies them. The
// returned 1 is the exit status, which lets Ask leave with a single return.
int PrintError(const std::string& text) {
  std::printf("{\"error\":%s}\n", JsonString(text).c_str());
  return 1;
}

// --port, or else the agents' port of the settings.
std::optional<int> PortOption(Args& args, const AppSettings& settings) {
  const std::optional<std::string> text = TakeOption(args, "--port");
  if (!text) return settings.SnmpPort;
  try {
    size_t used = 0;
    const int port = std::stoi(*text, &used);
    if (used == text->size() && port > 0 && port < 65536) return port;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// One request and its answer, printed one binding a line.
int Ask(int port, const std::string& host, const std::string& community, const std::vector<std::string>& oids,
        int type, const std::optional<std::string>& value) {
  // The steps below depend on each other: open, build the variable list, build the request from
  // it, send, wait, read. The first one that fails prints its error and ends the run.
  SnmpSession session(port);
  Event answered(true);
  if (!session.Ready() || !session.Open([&] { answered.Set(); })) return PrintError("SNMP is not available");
  // The first OID starts the list and is the one that carries the value of a set, so oids must not
  // be empty; RunGet and RunSet check that by their argument counts.
  if (!session.CreateVbl(oids[0], value)) return PrintError("not an OID in dotted numbers: " + oids[0]);
  for (size_t i = 1; i < oids.size(); ++i)
    if (!session.AddVb(oids[i])) return PrintError("not an OID in dotted numbers: " + oids[i]);
  if (!session.CreateRequest(type)) return PrintError("the request could not be built");
  if (!session.Send(host, community)) return PrintError("the request could not be sent to " + host);
  // Blocks until the callback given to Open sets the event; Receive comes after it because there
  // is nothing to read earlier.
  if (!answered.Wait(kAnswerWaitMs)) return PrintError("no answer within 5 s");
  std::vector<SnmpBinding> bindings;
  if (!session.Receive(bindings, oids.size() + 64)) return PrintError("the answer could not be read");
  // Exit status 0 means that an answer was read, not that each object exists: a binding with the
  // syntax noSuchObject is printed like the others. A value that has no text form prints as an
  // empty text.
  for (const SnmpBinding& b : bindings)
    std::printf("{\"oid\":%s,\"syntax\":%s,\"text\":%s}\n", JsonString(b.oid).c_str(),
                JsonString(SyntaxName(b.value.syntax)).c_str(),
                JsonString(SnmpValueText(b.value, SnmpTextStyle::kMonitor).value_or("")).c_str());
  return 0;
}

int RunGet(Args& args, const AppSettings& settings);
int RunSet(Args& args, const AppSettings& settings);
int RunScan(Args& args, AppSettings& settings);

const MbtoolCommand kSnmp(
    "snmp",
    "snmp get HOST COMMUNITY OID... [--port P]   one SNMP v1 GET; a JSON line per binding\n"
    "    {\"oid\",\"syntax\",\"text\"}, or {\"error\"} (no answer within 5 s: exit status 1)\n"
    "snmp set HOST COMMUNITY OID VALUE [--port P]   sets an OCTET STRING; prints the answer's\n"
    "    bindings the same way\n"
    "snmp scan MAP.mbd [--folder DIR] [--port P]   one SNMP scan of the map; a JSON line per\n"
    "    node {\"id\",\"name\",\"addr\",\"values\",\"tSnmpChecked\",\"alarms\"}; SnmpInfo rows when\n"
    "    [Options_Record] IsRecordSnmp=1 (exit status 3 when rows could not be written)\n"
    "    --port: the agents' UDP port instead of [Options_Snmp] SnmpPort (161)",
    [](Args& args, AppSettings& settings) -> int {
      if (args.empty()) return UsageError(kSnmp, "snmp: get, set or scan expected");
      const std::string verb = args[0];
      args.erase(args.begin());
      if (verb == "get") return RunGet(args, settings);
      if (verb == "set") return RunSet(args, settings);
      if (verb == "scan") return RunScan(args, settings);
      return UsageError(kSnmp, "snmp: unknown verb " + verb);
    });

int RunGet(Args& args, const AppSettings& settings) {
  const std::optional<int> port = PortOption(args, settings);
  if (!port) return UsageError(kSnmp, "snmp get: --port takes a port number 1..65535");
  if (args.size() < 3) return UsageError(kSnmp, "snmp get: HOST COMMUNITY OID... expected");
  return Ask(*port, args[0], args[1], {args.begin() + 2, args.end()}, kSnmpGet, std::nullopt);
}

int RunSet(Args& args, const AppSettings& settings) {
  const std::optional<int> port = PortOption(args, settings);
  if (!port) return UsageError(kSnmp, "snmp set: --port takes a port number 1..65535");
  if (args.size() != 4) return UsageError(kSnmp, "snmp set: HOST COMMUNITY OID VALUE expected");
  return Ask(*port, args[0], args[1], {args[2]}, kSnmpSet, args[3]);
}

int RunScan(Args& args, AppSettings& settings) {
  const std::optional<int> port = PortOption(args, settings);
  if (!port) return UsageError(kSnmp, "snmp scan: --port takes a port number 1..65535");
  if (args.size() != 1) return UsageError(kSnmp, "snmp scan: one map file expected");
  PrepareToolSettings(settings);
  SnmpStartup();  // before the engine's threads
  SnmpScanLines lines;  // outlives the engine that calls its hook
  ToolSession s(settings);
  if (!s.Open(Absolute(args[0]), settings.IsRecordSnmp != 0)) return 1;
  s.engine->SetSnmpPort(*port);
  s.engine->SetSnmpReplyHook(lines.Hook());
  bool ended = false;
  s.engine->StartSnmpScan();
  s.Pump([&] { return ended; },
         [&](MonitorMessage& m) {
           if (m.code == kCodeSnmp && m.node) SnmpScanLines::PrintNode(*m.node, lines.TakeAlarms(*m.node));
           ended = ended || (m.code == kCodeSnmp && !m.node);
           return false;
         });
  s.engine->StopEngine();
  return s.CloseDatabase() > 0 ? kRowsLost : 0;
}

}  // namespace
}  // namespace corvane::mbtool

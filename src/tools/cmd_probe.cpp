// mbtool probe echo|tcp|resolve: the probes of the monitor engine, one
// call each, with the program folder's settings.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/AppSettings.h"
#include "engine/HostAddress.h"
#include "engine/IcmpPinger.h"
#include "foundation/JsonText.h"
#include "tools/MbtoolCommand.h"
#include "engine/ProbeSettings.h"
#include "engine/TcpProbe.h"

namespace corvane::mbtool {
namespace {

// Runs a single network probe and prints its result in a form scripts can read. RunProbe takes the
// options out first, then picks the probe by its name and the number of words left, and builds it
// from the program folder's settings. ParseInt guards the numeric arguments, so that a wrong TTL
// or port ends in a usage error before anything is sent.
bool ParseInt(const std::string& text, int& value) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  // Empty text needs its own test, because strtol then leaves end at the terminator as if all had
  // been read. Text such as "12x" stops at the x and is refused. On failure value keeps what it
  // held.
  if (text.empty() || *end != '\0' || v < -2147483647 || v > 2147483647) return false;
  value = static_cast<int>(v);
  return true;
}

int RunProbe(Args& args, AppSettings& settings);

const MbtoolCommand kProbe(
    "probe",
    "probe echo HOST [--ttl N] [--folder DIR]   one ICMP echo: {\"status\":S,\"from\":\"A\",\"rtt\":R};\n"
    "                                           exit status 4 when no ICMP socket can be opened\n"
    "probe tcp HOST PORT [--folder DIR]         one TCP connect: {\"ms\":M}\n"
    "probe resolve HOST [--all] [--folder DIR]  the first (or every) IPv4 address",
    RunProbe);

int RunProbe(Args& args, AppSettings& settings) {
  std::optional<std::string> ttlText = TakeOption(args, "--ttl");
  bool all = TakeSwitch(args, "--all");
  if (args.empty()) return UsageError(kProbe, "probe: echo, tcp or resolve expected");
  const std::string what = args[0];
  if (what == "echo" && args.size() == 2) {
    // The setting is the default and is used as it stands; the range check applies to --ttl only.
    int ttl = settings.PingTTL;
    if (ttlText && (!ParseInt(*ttlText, ttl) || ttl < 1 || ttl > 255))
      return UsageError(kProbe, "--ttl: a number from 1 to 255");
    // Tested ahead of the echo, so a missing socket gets its own exit status and is not mistaken
    // for a host that fails to answer.
    if (!IcmpSocketAvailable()) return kNoIcmpSocket;
    IcmpPinger pinger(ProbeOptionsFrom(settings));
    std::string from;
    int rtt = -1;
    int status = pinger.Echo(args[1], ttl, from, rtt);
    std::printf("{\"status\":%d,\"from\":%s,\"rtt\":%d}\n", status, JsonString(from).c_str(), rtt);
    // Only kEchoFailed gives 1. Other outcomes also exit with 0, so a script must read the status
    // field.
    return status == kEchoFailed ? 1 : 0;
  }
  if (what == "tcp" && args.size() == 3) {
    int port = 0;
    if (!ParseInt(args[2], port) || port < 1 || port > 65535) return UsageError(kProbe, "PORT: 1 to 65535");
    int ms = TcpProbe(ProbeOptionsFrom(settings)).Probe(args[1], port);
    std::printf("{\"ms\":%d}\n", ms);
    return ms < 0 ? 1 : 0;
  }
  if (what == "resolve" && args.size() == 2) {
    // The flag is inverted: the second argument is true when only the first address is wanted. An
    // empty result still prints a blank line.
    std::string text = ResolveHostAddress(args[1], !all);
    std::printf("%s\n", text.c_str());
    return text.empty() ? 1 : 0;
  }
  return UsageError(kProbe, "probe: unexpected arguments");
}

}  // namespace
}  // namespace corvane::mbtool

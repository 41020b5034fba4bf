// mbtool iploc: the location text of an IPv4 address in an IP-location data
// file, as the node dialog shows it (UTF-8).
#include <cstdio>
#include <string>

#include "dialogs/IpLocation.h"
#include "tools/MbtoolCommand.h"

namespace corvane::mbtool {
namespace {

int RunIpLoc(Args& args);

const MbtoolCommand kIpLoc("iploc",
                           "iploc FILE ADDRESS                 prints the location of ADDRESS in the\n"
                           "                                   IP-location data file FILE",
                           RunIpLoc);

int RunIpLoc(Args& args) {
  if (args.size() != 2) return UsageError(kIpLoc, "expected FILE and ADDRESS");
  IpLocationReader reader(args[0]);
  std::printf("%s\n", reader.Lookup(args[1]).c_str());
  return reader.IsOpen() ? 0 : 1;
}

}  // namespace
}  // namespace corvane::mbtool

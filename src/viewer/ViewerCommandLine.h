// The command line Meshboard (or the user) starts the viewer with: "-net"
// for the outage statistic, "-s" for the reports, else a host alone.
#pragma once

#include <string>
#include <string_view>

namespace corvane::histora {

enum class QueryMode {
  kPingListing,
  kSnmpListing,
  kWeekReport,
  kMonthReport,
  kYearReport,
  kWeekStats,
  kMonthStats,
  kYearStats,
  kOutages,
};

struct StartRequest {
  QueryMode mode = QueryMode::kPingListing;
  std::string host;
};

// The whole command line as one text, compared in lower case; the rest
// after a switch becomes the host when it is longer than one character.
StartRequest ParseCommandLine(std::string_view commandLine);

}  // namespace corvane::histora

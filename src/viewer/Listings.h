// The two listing pages: the newest Ping results of a host pattern with
// the loss-rate and response-time charts, and the newest SNMP values.
#pragma once

#include <string>

#include "viewer/ViewerRun.h"

namespace corvane::histora {

struct ListingRequest {
  std::string host;       // LIKE pattern, as entered
  std::string startText;  // "Y-m-d H:M:S"; equal texts: no time condition
  std::string endText;
  int limit = 100;  // 1 to 100000
};

// Rows whose index is a multiple of the step are plotted (and, with a step
// above 1, shown pink): n × 0.005 rounded up, at least 1.
int SamplingStep(int rowCount);

// The Ping page "data.html" with "<host>_AveRtt.bmp" and
// "<host>_LostPacketRate.bmp".
RunOutcome ListPingRecords(const ViewerContext& context, const ListingRequest& request);
// The SNMP page "data.html" without pictures.
RunOutcome ListSnmpRecords(const ViewerContext& context, const ListingRequest& request);

}  // namespace corvane::histora

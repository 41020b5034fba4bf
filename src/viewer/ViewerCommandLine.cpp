/*
 * Turns the start text into a mode and a host by searching the whole line for a switch.
 */
#include "viewer/ViewerCommandLine.h"

#include <algorithm>
#include <cctype>

#include "foundation/TextUtil.h"

namespace corvane::histora {

StartRequest ParseCommandLine(std::string_view commandLine) {
  StartRequest request;
  std::string line(commandLine);
  std::string lower = line;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Cuts the switch out of the lowered copy, so "-s Router1" gives host "router1"; a rest of one
  // character leaves the host empty.
  auto afterSwitch = [&](size_t at, size_t length) {
    std::string rest = lower;
    rest.replace(at, length, " ");
    std::string trimmed(TrimBlanks(rest));
    if (trimmed.size() > 1) request.host = trimmed;
  };
  if (size_t at = lower.find("-net"); at != std::string::npos) {
    request.mode = QueryMode::kOutages;
    afterSwitch(at, 4);
  } else if (size_t at = lower.find("-s"); at != std::string::npos) {
    request.mode = QueryMode::kWeekReport;
    afterSwitch(at, 2);
  } else {
    // Without a switch the host keeps its case, and a single character is enough.
    std::string trimmed(TrimBlanks(line));
    if (!trimmed.empty()) request.host = trimmed;
  }
  return request;
}

}  // namespace corvane::histora

// `histora --batch ...`: the dialog's runs without a dialog. The arguments
// are parsed here; main() makes the context (settings, connection, the
// chart drawer) and prints the page path.
#pragma once

#include <string>
#include <vector>

#include "viewer/ViewerCommandLine.h"
#include "viewer/ViewerRun.h"

namespace corvane::histora {

struct BatchRequest {
  std::string folder;  // --folder: the program folder (templates, Config.ini)
  std::string out;     // --out: pages and pictures
  QueryMode mode = QueryMode::kPingListing;
  std::string host, from, to;
  int limit = 0;  // 0: the dialog's preset for the mode
  bool allHosts = false;
  std::string work;  // "HH:MM-HH:MM"
  std::string xlsx;
};

// True when `args` (argv[1..]) ask for the batch mode.
bool IsBatch(const std::vector<std::string>& args);
// The request, or false with `error` for a missing or malformed argument.
bool ParseBatch(const std::vector<std::string>& args, BatchRequest* request, std::string* error);
// The limit field's preset of the dialog for a mode: 100, or 52, 12, 5.
int PresetLimit(QueryMode mode);
// "HH:MM-HH:MM" as two times whose time of day counts; false when malformed.
bool ParseWorkWindow(const std::string& text, std::time_t* start, std::time_t* end);

RunOutcome RunBatch(const ViewerContext& context, const BatchRequest& request);

}  // namespace corvane::histora

// The record viewer's settings in Config.ini of its program folder: read at
// start, saved when the program ends. Plain value; the program's main()
// owns it and hands it to whoever needs it.
#pragma once

#include <ctime>
#include <string>

#include "records/ConnectionString.h"

namespace corvane::histora {

struct ViewerSettings {
  int maxShow = 50;  // [Datawarden] MaxShow: kept and saved only
  DbKeys db;
  // [DB] DefaultWorkTimeStart / DefaultWorkTimeEnd: calendar seconds of
  // which only the time of day is used; default local 2000-01-01 00:00:00.
  std::time_t workStart = 0;
  std::time_t workEnd = 0;
  int isSnmp = 0;  // [DB] IsSnmp: 0 hides the SNMP listing
};

// Local 2000-01-01 00:00:00.
std::time_t DefaultWorkTime();

ViewerSettings LoadViewerSettings(const std::string& programFolder);
// Writes MaxShow, DefaultWorkTimeStart, DefaultWorkTimeEnd and IsSnmp in
// decimal (the DB connection keys are not touched). False when the file
// could not be written.
bool SaveViewerSettings(const ViewerSettings& settings, const std::string& programFolder);

// The connection string by the suite's one rule.
std::string ViewerConnectionString(const ViewerSettings& settings, const std::string& programFolder);

}  // namespace corvane::histora

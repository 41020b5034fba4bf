// What every listing, report and statistic runs with, and what it hands
// back. The dialog and the batch mode fill a ViewerContext the same way;
// only they open a browser or print the page path.
//
// Ownership: the context borrows the connection (owned by the dialog or the
// batch run) and is used on one thread.
#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "records/OdbcConnection.h"
#include "viewer/ChartData.h"
#include "viewer/ViewerSql.h"

namespace corvane::histora {

struct ViewerContext {
  OdbcConnection* db = nullptr;  // null or not connected: nothing is found
  Dialect dialect = Dialect::kSqlite;
  std::string templateFolder;  // Ping.dat, Snmp.dat, Status.dat, Report.dat; ends in '/'
  std::string outFolder;       // pages and pictures; ends in '/'
  ChartDrawer drawChart;       // may be empty: no pictures
  std::function<std::time_t()> now = [] { return std::time(nullptr); };

  bool connected() const { return db != nullptr && db->IsConnected(); }
};

// "无记录": the run found nothing to show.
inline constexpr const char* kNoRecords = "无记录";

struct RunOutcome {
  bool pageWritten = false;
  std::string pagePath;
  std::string message;  // for the user when not empty ("无记录", a write error)
  std::string notice;   // shown after the page ("文件导出到: ...")
};

}  // namespace corvane::histora

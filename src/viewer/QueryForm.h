// The query dialog's rules without its widgets: what each mode enables and
// presets, which confirmations it asks, what "清除" deletes, and the one run
// of a filled-in form that the dialog and the batch mode share.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "records/OdbcConnection.h"
#include "viewer/ViewerCommandLine.h"
#include "viewer/ViewerRun.h"
#include "viewer/ViewerSql.h"

namespace corvane::histora {

struct ControlState {
  bool endEnabled = true;      // end date and time, label 1020
  bool limitEnabled = true;    // limit edit, labels 1015 and 1016
  bool workEnabled = false;    // the working-time group (1021 to 1025)
  std::string limitLabel;      // 1015
  std::string unitLabel;       // 1016
  std::string limitText;       // 1003; empty: left as it is
};
ControlState ControlStateFor(QueryMode mode);

// The question before a report or statistic; empty for the other modes.
std::string ReportWarning(QueryMode mode);
inline constexpr const char* kNoHostMessage = "请输入要统计的主机";
inline constexpr const char* kOpenDbFailed = "打开数据库失败!";

// "清除": the first question (by mode), the second one, the tables.
std::string ClearQuestion(QueryMode mode);
inline constexpr const char* kClearAgain = "该操作会清除所有的历史记录，请再次确认？";
std::vector<RecordTable> TablesToClear(QueryMode mode);
// Runs the clearing statements; false with `error` at the first failure.
bool ClearRecords(OdbcConnection& db, Dialect dialect, QueryMode mode, std::string* error);

// The hosts of the host list: distinct non-empty trimmed HostIP values.
std::vector<std::string> LoadHostList(OdbcConnection& db, Dialect dialect);

struct QueryForm {
  QueryMode mode = QueryMode::kPingListing;
  std::string host;       // trimmed before the run
  std::string startText;  // "Y-m-d H:M:S"
  std::string endText;
  int limit = 100;
  std::time_t workStart = 0, workEnd = 0;
  bool allHosts = false;
  std::string sheetPath;  // empty: no spreadsheet
};

// Runs the form's mode. An empty host (unless all hosts are wanted for the
// outage statistic) gives kNoHostMessage.
RunOutcome RunQuery(const ViewerContext& context, const QueryForm& form);

}  // namespace corvane::histora

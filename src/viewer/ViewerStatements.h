// Small steps every query of the viewer shares: checking the request's
// texts and binding times the way each database compares them.
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "records/OdbcStatement.h"
#include "viewer/ViewerRun.h"

namespace corvane::histora {

// Binds a local time as "%Y-%m-%d %H:%M:%S" for a comparison with RecordTime.
void BindTime(OdbcStatement& statement, int number, std::time_t time);

// The range of a request as times; `message` gets the user's text when one
// of them is not a time ("时间格式错误: ...").
struct TimeRange {
  std::time_t start = 0, end = 0;
};
std::optional<TimeRange> ParseRange(const std::string& startText, const std::string& endText, std::string* message);

// The limit kept within 1 to 100000.
int ClampLimit(int limit);

// A template of the template folder, or the message why it cannot make a
// page (missing, or without the "列表数据" placeholder the rows go into).
bool LoadPageTemplate(const ViewerContext& context, const std::string& name, std::vector<std::string>* lines,
                      std::string* message);

// Writes a page into the output folder; fills `outcome`.
void WriteOutcomePage(const std::vector<std::string>& lines, const std::string& pageName,
                      const std::vector<std::pair<std::string, std::string>>& values, const ViewerContext& context,
                      RunOutcome* outcome);

}  // namespace corvane::histora

/*
 * Shared steps around a viewer query: the request's texts become times, the limit is bounded, the
 * template is checked, and the finished page is written. Failures come back as user text through a
 * message pointer or the RunOutcome.
 */
#include "viewer/ViewerStatements.h"

#include <algorithm>

#include "viewer/PageTemplate.h"
#include "viewer/ViewerTime.h"

namespace corvane::histora {

void BindTime(OdbcStatement& statement, int number, std::time_t time) {
  statement.BindTimestampText(number, TimeText(time));
}

std::optional<TimeRange> ParseRange(const std::string& startText, const std::string& endText, std::string* message) {
  std::optional<std::time_t> start = ParseTimeText(startText), end = ParseTimeText(endText);
  // Both texts must parse; if both are bad, the message names the start text.
  if (!start || !end) {
    if (message) *message = "时间格式错误: " + (start ? endText : startText);
    return std::nullopt;
  }
  return TimeRange{*start, *end};
}

// Zero or a negative limit becomes 1, so the SQL never gets an empty or negative row limit.
int ClampLimit(int limit) { return std::clamp(limit, 1, 100000); }

bool LoadPageTemplate(const ViewerContext& context, const std::string& name, std::vector<std::string>* lines,
                      std::string* message) {
  *lines = LoadTemplate(context.templateFolder + name);
  // An empty file has no matching line either, so this one test covers both failures; the message
  // below tells them apart.
  bool hasRows = std::any_of(lines->begin(), lines->end(),
                             [](const std::string& line) { return line.find("列表数据") != std::string::npos; });
  if (hasRows) return true;
  *message = lines->empty() ? "页面模板不存在或为空: " + name : "页面模板中没有“列表数据”: " + name;
  return false;
}

void WriteOutcomePage(const std::vector<std::string>& lines, const std::string& pageName,
                      const std::vector<std::pair<std::string, std::string>>& values, const ViewerContext& context,
                      RunOutcome* outcome) {
  std::string path = context.outFolder + pageName;
  std::string error;
  // On failure pageWritten and pagePath stay untouched, so the defaults of a fresh outcome still
  // say that no page exists.
  if (!WritePage(lines, path, values, &error)) {
    outcome->message = error;
    return;
  }
  outcome->pageWritten = true;
  outcome->pagePath = path;
}

}  // namespace corvane::histora

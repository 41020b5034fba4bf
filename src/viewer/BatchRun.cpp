/*
 * Turns the arguments of a batch run into one query and runs it. ParseBatch collects the options,
 * then checks that they fit together and reports the first problem it meets. RunBatch copies the
 * request into a QueryForm and hands that to RunQuery. It does not check anything again, so it
 * relies on a request that ParseBatch has accepted.
 */
#include "viewer/BatchRun.h"

#include <cstdio>
#include <cstdlib>

#include "viewer/QueryForm.h"
#include "viewer/ViewerTime.h"

namespace corvane::histora {

bool IsBatch(const std::vector<std::string>& args) {
  for (const std::string& a : args)
    if (a == "--batch") return true;
  return false;
}

int PresetLimit(QueryMode mode) {
  switch (mode) {
    case QueryMode::kWeekStats:
      return 52;
    case QueryMode::kMonthStats:
      return 12;
    case QueryMode::kYearStats:
      return 5;
    default:
      return 100;
  }
}

// Both times lie on the same fixed day, as just their time of day counts. They are left untouched
// when the text is refused. Nothing requires the start to be before the end.
bool ParseWorkWindow(const std::string& text, std::time_t* start, std::time_t* end) {
  int h1 = 0, m1 = 0, h2 = 0, m2 = 0;
  char tail = 0;
  // The fifth field catches trailing characters: "08:30-17:00" fills four fields, "08:30-17:00x"
  // five, and is refused.
  if (std::sscanf(text.c_str(), "%d:%d-%d:%d%c", &h1, &m1, &h2, &m2, &tail) != 4) return false;
  if (h1 < 0 || h1 > 23 || h2 < 0 || h2 > 23 || m1 < 0 || m1 > 59 || m2 < 0 || m2 > 59) return false;
  *start = LocalTime(2000, 1, 1, h1, m1);
  *end = LocalTime(2000, 1, 1, h2, m2);
  return true;
}

// The error text must be empty on entry, since after the loop an empty text is what counts as
// success.
bool ParseBatch(const std::vector<std::string>& args, BatchRequest* r, std::string* error) {
  bool modeGiven = false;
  // Refuses a second query option, even when it repeats the first.
  auto setMode = [&](QueryMode mode) {
    if (modeGiven) return false;
    r->mode = mode;
    modeGiven = true;
    return true;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves i on to the value, so the loop does not see that word as an option; it is taken
    // whatever it looks like.
    auto value = [&](std::string* into) {
      if (i + 1 >= args.size()) return false;
      *into = args[++i];
      return true;
    };
    std::string number;
    bool ok = true;
    if (a == "--batch") {
    } else if (a == "--folder") {
      ok = value(&r->folder);
    } else if (a == "--out") {
      ok = value(&r->out);
    } else if (a == "--ping") {
      ok = setMode(QueryMode::kPingListing);
    } else if (a == "--snmp") {
      ok = setMode(QueryMode::kSnmpListing);
    } else if (a == "--outage") {
      ok = setMode(QueryMode::kOutages);
    } else if (a == "--report") {
      ok = value(&number);
      int kind = ok ? std::atoi(number.c_str()) : 0;
      // The length test refuses texts that atoi would let through, such as "3x" or "03".
      if (!ok || kind < 1 || kind > 6 || number.size() != 1) {
        *error = "--report 需要 1 到 6 的报表类型";
        return false;
      }
      // Counts on the six report modes following each other in QueryMode: kind 1 is kWeekReport
      // itself, kind 3 the second one after it.
      ok = setMode(static_cast<QueryMode>(static_cast<int>(QueryMode::kWeekReport) + kind - 1));
    } else if (a == "--all-hosts") {
      r->allHosts = true;
    } else if (a == "--work") {
      ok = value(&r->work);
    } else if (a == "--xlsx") {
      ok = value(&r->xlsx);
    } else if (a == "--host") {
      ok = value(&r->host);
    } else if (a == "--from") {
      ok = value(&r->from);
    } else if (a == "--to") {
      ok = value(&r->to);
    } else if (a == "--limit") {
      ok = value(&number);
      char* end = nullptr;
      long n = ok ? std::strtol(number.c_str(), &end, 10) : 0;
      // With ok false, end is still null, so ok has to be tested first. "50x" leaves end at the x;
      // a number too large for long is clamped by strtol and fails the range test.
      if (!ok || *end != '\0' || n < 1 || n > 100000) {
        *error = "--limit 需要 1 到 100000 的数";
        return false;
      }
      r->limit = static_cast<int>(n);
    } else {
      *error = "未知的参数: " + a;
      return false;
    }
    if (!ok) {
      *error = modeGiven && (a == "--ping" || a == "--snmp" || a == "--outage" || a == "--report")
                   ? "只能选择一种查询: " + a
                   : "参数缺少值: " + a;
      return false;
    }
  }
  if (!modeGiven) *error = "请选择 --ping、--snmp、--report KIND 或 --outage";
  else if (r->out.empty()) *error = "缺少 --out DIR";
  else if (r->host.empty() && !(r->mode == QueryMode::kOutages && r->allHosts)) *error = "请输入要统计的主机";
  else if (r->from.empty()) *error = "缺少 --from";
  else if (r->to.empty() && (r->mode == QueryMode::kPingListing || r->mode == QueryMode::kSnmpListing ||
                             r->mode == QueryMode::kOutages))
    *error = "缺少 --to";
  if (!error->empty()) return false;
  std::time_t a = 0, b = 0;
  // The two times are thrown away; this call just checks the format, so that RunBatch can parse
  // the text again without looking at the result.
  if (!r->work.empty() && !ParseWorkWindow(r->work, &a, &b)) {
    *error = "--work 的格式是 HH:MM-HH:MM";
    return false;
  }
  // Zero can only mean "not given" here, since --limit accepts nothing below 1.
  if (r->limit == 0) r->limit = PresetLimit(r->mode);
  return true;
}

RunOutcome RunBatch(const ViewerContext& context, const BatchRequest& r) {
  QueryForm form;
  form.mode = r.mode;
  form.host = r.host;
  form.startText = r.from;
  form.endText = r.to;
  form.limit = r.limit;
  form.allHosts = r.allHosts;
  // Equal times stand for no window: WorkingOverlap then counts the full span.
  form.workStart = form.workEnd = LocalTime(2000, 1, 1);
  if (!r.work.empty()) ParseWorkWindow(r.work, &form.workStart, &form.workEnd);
  form.sheetPath = r.xlsx;
  return RunQuery(context, form);
}

}  // namespace corvane::histora

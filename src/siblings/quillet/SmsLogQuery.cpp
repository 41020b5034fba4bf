/*
 * Reads SmsLog by filter, page by page, and turns rows into display text or JSON. CheckFilter must
 * run first: it normalises the times in place and bounds limit and offset, which QuerySmsLog
 * writes into the SQL as numbers without testing them again. BuildWhere and BindWhere serve both
 * the page query and CountSmsLog, so the total and the pages follow the same conditions.
 */
#include "siblings/quillet/SmsLogQuery.h"

#include <array>

#include "foundation/JsonText.h"
#include "records/OdbcStatement.h"
#include "siblings/common/RecordTables.h"

namespace corvane::quillet {
namespace {

using corvane::Dialect;

struct StatusName {
  int code;
  const char* text;
  const char* word;
};
// StatusText and ParseStatus both search this table, so a code added here works in both
// directions.
constexpr std::array<StatusName, 4> kStatus{{
    {1, "已发送", "sent"}, {0, "发送失败", "failed"}, {2, "发送超时", "timeout"}, {3, "等待发送", "waiting"}}};

// A LIKE pattern that finds `text` anywhere, '\' escaping the wildcards.
std::string ContainsPattern(const std::string& text) {
  // The escape character is itself escaped, so a search for 50%_a becomes %50\%\_a% and matches
  // those characters literally.
  std::string pattern = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern + "%";
}

// The WHERE clause of the filter and the binder of its values.
struct Where {
  std::string sql;
  std::vector<std::pair<int, std::string>> values;  // kind (0 text, 1 time, 2 int), value
};

Where BuildWhere(const SmsFilter& f) {
  Where w;
  // Condition and value are added together, so the nth marker in the SQL belongs to the nth entry
  // in `values`, the order BindWhere relies on.
  auto add = [&](const std::string& condition, int kind, const std::string& value) {
    w.sql += (w.sql.empty() ? " WHERE " : " AND ") + condition;
    w.values.emplace_back(kind, value);
  };
  if (!f.from.empty()) add("SendTime >= ?", 1, f.from);
  if (!f.to.empty()) add("SendTime <= ?", 1, f.to);
  if (!f.receiver.empty()) add("Phone LIKE ? ESCAPE '\\'", 0, ContainsPattern(f.receiver));
  // Tests whether a status was given, not its value, so status 0 still filters.
  if (f.status) add("Result = ?", 2, std::to_string(*f.status));
  if (!f.search.empty()) add("Content LIKE ? ESCAPE '\\'", 0, ContainsPattern(f.search));
  return w;
}

void BindWhere(OdbcStatement& s, const Where& w) {
  int n = 1;
  for (const auto& [kind, value] : w.values) {
    if (kind == 1) s.BindTimestampText(n++, value);
    else if (kind == 2) s.BindInt(n++, std::stoll(value));
    else s.BindText(n++, value);
  }
}

}  // namespace

std::string StatusText(int result) {
  for (const StatusName& s : kStatus)
    if (s.code == result) return s.text;
  // A code outside the table is shown as its number, for example "7".
  return std::to_string(result);
}

// Accepts the display text, the English word or the number, matched exactly: "waiting" and "3"
// both give 3, while "7" gives nullopt.
std::optional<int> ParseStatus(const std::string& text) {
  for (const StatusName& s : kStatus)
    if (text == s.text || text == s.word || text == std::to_string(s.code)) return s.code;
  return std::nullopt;
}

bool CheckFilter(SmsFilter& f, std::string* error) {
  for (std::string* t : {&f.from, &f.to}) {
    if (t->empty()) continue;
    if (!siblings::NormaliseTimeText(*t, t)) {
      *error = "时间格式不正确 (应为 YYYY-MM-DD HH:MM:SS): " + *t;
      return false;
    }
  }
  // Comparing as text works because both times were normalised above, with the larger units first.
  if (!f.from.empty() && !f.to.empty() && f.from > f.to) {
    *error = "开始时间晚于结束时间";
    return false;
  }
  if (f.limit < 1 || f.limit > 1000000 || f.offset < 0) {
    *error = "每页行数应为 1 到 1000000";
    return false;
  }
  return true;
}

bool QuerySmsLog(OdbcConnection& db, const SmsFilter& f, std::vector<SmsRow>* rows,
                 std::string* error) {
  rows->clear();
  const Where w = BuildWhere(f);
  const std::string columns = "ID, SendTime, Phone, Content, Result";
  // ID breaks ties between rows of the same second; without it, rows could move between pages.
  const std::string order = " ORDER BY SendTime DESC, ID DESC";
  std::string sql;
  long long skip = 0;  // rows the statement cannot skip itself
  switch (db.dialect()) {
    case Dialect::kSqlServer:
      sql = "SELECT " + columns + " FROM SmsLog" + w.sql + order + " OFFSET " + std::to_string(f.offset) +
            " ROWS FETCH NEXT " + std::to_string(f.limit) + " ROWS ONLY";
      break;
    case Dialect::kAccess:  // TOP takes no parameter and no offset there
      // Offset 100 with limit 50 asks for the top 150 rows, and the fetch loop drops the first
      // 100.
      sql = "SELECT TOP " + std::to_string(f.offset + f.limit) + " " + columns + " FROM SmsLog" + w.sql + order;
      skip = f.offset;
      break;
    default:
      sql = "SELECT " + columns + " FROM SmsLog" + w.sql + order + " LIMIT " + std::to_string(f.limit) +
            " OFFSET " + std::to_string(f.offset);
  }
  auto s = db.Prepare(sql);
  if (s->ok()) BindWhere(*s, w);
  if (!s->ok() || !s->Execute()) {
    *error = "读取短信记录失败: " + db.lastError().text;
    return false;
  }
  while (s->Fetch()) {
    if (skip > 0) {
      --skip;
      continue;
    }
    SmsRow row;
    row.id = s->GetInt(1).value_or(0);
    row.sendTime = s->GetText(2).value_or("");
    row.phone = s->GetText(3).value_or("");
    row.content = s->GetText(4).value_or("");
    // A NULL result becomes -1, which is not in the status table, so it is not mistaken for 0, a
    // failed send.
    row.result = static_cast<int>(s->GetInt(5).value_or(-1));
    if (row.sendTime.size() > 19) row.sendTime.resize(19);  // fractions of a second
    rows->push_back(std::move(row));
  }
  return true;
}

// Ignores limit and offset: the figure is the total over all pages, or -1 with `error` when the
// query fails.
long long CountSmsLog(OdbcConnection& db, const SmsFilter& f, std::string* error) {
  const Where w = BuildWhere(f);
  auto s = db.Prepare("SELECT COUNT(*) FROM SmsLog" + w.sql);
  if (s->ok()) BindWhere(*s, w);
  if (!s->ok() || !s->Execute() || !s->Fetch()) {
    *error = "读取短信记录失败: " + db.lastError().text;
    return -1;
  }
  return s->GetInt(1).value_or(-1);
}

// Text fields go through JsonString for quoting; the numbers are written bare. The status text is
// derived from `result`, so the two agree.
std::string SmsRowJson(const SmsRow& row) {
  return "{\"id\":" + std::to_string(row.id) + ",\"time\":" + JsonString(row.sendTime) +
         ",\"receiver\":" + JsonString(row.phone) + ",\"content\":" + JsonString(row.content) +
         ",\"result\":" + std::to_string(row.result) + ",\"status\":" + JsonString(StatusText(row.result)) + "}";
}

}  // namespace corvane::quillet

// The record tables the sibling programs list, prune and migrate: their
// key column (the counter) and their time column. The names are ours, never
// the user's, so they may stand in SQL text.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::siblings {

struct RecordTable {
  const char* name;
  const char* key;   // the counter column
  const char* time;  // the date-and-time column
};

inline constexpr std::array<RecordTable, 3> kRecordTables{{
    {"PingInfo", "id", "RecordTime"},
    {"SnmpInfo", "id", "RecordTime"},
    {"SmsLog", "ID", "SendTime"},
}};

// The table whose name equals `name` without regard to ASCII case.
std::optional<RecordTable> FindRecordTable(std::string_view name);

// "Y-m-d H:M:S" of local time; "Y-m-d" alone counts as its midnight. False
// for anything else (the text is bound as a parameter, but a malformed one
// would compare as text on SQLite and select the wrong rows).
bool NormaliseTimeText(std::string_view text, std::string* normalised);

}  // namespace corvane::siblings

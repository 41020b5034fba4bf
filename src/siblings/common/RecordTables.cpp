/*
 * Looks up record tables by name and brings user-typed times into one fixed-width form, in which
 * text order is also time order.
 */
#include "siblings/common/RecordTables.h"

#include <strings.h>

#include <ctime>

namespace corvane::siblings {

std::optional<RecordTable> FindRecordTable(std::string_view name) {
  for (const RecordTable& table : kRecordTables) {
    std::string_view own(table.name);
    if (own.size() == name.size() && strncasecmp(own.data(), name.data(), own.size()) == 0) return table;
  }
  return std::nullopt;
}

bool NormaliseTimeText(std::string_view text, std::string* normalised) {
  std::string full(text);
  if (full.size() == 10) full += " 00:00:00";
  // Unpadded input such as "2026-3-5" fails here, although strptime would take it.
  if (full.size() != 19) return false;
  std::tm tm{};
  const char* end = strptime(full.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
  if (end == nullptr || *end != '\0') return false;
  // strptime takes "2026-02-30"; a round trip through mktime does not.
  std::tm check = tm;
  // Lets mktime work out summer time; a fixed 0 could move 23:30 in summer to the next day and
  // refuse a valid time.
  check.tm_isdst = -1;
  if (std::mktime(&check) == -1 || check.tm_mday != tm.tm_mday || check.tm_mon != tm.tm_mon) return false;
  char buffer[20];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &tm);
  *normalised = buffer;
  return true;
}

}  // namespace corvane::siblings

/*
 * Converts result columns, fetched as text, into numbers and cell texts while keeping a missing
 * value apart from 0.
 */
#include "viewer/RowValues.h"

#include <cerrno>
#include <cstdlib>

#include "foundation/TextUtil.h"

namespace corvane::histora {

std::optional<long long> ColumnNumber(OdbcStatement& statement, int column) {
  std::optional<std::string> text = statement.GetText(column);
  if (!text) return std::nullopt;
  std::string s(TrimBlanks(*text));
  if (s.empty()) return std::nullopt;
  // strtod sets errno only on failure, so an older value must be cleared before the call.
  errno = 0;
  char* end = nullptr;
  double value = std::strtod(s.c_str(), &end);
  // The whole text must be a number: "12.75" gives 12, "12a" gives nullopt. The bound of 9e18 lies
  // below the largest long long, about 9.22e18, so the cast cannot overflow.
  if (end == s.c_str() || *end != '\0' || errno == ERANGE || value > 9e18 || value < -9e18) return std::nullopt;
  return static_cast<long long>(value);
}

std::string ColumnText(OdbcStatement& statement, int column) {
  return statement.GetText(column).value_or("");
}

std::string NumberCell(const std::optional<long long>& value) { return value ? std::to_string(*value) : ""; }

}  // namespace corvane::histora

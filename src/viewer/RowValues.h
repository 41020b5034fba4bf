// Reading result columns the way the viewer shows them: NULL and text that
// is not a number are told apart from 0.
#pragma once

#include <optional>
#include <string>

#include "records/OdbcStatement.h"

namespace corvane::histora {

// The column as an integer: whole numbers, or the integer part of a decimal
// ("12.75" from an AVG); nullopt for NULL or text that is not a number.
std::optional<long long> ColumnNumber(OdbcStatement& statement, int column);
// The column as text, empty for NULL.
std::string ColumnText(OdbcStatement& statement, int column);
// A number for a table cell: its decimal text, empty for NULL.
std::string NumberCell(const std::optional<long long>& value);

}  // namespace corvane::histora

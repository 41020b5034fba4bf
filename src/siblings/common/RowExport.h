// Exports the rows a sibling program shows: a .xlsx workbook (one sheet,
// through the record viewer's sheet writer) or CSV in UTF-8 with a byte
// order mark, chosen by the file's extension. Both are written through a
// temporary file renamed over the target, so a failed export leaves no
// half-written file; the database's own files are refused.
#pragma once

#include <string>
#include <vector>

namespace corvane::siblings {

using ExportRow = std::vector<std::string>;  // UTF-8 cells

// One CSV field: quoted when it holds a comma, quote or line break; a cell
// that a spreadsheet would take for a formula ('=', '@') gets a leading "'".
std::string CsvField(const std::string& cell);

// The rows a worksheet holds below its header row.
inline constexpr size_t kMaxSheetRows = 1048575;

// ".xlsx" or ".csv" (any letter case) decides the format; other names are
// refused, and so are more rows than a worksheet holds (a cut export before
// a deletion would lose the rest). False with `error` (UTF-8, for the user).
bool ExportRows(const std::string& path, const std::string& sheetName, const ExportRow& header,
                const std::vector<ExportRow>& rows, std::string* error);

}  // namespace corvane::siblings

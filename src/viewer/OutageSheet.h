// The spreadsheet of the outage statistic: one .xlsx workbook with the
// sheet "断网统计", a header row and text cells of at most 255 characters.
// Written through a temporary file beside the target, so a failed export
// leaves no half-written file.
#pragma once

#include <string>
#include <vector>

namespace corvane::histora {

using SheetRow = std::vector<std::string>;  // UTF-8 cells

// "地址", "名称", "断网开始时间", ... as the first row.
const SheetRow& OutageSheetHeader();

// Writes `header` and `rows` (cells cut to 255 characters) as the one sheet
// `sheetName` of the workbook `path`; false with `error` when the file
// cannot be written. Also used by the sibling programs' exports.
bool WriteSheet(const std::string& path, const std::string& sheetName, const SheetRow& header,
                const std::vector<SheetRow>& rows, std::string* error);

// Writes the header and `rows` (cells cut to 255 characters) to `path`;
// false with `error` when the file cannot be written.
bool WriteOutageSheet(const std::string& path, const std::vector<SheetRow>& rows, std::string* error);

}  // namespace corvane::histora

/*
 * Writes rows to a file whose extension picks the format. ExportRows first refuses database files
 * and unknown extensions, then hands .xlsx to the sheet writer and .csv to WriteCsv. The CSV text
 * is built whole in memory, written to a temporary file and renamed over the target.
 */
#include "siblings/common/RowExport.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/DatabaseFiles.h"
#include "foundation/SaveTemporary.h"
#include "viewer/OutageSheet.h"

namespace corvane::siblings {
namespace {

// The path must be longer than the tail, so a bare ".csv" does not count.
bool EndsWith(const std::string& path, const char* tail) {
  const size_t n = std::char_traits<char>::length(tail);
  return path.size() > n && strcasecmp(path.c_str() + path.size() - n, tail) == 0;
}

bool WriteCsv(const std::string& path, const ExportRow& header, const std::vector<ExportRow>& rows,
              std::string* error) {
  std::string text = "\xEF\xBB\xBF";
  auto line = [&](const ExportRow& cells) {
    for (size_t i = 0; i < cells.size(); ++i) text += (i ? "," : "") + CsvField(cells[i]);
    text += "\r\n";
  };
  line(header);
  for (const ExportRow& row : rows) line(row);

  std::string temp = SaveTemporaryTemplate(path);
  int fd = mkstemp(temp.data());
  bool ok = fd >= 0;
  // write() may take only part of the text, so the loop goes on from `done` until all is out.
  for (size_t done = 0; ok && done < text.size();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  // The data is forced to disk before the rename, so the target name does not come to stand for
  // unwritten content.
  if (fd >= 0 && (fsync(fd) != 0 || close(fd) != 0)) ok = false;
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    if (fd >= 0) std::remove(temp.c_str());
    *error = "无法写入文件: " + path;
  }
  return ok;
}

}  // namespace

std::string CsvField(const std::string& cell) {
  std::string value = cell;
  // Done before quoting, so the apostrophe ends up inside the quotes: =A,B becomes "'=A,B".
  if (!value.empty() && (value[0] == '=' || value[0] == '@')) value.insert(0, "'");
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string quoted = "\"";
  // Inner quotes are doubled: a"b becomes "a""b".
  for (char c : value) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

bool ExportRows(const std::string& path, const std::string& sheetName, const ExportRow& header,
                const std::vector<ExportRow>& rows, std::string* error) {
  std::string ignored;
  // A caller may pass null for `error`; the code below can then write to it unconditionally.
  if (error == nullptr) error = &ignored;
  if (IsHeldDatabaseFile(path)) {
    *error = "不能导出到数据库文件: " + path;
    return false;
  }
  if (EndsWith(path, ".csv")) return WriteCsv(path, header, rows, error);
  if (EndsWith(path, ".xlsx")) {
    if (rows.size() > kMaxSheetRows) {
      *error = "记录太多 (" + std::to_string(rows.size()) + " 条), .xlsx 最多 " + std::to_string(kMaxSheetRows) +
               " 条: 请导出为 .csv 或缩小时间范围";
      return false;
    }
    return histora::WriteSheet(path, sheetName, header, rows, error);
  }
  *error = "请选择 .xlsx 或 .csv 文件: " + path;
  return false;
}

}  // namespace corvane::siblings

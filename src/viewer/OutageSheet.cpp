/*
 * Turns rows of text cells into a one-sheet workbook with libxlsxwriter, cutting long cells
 * between characters. WriteOutageSheet passes the outage sheet's name and header on to WriteSheet.
 * The workbook is built under a temporary name and takes the target name only after it has closed
 * without error.
 */
#include "viewer/OutageSheet.h"

#include <unistd.h>
#include <xlsxwriter.h>

#include <cstdio>

#include "foundation/GbkCodec.h"

namespace corvane::histora {
namespace {

// The first 255 characters (code points) of UTF-8 text.
std::string Cut255(const std::string& text) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character, so only lead bytes count. The cut falls at
    // the 256th lead byte: 300 three-byte characters end after 765 bytes.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == 255) return text.substr(0, i);
  }
  return text;
}

}  // namespace

const SheetRow& OutageSheetHeader() {
  // The ten columns must keep the order in which Tabulate pushes its cells.
  static const SheetRow kHeader = {"地址",       "名称",         "断网开始时间", "恢复时间",       "断网时长",
                                   "工作时间断网时长", "开始工作时间", "结束工作时间", "自定义告警地址", "记录说明"};
  return kHeader;
}

bool WriteOutageSheet(const std::string& path, const std::vector<SheetRow>& rows, std::string* error) {
  return WriteSheet(path, "断网统计", OutageSheetHeader(), rows, error);
}

bool WriteSheet(const std::string& path, const std::string& sheetName, const SheetRow& header,
                const std::vector<SheetRow>& rows, std::string* error) {
  std::string temp = path + ".part.xlsx";
  lxw_workbook* workbook = workbook_new(temp.c_str());
  if (!workbook) {
    if (error) *error = "无法写入文件: " + path;
    return false;
  }
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, sheetName.c_str());
  auto put = [&](lxw_row_t r, const SheetRow& cells) {
    for (size_t c = 0; c < cells.size(); ++c)
      worksheet_write_string(sheet, r, static_cast<lxw_col_t>(c), Cut255(cells[c]).c_str(), nullptr);
  };
  put(0, header);
  for (size_t r = 0; r < rows.size(); ++r) put(static_cast<lxw_row_t>(r + 1), rows[r]);
  // Closing writes the file and frees the workbook together with its sheet, so neither may be used
  // after this line.
  lxw_error result = workbook_close(workbook);
  if (result != LXW_NO_ERROR || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    if (error) *error = "无法写入文件: " + path + " (" + lxw_strerror(result) + ")";
    return false;
  }
  return true;
}

}  // namespace corvane::histora

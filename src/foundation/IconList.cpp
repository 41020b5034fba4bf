/*
 * Cuts and trims each line while it is still GBK and converts just the kept names, so the length
 * limits count GBK bytes.
 */
#include "foundation/IconList.h"

#include "foundation/GbkCodec.h"
#include "foundation/Log.h"
#include "foundation/RegularFile.h"
#include "foundation/TextUtil.h"

namespace corvane {

std::vector<std::string> ParseIconList(std::string_view bytes) {
  std::vector<std::string> names;
  while (!bytes.empty()) {
    size_t nl = bytes.find('\n');
    std::string_view line = bytes.substr(0, nl);
    bytes = nl == std::string_view::npos ? std::string_view() : bytes.substr(nl + 1);
    // CutGbk keeps double-byte characters whole: if one starts at byte 511, the line ends after
    // byte 510.
    line = TrimBlanks(CutGbk(line.substr(0, line.find('\0')), kIconLineMax));
    if (line.size() > 1) names.push_back(GbkToUtf8(line));
  }
  return names;
}

std::vector<std::string> LoadIconList(const std::string& path) {
  std::string bytes;
  if (!ReadRegularFile(path, bytes, 64u << 20)) {
    // Saved first, because the calls that build the message may change errno.
    const int error = errno;
    MB_WARNING(false, "打开图标列表失败: %s (%s)", path.c_str(), RegularFileErrorText(error).c_str());
    return {};
  }
  return ParseIconList(bytes);
}

}  // namespace corvane

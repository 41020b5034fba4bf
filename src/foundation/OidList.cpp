/*
 * Turns the GBK bytes of an OID file into cleaned UTF-8 lines, which SplitOidLine can divide into
 * name and OID.
 */
#include "foundation/OidList.h"

#include "foundation/GbkCodec.h"
#include "foundation/Log.h"
#include "foundation/RegularFile.h"
#include "foundation/TextUtil.h"

namespace corvane {

std::vector<std::string> ParseOidList(std::string_view bytes) {
  std::vector<std::string> lines;
  while (!bytes.empty()) {
    size_t nl = bytes.find('\n');
    std::string_view line = bytes.substr(0, nl);
    bytes = nl == std::string_view::npos ? std::string_view() : bytes.substr(nl + 1);
    line = TrimBlanks(CutGbk(line.substr(0, line.find('\0')), kOidLineMax));
    std::string kept;
    kept.reserve(line.size());
    // GBK trail bytes start at 0x40, so a space or ':' byte is never half a character.
    for (char c : line)
      if (c != ' ') kept += c;
    size_t colon = kept.find(':');
    // Positions count after space removal: "a b:1" becomes "ab:1" and stays, "a:1" is dropped;
    // "ab:" stays with an empty OID.
    if (kept.size() > 1 && colon != std::string::npos && colon >= 2) lines.push_back(GbkToUtf8(kept));
  }
  return lines;
}

std::vector<std::string> LoadOidList(const std::string& path) {
  std::string bytes;
  if (!ReadRegularFile(path, bytes, 64u << 20)) {
    // Building the message may change errno.
    const int error = errno;
    MB_WARNING(false, "打开OID文件失败: %s (%s)", path.c_str(), RegularFileErrorText(error).c_str());
    return {};
  }
  return ParseOidList(bytes);
}

OidEntry SplitOidLine(std::string_view line) {
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return {std::string(line), {}};
  return {std::string(line.substr(0, colon)), std::string(line.substr(colon + 1))};
}

}  // namespace corvane

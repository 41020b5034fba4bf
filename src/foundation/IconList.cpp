#include "IconList.h"

#include <fstream>
#include <sstream>

#include "GbkCodec.h"
#include "Log.h"

namespace corvane {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::vector<std::string> ParseIconList(std::string_view bytes) {
  std::vector<std::string> names;
  while (!bytes.empty()) {
    size_t nl = bytes.find('\n');
    std::string_view line = bytes.substr(0, nl);
    bytes = nl == std::string_view::npos ? std::string_view() : bytes.substr(nl + 1);
    line = Trim(CutGbk(line.substr(0, line.find('\0')), kIconLineMax));
    if (line.size() > 1) names.push_back(GbkToUtf8(line));
  }
  return names;
}

std::vector<std::string> LoadIconList(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    MB_WARNING(false, "打开图标列表失败: %s", path.c_str());
    return {};
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return ParseIconList(bytes.str());
}

}  // namespace corvane

/*
 * Reads GBK templates into UTF-8 lines and writes them back as filled GBK pages. LoadTemplate
 * supplies the lines, and WritePage passes each through FillLine before encoding it.
 * PictureFileName stands apart and derives chart file names from host texts.
 */
#include "viewer/PageTemplate.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "foundation/GbkCodec.h"

namespace corvane::histora {

PageTemplate LoadTemplate(const std::string& path) {
  PageTemplate lines;
  std::ifstream in(path, std::ios::binary);
  if (!in) return lines;
  std::string line;
  while (std::getline(in, line)) {
    // Binary mode keeps the CR of a CR LF line end; it is dropped here because WritePage adds its
    // own.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(GbkToUtf8(line));
  }
  return lines;
}

// The order of `values` decides, not the position in the line: with A listed before B, a line
// holding "B A" gets only A replaced. Inserted text is not searched again.
std::string FillLine(const std::string& line, const Placeholders& values) {
  for (const auto& [word, value] : values) {
    if (word.empty()) continue;
    size_t at = line.find(word);
    if (at == std::string::npos) continue;
    std::string filled = line;
    filled.replace(at, word.size(), value);
    return filled;
  }
  return line;
}

bool WritePage(const PageTemplate& lines, const std::string& path, const Placeholders& values, std::string* error) {
  std::string bytes;
  for (const std::string& line : lines) {
    bytes += Utf8ToGbk(FillLine(line, values));
    bytes += "\r\n";
  }
  std::string temp = path + ".part";
  auto fail = [&](const char* what) {
    // The message is built before the temporary file is removed, because remove may change errno.
    if (error) *error = std::string(what) + " " + path + ": " + std::strerror(errno);
    std::remove(temp.c_str());
    return false;
  };
  std::FILE* file = std::fopen(temp.c_str(), "wb");
  if (!file) return fail("无法写入页面文件");
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  written = (std::fflush(file) == 0) && written;
  // Buffered data may fail to reach the disk only at flush or close, so both results count. fclose
  // stands first in the test so that the file is closed even after a failed write.
  if (std::fclose(file) != 0 || !written) return fail("无法写入页面文件");
  if (std::rename(temp.c_str(), path.c_str()) != 0) return fail("无法写入页面文件");
  return true;
}

std::string PictureFileName(const std::string& host, const std::string& suffix) {
  std::string name;
  for (char c : host) {
    bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                c == '-' || c == '_';
    // Works on bytes, so a three-byte UTF-8 character becomes three underscores; "10.0.0.%"
    // becomes "10.0.0._".
    name += safe ? c : '_';
  }
  if (name.empty() || name.front() == '.') name.insert(name.begin(), '_');
  return name + suffix;
}

}  // namespace corvane::histora

/*
 * Adds named OIDs to text files of "name:oid" lines and maintains the comma-separated history of
 * OIDs used by SET. AddOidToFile does all its checks before opening the file for appending, and
 * reports the result as an outcome that AddOidMessage turns into text. The history functions work
 * on strings alone and leave storing the result to the caller.
 */
#include "dialogs/snmp/OidFileRules.h"

#include <cstdio>
#include <filesystem>

#include "foundation/GbkCodec.h"
#include "foundation/OidList.h"
#include "foundation/ProgramFolder.h"
#include "foundation/TextUtil.h"

namespace corvane {
namespace {

std::string Trimmed(std::string_view text) { return std::string(TrimBlanks(text)); }

// Makes different spellings of one file comparable: the path becomes absolute, links in its
// existing part are resolved, and "." and ".." are removed. The weak form is used because the file
// need not exist yet.
std::string Normal(const std::string& path) {
  std::error_code ec;
  return std::filesystem::weakly_canonical(std::filesystem::absolute(path), ec).lexically_normal().string();
}

}  // namespace

std::string DefaultOidFile() { return InProgramFolder(kDefaultOidFileName); }

bool IsDefaultOidFile(const std::string& path) { return !path.empty() && Normal(path) == Normal(DefaultOidFile()); }

std::string AddOidMessage(AddOidOutcome outcome) {
  switch (outcome) {
    case AddOidOutcome::kHasColon: return "不能含有':'";
    case AddOidOutcome::kEmpty: return "OID名和值不能为空";
    case AddOidOutcome::kAlreadyThere: return "该OID中文件中已经存在!";
    case AddOidOutcome::kWriteFailed: return "OID文件写入失败!";
    default: return "";
  }
}

AddOidOutcome AddOidToFile(const std::string& path, const std::string& name, std::string oid) {
  // The colon separates name from value in the file, so one inside either part would make the line
  // split in the wrong place when read back.
  if (oid.find(':') != std::string::npos || name.find(':') != std::string::npos) return AddOidOutcome::kHasColon;
  oid = Trimmed(oid);
  if (oid.empty() || name.empty()) return AddOidOutcome::kEmpty;
  if (IsDefaultOidFile(path)) return AddOidOutcome::kDefaultFile;
  // A file that cannot be opened for reading skips the duplicate search; the append below then
  // creates it or reports the failure.
  if (FILE* in = std::fopen(path.c_str(), "rb")) {
    std::string bytes;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) bytes.append(buffer, n);
    std::fclose(in);
    size_t start = 0;
    const std::string text = GbkToUtf8(bytes);
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string line = Trimmed(std::string_view(text).substr(start, end - start));
      const size_t colon = line.find(':');
      // Only the value decides what is a duplicate. With "a:1.3.6" in the file, adding "b:1.3.6"
      // is refused, while "a:1.3.7" is accepted.
      if (colon != std::string::npos && line.substr(colon + 1) == oid) return AddOidOutcome::kAlreadyThere;
      start = end + 1;
    }
  }
  FILE* out = std::fopen(path.c_str(), "ab");
  if (!out) return AddOidOutcome::kWriteFailed;
  const std::string line = Utf8ToGbk(name + ":" + oid + "\r\n");
  const bool written = std::fwrite(line.data(), 1, line.size(), out) == line.size();
  // Buffered bytes may reach the disk only at fclose, so a full disk can show up here although
  // fwrite reported success.
  const bool closed = std::fclose(out) == 0;
  return written && closed ? AddOidOutcome::kAdded : AddOidOutcome::kWriteFailed;
}

std::vector<std::string> SetHistoryEntries(std::string_view history) {
  std::vector<std::string> entries;
  size_t start = 0;
  while (start < history.size()) {
    size_t comma = history.find(',', start);
    if (comma == std::string_view::npos) comma = history.size();
    // From "1.3,1.3.6," only "1.3.6" is returned, as "1.3" has just three characters. Empty pieces
    // fall out by the same test.
    if (comma - start > 3) entries.emplace_back(history.substr(start, comma - start));
    start = comma + 1;
  }
  return entries;
}

std::string AddToSetHistory(const std::string& history, const std::string& oid) {
  if (oid.empty() || history.find(oid) != std::string::npos) return history;
  std::string result = oid + "," + history;
  size_t pieces = 0;
  // Counts the commas of the old history, one per entry as this function writes it. With nine
  // entries, the new one makes ten and the cut below brings the list back to nine, still ending in
  // a comma.
  for (size_t i = 0; i < history.size(); ++i)
    if (history[i] == ',') ++pieces;
  if (pieces >= kSetHistoryMax) {
    // Drop the last entry: the text after the second-to-last ','.
    if (!result.empty() && result.back() == ',') result.pop_back();
    const size_t cut = result.rfind(',');
    result = cut == std::string::npos ? std::string() : result.substr(0, cut + 1);
  }
  return result;
}

}  // namespace corvane

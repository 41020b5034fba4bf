// The rules of the SNMP page's OID files and SET history, without a window:
// the default file, adding a named OID to a file, and the history of OIDs
// used by SET ([History] Oids).
//
// Threads: pure functions and file appends; the page's UI thread calls them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

inline constexpr const char* kDefaultOidFileName = "Snmp.oid";
inline constexpr size_t kSetHistoryMax = 9;

// The program folder's "Snmp.oid".
std::string DefaultOidFile();
// True when `path` names the default file (after making both absolute).
bool IsDefaultOidFile(const std::string& path);

enum class AddOidOutcome {
  kAdded,
  kHasColon,       // "不能含有':'"
  kEmpty,          // "OID名和值不能为空"
  kDefaultFile,    // the default file is never written: ask for another
  kAlreadyThere,   // "该OID中文件中已经存在!"
  kWriteFailed,
};
// The message box text of an outcome ("" for kAdded and kDefaultFile).
std::string AddOidMessage(AddOidOutcome outcome);
// Appends "name:oid\r\n" (GBK) to `path` (created when missing) unless a
// rule refuses. `oid` is trimmed first.
AddOidOutcome AddOidToFile(const std::string& path, const std::string& name, std::string oid);

// The history's entries for the drop-down: pieces between ',' longer than
// three characters.
std::vector<std::string> SetHistoryEntries(std::string_view history);
// The history after a SET of `oid`: put in front with its ',' unless its
// text occurs anywhere in the history already (a plain text search); the
// last entry goes when the history held nine or more before.
std::string AddToSetHistory(const std::string& history, const std::string& oid);

}  // namespace corvane

// The OID file ("Snmp.oid" and the user's own *.oid files): one named OID a
// line, "name:oid", GBK on disk. The reader keeps the lines that name an OID
// and skips the others.
//
// Threads: pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The longest line the reader takes; the rest of a longer line is dropped.
inline constexpr size_t kOidLineMax = 511;

struct OidEntry {
  std::string name;  // display name (UTF-8), at least two bytes in the file
  std::string oid;   // dotted decimal
};

// The kept lines of OID file bytes, in file order, as UTF-8 "name:oid" with
// every space removed. A line is taken up to kOidLineMax bytes (and up to a
// NUL), trimmed at both ends, stripped of spaces, and kept when it is longer
// than one byte and its first ':' stands at byte 2 or later.
std::vector<std::string> ParseOidList(std::string_view bytes);
// The same for a file; a missing or unreadable file gives an empty list.
std::vector<std::string> LoadOidList(const std::string& path);

// Splits a kept line at its first ':'.
OidEntry SplitOidLine(std::string_view line);

}  // namespace corvane

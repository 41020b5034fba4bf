// OID-file line reader on arbitrary bytes: no crash, and every kept line
// obeys the line rule.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/OidList.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const std::string& line : ParseOidList(bytes)) {
    if (line.find(' ') != std::string::npos) __builtin_trap();
    OidEntry entry = SplitOidLine(line);
    if (entry.name.size() < 2 || entry.name.size() + 1 + entry.oid.size() != line.size()) __builtin_trap();
  }
  return 0;
}

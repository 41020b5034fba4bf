#include "map/AddressMatch.h"

#include <cstring>

namespace corvane {
namespace {

// Compares `part` (stored GBK bytes, spaces to be skipped) with `address`
// (already without spaces).
bool EqualSkippingSpaces(std::string_view part, std::string_view address) {
  size_t j = 0;
  for (char c : part) {
    if (c == ' ') continue;
    if (j >= address.size() || address[j] != c) return false;
    ++j;
  }
  return j == address.size();
}

}  // namespace

std::string WithoutSpaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

bool IsNoMatchText(std::string_view stripped) { return stripped.empty() || stripped == "*"; }

bool NodeHasAddress(const HOSTINFO& host, std::string_view address) {
  if (IsNoMatchText(address)) return false;
  // Addresses are ASCII; compare GBK bytes directly so that the walk over a
  // large map allocates nothing.
  for (int i = 0; i < AddrCount(host); ++i) {
    std::string_view slot = GbkView(host.addr[i].szAddr);
    // The common slot, one address without spaces: a plain comparison.
    if (slot == address) return true;
    if (!std::memchr(slot.data(), ',', slot.size()) && !std::memchr(slot.data(), ' ', slot.size())) continue;
    size_t start = 0;
    while (start <= slot.size()) {
      size_t comma = slot.find(',', start);
      if (comma == std::string_view::npos) comma = slot.size();
      if (EqualSkippingSpaces(slot.substr(start, comma - start), address)) return true;
      start = comma + 1;
    }
  }
  return false;
}

bool NodeMatchesList(const HOSTINFO& host, std::string_view list) {
  const std::string stripped = WithoutSpaces(list);
  if (IsNoMatchText(stripped)) return false;
  std::string_view rest(stripped);
  size_t start = 0;
  while (start <= rest.size()) {
    size_t comma = rest.find(',', start);
    if (comma == std::string_view::npos) comma = rest.size();
    std::string_view part = rest.substr(start, comma - start);
    if (!part.empty() && NodeHasAddress(host, part)) return true;
    start = comma + 1;
  }
  return false;
}

}  // namespace corvane

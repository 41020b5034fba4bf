/*
 * Finds map nodes by a piece of their name or of one of their addresses, ignoring ASCII case and
 * blanks around the search text. NodeFinder remembers the text and the last hit, so repeated Next
 * calls step through the matches and wrap at the end of the list. Setting a new text starts over
 * from the first node.
 */
#include "map/NodeFind.h"

#include <algorithm>

namespace corvane {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Folded(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), Lower);
  return out;
}

std::string_view Trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Only the haystack is folded here; the needle must already be in lower case.
bool Contains(const std::string& haystack, const std::string& needle) {
  return Folded(haystack).find(needle) != std::string::npos;
}

}  // namespace

bool NodeMatchesFind(const MapNode& node, std::string_view text) {
  const std::string needle = Folded(Trimmed(text));
  if (needle.empty()) return false;
  if (Contains(GetText(node.szName), needle)) return true;
  for (int i = 0; i < AddrCount(node); ++i)
    if (Contains(GetText(node.addr[i].szAddr), needle)) return true;
  return false;
}

void NodeFinder::SetText(std::string_view text) {
  text_ = std::string(text);
  last_ = nullptr;
}

NodePtr NodeFinder::Next(const std::vector<NodePtr>& nodes) {
  const auto at = last_ ? std::find(nodes.begin(), nodes.end(), last_) : nodes.end();
  // With the last hit at index 2 of 5, the scan tries 3, 4, 0, 1, 2, so a sole match is found
  // again. A last hit no longer in the list restarts at 0.
  const size_t start = at == nodes.end() ? 0 : static_cast<size_t>(at - nodes.begin()) + 1;
  for (size_t k = 0; k < nodes.size(); ++k) {
    const NodePtr& node = nodes[(start + k) % nodes.size()];
    if (NodeMatchesFind(*node, text_)) {
      last_ = node;
      return node;
    }
  }
  last_ = nullptr;
  return nullptr;
}

}  // namespace corvane

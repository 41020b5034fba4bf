// Finding nodes on a map by part of their name or of one of their
// addresses ("查找节点", Ctrl+F and F3). The text is trimmed; letters match
// regardless of case; an empty text matches nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "map/MapNode.h"

namespace corvane {

bool NodeMatchesFind(const MapNode& node, std::string_view text);

// Walks the matches of one text in map order, wrapping at the end. It keeps
// the node found last, not an index, so nodes added between two steps do
// not make it skip or repeat one (once that node is deleted it starts over).
class NodeFinder {
 public:
  // A new text: the next step starts from the top of the map.
  void SetText(std::string_view text);
  const std::string& Text() const { return text_; }
  // The first match after the one found last (or the first one); null when
  // nothing matches.
  NodePtr Next(const std::vector<NodePtr>& nodes);

 private:
  std::string text_;
  NodePtr last_;
};

}  // namespace corvane

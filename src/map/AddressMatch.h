// Matching of node address lists. Spaces are ignored on both sides. A
// single address matches a list when it equals one of the list's parts (the
// texts between ","); a list matches a list when one of its parts matches.
// An empty text or "*" matches nothing, and empty parts are never matched.
#pragma once

#include <string>
#include <string_view>

#include "map/NodeRecords.h"

namespace corvane {

// `text` without spaces.
std::string WithoutSpaces(std::string_view text);

// Whether the single address `address` (spaces removed by the caller) is one
// of the parts of the node's address list.
bool NodeHasAddress(const HOSTINFO& host, std::string_view address);

// Whether some part of `list` (UTF-8, spaces allowed) is one of the node's
// addresses.
bool NodeMatchesList(const HOSTINFO& host, std::string_view list);

// A text that can never match: empty or "*" once spaces are removed.
bool IsNoMatchText(std::string_view strippedText);

}  // namespace corvane

// The JSON form of a map (mbtool map dump / build): one object with
// result, version, background, nodes, current, preset, history and links.
// Texts are UTF-8.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "map/NetMap.h"

namespace corvane {

// Receives the JSON form in pieces, in order.
using JsonSink = std::function<void(std::string_view)>;

// The map as loaded, with the load result and the file's version number,
// handed to `write` a node or a link at a time: the whole text is never held.
void WriteMapJson(const CNetMap& map, int result, int version, const JsonSink& write);
// The same text as one string.
std::string DumpMapJson(const CNetMap& map, int result, int version);

// Fills an empty map from JSON of the same shape (result and version are
// ignored; missing fields are zero; nodes with id 0 are numbered as new
// nodes are). False with `error` set when the text is not such a map: bad
// JSON, an unknown field, a wrong type, a text too long for its field or
// not representable in GBK, a duplicate or reserved id, more than 8
// addresses, a path or link id that names no node, a refused link.
bool BuildMapFromJson(std::string_view json, CNetMap& map, std::string& error);

}  // namespace corvane

/*
 * Turns a map into JSON text and builds a map from such text. Writing goes from WriteMapJson
 * through Members, which hands short pieces to the caller's sink, while NodeJson and IdList make
 * the values. Reading starts in BuildMapFromJson: a parser callback passes each node element to
 * Node and appends the record to the map, and the paths and links are resolved by id once parsing
 * is over and all nodes have ids. The key names in NodeJson and in Node must agree, because a key
 * that the reader does not know is refused. Reading helpers report a problem by throwing
 * BuildError, which ends up as the error text.
 */
#include "map/MapJson.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

namespace corvane {
namespace {

using json = nlohmann::ordered_json;

// Printable ASCII is written as a one-character text and other values as a number: 62 gives ">",
// 10 stays 10. Monitor accepts both forms, so the value survives a round trip.
json CondValue(int32_t cond) {
  if (cond >= 0x20 && cond < 0x7F) return std::string(1, static_cast<char>(cond));
  return cond;
}

json NodeJson(const MapNode& n) {
  json addrs = json::array();
  // The length of this list is what Node stores back as nAddrCount, so no separate count is
  // written.
  for (int i = 0; i < AddrCount(n); ++i) addrs.push_back(GetText(n.addr[i].szAddr));
  json monitors = json::array();
  for (const auto& m : n.snmpMon)
    monitors.push_back({{"name", GetText(m.szName)},
                        {"oid", GetText(m.szOid)},
                        {"threshold", m.nThreshold},
                        {"cond", CondValue(m.nCond)}});
  // The library makes an object of a braced list only when each element is a pair that starts with
  // a text. The four plain numbers of "rect" therefore become an array.
  return json{{"id", n.nId},
              {"name", GetText(n.szName)},
              {"type", n.nType},
              {"addrs", addrs},
              {"rect", {n.rcIcon.left, n.rcIcon.top, n.rcIcon.right, n.rcIcon.bottom}},
              {"locked", n.bLocked},
              {"routeTarget", n.bRouteTarget},
              {"crPath", n.crPath},
              {"hop", n.nHop},
              {"rtt", n.nRtt},
              {"tcp", n.bTcpCheck},
              {"port", n.nTcpPort},
              {"noPing", n.bNoPing},
              {"noAlarm", n.bNoAlarm},
              {"snmpCheck", n.bSnmpCheck},
              {"community", GetText(n.szCommunity)},
              {"customIcon", n.nCustomIcon},
              {"iconName", GetText(n.szIconName)},
              {"location", GetText(n.szLocation)},
              {"description", GetText(n.szDescription)},
              {"deviceNo", GetText(n.szDeviceNo)},
              {"alarmAddr", GetText(n.szAlarmAddr)},
              {"monitors", monitors}};
}

// Null entries are skipped, so the list can be shorter than the path it came from.
json IdList(const std::vector<NodePtr>& list) {
  json ids = json::array();
  for (const auto& n : list)
    if (n) ids.push_back(n->nId);
  return ids;
}

// The members of the top-level object written one by one, laid out as
// json::dump(2) lays out the whole document: a list member is written an
// element at a time, so no more than one element is ever held as JSON.
class Members {
 public:
  // Only a reference to the sink is kept, so the sink must outlive this object.
  explicit Members(const JsonSink& write) : write_(write) {}
  void Member(std::string_view key, const json& value) {
    Key(key);
    write_(Indented(value, "  "));
  }
  template <typename Items, typename ToJson>
  void List(std::string_view key, const Items& list, ToJson toJson) {
    Key(key);
    // dump(2) prints an empty array as "[]" on one line, so this case can't go through the loop's
    // line breaks.
    if (list.empty()) {
      write_("[]");
      return;
    }
    write_("[\n");
    bool first = true;
    for (const auto& item : list) {
      // The comma goes before each element but the first, so the loop needs no look-ahead for the
      // last one.
      write_(first ? "    " : ",\n    ");
      first = false;
      write_(Indented(toJson(item), "    "));
    }
    write_("\n  ]");
  }
  // The opening brace comes with the first key, so at least one Member or List call must come
  // before this.
  void Close() { write_("\n}\n"); }

 private:
  // `value` as dump(2) prints it `pad` deep: every line after the first is
  // moved right by `pad` (texts hold no raw line breaks, dump escapes them).
  static std::string Indented(const json& value, std::string_view pad) {
    const std::string text = value.dump(2, ' ', false, json::error_handler_t::replace);
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
      out += c;
      if (c == '\n') out += pad;
    }
    return out;
  }
  void Key(std::string_view key) {  // our own keys: plain ASCII
    write_(first_ ? "{\n  \"" : ",\n  \"");
    first_ = false;
    write_(key);
    write_("\": ");
  }
  const JsonSink& write_;
  bool first_ = true;
};

// Reading with a path in every error ("nodes[3].name: ...").
struct BuildError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Being noreturn, it lets callers use it as the last branch of a check and go on as if the value
// were good.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw BuildError(where + ": " + what);
}

// Takes true and false as 1 and 0, and refuses fractions, even 3.0. An unsigned value above
// INT64_MAX is capped first, since a plain cast could turn it negative; the cap still lies above
// every `hi` passed in here, so the range check refuses it.
int64_t Integer(const json& v, const std::string& where, int64_t lo, int64_t hi) {
  int64_t x = 0;
  if (v.is_boolean())
    x = v.get<bool>() ? 1 : 0;
  else if (v.is_number_integer())
    x = v.is_number_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(v.get<uint64_t>(), INT64_MAX))
                               : v.get<int64_t>();
  else
    Fail(where, "not an integer");
  if (x < lo || x > hi) Fail(where, "out of range " + std::to_string(lo) + ".." + std::to_string(hi));
  return x;
}

int32_t Int32(const json& v, const std::string& where) {
  return static_cast<int32_t>(Integer(v, where, INT32_MIN, INT32_MAX));
}

// N is deduced from the field, and the limit counts GBK bytes, not characters: a char[16] takes 15
// bytes, which is 7 two-byte characters. A text that is too long is refused, not cut.
template <size_t N>
void Text(const json& v, char (&field)[N], const std::string& where) {
  if (!v.is_string()) Fail(where, "not a text");
  bool lossy = false;
  const std::string gbk = Utf8ToGbk(v.get<std::string>(), &lossy);
  if (lossy) Fail(where, "text not representable in GBK");
  if (gbk.size() > N - 1) Fail(where, "text longer than " + std::to_string(N - 1) + " bytes (GBK)");
  SetGbk(field, gbk);
}

void Monitor(const json& v, SNMPMONITOR& m, const std::string& where) {
  if (!v.is_object()) Fail(where, "not an object");
  for (const auto& [key, value] : v.items()) {
    const std::string at = where + "." + key;
    if (key == "name")
      Text(value, m.szName, at);
    else if (key == "oid")
      Text(value, m.szOid, at);
    else if (key == "threshold")
      m.nThreshold = Int32(value, at);
    else if (key == "cond") {
      if (value.is_string()) {
        const std::string c = value.get<std::string>();
        // The size is in UTF-8 bytes, so only an ASCII character passes; ">" is stored as 62.
        if (c.size() != 1) Fail(at, "one character expected");
        m.nCond = static_cast<unsigned char>(c[0]);
      } else {
        m.nCond = Int32(value, at);
      }
    } else {
      Fail(at, "unknown field");
    }
  }
}

// Starts from a zeroed record, so a key left out means zero or an empty text. Flags go through
// Int32 and may be given as true/false or as numbers.
HOSTINFO Node(const json& v, const std::string& where) {
  if (!v.is_object()) Fail(where, "not an object");
  HOSTINFO h = ZeroHostInfo();
  for (const auto& [key, value] : v.items()) {
    const std::string at = where + "." + key;
    if (key == "id") {
      h.nId = Int32(value, at);
      if (h.nId != 0 && h.nId < kFirstNodeId) Fail(at, "ids are 0 (new) or 256 and up");
    } else if (key == "name") {
      Text(value, h.szName, at);
    } else if (key == "type") {
      h.nType = Int32(value, at);
    } else if (key == "addrs") {
      if (!value.is_array()) Fail(at, "not a list");
      // Checked before the loop because i indexes the fixed array h.addr.
      if (value.size() > kMaxNodeAddrs) Fail(at, "more than 8 addresses");
      for (size_t i = 0; i < value.size(); ++i) {
        Text(value[i], h.addr[i].szAddr, at + "[" + std::to_string(i) + "]");
        // The search runs over GBK bytes. The second byte of a GBK character is 0x40 or higher, so
        // it can't be mistaken for a comma (0x2C).
        if (GbkView(h.addr[i].szAddr).find(',') != std::string_view::npos)
          Fail(at + "[" + std::to_string(i) + "]", "an address holds no ','");
      }
      h.nAddrCount = static_cast<int32_t>(value.size());
    } else if (key == "rect") {
      if (!value.is_array() || value.size() != 4) Fail(at, "[left, top, right, bottom] expected");
      h.rcIcon = {Int32(value[0], at), Int32(value[1], at), Int32(value[2], at), Int32(value[3], at)};
    } else if (key == "locked") {
      h.bLocked = Int32(value, at);
    } else if (key == "routeTarget") {
      h.bRouteTarget = Int32(value, at);
    } else if (key == "crPath") {
      // An unsigned 32-bit field: Int32 would refuse values above 2147483647.
      h.crPath = static_cast<uint32_t>(Integer(value, at, 0, UINT32_MAX));
    } else if (key == "hop") {
      h.nHop = Int32(value, at);
    } else if (key == "rtt") {
      h.nRtt = Int32(value, at);
    } else if (key == "tcp") {
      h.bTcpCheck = Int32(value, at);
    } else if (key == "port") {
      h.nTcpPort = static_cast<int32_t>(Integer(value, at, 0, 65535));
    } else if (key == "noPing") {
      h.bNoPing = Int32(value, at);
    } else if (key == "noAlarm") {
      h.bNoAlarm = Int32(value, at);
    } else if (key == "snmpCheck") {
      h.bSnmpCheck = Int32(value, at);
    } else if (key == "community") {
      Text(value, h.szCommunity, at);
    } else if (key == "customIcon") {
      h.nCustomIcon = Int32(value, at);
    } else if (key == "iconName") {
      Text(value, h.szIconName, at);
    } else if (key == "location") {
      Text(value, h.szLocation, at);
    } else if (key == "description") {
      Text(value, h.szDescription, at);
    } else if (key == "deviceNo") {
      Text(value, h.szDeviceNo, at);
    } else if (key == "alarmAddr") {
      Text(value, h.szAlarmAddr, at);
    } else if (key == "monitors") {
      if (!value.is_array()) Fail(at, "not a list");
      // Fewer entries than slots are fine; the remaining slots stay zero.
      if (value.size() > kSnmpMonitorCount) Fail(at, "more than 3 monitors");
      for (size_t i = 0; i < value.size(); ++i)
        Monitor(value[i], h.snmpMon[i], at + "[" + std::to_string(i) + "]");
    } else {
      Fail(at, "unknown field");
    }
  }
  return h;
}

}  // namespace

// Each list is fetched by its own call and lives until its member is written. A link becomes the
// pair [first id, second id].
void WriteMapJson(const CNetMap& map, int result, int version, const JsonSink& write) {
  Members out(write);
  out.Member("result", result);
  out.Member("version", version);
  out.Member("background", map.Background());
  out.List("nodes", map.Nodes(), [](const NodePtr& n) { return NodeJson(*n); });
  out.Member("current", IdList(map.CurrentPath()));
  out.Member("preset", IdList(map.PresetPath()));
  out.Member("history", IdList(map.HistoryPath()));
  out.List("links", map.Links(), [](const LinkPtr& l) { return json::array({l->first->nId, l->second->nId}); });
  out.Close();
}

std::string DumpMapJson(const CNetMap& map, int result, int version) {
  std::string text;
  WriteMapJson(map, result, version, [&](std::string_view piece) { text.append(piece); });
  return text;
}

// Nodes enter the map during parsing, so after a false return the map can hold part of the content
// and should be discarded.
bool BuildMapFromJson(std::string_view text, CNetMap& map, std::string& error) {
  try {
    // Each element of the node list is made a node as soon as it is parsed
    // and dropped from the document, which so never holds the whole list
    // beside the map. Depth 1 is the top object's members, 2 the list's
    // elements.
    std::set<std::string> seen;
    // nextIsNodeList remembers that the last top-level key was "nodes"; inNodeList is true only
    // once that member has turned out to be an array.
    bool topIsObject = false, inNodeList = false, nextIsNodeList = false;
    std::set<int32_t> ids;
    std::vector<NodePtr> added;
    using Event = json::parse_event_t;
    const json::parser_callback_t eachNode = [&](int depth, Event event, json& parsed) {
      if (depth == 0 && event == Event::object_start) topIsObject = true;
      if (depth == 1 && event == Event::key && topIsObject) {
        static const std::set<std::string> known{"result",  "version", "background", "nodes",
                                                 "current", "preset",  "history",    "links"};
        const std::string key = parsed.get<std::string>();
        if (!known.count(key)) Fail(key, "unknown field");
        // The document object would not show a repeated key afterwards, so it is caught here.
        if (!seen.insert(key).second) Fail(key, "given twice");
        nextIsNodeList = key == "nodes";
        // Without this reset, the elements of a list after "nodes", such as the ids in "current",
        // would be read as nodes.
        inNodeList = false;
      } else if (depth == 1 && event == Event::array_start) {
        inNodeList = nextIsNodeList;
      } else if (depth == 2 && inNodeList &&
                 (event == Event::object_end || event == Event::array_end || event == Event::value)) {
        // Each element is either added or ends the build, so added.size() is the index of the
        // current one. Scalars and arrays get here too: [5] gives "nodes[0]: not an object".
        const std::string where = "nodes[" + std::to_string(added.size()) + "]";
        const HOSTINFO h = Node(parsed, where);
        // Id 0 is left out of the set, so several new nodes can stand in one list.
        if (h.nId != 0 && !ids.insert(h.nId).second)
          Fail(where + ".id", "duplicate id " + std::to_string(h.nId));
        added.push_back(map.AppendRecord(h));
        // False makes the parser drop the element; "nodes" itself stays in the document as an
        // array.
        return false;
      }
      return true;
    };
    // Paths and links are read from the finished document, so they may stand before "nodes" in the
    // text.
    json doc = json::parse(text.begin(), text.end(), eachNode);
    if (!doc.is_object()) Fail("map", "a JSON object expected");
    if (doc.contains("background")) {
      // The detour through a local field applies Text's GBK and length checks; the result is
      // turned back because SetBackground takes UTF-8.
      char field[kBackgroundSize];
      Text(doc["background"], field, "background");
      map.SetBackground(GbkToUtf8(GbkView(field)));
    }
    if (doc.contains("nodes") && !doc["nodes"].is_array()) Fail("nodes", "not a list");
    // New nodes take the next free ids once every given id is known.
    for (const auto& n : added) map.NumberNode(*n);
    auto lookup = [&](const json& v, const std::string& where) {
      NodePtr n = map.FindById(Int32(v, where));
      if (!n) Fail(where, "names no node");
      return n;
    };
    for (const char* name : {"current", "preset", "history"}) {
      // Must come before doc[name], which would insert a null member for a missing key.
      if (!doc.contains(name)) continue;
      const json& list = doc[name];
      if (!list.is_array()) Fail(name, "not a list");
      std::vector<NodePtr> path;
      for (size_t i = 0; i < list.size(); ++i)
        path.push_back(lookup(list[i], std::string(name) + "[" + std::to_string(i) + "]"));
      // The kind is chosen by the first letter of the name, and anything but 'c' or 'p' means
      // history, so the names in this loop need distinct first letters.
      map.SetPath(name[0] == 'c'   ? CNetMap::PathKind::kCurrent
                  : name[0] == 'p' ? CNetMap::PathKind::kPreset
                                   : CNetMap::PathKind::kHistory,
                  std::move(path));
    }
    if (doc.contains("links")) {
      const json& links = doc["links"];
      if (!links.is_array()) Fail("links", "not a list");
      for (size_t i = 0; i < links.size(); ++i) {
        const std::string where = "links[" + std::to_string(i) + "]";
        if (!links[i].is_array() || links[i].size() != 2) Fail(where, "[first id, second id] expected");
        NodePtr a = lookup(links[i][0], where + "[0]"), b = lookup(links[i][1], where + "[1]");
        if (!map.AddLink(a, b))
          Fail(where, "refused: same node, second node is the local node, or the two are linked already");
      }
    }
    return true;
  } catch (const BuildError& e) {
    // Thrown by the helpers, also from inside the parser callback; the text already starts with
    // the path of the bad value.
    error = e.what();
  } catch (const json::exception& e) {
    // Covers syntax errors and the library's type errors. Other exceptions, such as
    // std::bad_alloc, pass on to the caller.
    error = std::string("bad JSON: ") + e.what();
  }
  return false;
}

}  // namespace corvane

/*
 * Checks the JSON form of a map in both directions: text is built into a CNetMap, saved and loaded
 * as a map file, and dumped as text again. Dumps are compared as exact strings, so key order,
 * indentation and escaping count as much as the values. Bad input must be refused with a message
 * that says where the trouble is. Maps are built on the fixture's settings object, and files are
 * written only to its temporary folder, while the demo map is read from the source tree.
 */
#include "map/MapJson.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "MapTestSupport.h"

namespace corvane::test {
namespace {

class MapJson : public MapTest {};

// Id 0 asks for a new number; with 256 and 300 given, that node becomes 257. Node 300 has no name,
// so optional fields are covered too.
const char* kInventory = R"({
  "background": "bg/楼层.jpg",
  "nodes": [
    {"id": 256, "name": "本机", "type": 166, "addrs": ["127.0.0.1"], "rect": [20, 84, 52, 116]},
    {"id": 0, "name": "网关", "addrs": ["127.0.0.2", "127.0.0.20"], "rect": [200, 84, 232, 116],
     "routeTarget": 1, "tcp": 1, "port": 1, "locked": true, "iconName": "router", "location": "机房",
     "monitors": [{"name": "uptime", "oid": "1.3.6.1.2.1.1.3.0", "threshold": 100, "cond": ">"}]},
    {"id": 300, "addrs": ["127.0.0.3"], "rect": [300, 84, 332, 116], "rtt": -1}
  ],
  "current": [256, 300],
  "preset": [300],
  "links": [[256, 300]]
})";

TEST_F(MapJson, BuildsSavesLoadsAndDumps) {
  CNetMap built(*settings);
  std::string error;
  ASSERT_TRUE(BuildMapFromJson(kInventory, built, error)) << error;
  auto nodes = built.Nodes();
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[1]->nId, 257);  // numbered as a new node, past the given ids
  EXPECT_EQ(built.LocalNode(), nodes[0]);
  // A condition given as text is stored as its character code.
  EXPECT_EQ(nodes[1]->snmpMon[0].nCond, '>');
  ASSERT_TRUE(built.Save(Path("inv.mbd")));

  CNetMap loaded(*settings);
  const MapLoadResult load = loaded.Load(Path("inv.mbd"));
  // Describe adds ", ends early" to a partial load, so this exact text also proves that the file
  // was read whole.
  ASSERT_EQ(Describe(load), "3 records");
  const int result = LoadResultNumber(load);
  const std::string dump = DumpMapJson(loaded, result, kMapVersion);
  for (const char* piece :
       {"\"result\": 3", "\"version\": 20130208", "\"background\": \"bg/楼层.jpg\"", "\"name\": \"网关\"",
        "\"addrs\": [\n        \"127.0.0.2\",\n        \"127.0.0.20\"\n      ]", "\"location\": \"机房\"",
        "\"cond\": \">\"", "\"rtt\": -1", "\"current\": [\n    256,\n    300\n  ]", "\"history\": []"}) {
    EXPECT_NE(dump.find(piece), std::string::npos) << piece << "\n" << dump;
  }
  // The dump builds the same map again.
  CNetMap again(*settings);
  // The dump carries "result" and "version" besides the map, so the builder has to accept both
  // keys.
  ASSERT_TRUE(BuildMapFromJson(dump, again, error)) << error;
  EXPECT_EQ(DumpMapJson(again, result, kMapVersion), dump);
}

// The dump is written a node at a time; its text must be what a dump of the
// whole document at once prints, for lists with and without elements, nested
// lists and texts that need escaping.
// Nodes are taken from the node list only, wherever it stands.
TEST_F(MapJson, ObjectsOutsideTheNodeListAreNoNodes) {
  CNetMap map(*settings);
  std::string error;
  // Objects with ids stand both before and after the node list. If either were taken for a node,
  // 300 or 301 would turn up in the ids below.
  ASSERT_TRUE(BuildMapFromJson(R"({"result": [{"id": 300}], "nodes": [{"id": 256}, {"id": 257}],
                                   "version": {"a": {"id": 301}}, "links": [[256, 257]]})",
                               map, error))
      << error;
  std::vector<int> ids;
  for (const auto& n : map.Nodes()) ids.push_back(n->nId);
  EXPECT_EQ(ids, (std::vector<int>{256, 257}));
  EXPECT_EQ(map.Links().size(), 1u);
}

TEST_F(MapJson, DumpIsLaidOutAsTheWholeDocument) {
  // From an empty map up to quotes, a backslash, a tab, a line break and a control character, with
  // an empty address list, a numeric condition and a history that repeats 257.
  const char* maps[] = {
      "{}",
      R"({"nodes": [{"id": 256, "type": 166}]})",
      kInventory,
      R"({"background": "a\"b\\c\td", "nodes": [{"id": 256, "addrs": [],
          "description": "line\nbreak \u0001 引号\"", "monitors": [{"cond": 7}, {"cond": "<"}]},
          {"id": 257}], "history": [257, 256, 257], "links": [[256, 257]]})",
  };
  for (const char* text : maps) {
    CNetMap map(*settings);
    std::string error;
    ASSERT_TRUE(BuildMapFromJson(text, map, error)) << error;
    std::string pieces;
    int count = 0;
    // The result number 4 is only printed; it need not match the number of nodes. Each piece is
    // copied at once, so no view outlives its call.
    WriteMapJson(map, 4, kMapVersion, [&](std::string_view piece) {
      pieces.append(piece);
      ++count;
    });
    // The ordered type keeps keys as they were written; plain nlohmann::json would sort them and
    // the reprinted text would differ.
    const auto whole = nlohmann::ordered_json::parse(pieces);
    EXPECT_EQ(pieces, whole.dump(2) + "\n") << text;
    EXPECT_EQ(DumpMapJson(map, 4, kMapVersion), pieces);
    // Strictly more pieces than nodes: at least one for the empty map, at least four for the three
    // nodes of kInventory.
    EXPECT_GT(count, static_cast<int>(map.NodeCount())) << "a node per piece at least";
  }
}

// Messages name the place with zero-based indexes, so nodes[1].nmae is the second node. Limits are
// passed narrowly: nine addresses against 8, a 49-character name against 47. A node of type 166 is
// refused as the second end of a link, though kInventory has one as the first end.
TEST_F(MapJson, RefusesWhatIsNoMap) {
  struct Case {
    const char* json;
    const char* error;  // a piece of the message
  } cases[] = {
      {"{", "bad JSON"},
      {"[]", "a JSON object expected"},
      {R"({"nodes": [{"nmae": "x"}]})", "nodes[0].nmae: unknown field"},
      {R"({"nodes": [{"id": 100}]})", "ids are 0 (new) or 256 and up"},
      {R"({"nodes": [{"id": 256}, {"id": 256}]})", "duplicate id 256"},
      {R"({"nodes": [{"name": "0123456789012345678901234567890123456789012345678"}]})", "longer than 47"},
      {R"({"nodes": [{"name": "😀"}]})", "not representable in GBK"},
      {R"({"nodes": [{"addrs": ["1","2","3","4","5","6","7","8","9"]}]})", "more than 8 addresses"},
      {R"({"nodes": [{"addrs": ["1,2"]}]})", "an address holds no ','"},
      {R"({"nodes": [{"port": 70000}]})", "out of range"},
      {R"({"nodes": [{"rect": [1, 2, 3]}]})", "[left, top, right, bottom] expected"},
      {R"({"nodes": [{"type": "x"}]})", "not an integer"},
      {R"({"nodes": [{"id": 256}], "current": [257]})", "current[0]: names no node"},
      {R"({"nodes": [{"id": 256}], "links": [[256, 256]]})", "links[0]: refused"},
      {R"({"nodes": [{"id": 256}, {"id": 257, "type": 166}], "links": [[256, 257]]})", "links[0]: refused"},
      {R"({"nodes": [{"id": 256}], "nodes": [{"id": 257}]})", "nodes: given twice"},
      {R"({"nodes": [{"id": 256}, 7]})", "nodes[1]: not an object"},
      {R"({"nodes": [[{"id": 256}]]})", "nodes[0]: not an object"},
      {R"({"nodes": {"a": {"id": 256}}})", "nodes: not a list"},
      {R"([[{"id": 256}]])", "a JSON object expected"},
      {R"({"nodes": [{"id": 256}], "links": [[256, 257]})", "bad JSON"},
      {R"({"current": [], "nodes": [{"id": 256}, {"id": 257, "nmae": 1}]})", "nodes[1].nmae: unknown field"},
  };
  for (const auto& c : cases) {
    // A new map for each case, so nothing left by one refusal can affect the next.
    CNetMap map(*settings);
    std::string error;
    EXPECT_FALSE(BuildMapFromJson(c.json, map, error)) << c.json;
    // An empty message fails here too, so a refusal without a reason does not pass.
    EXPECT_NE(error.find(c.error), std::string::npos) << c.json << " -> " << error;
  }
}

// The shipped demo map is the build of its JSON, and every address in it is
// a loopback address (tests and demos probe nothing else).
TEST_F(MapJson, DemoMapIsItsJsonAndLoopbackOnly) {
  const std::string data = std::string(CORVANE_SOURCE_DIR) + "/data/";
  CNetMap demo(*settings);
  const MapLoadResult load = demo.Load(data + "demo.mbd");
  ASSERT_TRUE(load && load->whole && load->records >= 2) << Describe(load);
  const int result = load->records;
  ASSERT_TRUE(demo.LocalNode());
  int tcpNodes = 0;
  for (const auto& node : demo.Nodes()) {
    // Without this a node with no addresses would skip the loop and pass unchecked.
    ASSERT_GT(AddrCount(*node), 0);
    for (int i = 0; i < AddrCount(*node); ++i) EXPECT_EQ(GetText(node->addr[i].szAddr).rfind("127.", 0), 0u);
    if (node->bTcpCheck) ++tcpNodes;
  }
  EXPECT_EQ(tcpNodes, 1);

  std::ifstream in(data + "demo.json");
  const std::string json((std::istreambuf_iterator<char>(in)), {});
  CNetMap built(*settings);
  std::string error;
  ASSERT_TRUE(BuildMapFromJson(json, built, error)) << error;
  // Goes through a file because the demo map did too, so both dumps below come from loaded maps.
  // The path is in the temporary folder, which leaves the shipped file untouched.
  ASSERT_TRUE(built.Save(Path("demo.mbd")));
  CNetMap rebuilt(*settings);
  ASSERT_EQ(Describe(rebuilt.Load(Path("demo.mbd"))), Describe(load));
  // Both dumps get the same result number, so a difference can only come from the maps.
  EXPECT_EQ(DumpMapJson(rebuilt, result, kMapVersion), DumpMapJson(demo, result, kMapVersion))
      << "data/demo.mbd is older than data/demo.json: rebuild it with mbtool map build";
}

}  // namespace
}  // namespace corvane::test

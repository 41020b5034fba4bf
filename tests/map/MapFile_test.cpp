#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <random>

#include "map/MapFile.h"
#include "MapTestSupport.h"
#include "map/NetMap.h"

namespace corvane::test {
namespace {

using Bytes = std::string;

void I32(Bytes& b, int32_t v) {
  for (int i = 0; i < 4; ++i) b += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
}

Bytes Record(int32_t id, int32_t type, const char* addr, int32_t rtt = 0) {
  HOSTINFO h = ZeroHostInfo();
  h.nId = id;
  h.nType = type;
  h.nRtt = rtt;
  h.rcIcon = {10, 20, 42, 52};
  SetText(h.addr[0].szAddr, addr);
  h.nAddrCount = 1;
  h.addr[0].nAvgRtt = 77;  // run-time result: cleared when read
  SetText(h.snmpMon[0].szValue, "stale");
  Bytes b(kHostInfoSize, '\0');
  StoreHostInfo(h, reinterpret_cast<unsigned char*>(b.data()));
  return b;
}

Bytes Header(int32_t version = kMapVersion, const char* background = "bg/x.jpg") {
  Bytes b;
  I32(b, version);
  Bytes bg(kBackgroundSize, '\0');
  bg.replace(0, std::strlen(background), background);
  return b + bg;
}

Bytes EndRecord() {
  Bytes b(kHostInfoSize, '\0');
  Bytes id, rtt;
  I32(id, kEndRecordId);
  I32(rtt, kEndRecordRtt);
  b.replace(0, 4, id);
  b.replace(40, 4, rtt);
  return b;
}

Bytes Ids(std::initializer_list<int32_t> ids) {
  Bytes b;
  for (int32_t id : ids) I32(b, id);
  return b;
}

// local 256, nodes 257 and 258; current 256 257 258, preset 257, history
// 258 999 257, links 256-257 and 257-258.
Bytes GoodMap() {
  return Header() + Record(256, kNodeTypeLocal, "127.0.0.1") + Record(257, 0, "127.0.0.2", -1) +
         Record(258, 0, "127.0.0.3") + EndRecord() + Ids({256, 257, 258, 228}) + Ids({257, 232}) +
         Ids({258, 999, 257, 234}) + Ids({256, 257, 257, 258, 220, 220});
}

std::vector<int> IdsOf(const std::vector<NodePtr>& nodes) {
  std::vector<int> ids;
  for (const auto& n : nodes) ids.push_back(n->nId);
  return ids;
}

class MapFile : public MapTest {
 protected:
  std::string Write(const std::string& name, const Bytes& bytes) {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
  }
  Bytes Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(MapFile, LoadsAGoodMapAndClearsRunTimeResults) {
  CNetMap map(*settings);
  EXPECT_EQ(map.Load(Write("good.mbd", GoodMap())), 3);
  EXPECT_EQ(IdsOf(map.Nodes()), (std::vector<int>{256, 257, 258}));
  EXPECT_EQ(map.LocalNode()->nId, 256);
  EXPECT_EQ(map.PathStart(), map.LocalNode());
  EXPECT_EQ(IdsOf(map.CurrentPath()), (std::vector<int>{256, 257, 258}));
  EXPECT_EQ(IdsOf(map.PresetPath()), (std::vector<int>{257}));
  EXPECT_EQ(IdsOf(map.HistoryPath()), (std::vector<int>{258, 257}));  // 999 names no node
  ASSERT_EQ(map.Links().size(), 2u);
  EXPECT_EQ(map.Background(), "bg/x.jpg");
  auto n = map.FindById(257);
  EXPECT_EQ(n->nRtt, -1);
  EXPECT_EQ(n->addr[0].nAvgRtt, 0);
  EXPECT_EQ(GetText(n->snmpMon[0].szValue), "");
}

// Every bad file gives its result and log line, and never reads out of
// bounds (the suite also runs under ASan).
TEST_F(MapFile, BadInput) {
  const Bytes good = GoodMap();
  const size_t records = 4 + 256;
  const size_t lists = records + 4 * kHostInfoSize;
  struct Case {
    const char* what;
    Bytes bytes;
    int result;
    const char* log;  // empty: none of the failure lines
    std::vector<int> nodes;
    size_t links;
  } cases[] = {
      {"empty", "", 0, "File is empty", {}, 0},
      {"inside the version", good.substr(0, 3), 0, "文件格式错误", {}, 0},
      {"version only", good.substr(0, 4), 0, "文件格式错误,背景读取失败", {}, 0},
      {"inside the background", good.substr(0, 100), 0, "", {}, 0},
      {"inside the first record", good.substr(0, records + 10), 1, "", {256}, 0},
      {"inside the second record", good.substr(0, records + kHostInfoSize + 2000), 2, "", {256, 257}, 0},
      {"no end record", good.substr(0, records + 3 * kHostInfoSize), 3, "", {256, 257, 258}, 0},
      {"inside the current path", good.substr(0, lists + 6), 3, "", {256, 257, 258}, 0},
      {"inside the links", good.substr(0, good.size() - 13), 3, "", {256, 257, 258}, 1},
      {"version below the oldest",
       Header(20101211) + Record(256, kNodeTypeLocal, "127.0.0.1"),
       0,
       "文件格式错误",
       {},
       0},
      {"older version",
       Header(20120315) + Record(256, kNodeTypeLocal, "127.0.0.1"),
       20120315,
       "文件格式错误",
       {},
       0},
      {"negative version", Header(-20130208), 0, "文件格式错误", {}, 0},
      {"lists without markers",
       Header() + Record(300, 0, "127.0.0.9") + EndRecord() + Ids({300, 300, 1, 2}),
       1,
       "",
       {300},
       0},
      {"ids naming no node, markers as ids",
       Header() + Record(300, 0, "127.0.0.9") + Record(301, 0, "127.0.0.8") + EndRecord() +
           Ids({232, 234, 220, 0, -1, 228}) + Ids({232}) + Ids({234}) +
           Ids({300, 5, 300, 999, 5, 301, 300, 301, 220, 220}),
       2,
       "",
       {300, 301},
       1},
  };
  for (const auto& c : cases) {
    echoes.clear();
    CNetMap map(*settings);
    const int result = map.Load(Write("bad.mbd", c.bytes));
    EXPECT_EQ(result, c.result) << c.what;
    if (*c.log) {
      EXPECT_TRUE(Echoed(c.log)) << c.what;
    }
    for (const char* failure : {"File is empty", "文件格式错误", "文件格式错误,背景读取失败"}) {
      if (std::string(failure) != c.log) {
        EXPECT_FALSE(Echoed(failure)) << c.what << ": " << failure;
      }
    }
    EXPECT_EQ(IdsOf(map.Nodes()), c.nodes) << c.what;
    EXPECT_EQ(map.Links().size(), c.links) << c.what;
    EXPECT_TRUE(map.CurrentPath().empty() || c.nodes.size() > 0) << c.what;
    // The same bytes from memory give the same result.
    CNetMap fromMemory(*settings);
    EXPECT_EQ(fromMemory.LoadBytes(c.bytes.data(), c.bytes.size()), c.result) << c.what;
  }
}

// Counts and coordinates of a record are outside input too.
TEST_F(MapFile, HostileRecordFieldsStayInBounds) {
  RecordingCanvas canvas;
  canvas.scrollX = 100;
  CNetMap map(*settings);
  map.SetCanvas(&canvas);
  Bytes bytes = Header();
  for (int32_t count : {INT32_MAX, -7}) {
    Bytes r = Record(300 + (count < 0), 0, "127.0.0.2");
    Bytes field;
    I32(field, count);
    r.replace(offsetof(HOSTINFO, nAddrCount), 4, field);
    I32(field = "", INT32_MAX);
    r.replace(offsetof(HOSTINFO, rcIcon), 4, field);
    r.replace(offsetof(HOSTINFO, rcIcon) + 8, 4, field);
    bytes += r;
  }
  ASSERT_EQ(map.Load(Write("hostile.mbd", bytes)), 2);
  auto nodes = map.Nodes();
  EXPECT_EQ(AddrCount(*nodes[0]), 8);
  EXPECT_EQ(AddrCount(*nodes[1]), 0);
  EXPECT_EQ(map.FindByAddress("127.0.0.2"), nodes[0]);
  map.DrawNodes();
  map.DrawRoadLine(nodes[0], nodes[1], PenStyle::kSolid, 1, 0, 1);
  EXPECT_TRUE(map.Save(Path("hostile-saved.mbd")));
  CNetMap back(*settings);
  ASSERT_EQ(back.Load(Path("hostile-saved.mbd")), 2);
  EXPECT_EQ(back.Nodes()[0]->nAddrCount, INT32_MAX);  // kept as it was stored
}

TEST_F(MapFile, MissingPathOrFile) {
  CNetMap map(*settings);
  EXPECT_EQ(map.Load(""), 0);
  EXPECT_TRUE(Echoed("文件名非法."));
  EXPECT_EQ(map.Load(Path("missing.mbd")), 0);
  EXPECT_TRUE(Echoed("打开mbd文件错误.."));
  echoes.clear();
  EXPECT_EQ(map.Load(folder.string()), 0);  // a folder is no map
  EXPECT_TRUE(Echoed("打开mbd文件错误.."));
}

TEST_F(MapFile, AnOlderVersionLeavesTheMapAsItWas) {
  CNetMap map(*settings);
  map.AddNode("127.0.0.5", 100, 100, 0, "kept", false, false);
  EXPECT_EQ(map.Load(Write("old.mbd", Header(20110101) + Record(256, 0, "127.0.0.9"))), 20110101);
  ASSERT_EQ(map.NodeCount(), 1u);
  EXPECT_EQ(GetText(map.Nodes()[0]->szName), "kept");
}

TEST_F(MapFile, RandomBytesNeverCrash) {
  std::mt19937 rng(20130208);
  for (int i = 0; i < 200; ++i) {
    Bytes b = i % 2 ? Header() : Bytes();
    const size_t n = rng() % (3 * kHostInfoSize);
    for (size_t k = 0; k < n; ++k) b += static_cast<char>(rng());
    CNetMap map(*settings);
    const int result = map.LoadBytes(b.data(), b.size());
    EXPECT_GE(result, 0);
  }
}

TEST_F(MapFile, OnlyTheLocalNodeSavesToTheMinimalFile) {
  RecordingCanvas canvas;
  CNetMap map(*settings);
  map.SetCanvas(&canvas);
  auto local = map.AddLocalNode("127.0.0.1", 100);
  map.CreateNode(local);
  ASSERT_TRUE(map.Save(Path("local.mbd")));
  EXPECT_TRUE(Echoed("文件保存完成 " + Path("local.mbd")));
  const Bytes file = Read(Path("local.mbd"));
  ASSERT_EQ(file.size(), 4u + 256 + 2 * 3428 + 12 + 8);
  EXPECT_EQ(file.substr(0, 4), Ids({kMapVersion}));
  EXPECT_EQ(file.substr(4 + 256 + 3428, 4), Ids({253}));
  EXPECT_EQ(file.substr(4 + 256 + 3428 + 40, 4), Ids({65534}));
  EXPECT_EQ(file.substr(file.size() - 20), Ids({228, 232, 234, 220, 220}));
}

TEST_F(MapFile, SaveMovesIconsByTheScrollPositionAndRoundTrips) {
  RecordingCanvas canvas;
  canvas.scrollX = 100;
  canvas.scrollY = 40;
  CNetMap map(*settings);
  map.SetCanvas(&canvas);
  auto local = map.AddLocalNode("127.0.0.1", 100);
  auto a = map.AddNode("127.0.0.2", 200, 116, 0, "网关", true, true);
  auto b = map.AddNode("127.0.0.3", 300, 116, 0, "b", false, false);
  map.SetBackground("bg/背景.jpg");
  map.SetPath(CNetMap::PathKind::kCurrent, {local, a, b});
  map.SetPath(CNetMap::PathKind::kHistory, {a});
  map.AddLink(a, b);
  ASSERT_TRUE(map.Save(Path("round.mbd")));

  CNetMap back(*settings);
  ASSERT_EQ(back.Load(Path("round.mbd")), 3);
  auto a2 = back.FindById(a->nId);
  EXPECT_EQ(a2->rcIcon, (RECT32{300, 140, 332, 172}));
  EXPECT_EQ(GetText(a2->szName), "网关");
  EXPECT_EQ(a2->bRouteTarget, 1);
  EXPECT_EQ(back.Background(), "bg/背景.jpg");
  EXPECT_EQ(IdsOf(back.CurrentPath()), IdsOf(map.CurrentPath()));
  EXPECT_EQ(IdsOf(back.HistoryPath()), (std::vector<int>{a->nId}));
  ASSERT_EQ(back.Links().size(), 1u);
  EXPECT_EQ(back.Links()[0]->first, a2);
}

TEST_F(MapFile, IdsReadFromAFileAreKeptAndNeverReused) {
  RecordingCanvas canvas;
  CNetMap map(*settings);
  map.SetCanvas(&canvas);
  ASSERT_EQ(map.Load(Write("ids.mbd", Header() + Record(256, 0, "127.0.0.2") + Record(257, 0, "127.0.0.3") +
                                          EndRecord())),
            2);
  auto fresh = map.AddNode("127.0.0.4", 100, 300, 0, "new", false, false);
  EXPECT_EQ(fresh->nId, 258);
}

TEST_F(MapFile, IdsBelowTheListRangeAreRenumberedSoListsSurviveASave) {
  // 228 and 220 are the current-path and link markers: written as ids, they
  // would end those lists early at the next load.
  CNetMap map(*settings);
  ASSERT_EQ(map.Load(Write("low.mbd", Header() + Record(256, kNodeTypeLocal, "127.0.0.1") +
                                          Record(228, 0, "127.0.0.2") + Record(220, 0, "127.0.0.3") + EndRecord())),
            3);
  auto a = map.FindByAddress("127.0.0.2"), b = map.FindByAddress("127.0.0.3");
  ASSERT_TRUE(a && b);
  EXPECT_GE(a->nId, kLowestListId);
  EXPECT_GE(b->nId, kLowestListId);
  EXPECT_NE(a->nId, b->nId);
  map.SetPath(CNetMap::PathKind::kCurrent, {map.LocalNode(), a, b});
  ASSERT_TRUE(map.AddLink(a, b));
  ASSERT_TRUE(map.Save(Path("low-saved.mbd")));
  CNetMap again(*settings);
  ASSERT_EQ(again.Load(Path("low-saved.mbd")), 3);
  EXPECT_EQ(IdsOf(again.CurrentPath()), (std::vector<int>{256, a->nId, b->nId}));
  EXPECT_EQ(again.Links().size(), 1u);
}

TEST_F(MapFile, AFileWithoutALocalNodeKeepsTheEnginesOne) {
  CNetMap map(*settings);
  auto local = map.AddLocalNode("127.0.0.1", 100);
  local->nId = 256;  // numbered before the load; the file uses 256 too
  ASSERT_EQ(map.Load(Write("nolocal.mbd", Header() + Record(256, 0, "127.0.0.2") + EndRecord())), 1);
  EXPECT_EQ(map.LocalNode(), local);
  ASSERT_EQ(map.NodeCount(), 2u);
  EXPECT_EQ(map.Nodes()[0], local);
  EXPECT_NE(local->nId, 256);
  EXPECT_EQ(map.FindById(256)->nType, 0);
  // A file with a local node replaces it.
  ASSERT_EQ(map.Load(Write("local.mbd", GoodMap())), 3);
  EXPECT_NE(map.LocalNode(), local);
  EXPECT_EQ(map.LocalNode()->nId, 256);
}

TEST_F(MapFile, AFailedSaveLeavesTheOldMap) {
  CNetMap map(*settings);
  for (int i = 0; i < 5; ++i)
    map.AddNode("127.0.0." + std::to_string(i + 2), 100, 100 + 50 * i, 0, "n", false, false);
  const std::string path = Write("keep.mbd", GoodMap());
  const Bytes before = Read(path);
  // A file size limit stands in for a full disk.
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 8192;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved = map.Save(path);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(saved);
  EXPECT_TRUE(Echoed("写入保存文件失败: " + path));
  EXPECT_EQ(Read(path), before);
  size_t files = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder)) ++files;
  EXPECT_EQ(files, 1u) << "no temporary file is left";
  // A folder that cannot be written.
  EXPECT_FALSE(map.Save(Path("no/such/folder.mbd")));
  EXPECT_TRUE(Echoed("打开保存文件失败."));
}

}  // namespace
}  // namespace corvane::test

/*
 * Checks how CNetMap loads and saves its binary map format, using byte images built by hand and so
 * independent of the code that writes them. Small builders put together a header, node records, an
 * end record and id lists; tests write these to a file or pass them from memory, then compare the
 * outcome text, the nodes, the paths and the links. Further tests save a map and load it again, or
 * make the save fail through a size limit or folder permissions. The fixture's settings hold the
 * node id counter that maps of one test share, and its echoes collect the log lines, so tests
 * clear the echoes before a check that an older line could satisfy.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <random>

#include "map/MapFile.h"
#include "../foundation/HostileFile.h"
#include "MapTestSupport.h"
#include "map/NetMap.h"

namespace corvane::test {
namespace {

using Bytes = std::string;

// Byte offsets of a stored node record, as the file format states them.
constexpr size_t kAtId = 0, kAtIconSlot = 24, kAtType = 36, kAtRtt = 40, kAtOwnerSlot = 132,
                 kAtAddrCount = 1648, kAtAddr = 1652, kAddrSlot = 84, kAddrResults = 48, kAtMonitors = 2328,
                 kMonitorSlot = 360, kMonitorValue = 96, kMonitorValueSize = 256;

// Writes the value with its lowest byte first, whatever the byte order of the host. The cast to
// unsigned makes the shifts well defined for negative values: -7 is stored as F9 FF FF FF. The
// four bytes must exist already, as nothing here grows the string.
void Put(Bytes& b, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
}

// Grows the string by four bytes before Put fills them, since Put only overwrites.
void I32(Bytes& b, int32_t v) {
  b.append(4, '\0');
  Put(b, b.size() - 4, v);
}

// A stored node: id, kind, one address, its icon at (10, 20)-(42, 52). Every
// run-time byte holds a leftover that a load must clear: the two pointer
// slots, the results (bytes 48 to 83) of all 8 address slots and the values
// of the 3 monitors.
Bytes Record(int32_t id, int32_t type, const char* addr, int32_t rtt = 0) {
  // Starting from zeros means that each field not set below is zero and that the address text is
  // followed by a NUL.
  Bytes b(kHostInfoSize, '\0');
  Put(b, kAtId, id);
  Put(b, 4, 10);
  Put(b, 8, 20);
  Put(b, 12, 42);
  Put(b, 16, 52);
  Put(b, kAtType, type);
  Put(b, kAtRtt, rtt);
  Put(b, kAtAddrCount, 1);
  // Replaces as many bytes as it writes, so the record keeps its size and the fields behind the
  // address do not move.
  b.replace(kAtAddr, std::strlen(addr), addr);
  Put(b, kAtIconSlot, 0x11111111);
  Put(b, kAtOwnerSlot, 0x22222222);
  // The leftovers differ by slot and offset and are never zero: slot 0 starts with 1048 and slot 7
  // ends with 1780. A slot that a load forgets to clear therefore shows up in the comparison with
  // Cleared.
  for (size_t slot = 0; slot < kMaxNodeAddrs; ++slot)
    for (size_t at = kAddrResults; at < kAddrSlot; at += 4)
      Put(b, kAtAddr + slot * kAddrSlot + at, static_cast<int32_t>(1000 + 100 * slot + at));
  for (size_t m = 0; m < kSnmpMonitorCount; ++m)
    b.replace(kAtMonitors + m * kMonitorSlot + kMonitorValue, 5, "stale");
  return b;
}

// The record as a loaded map keeps it: every run-time byte zero.
Bytes Cleared(Bytes b) {
  // Touches the same places that Record fills with leftovers. When a run-time field is added to
  // the format, both functions must change together or the whole-record comparisons fail.
  Put(b, kAtIconSlot, 0);
  Put(b, kAtOwnerSlot, 0);
  for (size_t slot = 0; slot < kMaxNodeAddrs; ++slot)
    b.replace(kAtAddr + slot * kAddrSlot + kAddrResults, kAddrSlot - kAddrResults, kAddrSlot - kAddrResults,
              '\0');
  for (size_t m = 0; m < kSnmpMonitorCount; ++m)
    b.replace(kAtMonitors + m * kMonitorSlot + kMonitorValue, kMonitorValueSize, kMonitorValueSize, '\0');
  return b;
}

// Turns a loaded node back into its stored bytes, so that one comparison covers the complete
// record and not just the fields a test names.
Bytes Image(const HOSTINFO& host) {
  Bytes b(kHostInfoSize, '\0');
  StoreHostInfo(host, reinterpret_cast<unsigned char*>(b.data()));
  return b;
}

// Gives 260 bytes: the version in 4 and the background name in 256, padded with NULs. The name
// must be shorter than its field, or the replace would lengthen the header and shift the records.
Bytes Header(int32_t version = 20130208, const char* background = "bg/x.jpg") {
  Bytes b;
  I32(b, version);
  Bytes bg(kBackgroundSize, '\0');
  bg.replace(0, std::strlen(background), background);
  return b + bg;
}

// nId 253 and nRtt 65534, every other byte zero.
Bytes EndRecord() {
  Bytes b(kHostInfoSize, '\0');
  Put(b, kAtId, 253);
  Put(b, kAtRtt, 65534);
  return b;
}

// Lists carry no count. The caller must append the closing marker itself: 228 for the current
// path, 232 for the preset path, 234 for the history, and a pair starting with 220 for the links.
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

// Keeps the order of the nodes, so comparing two results also compares the order of a path.
std::vector<int> IdsOf(const std::vector<NodePtr>& nodes) {
  std::vector<int> ids;
  for (const auto& n : nodes) ids.push_back(n->nId);
  return ids;
}

class MapFile : public MapTest {
 protected:
  std::string Write(const std::string& name, const Bytes& bytes) {
    // The stream is a temporary that is closed at the end of this statement, so the bytes are in
    // the file before the path is handed to a reader. An existing file of that name is emptied
    // first.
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
  EXPECT_EQ(Describe(map.Load(Write("good.mbd", GoodMap()))), "3 records");
  EXPECT_EQ(IdsOf(map.Nodes()), (std::vector<int>{256, 257, 258}));
  EXPECT_EQ(map.LocalNode()->nId, 256);
  EXPECT_EQ(map.PathStart(), map.LocalNode());
  EXPECT_EQ(IdsOf(map.CurrentPath()), (std::vector<int>{256, 257, 258}));
  EXPECT_EQ(IdsOf(map.PresetPath()), (std::vector<int>{257}));
  EXPECT_EQ(IdsOf(map.HistoryPath()), (std::vector<int>{258, 257}));  // 999 names no node
  ASSERT_EQ(map.Links().size(), 2u);
  EXPECT_EQ(map.Background(), "bg/x.jpg");
  // Every stored byte is kept but the run-time ones, which are cleared.
  auto n = map.FindById(257);
  EXPECT_EQ(n->nRtt, -1);
  EXPECT_EQ(Image(*n), Cleared(Record(257, 0, "127.0.0.2", -1)));
}

// Every bad file gives its result and log line, and never reads out of
// bounds (the suite also runs under ASan).
TEST_F(MapFile, BadInput) {
  const Bytes good = GoodMap();
  // Offset of the first record: 4 bytes of version and 256 of background.
  const size_t records = 4 + 256;
  // Offset of the first list, behind three nodes and the end record.
  const size_t lists = records + 4 * kHostInfoSize;
  // A file cut after the version and at least part of the background still loads, and a record cut
  // short still counts as a node: 10 bytes of the first record are enough to give node 256.
  // Cutting 13 bytes off the end leaves 11 of the 24 link bytes, which is one whole pair and a
  // torn one, hence one link. As for versions, a first word below 20101212 is a bad format, while
  // one from there on that is not the current version is reported as older, however large it is.
  struct Case {
    const char* what;
    Bytes bytes;
    const char* result;
    const char* log;  // empty: none of the failure lines
    std::vector<int> nodes;
    size_t links;
  } cases[] = {
      {"empty", "", "empty file", "File is empty", {}, 0},
      {"inside the version", good.substr(0, 3), "bad format", "文件格式错误", {}, 0},
      {"version only", good.substr(0, 4), "no background", "文件格式错误,背景读取失败", {}, 0},
      {"inside the background", good.substr(0, 100), "0 records, ends early", "", {}, 0},
      {"inside the first record", good.substr(0, records + 10), "1 records, ends early", "", {256}, 0},
      {"inside the second record",
       good.substr(0, records + kHostInfoSize + 2000),
       "2 records, ends early",
       "",
       {256, 257},
       0},
      {"no end record",
       good.substr(0, records + 3 * kHostInfoSize),
       "3 records, ends early",
       "",
       {256, 257, 258},
       0},
      {"inside the current path", good.substr(0, lists + 6), "3 records, ends early", "", {256, 257, 258}, 0},
      {"inside the links", good.substr(0, good.size() - 13), "3 records, ends early", "", {256, 257, 258}, 1},
      {"version below the oldest",
       Header(20101211) + Record(256, kNodeTypeLocal, "127.0.0.1"),
       "bad format",
       "文件格式错误",
       {},
       0},
      {"oldest version",
       Header(20101212) + Record(256, kNodeTypeLocal, "127.0.0.1"),
       "older version 20101212",
       "文件格式错误",
       {},
       0},
      {"a first word past the current version",
       "not a map at all",
       "older version 544501614",
       "文件格式错误",
       {},
       0},
      {"negative version", Header(-20130208), "bad format", "文件格式错误", {}, 0},
      {"lists without markers",
       Header() + Record(300, 0, "127.0.0.9") + EndRecord() + Ids({300, 300, 1, 2}),
       "1 records, ends early",
       "",
       {300},
       0},
      {"ids naming no node, markers as ids",
       Header() + Record(300, 0, "127.0.0.9") + Record(301, 0, "127.0.0.8") + EndRecord() +
           Ids({232, 234, 220, 0, -1, 228}) + Ids({232}) + Ids({234}) +
           Ids({300, 5, 300, 999, 5, 301, 300, 301, 220, 220}),
       "2 records",
       "",
       {300, 301},
       1},
  };
  for (const auto& c : cases) {
    // The echoes outlive a row. Without this, a failure line from the row before would satisfy or
    // break the checks below.
    echoes.clear();
    CNetMap map(*settings);
    EXPECT_EQ(Describe(map.Load(Write("bad.mbd", c.bytes))), c.result) << c.what;
    if (*c.log) {
      EXPECT_TRUE(Echoed(c.log)) << c.what;
    }
    // Looks for the two failure lines that do not belong to the row, or for all three when its log
    // is empty. 文件格式错误 is also the beginning of the longest text, so the check needs Echoed to
    // tell the two apart.
    for (const char* failure : {"File is empty", "文件格式错误", "文件格式错误,背景读取失败"}) {
      if (std::string(failure) != c.log) {
        EXPECT_FALSE(Echoed(failure)) << c.what << ": " << failure;
      }
    }
    EXPECT_EQ(IdsOf(map.Nodes()), c.nodes) << c.what;
    EXPECT_EQ(map.Links().size(), c.links) << c.what;
    // A path can hold only nodes of its own map, so a load that gives no node must leave the
    // current path empty.
    EXPECT_TRUE(map.CurrentPath().empty() || c.nodes.size() > 0) << c.what;
    // The same bytes from memory give the same result.
    CNetMap fromMemory(*settings);
    EXPECT_EQ(Describe(fromMemory.LoadBytes(c.bytes.data(), c.bytes.size())), c.result) << c.what;
  }
}

// Records are read in batches: maps around the batch size and past it, whole
// and cut inside a record, keep every record and the lists after them.
TEST_F(MapFile, LargeMapsKeepEveryRecordAndTheirLists) {
  // The counts lie just below, at and above 32 and 64, and 100 ends in the middle of a batch.
  for (int count : {31, 32, 33, 64, 65, 100}) {
    Bytes records, ids, links;
    std::vector<int> expected;
    for (int i = 0; i < count; ++i) {
      records += Record(256 + i, i == 0 ? kNodeTypeLocal : 0, "127.0.0.1");
      I32(ids, 256 + i);
      expected.push_back(256 + i);
      // Links each node with the one before it, which makes one link fewer than there are nodes.
      if (i > 0) links += Ids({256 + i - 1, 256 + i});
    }
    const Bytes lists = ids + Ids({228}) + Ids({256 + count - 1, 232}) + ids + Ids({234}) + links + Ids({220, 220});
    const Bytes whole = Header() + records + EndRecord() + lists;
    // Leaves 2428 bytes of the last record and neither an end record nor lists. The torn record
    // must still be counted.
    const Bytes cut = Header() + records.substr(0, records.size() - 1000);
    for (bool fromFile : {true, false}) {
      SCOPED_TRACE(std::to_string(count) + (fromFile ? " records, file" : " records, memory"));
      CNetMap map(*settings);
      auto load = [&](const Bytes& b) {
        return fromFile ? map.Load(Write("large.mbd", b)) : map.LoadBytes(b.data(), b.size());
      };
      EXPECT_EQ(Describe(load(whole)), std::to_string(count) + " records");
      EXPECT_EQ(IdsOf(map.Nodes()), expected);
      EXPECT_EQ(IdsOf(map.CurrentPath()), expected);
      EXPECT_EQ(IdsOf(map.PresetPath()), std::vector<int>{256 + count - 1});
      EXPECT_EQ(IdsOf(map.HistoryPath()), expected);
      EXPECT_EQ(map.Links().size(), static_cast<size_t>(count - 1));
      // The last record is the one most easily lost or mixed up at the end of a batch, so it is
      // compared byte for byte.
      EXPECT_EQ(Image(*map.Nodes().back()), Cleared(Record(256 + count - 1, 0, "127.0.0.1")));
      // Loads into the same map again. The count below shows that the new nodes replace the old
      // ones and are not added to them.
      EXPECT_EQ(Describe(load(cut)), std::to_string(count) + " records, ends early");
      EXPECT_EQ(map.NodeCount(), static_cast<size_t>(count));
    }
  }
}

// The first address stays the same when an id is renumbered, so tests can name nodes by it. No
// nodes give an empty text.
std::string AddressesOf(const std::vector<NodePtr>& nodes) {
  std::string text;
  for (const auto& n : nodes) text += (text.empty() ? "" : " ") + GetText(n->addr[0].szAddr);
  return text;
}

// The lists and markers as the file format states them. Nodes are named by
// their addresses A, B and C, as ids below 255 are renumbered.
TEST_F(MapFile, RecordsListsAndMarkers) {
  const char *A = "127.0.0.1", *B = "127.0.0.2", *C = "127.0.0.3";
  // Three path lists that end at once, then the closing pair of the links.
  const Bytes noLists = Ids({228, 232, 234, 220, 220});
  // In the row about refused links, 257-256 falls because its second node is the local one,
  // 256-257 and 258-257 are kept, and 257-258 and the second 256-257 repeat a link. The final
  // 258-258 joins a node to itself and is not kept either. In the row about markers, the current
  // path reads 232, 256, 234, 228: only 228 ends it, the other two markers are passed over as
  // values that name no node, and just node 256 remains.
  struct Case {
    const char* what;
    Bytes records;  // after the header, up to the lists
    Bytes lists;
    const char* result;
    const char* nodes;
    const char* local;
    const char* current;
    const char* preset;
    const char* history;
    const char* links;  // "first-second" pairs
  } cases[] = {
      {"path and link values below 255 name no node, even one that has such an id",
       Record(256, kNodeTypeLocal, A) + Record(5, 0, B) + Record(0, 0, C) + EndRecord(),
       Ids({256, 5, 0, 228}) + Ids({5, 232}) + Ids({0, 234}) + Ids({256, 5, 256, 0, 220, 220}), "3 records",
       "127.0.0.1 127.0.0.2 127.0.0.3", A, A, "", "", ""},
      {"255 and more name nodes", Record(256, kNodeTypeLocal, A) + Record(255, 0, B) + EndRecord(),
       Ids({256, 255, 228}) + Ids({255, 232}) + Ids({255, 234}) + Ids({256, 255, 220, 220}), "2 records",
       "127.0.0.1 127.0.0.2", A, "127.0.0.1 127.0.0.2", B, B, "127.0.0.1-127.0.0.2"},
      {"the last local node wins",
       Record(256, kNodeTypeLocal, A) + Record(257, kNodeTypeLocal, B) + Record(258, 0, C) + EndRecord(),
       noLists, "3 records", "127.0.0.1 127.0.0.2 127.0.0.3", B, "", "", "", ""},
      {"the end record needs its id and its response time",
       Record(253, 0, A, 0) + Record(300, 0, B, 65534) + EndRecord(), noLists, "2 records",
       "127.0.0.1 127.0.0.2", "", "", "", "", ""},
      {"a pair whose first id is 220 ends the links",
       Record(256, kNodeTypeLocal, A) + Record(257, 0, B) + Record(258, 0, C) + EndRecord(),
       Ids({228, 232, 234}) + Ids({256, 257, 220, 0, 257, 258}), "3 records", "127.0.0.1 127.0.0.2 127.0.0.3",
       A, "", "", "", "127.0.0.1-127.0.0.2"},
      {"a link is refused when the two are linked already either way or the second is the local node",
       Record(256, kNodeTypeLocal, A) + Record(257, 0, B) + Record(258, 0, C) + EndRecord(),
       Ids({228, 232, 234}) + Ids({257, 256, 256, 257, 258, 257, 257, 258, 256, 257, 258, 258, 220, 220}),
       "3 records", "127.0.0.1 127.0.0.2 127.0.0.3", A, "", "", "", "127.0.0.1-127.0.0.2 127.0.0.3-127.0.0.2"},
      {"a marker ends its own list only", Record(256, kNodeTypeLocal, A) + Record(257, 0, B) + EndRecord(),
       Ids({232, 256, 234, 228}) + Ids({228, 257, 234, 232}) + Ids({228, 232, 256, 234}) + Ids({220, 220}),
       "2 records", "127.0.0.1 127.0.0.2", A, A, B, A, ""},
  };
  for (const auto& c : cases) {
    CNetMap map(*settings);
    EXPECT_EQ(Describe(map.Load(Write("lists.mbd", Header() + c.records + c.lists))), c.result) << c.what;
    EXPECT_EQ(AddressesOf(map.Nodes()), c.nodes) << c.what;
    // A map may have no local node, as in the row about the end record, and then counts as the
    // empty text.
    EXPECT_EQ(map.LocalNode() ? GetText(map.LocalNode()->addr[0].szAddr) : "", c.local) << c.what;
    EXPECT_EQ(AddressesOf(map.CurrentPath()), c.current) << c.what;
    EXPECT_EQ(AddressesOf(map.PresetPath()), c.preset) << c.what;
    EXPECT_EQ(AddressesOf(map.HistoryPath()), c.history) << c.what;
    std::string links;
    for (const auto& l : map.Links())
      links += (links.empty() ? "" : " ") + GetText(l->first->addr[0].szAddr) + "-" +
               GetText(l->second->addr[0].szAddr);
    EXPECT_EQ(links, c.links) << c.what;
    // Holds for the renumbered nodes too, so that no id written by a later save can be taken for a
    // list marker.
    for (const auto& n : map.Nodes()) EXPECT_GE(n->nId, 255) << c.what;
  }
}

// Id 0 is a node not numbered yet and gets its number silently; an id from 1
// to 254 is damage and is logged.
TEST_F(MapFile, OnlyReallyInvalidIdsAreLoggedWhenRenumbered) {
  // The log settings are shared by the whole process and are put back right after the load, before
  // a check can fail, so that other tests keep theirs.
  const LogConfig kept = GetLogConfig();
  LogConfig verbose = kept;
  verbose.debug = 1;
  verbose.logLevel = 0;
  verbose.logFolder = (folder / "log").string() + "/";
  std::filesystem::create_directories(verbose.logFolder);
  SetLogConfig(verbose);
  CNetMap map(*settings);
  const MapLoadResult loaded =
      map.Load(Write("ids.mbd", Header() + Record(0, 0, "127.0.0.2") + Record(7, 0, "127.0.0.3") +
                                    EndRecord() + Ids({228, 232, 234, 220, 220})));
  SetLogConfig(kept);
  EXPECT_EQ(Describe(loaded), "2 records");
  // The log file is in GBK while the texts searched for are UTF-8, so it is converted first.
  const std::string log = GbkToUtf8(Read(verbose.logFolder + "Trace.log"));
  // The node is found by its address because the load has changed its id. The new number is part
  // of the expected log line.
  const int seven = map.FindByAddress("127.0.0.3")->nId;
  EXPECT_NE(log.find("节点编号无效: 7, 改为 " + std::to_string(seven)), std::string::npos) << log;
  EXPECT_EQ(log.find("节点编号无效: 0,"), std::string::npos) << log;
  EXPECT_GE(map.FindByAddress("127.0.0.2")->nId, kFirstNodeId);
}

// Renumbered nodes take the next free values of the shared counter, in file
// order, past the ids that other nodes keep (duplicates included).
TEST_F(MapFile, RenumberedIdsSkipTheIdsInUse) {
  // The counter holds the last number given, so the next candidate is 298.
  settings->nextNodeId = 297;
  CNetMap map(*settings);
  ASSERT_EQ(Describe(map.Load(Write("dup.mbd", Header() + Record(5, 0, "127.0.0.2") + Record(5, 0, "127.0.0.3") +
                                                   Record(299, 0, "127.0.0.4") + Record(0, 0, "127.0.0.5") +
                                                   Record(301, 0, "127.0.0.6") + Record(7, 0, "127.0.0.7") +
                                                   EndRecord() + Ids({228, 232, 234, 220, 220})))),
            "6 records");
  // The first 5 becomes 298. The second would get 299, which the third record keeps, so it gets
  // 300. The 0 passes over 301, kept by the fifth record, and gets 302, and the 7 gets 303. The
  // counter stops at that value.
  EXPECT_EQ(IdsOf(map.Nodes()), (std::vector<int>{298, 300, 299, 302, 301, 303}));
  EXPECT_EQ(settings->nextNodeId, 303);
}

// Counts and coordinates of a record are outside input too.
TEST_F(MapFile, HostileRecordFieldsStayInBounds) {
  RecordingCanvas canvas;
  // Saving adds the scroll position to the icon's edges, so the edges of INT32_MAX below pass the
  // 32-bit range.
  canvas.scrollX = 100;
  CNetMap map(*settings);
  map.SetCanvas(&canvas);
  Bytes bytes = Header();
  for (int32_t count : {INT32_MAX, -7}) {
    // The comparison adds 0 or 1, giving the records the ids 300 and 301.
    Bytes r = Record(300 + (count < 0), 0, "127.0.0.2");
    Put(r, kAtAddrCount, count);
    Put(r, 4, INT32_MAX);
    Put(r, 12, INT32_MAX);
    bytes += r;
  }
  ASSERT_EQ(Describe(map.Load(Write("hostile.mbd", bytes))), "2 records, ends early");
  auto nodes = map.Nodes();
  // AddrCount limits the stored number to the 8 address slots, and a negative number counts as
  // none.
  EXPECT_EQ(AddrCount(*nodes[0]), 8);
  EXPECT_EQ(AddrCount(*nodes[1]), 0);
  // Both records hold the same address text, but the second has a count of 0.
  EXPECT_EQ(map.FindByAddress("127.0.0.2"), nodes[0]);
  map.DrawNodes();
  map.DrawRoadLine(nodes[0], nodes[1], PenStyle::kSolid, 1, 0, 1);
  EXPECT_TRUE(map.Save(Path("hostile-saved.mbd")));
  CNetMap back(*settings);
  // The saved file loads without an early end because saving writes the end record and the lists
  // that the first file lacked.
  ASSERT_EQ(Describe(back.Load(Path("hostile-saved.mbd"))), "2 records");
  EXPECT_EQ(back.Nodes()[0]->nAddrCount, INT32_MAX);  // kept as it was stored
}

TEST_F(MapFile, MissingPathOrFile) {
  CNetMap map(*settings);
  EXPECT_EQ(Describe(map.Load("")), "empty path");
  EXPECT_TRUE(Echoed("文件名非法."));
  EXPECT_EQ(Describe(map.Load(Path("missing.mbd"))), "cannot open");
  EXPECT_TRUE(Echoed("打开mbd文件错误.."));
  // The missing file above has already produced this same line, so the check after the folder
  // would pass without proving anything.
  echoes.clear();
  EXPECT_EQ(Describe(map.Load(folder.string())), "cannot open");  // a folder is no map
  EXPECT_TRUE(Echoed("打开mbd文件错误.."));
}

// Opening a FIFO for reading normally waits until a writer comes. The load runs on a second thread
// so that such a wait becomes a failed check.
TEST_F(MapFile, AFifoOrFolderAsTheMapIsNotWaitedOn) {
  for (test::Hostile kind : {test::Hostile::kFifo, test::Hostile::kDirectory}) {
    SCOPED_TRACE(test::HostileName(kind));
    const std::string path = Path("hostile.mbd");
    ASSERT_TRUE(test::MakeHostile(path, kind));
    CNetMap map(*settings);
    std::string got;
    // The lambda writes to a local of this thread. That is sound because the helper returns only
    // once the call has finished, even when it took too long.
    EXPECT_TRUE(test::ReturnsWithoutWaiting(path, [&] { got = Describe(map.Load(path)); }));
    EXPECT_EQ(got, "cannot open");
  }
}

// The file holds a whole record behind its version, so a loader that went on reading would replace
// the node added here.
TEST_F(MapFile, AnOlderVersionLeavesTheMapAsItWas) {
  CNetMap map(*settings);
  map.AddNode("127.0.0.5", 100, 100, 0, "kept", false, false);
  EXPECT_EQ(Describe(map.Load(Write("old.mbd", Header(20110101) + Record(256, 0, "127.0.0.9")))),
            "older version 20110101");
  ASSERT_EQ(map.NodeCount(), 1u);
  EXPECT_EQ(GetText(map.Nodes()[0]->szName), "kept");
}

// Random bytes behind a good header are records as far as they go; without
// it, the first four decide the failure and the map stays as it was.
TEST_F(MapFile, RandomBytes) {
  // A fixed seed gives the same bytes on each run, so a failing round can be repeated by its
  // number.
  std::mt19937 rng(20130208);
  for (int i = 0; i < 200; ++i) {
    // Odd rounds get the good header, even ones start with random bytes.
    const bool header = i % 2;
    Bytes b = header ? Header() : Bytes();
    const size_t n = rng() % (3 * kHostInfoSize);
    for (size_t k = 0; k < n; ++k) b += static_cast<char>(rng());
    std::string expected;
    if (header) {
      // Rounds up because a torn record counts: 3428 bytes make 1 record, 3429 make 2, and none
      // make 0.
      expected = std::to_string((n + kHostInfoSize - 1) / kHostInfoSize) + " records, ends early";
    } else if (b.empty()) {
      expected = "empty file";
    } else if (b.size() < 4) {
      expected = "bad format";
    } else {
      int32_t first = 0;
      std::memcpy(&first, b.data(), 4);  // little-endian host
      // The first word is read as signed, so one with its top bit set is negative and counts as a
      // bad format.
      expected = first >= 20101212 ? "older version " + std::to_string(first) : "bad format";
    }
    CNetMap map(*settings);
    map.AddNode("127.0.0.5", 100, 100, 0, "kept", false, false);
    const MapLoadResult loaded = map.LoadBytes(b.data(), b.size());
    ASSERT_EQ(Describe(loaded), expected) << i;
    // A successful load drops the added node, which is not a local one, and a failed load keeps it
    // as the only node.
    EXPECT_EQ(map.NodeCount(), loaded ? static_cast<size_t>(loaded->records) : 1u) << i;
    // The file reader gives the same map as the memory reader.
    CNetMap fromFile(*settings);
    ASSERT_EQ(Describe(fromFile.Load(Write("random.mbd", b))), expected) << i;
    // Every record alike but for the ids given to low ones (a shared counter).
    if (loaded) {
      ASSERT_EQ(fromFile.NodeCount(), map.NodeCount()) << i;
      // The first four bytes are the id. Both maps draw new ids from the same counter, so low ids
      // are given different numbers in each.
      for (size_t k = 0; k < map.NodeCount(); ++k)
        EXPECT_EQ(Image(*fromFile.NodeAt(k)).substr(4), Image(*map.NodeAt(k)).substr(4)) << i << " " << k;
    }
  }
}

// A save killed between its temporary and the rename leaves the temporary;
// the next save of the map removes it, and its folder is synced.
TEST_F(MapFile, ASaveRemovesTheTemporaryOfAKilledSave) {
  // The child ends at once and is waited for, which leaves a process id that belongs to no running
  // process, as after a killed save.
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  const std::string stale = Path(".stale.mbd.corvane-save-" + std::to_string(pid) + "-Ab12Cd");
  std::ofstream(stale) << "half a map";
  CNetMap map(*settings);
  map.CreateNode(map.AddLocalNode("127.0.0.1", 100));
  ASSERT_TRUE(map.Save(Path("stale.mbd")));
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().find("corvane-save") != std::string::npos)
      names.push_back(e.path().filename().string());
  // The message is built only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(names.empty()) << names.front();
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
  // The header, the local node and the end record, three list markers of 4 bytes each and the
  // closing pair of 8 make 7136 bytes.
  ASSERT_EQ(file.size(), 4u + 256 + 2 * 3428 + 12 + 8);
  EXPECT_EQ(file.substr(0, 4), Ids({20130208}));
  // Compares all that follows the single node, so extra bytes behind the closing pair would be
  // noticed as well.
  EXPECT_EQ(file.substr(4 + 256 + 3428), EndRecord() + Ids({228, 232, 234, 220, 220}));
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
  ASSERT_EQ(Describe(back.Load(Path("round.mbd"))), "3 records");
  auto a2 = back.FindById(a->nId);
  // AddNode takes the left edge and the vertical middle of the icon. With x 200 and y 116 the 32
  // by 32 icon starts at (200, 100), and the scroll position of (100, 40) moves it to (300, 140)
  // in the file.
  EXPECT_EQ(a2->rcIcon, (RECT32{300, 140, 332, 172}));
  EXPECT_EQ(GetText(a2->szName), "网关");
  EXPECT_EQ(a2->bRouteTarget, 1);
  EXPECT_EQ(back.Background(), "bg/背景.jpg");
  EXPECT_EQ(IdsOf(back.CurrentPath()), IdsOf(map.CurrentPath()));
  EXPECT_EQ(IdsOf(back.HistoryPath()), (std::vector<int>{a->nId}));
  ASSERT_EQ(back.Links().size(), 1u);
  // Compares the node itself and not its id: a link refers to the same node object that the map
  // hands out.
  EXPECT_EQ(back.Links()[0]->first, a2);
}

TEST_F(MapFile, IdsReadFromAFileAreKeptAndNeverReused) {
  RecordingCanvas canvas;
  CNetMap map(*settings);
  map.SetCanvas(&canvas);
  ASSERT_EQ(Describe(map.Load(Write("ids.mbd", Header() + Record(256, 0, "127.0.0.2") +
                                                   Record(257, 0, "127.0.0.3") + EndRecord()))),
            "2 records, ends early");
  auto fresh = map.AddNode("127.0.0.4", 100, 300, 0, "new", false, false);
  // 256 and 257 came with the file, so the counter must have moved past them before a node is
  // added.
  EXPECT_EQ(fresh->nId, 258);
}

TEST_F(MapFile, IdsBelowTheListRangeAreRenumberedSoListsSurviveASave) {
  // 228 and 220 are the current-path and link markers: written as ids, they
  // would end those lists early at the next load.
  CNetMap map(*settings);
  ASSERT_EQ(Describe(map.Load(Write("low.mbd", Header() + Record(256, kNodeTypeLocal, "127.0.0.1") +
                                                   Record(228, 0, "127.0.0.2") + Record(220, 0, "127.0.0.3") +
                                                   EndRecord()))),
            "3 records, ends early");
  // The ids 228 and 220 no longer exist after the load, so the nodes are found by address.
  auto a = map.FindByAddress("127.0.0.2"), b = map.FindByAddress("127.0.0.3");
  ASSERT_TRUE(a && b);
  EXPECT_GE(a->nId, kLowestListId);
  EXPECT_GE(b->nId, kLowestListId);
  EXPECT_NE(a->nId, b->nId);
  map.SetPath(CNetMap::PathKind::kCurrent, {map.LocalNode(), a, b});
  ASSERT_TRUE(map.AddLink(a, b));
  ASSERT_TRUE(map.Save(Path("low-saved.mbd")));
  CNetMap again(*settings);
  ASSERT_EQ(Describe(again.Load(Path("low-saved.mbd"))), "3 records");
  // A current path cut short by an id equal to its marker would come back with fewer than these
  // three nodes.
  EXPECT_EQ(IdsOf(again.CurrentPath()), (std::vector<int>{256, a->nId, b->nId}));
  EXPECT_EQ(again.Links().size(), 1u);
}

TEST_F(MapFile, AFileWithoutALocalNodeKeepsTheEnginesOne) {
  CNetMap map(*settings);
  auto local = map.AddLocalNode("127.0.0.1", 100);
  local->nId = 256;  // numbered before the load; the file uses 256 too
  ASSERT_EQ(Describe(map.Load(Write("nolocal.mbd", Header() + Record(256, 0, "127.0.0.2") + EndRecord()))),
            "1 records, ends early");
  EXPECT_EQ(map.LocalNode(), local);
  ASSERT_EQ(map.NodeCount(), 2u);
  EXPECT_EQ(map.Nodes()[0], local);
  // The file's node keeps the disputed id and the local node moves aside, since the ids in a
  // file's lists mean the file's own nodes.
  EXPECT_NE(local->nId, 256);
  EXPECT_EQ(map.FindById(256)->nType, 0);
  // A file with a local node replaces it.
  ASSERT_EQ(Describe(map.Load(Write("local.mbd", GoodMap()))), "3 records");
  // The local node from before the load must not stay beside the one that the file brings.
  EXPECT_NE(map.LocalNode(), local);
  EXPECT_EQ(map.LocalNode()->nId, 256);
}

// A file size limit stands in for a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    // By default this signal ends the process when a write passes the limit. Ignored, the write
    // fails with an error that the save can report. It is set before the limit takes effect.
    handler_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_;
    // Only the soft limit is lowered. The hard one stays, so the destructor may raise the soft
    // limit again without special rights.
    small.rlim_cur = bytes;
    ok = setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FileSizeLimit() {
    // Undone in reverse order, so that the default signal action is not back while the small limit
    // still holds.
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, handler_);
  }
  bool ok = false;

 private:
  struct rlimit old_ {};
  void (*handler_)(int) = nullptr;
};

// Counts each entry directly in the folder, names with a leading dot included, so a leftover
// temporary of a save is seen.
size_t FilesIn(const std::filesystem::path& folder) {
  size_t files = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder)) ++files;
  return files;
}

void AddNodes(CNetMap& map, int count) {
  for (int i = 0; i < count; ++i)
    map.AddNode("127.0.0." + std::to_string(i + 2), 100, 100 + 50 * i, 0, "n", false, false);
}

TEST_F(MapFile, AFailedSaveLeavesTheOldMap) {
  CNetMap map(*settings);
  AddNodes(map, 5);
  const std::string path = Write("keep.mbd", GoodMap());
  const Bytes before = Read(path);
  MapSaveResult saved;
  {
    // Five nodes and the end record need 20848 bytes, so the write fails partway. The limit covers
    // the whole process, and the block ends it before the checks read files or print.
    FileSizeLimit limit(8192);
    ASSERT_TRUE(limit.ok);
    saved = map.Save(path);
  }
  EXPECT_EQ(Describe(saved), "write failed");
  EXPECT_TRUE(Echoed("写入保存文件失败: " + path));
  // The old map must be unchanged byte for byte, which a save writing straight into it could not
  // promise after a failed write.
  EXPECT_EQ(Read(path), before);
  EXPECT_EQ(FilesIn(folder), 1u) << "no temporary file is left";
  // A folder that does not exist.
  EXPECT_EQ(Describe(map.Save(Path("no/such/folder.mbd"))), "cannot create");
  EXPECT_TRUE(Echoed("打开保存文件失败."));
}

// Runs `body` in a child process as an ordinary user (nobody, when the test
// runs as root) and returns the text it hands back.
std::string InChildAsUser(const std::function<std::string()>& body) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "no pipe";
  // Text still held in stdio buffers would be copied into the child and might be printed twice.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    // The group goes first, because after giving up root the process may no longer change it.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    const std::string out = body();
    // A failed check inside the child would not reach the parent's test result, so the outcome
    // travels back as text for the parent to compare.
    if (write(pipeFds[1], out.data(), out.size()) < 0) _exit(3);
    // Leaves without running exit handlers or the destructors of static objects, which belong to
    // the parent's test run.
    _exit(0);
  }
  ::close(pipeFds[1]);
  // The parent has closed its own writing end by now. Otherwise the loop would never see the end
  // of the data. Reading comes before waiting, so a child with more text than the pipe holds is
  // not stuck.
  std::string out;
  char chunk[256];
  ssize_t n;
  while ((n = read(pipeFds[0], chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : "child failed";
}

// A folder that takes no new file while the map in it may be written: the
// map is written in place, and the old bytes go back when that fails.
TEST_F(MapFile, AFolderThatTakesNoNewFile) {
  const std::string path = Path("shared.mbd");
  auto mapWith = [&](int extraNodes) {
    auto map = std::make_unique<CNetMap>(*settings);
    map->AddLocalNode("127.0.0.1", 100);
    AddNodes(*map, extraNodes);
    return map;
  };
  // Counts the local node among the nodes and adds one record for the end. One node gives 7136
  // bytes, six give 24276.
  auto fileSize = [](int nodes) { return 4u + 256 + (nodes + 1) * 3428 + 12 + 8; };
  struct Case {
    const char* what;
    int oldNodes, newNodes;  // besides the local node
    mode_t fileMode;
    rlim_t sizeLimit;  // 0: none
    const char* result;
    const char* echo;
    bool rewritten;
  } cases[] = {
      {"written in place", 0, 5, 0666, 0, "ok", "文件保存完成 ", true},
      {"written in place, shorter than before", 5, 0, 0666, 0, "ok", "文件保存完成 ", true},
      // The old map (7136 bytes) fits below the limit, the new one does not.
      {"a failed write puts the old bytes back", 0, 5, 0666, 8192, "write failed", "写入保存文件失败: ", false},
      {"a file that cannot be written either", 0, 5, 0444, 0, "cannot create", "打开保存文件失败.", false},
  };
  for (const auto& c : cases) {
    // The row before may have left the folder closed, and the parent needs it open to save the old
    // map.
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
    ASSERT_TRUE(mapWith(c.oldNodes)->Save(path));
    const Bytes before = Read(path);
    ASSERT_EQ(chmod(path.c_str(), c.fileMode), 0);
    // Without write permission on the folder an ordinary user can neither create a temporary there
    // nor rename one over the map. Root passes over such bits, which is why the save runs in a
    // child that gives up root.
    std::filesystem::permissions(folder, std::filesystem::perms(0555));
    struct stat was {};
    ::stat(path.c_str(), &was);
    auto map = mapWith(c.newNodes);
    const std::string outcome = InChildAsUser([&] {
      // The limit exists only for rows that name one, and only in the child, whose limits do not
      // affect the parent.
      std::optional<FileSizeLimit> limit;
      if (c.sizeLimit) limit.emplace(c.sizeLimit);
      // Clears the child's copy, so the last echo returned is one that this save produced.
      echoes.clear();
      const std::string result = Describe(map->Save(path));
      return result + "|" + (echoes.empty() ? "" : echoes.back());
    });
    // Opened again before the checks, so that a failing one does not leave a folder that cannot be
    // cleaned up.
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
    // Echo texts that end in a space are followed by the path, the others stand alone.
    const std::string expectedEcho = std::string(c.echo) + (std::string(c.echo).back() == ' ' ? path : "");
    EXPECT_EQ(outcome, std::string(c.result) + "|" + expectedEcho) << c.what;
    struct stat is {};
    ::stat(path.c_str(), &is);
    // A save through a temporary and a rename would put a new file with another inode under the
    // name.
    EXPECT_EQ(is.st_ino, was.st_ino) << c.what << ": the file itself was written";
    EXPECT_EQ(FilesIn(folder), 1u) << c.what;
    if (c.rewritten) {
      // In the row that shrinks from six nodes to one, the size must fall from 24276 to 7136
      // bytes, so the old tail has to be cut off.
      EXPECT_EQ(Read(path).size(), fileSize(c.newNodes + 1)) << c.what;
      CNetMap back(*settings);
      EXPECT_EQ(Describe(back.Load(path)), std::to_string(c.newNodes + 1) + " records") << c.what;
    } else {
      EXPECT_EQ(Read(path), before) << c.what;
    }
    chmod(path.c_str(), 0644);
  }
}

}  // namespace
}  // namespace corvane::test

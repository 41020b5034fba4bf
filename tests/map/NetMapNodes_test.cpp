/*
 * Exercises the node side of CNetMap: numbering, labels and pictures, lookup, moving, editing and
 * deletion, with a RecordingCanvas in place of a window. A test adds nodes, changes a record or a
 * setting, and then reads the result from the map, from the canvas's recorded calls, or from the
 * echoes and message boxes that MapTest captures. Adding a node gives it an id and a place in the
 * list, while CreateNode needs a canvas to make the icon and draw the label. One test also reads
 * the node list from a second thread during adds and deletes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "MapTestSupport.h"
#include "map/NetMap.h"

namespace corvane::test {
namespace {

class NetMapNodes : public MapTest {
 protected:
  // The base SetUp has to run first, because it creates the settings object that the map is built
  // on.
  void SetUp() override {
    MapTest::SetUp();
    map = std::make_unique<CNetMap>(*settings);
    map->SetCanvas(&canvas);
  }
  // The map goes before the base TearDown destroys the settings it was built with. The icons hold
  // a pointer to the canvas, which is still alive here.
  void TearDown() override {
    map.reset();
    MapTest::TearDown();
  }
  RecordingCanvas canvas;
  std::unique_ptr<CNetMap> map;
};

// Traced: the first node takes 256 and the appended record brings its own 258. The next node gets
// 257, and the one after it skips 258 and gets 259.
TEST_F(NetMapNodes, NumberingStartsAt256AndSkipsTakenIds) {
  auto a = map->AddNode("127.0.0.2", 100, 100, 0, "a-node", false, false);
  EXPECT_EQ(a->nId, 256);
  HOSTINFO taken = ZeroHostInfo();
  taken.nId = 258;
  map->AppendRecord(taken);
  auto b = map->AddNode("127.0.0.3", 100, 200, 0, "b-node", false, false);
  auto c = map->AddNode("127.0.0.4", 100, 300, 0, "c-node", false, false);
  EXPECT_EQ(b->nId, 257);
  EXPECT_EQ(c->nId, 259);
  // A node is never renumbered.
  map->CreateNode(c);
  EXPECT_EQ(c->nId, 259);
}

TEST_F(NetMapNodes, LabelTextPositionAndColours) {
  struct Case {
    const char* what;
    const char* addrs;
    const char* name;
    bool target;
    int rtt;
    std::string text;
    int x;  // label x for an icon at left 100 (IconX = IconY = 32)
    LabelFont font;
    std::optional<Colour> colour;
    bool frame;
  } cases[] = {
      {"name", "127.0.0.2", "core", false, 0, "core", 116 - 14, LabelFont::kPlain, std::nullopt, false},
      {"one-letter name uses the address", "127.0.0.2", "x", false, 0, "127.0.0.2", 116 - 28,
       LabelFont::kPlain, std::nullopt, false},
      {"no address", "", "x", false, 0, "默认", 116 - 14, LabelFont::kPlain, std::nullopt, false},
      {"route target", "127.0.0.3", "网关", true, 5, "网关", 116 - 14, LabelFont::kRouteTarget,
       kColourRouteTarget, false},
      {"unreachable", "127.0.0.4", "down", true, -1, "down", 116 - 14, LabelFont::kRouteTarget, kColourRed,
       true},
  };
  for (const auto& c : cases) {
    canvas.ClearDrawing();
    // AddNode takes the left edge but the vertical centre: y = 66 with a 32-pixel icon puts the
    // top at 50.
    auto node = map->AddNode(c.addrs, 100, 66, 0, c.name, false, c.target);
    ASSERT_TRUE(node) << c.what;
    node->nRtt = c.rtt;
    // Drops whatever was drawn before nRtt was set, so the counts below belong to the CreateNode
    // call alone.
    canvas.ClearDrawing();
    ASSERT_TRUE(map->CreateNode(node));
    ASSERT_EQ(canvas.texts.size(), 1u) << c.what;
    const auto& t = canvas.texts[0];
    EXPECT_EQ(t.text, c.text) << c.what;
    EXPECT_EQ(t.x, c.x) << c.what;
    EXPECT_EQ(t.y, 50 + 32 + 2) << c.what;
    EXPECT_EQ(t.font, c.font) << c.what;
    EXPECT_EQ(t.colour, c.colour) << c.what;
    ASSERT_EQ(canvas.frames.size(), c.frame ? 1u : 0u) << c.what;
    // An nRtt of -1 turns the label red even on a route target, which keeps its font, and adds a
    // frame 2 pixels outside the icon: (100, 50, 132, 82) grows to (98, 48, 134, 84).
    if (c.frame) {
      EXPECT_EQ(canvas.frames[0].rect, (RECT32{98, 48, 134, 84}));
      EXPECT_EQ(canvas.frames[0].colour, kColourRed);
      EXPECT_EQ(canvas.frames[0].width, 2);
    }
    // The first two cases share an address, so a node left behind would make the next AddNode
    // return it instead of a new one.
    map->DeleteNode(node);
  }
}

// A custom icon falls back to Default.bmp and a named icon to the default .ico. nCustomIcon
// survives the first failure and is reset to 0 only when Default.bmp fails as well. Each failed
// load leaves one warning, in the order of the attempts.
TEST_F(NetMapNodes, PicturesByKindWithFallbacks) {
  const std::string f = settings->programFolder;
  struct Case {
    const char* what;
    int type;
    int customIcon;
    const char* iconName;
    std::set<std::string> missing;
    std::string shown;
    int customIconAfter;
    std::vector<std::string> warnings;
  } cases[] = {
      {"local", kNodeTypeLocal, 0, "", {}, f + "Local.bmp", 0, {}},
      {"silent hop", kNodeTypeSilentHop, 0, "", {}, f + "Node.bmp", 0, {}},
      {"default kind", kNodeTypeDefaultIcon, 0, "router", {}, f + "icon/默认.ico", 0, {}},
      {"named icon", 0, 0, "router", {}, f + "icon/router.ico", 0, {}},
      {"empty icon name", 0, 0, "", {}, f + "icon/默认.ico", 0, {}},
      {"icon name is one path component", 0, 0, "../../etc/x", {}, f + "icon/.._.._etc_x.ico", 0, {}},
      {"custom icon", 0, 7, "", {}, f + "CustomIcon/7.bmp", 7, {}},
      {"custom icon missing",
       0,
       7,
       "",
       {"CustomIcon/7.bmp"},
       f + "Default.bmp",
       7,
       {"n, 加载图片失败: " + f + "CustomIcon/7.bmp"}},
      {"custom icon and Default.bmp missing",
       0,
       7,
       "",
       {"CustomIcon/7.bmp", "Default.bmp"},
       "",
       0,
       {"n, 加载图片失败: " + f + "CustomIcon/7.bmp", "n, 加载图片失败: " + f + "Default.bmp"}},
      {"icon missing",
       0,
       0,
       "router",
       {"router.ico"},
       f + "icon/默认.ico",
       0,
       {"加载图标失败: " + f + "icon/router.ico\n"}},
      {"icon and default missing",
       0,
       0,
       "router",
       {"router.ico", "默认.ico"},
       "",
       0,
       {"加载图标失败: " + f + "icon/router.ico\n", "加载图标失败2: " + f + "icon/默认.ico\n"}},
  };
  for (const auto& c : cases) {
    canvas.missingFiles = c.missing;
    echoes.clear();
    // The record is filled in by hand because the type, custom icon and icon name must be set
    // before CreateNode picks the picture.
    HOSTINFO h = ZeroHostInfo();
    h.nType = c.type;
    h.nCustomIcon = c.customIcon;
    SetText(h.szName, "n");
    SetText(h.szIconName, c.iconName);
    auto node = map->AppendRecord(h);
    ASSERT_TRUE(map->CreateNode(node)) << c.what;
    auto* icon = dynamic_cast<RecordingIcon*>(node->iconWnd.get());
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->shown, c.shown) << c.what;
    EXPECT_EQ(node->nCustomIcon, c.customIconAfter) << c.what;
    std::vector<std::string> warnings;
    // Other log lines may be echoed too; only those containing the word for "failed" are compared.
    for (const auto& e : echoes)
      if (e.find("失败") != std::string::npos) warnings.push_back(e);
    EXPECT_EQ(warnings, c.warnings) << c.what;
    map->DeleteNode(node);
  }
}

TEST_F(NetMapNodes, AddingAnExistingAddressReturnsTheExistingNode) {
  auto existing = map->AddNode("203.0.113.2", 100, 100, 0, "old", false, false);
  // One known address in the list is enough to make the whole list a duplicate, and the message
  // quotes the list as given.
  auto again = map->AddNode("203.0.113.1,203.0.113.2", 300, 100, 0, "new", false, false);
  EXPECT_EQ(again, existing);
  EXPECT_EQ(map->NodeCount(), 1u);
  EXPECT_EQ(boxes, std::vector<std::string>{"203.0.113.1,203.0.113.2 已经存在!"});
  HOSTINFO record = ZeroHostInfo();
  SetText(record.addr[0].szAddr, "203.0.113.2");
  record.nAddrCount = 1;
  EXPECT_EQ(map->AddNodeRecord(record), existing);
  EXPECT_EQ(boxes.back(), "203.0.113.2已经存在!");
}

// The empty item between the commas is dropped, the 60-character address is cut to 47, and the
// list stops after eight entries, so the last two, h and i, are lost.
TEST_F(NetMapNodes, AddNodeSplitsAndCutsTheAddressList) {
  std::string longAddr(60, 'h');
  auto node =
      map->AddNode("a,,b," + longAddr + ",c,d,e,f,g,h,i", 10, 100, kNodeTypeDefaultIcon, "", true, true);
  EXPECT_EQ(AddrCount(*node), 8);
  EXPECT_EQ(AddressListText(*node), "a,b," + std::string(47, 'h') + ",c,d,e,f,g");
  EXPECT_EQ(node->rcIcon, (RECT32{10, 84, 42, 116}));
  EXPECT_EQ(node->bLocked, 1);
  EXPECT_EQ(node->bRouteTarget, 1);
  EXPECT_EQ(GetText(node->szIconName), "默认");
}

TEST_F(NetMapNodes, FindsByIdAddressAndPosition) {
  auto a = map->AddNode("127.0.0.2", 100, 100, 0, "a", false, false);
  auto b = map->AddNode("127.0.0.3,127.0.0.30", 100, 200, 0, "b", false, false);
  EXPECT_EQ(map->FindById(b->nId), b);
  EXPECT_EQ(map->FindById(999), nullptr);
  EXPECT_EQ(map->FindByAddress("127.0.0.30"), b);
  EXPECT_EQ(map->FindByAddress("127.0.0.3"), b);
  EXPECT_EQ(map->FindByAddress("127.0.0.20"), nullptr);
  EXPECT_EQ(map->FindByAddress("*"), nullptr);
  EXPECT_EQ(map->FindByAddress(""), nullptr);
  EXPECT_EQ(map->FindByAddressList("127.0.0.9, 127.0.0.2"), a);
  EXPECT_EQ(map->HitTest(100, 84), a);
  // The icon of a covers x from 100 to 131, since its right edge at 132 lies outside.
  EXPECT_EQ(map->HitTest(132, 100), nullptr);
  std::vector<NodePtr> picked;
  // The corners come in reverse order, and both icons lie strictly inside.
  EXPECT_EQ(map->SelectInRect(200, 250, 99, 83, picked), 2);
  EXPECT_EQ(picked, (std::vector<NodePtr>{a, b}));
  picked.clear();
  // The icon of b reaches from y 184 to 216, past the bottom at 200, so only a is picked.
  EXPECT_EQ(map->SelectInRect(99, 83, 133, 200, picked), 1);
  EXPECT_EQ(picked, std::vector<NodePtr>{a});
}

// MoveHost centres the icon on the point, so 300 gives 284 to 316. A locked node is returned
// unmoved and without a message. A missing right is tested before the lock: it gives null and a
// message box whether or not the node is locked.
TEST_F(NetMapNodes, MoveHostRightsAndLock) {
  auto node = map->AddNode("127.0.0.2", 100, 100, 0, "a", false, false);
  EXPECT_EQ(map->MoveHost(node, 300, 300), node);
  EXPECT_EQ(node->rcIcon, (RECT32{284, 284, 316, 316}));
  node->bLocked = 1;
  EXPECT_EQ(map->MoveHost(node, 10, 10), node);
  EXPECT_EQ(node->rcIcon, (RECT32{284, 284, 316, 316}));
  EXPECT_TRUE(boxes.empty());
  settings->rightsMask = kDenyMoveNode;
  for (int locked : {1, 0}) {
    node->bLocked = locked;
    boxes.clear();
    EXPECT_EQ(map->MoveHost(node, 10, 10), nullptr);
    EXPECT_EQ(boxes, std::vector<std::string>{"您没有移动图标的权限"});
    EXPECT_EQ(node->rcIcon, (RECT32{284, 284, 316, 316}));
  }
}

TEST_F(NetMapNodes, UpdateNodeRefusesADuplicateAddress) {
  auto a = map->AddNode("127.0.0.2", 100, 100, 0, "a", false, false);
  auto b = map->AddNode("127.0.0.3", 100, 200, 0, "b", false, false);
  // Edits are made on a separate record, so a refused update can leave the node wholly unchanged,
  // its name included.
  HOSTINFO edited = b->Record();
  SetText(edited.addr[1].szAddr, "127.0.0.2");
  edited.nAddrCount = 2;
  SetText(edited.szName, "changed");
  EXPECT_FALSE(map->UpdateNode(b, edited));
  EXPECT_EQ(boxes, std::vector<std::string>{"地址有重复，请检查地址"});
  EXPECT_EQ(GetText(b->szName), "b");
  SetText(edited.addr[1].szAddr, "127.0.0.4");
  SetText(edited.szIconName, "switch");
  EXPECT_TRUE(map->UpdateNode(b, edited));
  EXPECT_EQ(GetText(b->szName), "changed");
  EXPECT_EQ(AddressListText(*b), "127.0.0.3,127.0.0.4");
  // Changing the icon name through UpdateNode also loads the new picture into the icon.
  EXPECT_EQ(dynamic_cast<RecordingIcon*>(b->iconWnd.get())->shown,
            settings->programFolder + "icon/switch.ico");
  // The same list again is no duplicate of itself.
  EXPECT_TRUE(map->UpdateNode(b, edited));
  (void)a;
}

TEST_F(NetMapNodes, DeleteRemovesTheNodeFromEveryListAndItsLinks) {
  auto local = map->AddLocalNode("127.0.0.1", 200);
  auto a = map->AddNode("127.0.0.2", 100, 100, 0, "a", false, false);
  auto b = map->AddNode("127.0.0.3", 200, 100, 0, "b", false, false);
  auto c = map->AddNode("127.0.0.4", 300, 100, 0, "c", false, false);
  map->SetPath(CNetMap::PathKind::kCurrent, {local, a, b});
  // A path may hold the same node twice, and deletion has to remove both entries.
  map->SetPath(CNetMap::PathKind::kHistory, {a, b, a});
  map->AddChecked(a);
  ASSERT_TRUE(map->AddLink(a, b));
  ASSERT_TRUE(map->AddLink(c, a));
  ASSERT_TRUE(map->AddLink(b, c));
  NodePtr held = a;  // a running check still holds the node
  map->DeleteNode(a);
  EXPECT_EQ(map->Nodes(), (std::vector<NodePtr>{local, b, c}));
  EXPECT_EQ(map->CurrentPath(), (std::vector<NodePtr>{local, b}));
  EXPECT_EQ(map->HistoryPath(), (std::vector<NodePtr>{b}));
  EXPECT_TRUE(map->CheckedList().empty());
  // Links are dropped whichever end the deleted node is at, so only the one from b to c remains.
  ASSERT_EQ(map->Links().size(), 1u);
  EXPECT_EQ(map->Links()[0]->first, b);
  // The icon is released at deletion even though the record lives on through the held pointer.
  EXPECT_EQ(held->iconWnd, nullptr);
  EXPECT_EQ(GetText(held->szName), "a");  // still a valid record
}

// A worker walks snapshots of the node list while the UI thread adds and
// deletes nodes: every node it holds stays a valid record.
TEST_F(NetMapNodes, WorkersHoldNodesWhileTheUiDeletesThem) {
  std::atomic<bool> done{false};
  std::atomic<long> seen{0};
  std::thread worker([&] {
    while (!done) {
      for (const auto& node : map->Nodes()) {
        if (GetText(node->szName) == "w") seen += node->nAddrCount;
      }
    }
  });
  for (int i = 0; i < 300; ++i) {
    auto node = map->AddNode("127.2." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1), 10, 100,
                             0, "w", false, false);
    // Nodes stay only where i is a multiple of 3, which leaves 100 of the 300.
    if (i % 3 != 0) map->DeleteNode(node);
  }
  done = true;
  // The worker uses the map and both atomics by reference, so it has to end before they go away.
  worker.join();
  EXPECT_EQ(map->NodeCount(), 100u);
}

TEST_F(NetMapNodes, CreateNodeWithoutCanvasIsRefused) {
  CNetMap bare(*settings);
  auto node = bare.AddNode("127.0.0.2", 0, 0, 0, "a", false, false);
  EXPECT_EQ(node->nId, 256);  // numbered all the same
  EXPECT_FALSE(bare.CreateNode(node));
  EXPECT_TRUE(Echoed("CreateNode pHost == NULL || m_pParentWnd == NULL "));
}

}  // namespace
}  // namespace corvane::test

/*
 * Drives CNetMap's links, topology-drawing mode and node paths, and reads the outcome back from a
 * canvas that records lines and texts. Each test starts with a new map that already holds the
 * local node, and the nodes a test adds are placed relative to it. Rights come from the settings,
 * and refusals and mode changes are checked through the message boxes and echoed texts.
 */
#include <gtest/gtest.h>

#include "MapTestSupport.h"
#include "map/NetMap.h"

namespace corvane::test {
namespace {

class NetMapPaths : public MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    map = std::make_unique<CNetMap>(*settings);
    map->SetCanvas(&canvas);
    local = map->AddLocalNode("127.0.0.1", 116);  // icon 20..52 x 100..132
    map->CreateNode(local);
  }
  // The map goes before the base fixture is torn down, because a dying map still writes its
  // topology flag to the settings.
  void TearDown() override {
    map.reset();
    MapTest::TearDown();
  }
  // The serial gives each node its own address and name. x is the icon's left edge and y its
  // centre, so a node at 200,116 has its right edge at 232.
  NodePtr Node(int x, int y, bool target = false) {
    const std::string n = std::to_string(++serial);
    return map->AddNode("127.0.1." + n, x, y, 0, "n" + n, false, target);
  }
  RecordingCanvas canvas;
  std::unique_ptr<CNetMap> map;
  NodePtr local;
  int serial = 0;
};

TEST_F(NetMapPaths, LinksRefuseSelfDuplicatesAndTheLocalNodeAsSecond) {
  auto a = Node(200, 116), b = Node(400, 116);
  EXPECT_TRUE(map->AddLink(a, b));
  EXPECT_FALSE(map->AddLink(b, a));  // either direction
  EXPECT_FALSE(map->AddLink(a, b));
  EXPECT_FALSE(map->AddLink(a, a));
  EXPECT_FALSE(map->AddLink(a, local));
  // The local node is accepted as the first end only; the same pair the other way round was
  // refused just above.
  EXPECT_TRUE(map->AddLink(local, a));
  EXPECT_FALSE(map->AddLink(a, nullptr));
  EXPECT_EQ(map->Links().size(), 2u);
  EXPECT_EQ(map->FindLink(b, a), map->Links()[0]);
  // Both remaining links, a-b and local-a, touch a, so removing its links empties the list.
  map->DeleteNodeLinks(a);
  EXPECT_TRUE(map->Links().empty());
}

TEST_F(NetMapPaths, DrawTopologyModePicksAndRights) {
  auto a = Node(200, 116), b = Node(400, 116);
  EXPECT_FALSE(map->PickLinkNode(a));  // not in the mode
  // A set bit in the mask takes a right away, so 0 grants them all.
  settings->rightsMask = kDenyDrawTopology;
  EXPECT_FALSE(map->EnterTopologyMode());
  EXPECT_EQ(boxes, std::vector<std::string>{"您没有画拓朴图的权限!"});
  EXPECT_FALSE(map->ClearTopologyCommand());
  EXPECT_EQ(boxes.back(), "您没有清除拓朴图的权限!");
  settings->rightsMask = 0;
  ASSERT_TRUE(map->EnterTopologyMode());
  EXPECT_TRUE(Echoed("进入画拓朴图模式"));
  // The first pick only stores the start and returns false. Picking a different node makes the
  // link, returns true and clears the start for the next pair.
  EXPECT_FALSE(map->PickLinkNode(a));
  EXPECT_FALSE(map->PickLinkNode(a));  // the start again changes nothing
  EXPECT_EQ(map->LinkStart(), a);
  EXPECT_TRUE(map->PickLinkNode(b));
  EXPECT_EQ(map->LinkStart(), nullptr);
  EXPECT_FALSE(map->ClearTopologyCommand());  // not while drawing
  EXPECT_EQ(map->Links().size(), 1u);
  map->LeaveTopologyMode();
  EXPECT_TRUE(Echoed("画拓朴模式结束"));
  b->bLocked = 1;
  // A locked node refuses to have its own links deleted, but clearing the whole topology still
  // removes them.
  EXPECT_FALSE(map->DeleteNodeLinksCommand(b));
  EXPECT_EQ(map->Links().size(), 1u);
  EXPECT_TRUE(map->ClearTopologyCommand());
  EXPECT_TRUE(map->Links().empty());
}

TEST_F(NetMapPaths, LinksAreDrawnOnlyWhenShownOrDrawing) {
  auto a = Node(200, 116), b = Node(400, 116);
  map->AddLink(a, b);
  map->SetShowTopology(false);
  map->DrawLinks();
  EXPECT_TRUE(canvas.lines.empty());
  // Drawing mode shows the links even though the show flag is still off.
  map->EnterTopologyMode();
  map->DrawLinks();
  ASSERT_EQ(canvas.lines.size(), 1u);
  EXPECT_EQ(canvas.lines[0].colour, kColourLink);
  EXPECT_EQ(canvas.lines[0].width, 1);
  // An unreachable end turns the link red. The canvas was not cleared, so this second drawing is
  // at index 1.
  b->nRtt = -1;
  map->DrawLinks();
  EXPECT_EQ(canvas.lines[1].colour, kColourRed);
}

TEST_F(NetMapPaths, ShowTopologyIsWrittenBackWhenTheMapGoes) {
  settings->IsShowTop = 1;
  {
    // The inner scope ends this map's life, and the setting is read only after that.
    CNetMap other(*settings);
    EXPECT_TRUE(other.ShowTopology());
    other.SetShowTopology(false);
  }
  EXPECT_EQ(settings->IsShowTop, 0);
}

TEST_F(NetMapPaths, CurrentPathBreaksAtTheLocalNode) {
  auto a = Node(200, 116), b = Node(300, 116, true), c = Node(200, 316), d = Node(300, 316, true);
  a->crPath = b->crPath = 0x00FF00;
  c->crPath = d->crPath = 0xFF0000;
  a->nHop = 1;
  b->nHop = 2;
  c->nHop = 1;
  d->nHop = 2;
  // Seven nodes make six pairs. The two that lead into the local node, b-local and d-local, are
  // skipped, which leaves four lines.
  map->SetPath(CNetMap::PathKind::kCurrent, {local, a, b, local, c, d, local});
  canvas.ClearDrawing();
  map->DrawPaths();
  // Two polylines, local-a-b and local-c-d: nothing into the local node.
  ASSERT_EQ(canvas.lines.size(), 4u);
  auto start = [&](size_t i) { return std::pair{canvas.lines[i].x1, canvas.lines[i].y1}; };
  EXPECT_EQ(start(0), (std::pair{52, 116}));   // local -> a, leaving rightwards
  EXPECT_EQ(start(1), (std::pair{232, 116}));  // a -> b
  EXPECT_EQ(start(2), (std::pair{50, 132}));   // local -> c, leaving downwards: x = 36 + 180 * 16 / 200
  EXPECT_EQ(start(3), (std::pair{232, 316}));  // c -> d
  EXPECT_EQ(canvas.lines[3].colour, 0xFF0000u);
  EXPECT_EQ(canvas.lines[0].style, PenStyle::kSolid);
  EXPECT_EQ(canvas.lines[0].width, 2);
  // Hop numbers on the current path.
  ASSERT_EQ(canvas.texts.size(), 4u);
  EXPECT_EQ(canvas.texts[0].text, "1");
}

TEST_F(NetMapPaths, HistoryReplacesTheOtherPathsAndUnreachableIsRed) {
  auto a = Node(200, 116), b = Node(300, 116);
  map->SetPath(CNetMap::PathKind::kPreset, {local, a});
  map->SetPath(CNetMap::PathKind::kCurrent, {local, b});
  map->SetPath(CNetMap::PathKind::kHistory, {a, b});
  b->crPath = 0x00FF00;
  b->nRtt = -1;
  // Storing a history does not show it: the preset path is still drawn first, dotted, then the
  // current one. The failed round trip of b overrides its green path colour.
  map->DrawPaths();
  ASSERT_EQ(canvas.lines.size(), 2u);
  EXPECT_EQ(canvas.lines[0].style, PenStyle::kDot);
  EXPECT_EQ(canvas.lines[1].colour, kColourRed);
  canvas.ClearDrawing();
  // The toggle puts the history in place of both other paths: a single dash-dot line a-b, without
  // hop numbers.
  map->ToggleHistory();
  map->DrawPaths();
  ASSERT_EQ(canvas.lines.size(), 1u);
  EXPECT_EQ(canvas.lines[0].style, PenStyle::kDashDot);
  EXPECT_EQ(canvas.lines[0].colour, kColourRed);
  EXPECT_TRUE(canvas.texts.empty());
}

TEST_F(NetMapPaths, CoincidingCentresDrawNothing) {
  auto a = Node(200, 116), b = Node(200, 116);
  map->DrawRoadLine(a, b, PenStyle::kSolid, 1, 0, 5);
  map->DrawRoadLine(a, a, PenStyle::kSolid, 1, 0, 5);
  // The centres differ here; nothing is drawn because the line would end at the local node.
  map->DrawRoadLine(a, local, PenStyle::kSolid, 1, 0, 5);
  EXPECT_TRUE(canvas.lines.empty());
}

TEST_F(NetMapPaths, PresetModeClicks) {
  std::vector<NodePtr> targets;
  // Eleven targets are one more than the ten path colours, so the last one wraps to the first
  // colour. The 60 pixel step keeps the icons, 32 wide, apart.
  for (int i = 0; i < 11; ++i) targets.push_back(Node(100 + 60 * i, 300, true));
  auto plain = Node(100, 500);
  map->EnterPresetMode();
  EXPECT_TRUE(Echoed("进入预设路径创建模式"));
  EXPECT_EQ(map->CurrentPath(), std::vector<NodePtr>{local});
  // The same node twice in a row is added once.
  EXPECT_TRUE(map->AddClickedNode(100, 500));
  EXPECT_FALSE(map->AddClickedNode(101, 501));
  EXPECT_FALSE(map->AddClickedNode(5, 5));  // empty space
  // A node that is not a target takes the current colour without using it up, so the first target
  // gets colour 0 as well.
  EXPECT_EQ(plain->crPath, kPathColours[0]);
  for (int i = 0; i < 11; ++i) {
    ASSERT_TRUE(map->AddClickedNode(100 + 60 * i + 1, 300));
    EXPECT_EQ(targets[i]->crPath, kPathColours[i % 10]) << i;
  }
  // local, plain, then each target followed by the local node.
  auto path = map->CurrentPath();
  // The local node and plain make 2, and eleven targets each followed by the local node make 22.
  ASSERT_EQ(path.size(), 2u + 22u);
  EXPECT_EQ(path[3], local);
  // Eleven targets have moved the colour on eleven times, and 11 % 10 is 1.
  EXPECT_EQ(map->PathColour(), kPathColours[1]);
  map->LeavePresetMode();
  EXPECT_TRUE(Echoed("预设路径创建模式结束"));
  EXPECT_EQ(map->PresetPath(), path);
}

TEST_F(NetMapPaths, AppendReachedNodeAndTheClearCommands) {
  auto a = Node(200, 116);
  a->crPath = 0x3399FF;
  a->nHop = 1;
  EXPECT_TRUE(map->AppendReachedNode(a));
  // A repeated node is refused and draws nothing, hence the single line below.
  EXPECT_FALSE(map->AppendReachedNode(a));
  ASSERT_EQ(canvas.lines.size(), 1u);  // from the path start, the local node
  EXPECT_EQ(canvas.lines[0].colour, 0x3399FFu);
  EXPECT_EQ(map->HistoryPath(), std::vector<NodePtr>{a});
  EXPECT_EQ(map->TakeTargetColour(), kPathColours[0]);
  EXPECT_EQ(map->TakeTargetColour(), kPathColours[1]);

  // After two takes this is the colour taken last, not the one that would come next.
  EXPECT_EQ(map->PathColour(), kPathColours[1]);  // the target colour is the path colour

  map->AddChecked(a);
  map->CopyCurrentToPreset();
  map->SetPathStart(a);
  // Clears the current path and the checked list and puts the path start back to the local node,
  // but keeps the preset path. ClearPath below drops that one too.
  map->ClearLines();
  EXPECT_TRUE(map->CurrentPath().empty());
  EXPECT_TRUE(map->CheckedList().empty());
  EXPECT_EQ(map->PresetPath().size(), 1u);
  EXPECT_EQ(map->PathStart(), local);
  map->ClearPath();
  EXPECT_TRUE(map->PresetPath().empty());
  map->ClearHistory();
  EXPECT_TRUE(map->HistoryPath().empty());
}

}  // namespace
}  // namespace corvane::test

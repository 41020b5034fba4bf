/*
 * Drives the map view with synthetic mouse and key events and checks what they do to nodes,
 * selection, menu and links at normal zoom. Each test gets a new ViewFixture whose local node
 * exists and whose view has started; further nodes are placed at known pixels, so expected
 * positions can be worked out by hand. Events go to the viewport, the view changes the map's node
 * records, and the tests read those records back. The topology and preset modes are entered and
 * left through OnCommand, and while one is on the same clicks build links or a path and do not
 * move icons.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <QScrollBar>

#include "ViewFixture.h"

namespace corvane {
namespace {

using test::Centre;

class ViewMouseTest : public ::testing::Test {
 protected:
  void SetUp() override { local = f.Start(); }
  test::ViewFixture f;
  NodePtr local;
};

TEST_F(ViewMouseTest, ShiftRubberBandPicksOnlyNodesStrictlyInside) {
  NodePtr inside = f.Node("192.0.2.1", 200, 200);  // 200..232 x 184..216
  NodePtr half = f.Node("192.0.2.2", 290, 200);    // 290..322: the band ends at 300
  NodePtr edge = f.Node("192.0.2.3", 200, 260);    // 244..276: touches nothing but its top is 244
  // The band covers 150..300 by 150..277. The lowest node ends at 276, one pixel inside, and
  // counts; the one reaching to 322 is cut by the right edge and does not, though most of the
  // others' conditions hold for it.
  f.Drag(QPoint(150, 150), QPoint(300, 277), Qt::ShiftModifier);
  EXPECT_TRUE(f.view->GroupPicked());
  EXPECT_EQ(f.view->Selection(), (std::vector<NodePtr>{inside, edge}));
  EXPECT_TRUE(f.view->IsMarked(inside));
  EXPECT_FALSE(f.view->IsMarked(half));
  // A band that catches nothing picks no group.
  f.Drag(QPoint(500, 500), QPoint(520, 520), Qt::ShiftModifier);
  // The empty band also drops the group picked before it, so the node inside the first band is no
  // longer marked.
  EXPECT_FALSE(f.view->GroupPicked());
  EXPECT_FALSE(f.view->IsMarked(inside));
}

TEST_F(ViewMouseTest, GroupDragMovesByTheExactOffsetAndALockedNodeStays) {
  NodePtr a = f.Node("192.0.2.1", 200, 200);
  NodePtr b = f.Node("192.0.2.2", 260, 230);
  NodePtr locked = f.Node("192.0.2.3", 320, 200);
  locked->bLocked = 1;
  const RECT32 ra = a->rcIcon, rb = b->rcIcon, rl = locked->rcIcon;
  f.Drag(QPoint(150, 150), QPoint(400, 300), Qt::ShiftModifier);
  // The locked node, at 320..352, is picked with the others. The lock takes effect when the group
  // moves, not when it is selected.
  ASSERT_EQ(f.view->Selection().size(), 3u);
  f.Drag(QPoint(600, 500), QPoint(615, 493));  // (15, -7), from anywhere
  EXPECT_EQ(a->rcIcon, (RECT32{ra.left + 15, ra.top - 7, ra.right + 15, ra.bottom - 7}));
  EXPECT_EQ(b->rcIcon, (RECT32{rb.left + 15, rb.top - 7, rb.right + 15, rb.bottom - 7}));
  EXPECT_EQ(locked->rcIcon, rl);
  // One drag uses the group up: after the release nothing is selected, and another move needs a
  // new band.
  EXPECT_FALSE(f.view->GroupPicked());
  EXPECT_TRUE(f.view->Selection().empty());
}

TEST_F(ViewMouseTest, SingleNodeDragMovesItsCentreToTheReleasePoint) {
  NodePtr a = f.Node("192.0.2.1", 200, 200);
  // The press is inside the icon but off its centre (216, 200) by (-6, 5). That offset is not
  // kept: the centre ends exactly on the release point.
  f.Press(QPoint(210, 205));
  EXPECT_TRUE(f.view->IsMarked(a));
  EXPECT_EQ(f.view->ModeCursor(), Qt::SizeAllCursor);
  f.Move(QPoint(300, 300));
  f.Move(QPoint(400, 350));
  f.Release(QPoint(400, 350));
  EXPECT_EQ(Centre(a), QPoint(400, 350));
  EXPECT_FALSE(f.view->IsMarked(a));
  EXPECT_FALSE(f.view->HasModeCursor());
  // A click without moving moves nothing; a locked node is not dragged.
  const RECT32 before = a->rcIcon;
  // The icon now covers 384..416 by 334..366, so this point hits it away from the centre (400,
  // 350). If a plain click placed the centre under the mouse, the icon would shift by (-10, -5).
  f.Press(QPoint(390, 345));
  f.Release(QPoint(390, 345));
  EXPECT_EQ(a->rcIcon, before);
  a->bLocked = 1;
  f.Press(QPoint(390, 345));
  // The missing cursor shows that the drag is refused at the press already, and the far release
  // then has nothing to drop.
  EXPECT_FALSE(f.view->HasModeCursor());
  f.Release(QPoint(100, 500));
  EXPECT_EQ(a->rcIcon, before);
}

TEST_F(ViewMouseTest, ANodeClickShowsItsStatusText) {
  NodePtr a = f.Node("192.0.2.1,192.0.2.9", 200, 200, "core");
  SetText(a->szLocation, "机房");
  SetText(a->szDescription, "交换机");
  a->nRtt = 12;
  test::EchoRecorder log;
  f.Press(QPoint(210, 205));
  f.Release(QPoint(210, 205));
  EXPECT_TRUE(
      log.Has("地址:192.0.2.1,192.0.2.9 | 名称:core | 响应时间:12 ms | 设备位置:机房 | 设备信息:交换机"));
  // This extra text follows the description in brackets, with no separator, and the rest of the
  // line stays as it was.
  SetText(a->szOtherInfo, "192.0.2.1 RTT:3 ms ");
  f.Press(QPoint(210, 205));
  f.Release(QPoint(210, 205));
  EXPECT_TRUE(
      log.HasPrefix("地址:192.0.2.1,192.0.2.9 | 名称:core | 响应时间:12 ms | 设备位置:机房 | "
                    "设备信息:交换机(192.0.2.1 RTT:3 ms )"));
}

TEST_F(ViewMouseTest, ArrowKeysMoveTheCtrlClickedNodeWithinTheBounds) {
  NodePtr a = f.Node("192.0.2.1", 0, 200);  // centre x 16 = IconX/2: at the edge already
  NodePtr b = f.Node("192.0.2.2", 300, 300);
  f.Press(Centre(b), Qt::ControlModifier);
  f.Release(Centre(b), Qt::ControlModifier);
  EXPECT_EQ(f.view->KeyNode(), b);
  const QPoint start = Centre(b);
  // Each key press moves the centre by one pixel, so one Right and two Down add up to (1, 2).
  QTest::keyClick(f.view.get(), Qt::Key_Right);
  QTest::keyClick(f.view.get(), Qt::Key_Down);
  QTest::keyClick(f.view.get(), Qt::Key_Down);
  EXPECT_EQ(Centre(b), start + QPoint(1, 2));

  // The press is one pixel right of the centre at 16. The first Right below still gives 17 and not
  // 18, so Ctrl+click picks the node without moving it.
  f.Press(Centre(a) + QPoint(1, 0), Qt::ControlModifier);
  f.Release(Centre(a) + QPoint(1, 0), Qt::ControlModifier);
  ASSERT_EQ(f.view->KeyNode(), a);
  QTest::keyClick(f.view.get(), Qt::Key_Right);  // to 17: allowed
  EXPECT_EQ(Centre(a).x(), 17);
  QTest::keyClick(f.view.get(), Qt::Key_Left);  // to 16 = IconX/2: refused? 16 > 16 is false
  EXPECT_EQ(Centre(a).x(), 16 + 1);
  // A click on empty space forgets the key node.
  f.Press(QPoint(700, 550));
  f.Release(QPoint(700, 550));
  EXPECT_EQ(f.view->KeyNode(), nullptr);
  QTest::keyClick(f.view.get(), Qt::Key_Right);
  // With no key node the arrow has nothing to act on, and the last picked node keeps its place.
  EXPECT_EQ(Centre(a).x(), 17);
}

TEST_F(ViewMouseTest, RightClickMenuRules) {
  NodePtr a = f.Node("192.0.2.1", 200, 200);
  NodePtr locked = f.Node("192.0.2.2", 300, 200);
  locked->bLocked = 1;
  std::vector<std::pair<QString, bool>> items;
  int menus = 0;
  // The runner stands in for the popup, which would otherwise wait for a user. It copies titles
  // and states while the menu exists, and returning nullptr means that no item was chosen.
  f.view->SetMenuRunner([&](QMenu& menu, QPoint) -> QAction* {
    ++menus;
    items.clear();
    for (QAction* act : menu.actions())
      if (!act->isSeparator()) items.emplace_back(act->text(), act->isEnabled());
    return nullptr;
  });
  // A title that is absent is a failure in itself. Otherwise EXPECT_FALSE would pass on an item
  // that was renamed or removed, because the lookup returns false for it.
  auto enabled = [&](const char* text) {
    for (auto& [t, on] : items)
      if (t == QString::fromUtf8(text)) return on;
    ADD_FAILURE() << text;
    return false;
  };
  auto rightClick = [&](QPoint p) {
    f.Press(p, {}, Qt::RightButton);
    f.Release(p, {}, Qt::RightButton);
  };

  rightClick(Centre(local));
  EXPECT_EQ(menus, 0);  // the local node has no menu

  rightClick(Centre(a));
  ASSERT_EQ(menus, 1);
  // Separators were left out of the list, so the count covers real items. They are all present in
  // the menu whatever their state; the rules below concern which are enabled.
  ASSERT_EQ(items.size(), 11u);
  EXPECT_EQ(f.view->ContextNode(), a);
  EXPECT_TRUE(enabled("删除节点"));
  EXPECT_TRUE(enabled("Ping节点"));
  EXPECT_TRUE(enabled("删除拓扑线"));
  EXPECT_FALSE(enabled("添加节点"));
  EXPECT_FALSE(enabled("从资产系统添加"));
  EXPECT_FALSE(enabled("查看资产信息"));

  rightClick(Centre(locked));
  // A lock turns off what would change the node or its lines, while an action that merely contacts
  // it, such as Ping, stays on.
  EXPECT_FALSE(enabled("删除节点"));
  EXPECT_FALSE(enabled("删除拓扑线"));
  EXPECT_TRUE(enabled("Ping节点"));

  rightClick(QPoint(600, 500));
  EXPECT_EQ(f.view->ContextNode(), nullptr);
  // The point of the click is kept although no node was hit, so a command for empty space knows
  // where it was asked for.
  EXPECT_EQ(f.view->ClickPoint(), QPoint(600, 500));
  for (const char* off :
       {"节点信息", "删除节点", "Ping节点", "Ping测试", "Telnet节点", "远程桌面", "删除拓扑线", "历史记录"})
    EXPECT_FALSE(enabled(off)) << off;

  // With the node dialogs hooked in, "添加节点" is offered on empty space.
  f.view->SetNodeCommandHandler([](int, const NodePtr&, QPoint) {});
  rightClick(QPoint(600, 500));
  EXPECT_TRUE(enabled("添加节点"));
  rightClick(Centre(a));
  EXPECT_TRUE(enabled("节点信息"));

  // During a route scan: no menu, a status text.
  test::EchoRecorder log;
  // The flag is set by hand, so the rule is tested without a scan running. It is cleared at the
  // end, because nothing else would take the engine out of the busy state.
  f.engine().runFlags.routeBusy = 1;
  rightClick(Centre(a));
  // Five menus came before this click: two on the unlocked node, one on the locked one and two on
  // empty space. The count staying at 5 proves that none opened now.
  EXPECT_EQ(menus, 5);
  EXPECT_TRUE(log.Has("正在进行路由扫描，请稍后操作"));
  EXPECT_EQ(f.view->ContextNode(), nullptr);
  f.engine().runFlags.routeBusy = 0;
}

TEST_F(ViewMouseTest, DrawTopologyModeLinksPickedNodes) {
  NodePtr a = f.Node("192.0.2.1", 200, 200);
  NodePtr b = f.Node("192.0.2.2", 400, 200);
  f.view->OnCommand(ID_DRAW_TOPOLOGY);
  ASSERT_TRUE(f.map().TopologyMode());
  EXPECT_EQ(f.view->ModeCursor(), Qt::CrossCursor);
  const RECT32 ra = a->rcIcon;
  f.Drag(Centre(a), QPoint(600, 500));  // the pick is the node under the button-down point
  EXPECT_EQ(a->rcIcon, ra);             // nothing moves in this mode
  // One pick is not yet a link: the first node is held as the start until a second one is clicked.
  EXPECT_EQ(f.map().LinkStart(), a);
  f.Press(Centre(b));
  f.Release(Centre(b));
  ASSERT_EQ(f.map().Links().size(), 1u);
  EXPECT_EQ(f.map().Links()[0]->first, a);
  EXPECT_EQ(f.map().Links()[0]->second, b);
  // A finished link does not end the mode; the cross cursor stays until the end command, so
  // further pairs can be linked.
  EXPECT_EQ(f.view->ModeCursor(), Qt::CrossCursor);
  f.view->OnCommand(ID_TB_END_MODE);
  EXPECT_FALSE(f.map().TopologyMode());
  EXPECT_FALSE(f.view->HasModeCursor());
}

TEST_F(ViewMouseTest, PresetModeClicksBuildTheCurrentPath) {
  NodePtr a = f.Node("192.0.2.1", 200, 200);
  f.view->OnCommand(ID_PRESET_PATH);
  ASSERT_TRUE(f.view->PresetMode());
  f.Press(Centre(a));
  f.Release(Centre(a));
  f.Press(Centre(a));
  f.Release(Centre(a));
  // The local node was never clicked, so the path starts with it by itself. The second click on
  // the same node adds no second entry.
  EXPECT_EQ(f.map().CurrentPath(), (std::vector<NodePtr>{local, a}));
  // Keys do nothing in a mode.
  f.Press(Centre(a), Qt::ControlModifier);
  f.Release(Centre(a), Qt::ControlModifier);
  const RECT32 before = a->rcIcon;
  QTest::keyClick(f.view.get(), Qt::Key_Right);
  EXPECT_EQ(a->rcIcon, before);
  // Finishing leaves the mode and makes the path built by the clicks readable as the preset path.
  f.view->OnCommand(ID_PRESET_DONE);
  EXPECT_FALSE(f.view->PresetMode());
  EXPECT_EQ(f.map().PresetPath(), (std::vector<NodePtr>{local, a}));
}

TEST_F(ViewMouseTest, ScrollingKeepsIconsAtTheirDocumentPlace) {
  NodePtr a = f.Node("192.0.2.1", 200, 200);
  // The records hold client coordinates, so scrolling by 50 rewrites them: left goes from 200 to
  // 150. The hit point (160, 190) lies inside the shifted icon, 150..182 by 184..216, but outside
  // the old one.
  f.view->horizontalScrollBar()->setValue(50);
  EXPECT_EQ(a->rcIcon.left, 150);
  EXPECT_EQ(f.map().HitTest(160, 190), a);
  f.view->horizontalScrollBar()->setValue(0);
  EXPECT_EQ(a->rcIcon.left, 200);
}

}  // namespace
}  // namespace corvane

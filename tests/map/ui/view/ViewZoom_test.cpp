// Zoom, find and tooltip of the map view: the mouse rules in map
// coordinates at 50 % and 200 %, scrolled, and what the window shows.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QSignalSpy>
#include <QToolTip>
#include <QWheelEvent>

#include "ViewFixture.h"
#include "engine/NodeHealth.h"
#include "map/MapGeometry.h"

namespace corvane {
namespace {

using test::Centre;

// Three coordinate systems meet here: document points, which scrolling leaves alone; client
// points, which the node records hold and which shift with the scroll bars; and window pixels,
// which also depend on the zoom and are what mouse events carry.
class ViewZoomTest : public ::testing::Test {
 protected:
  void SetUp() override { local = f.Start(); }
  // The node's centre in document coordinates (the records hold client ones).
  QPoint DocCentre(const NodePtr& n) { return Centre(n) + f.view->ScrollPosition(); }
  // Where a map (client) point shows in the window.
  QPoint OnScreen(QPoint map) { return f.view->ToWindowRect(QRect(map, QSize(1, 1))).topLeft(); }
  test::ViewFixture f;
  NodePtr local;
};

// The distance is the drag in pixels divided by the zoom: 40 pixels are 80 at 50 % and 20 at 200
// %. The same node runs through all cases, so each one measures from where the last left it.
TEST_F(ViewZoomTest, ADragMovesTheNodeByTheDocumentDistanceAtAnyZoom) {
  struct Case {
    int zoom;
    int scroll;    // horizontal scroll bar value, window pixels
    QPoint moved;  // document distance of a (40, 20) pixel drag
  } cases[] = {
      {50, 0, {80, 40}},
      {200, 0, {20, 10}},
      {200, 300, {20, 10}},  // scrolled: still map coordinates
      {100, 0, {40, 20}},
  };
  NodePtr a = f.Node("192.0.2.1", 400, 300);
  for (const auto& c : cases) {
    f.view->SetZoom(c.zoom, QPoint(0, 0));
    // The scroll value is set after the zoom, because the zoom decides the bar's range and may
    // move it.
    f.view->horizontalScrollBar()->setValue(c.scroll);
    ASSERT_EQ(f.view->Zoom(), c.zoom);
    const QPoint before = DocCentre(a);
    // Pressing exactly on the centre matters: a dropped node takes the release point as its
    // centre, so a press beside it would add its offset to the distance.
    const QPoint from = OnScreen(Centre(a));
    f.Drag(from, from + QPoint(40, 20));
    EXPECT_EQ(DocCentre(a), before + c.moved) << c.zoom << "% scrolled " << c.scroll;
  }
}

TEST_F(ViewZoomTest, RubberBandAndGroupDragAtTwoHundredPercent) {
  NodePtr a = f.Node("192.0.2.1", 200, 200);
  NodePtr b = f.Node("192.0.2.2", 260, 230);
  NodePtr outside = f.Node("192.0.2.3", 380, 200);
  f.view->SetZoom(200, QPoint(0, 0));
  // (150, 150)-(340, 300) in map pixels: a and b inside, `outside` not.
  f.Drag(OnScreen({150, 150}), OnScreen({340, 300}), Qt::ShiftModifier);
  // The band's right edge at 340 falls between the second node, which ends at 292, and the third,
  // which starts at 380.
  EXPECT_EQ(f.view->Selection(), (std::vector<NodePtr>{a, b}));
  const QPoint ca = DocCentre(a), cb = DocCentre(b), co = DocCentre(outside);
  f.Drag(QPoint(700, 500), QPoint(730, 486));  // 30, -14 pixels = 15, -7 map pixels
  EXPECT_EQ(DocCentre(a), ca + QPoint(15, -7));
  EXPECT_EQ(DocCentre(b), cb + QPoint(15, -7));
  EXPECT_EQ(DocCentre(outside), co);
}

TEST_F(ViewZoomTest, ZoomKeepsTheAnchorAndStaysWithinBounds) {
  NodePtr a = f.Node("192.0.2.1", 400, 300);
  const QPoint anchor = OnScreen(Centre(a));
  // The anchor is a window point that must show the same place after the zoom, so converting it
  // back to the map still hits the node.
  f.view->SetZoom(200, anchor);
  EXPECT_EQ(f.map().HitTest(f.view->ToMapPoint(anchor).x(), f.view->ToMapPoint(anchor).y()), a);
  // The range is the zoomed width less what the window shows: 2 * 2600 = 5200 pixels minus the
  // viewport's width.
  EXPECT_EQ(f.view->horizontalScrollBar()->maximum(), 2 * 2600 - f.view->viewport()->width());
  f.view->ZoomIn();
  // Zoom is held within 25 and 200: a step up at the top changes nothing, a request for 10 becomes
  // 25, and a step down from there stays.
  EXPECT_EQ(f.view->Zoom(), 200);
  f.view->SetZoom(10);
  EXPECT_EQ(f.view->Zoom(), 25);
  f.view->ZoomOut();
  EXPECT_EQ(f.view->Zoom(), 25);
  // Ctrl+wheel zooms in one step, the wheel alone scrolls.
  f.view->SetZoom(100);
  // An angle delta of 120 is one notch of a usual wheel, which takes 100 to 125.
  QWheelEvent up(QPointF(100, 100), f.port()->mapToGlobal(QPointF(100, 100)), {}, QPoint(0, 120),
                 Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(f.port(), &up);
  EXPECT_EQ(f.view->Zoom(), 125);
}

TEST_F(ViewZoomTest, FitShowsEveryNode) {
  NodePtr a = f.Node("192.0.2.1", 100, 100);
  NodePtr b = f.Node("192.0.2.2", 2500, 1500);
  f.view->ZoomToFit();
  // The two nodes lie 2400 apart in a view 800 wide, so they cannot fit at full size.
  EXPECT_LT(f.view->Zoom(), 100);
  const QRect window = f.port()->rect();
  for (const NodePtr& n : {a, b, local})
    EXPECT_TRUE(window.contains(f.view->ToWindowRect(ToQRect(n->rcIcon)))) << GetText(n->szName);
}

TEST_F(ViewZoomTest, TheMapPictureIsAtFullSizeWhateverTheZoom) {
  f.Node("192.0.2.1", 400, 300);
  const std::string at100 = f.folder + "100.bmp", at50 = f.folder + "50.bmp";
  ASSERT_TRUE(f.view->SaveMapPictureTo(at100));
  f.view->SetZoom(50, QPoint(0, 0));
  ASSERT_TRUE(f.view->SaveMapPictureTo(at50));
  const QImage full(QString::fromStdString(at100)), zoomed(QString::fromStdString(at50));
  // Two images that failed to load would be equal, so the comparison below means something once
  // this one is known to be loaded.
  ASSERT_FALSE(full.isNull());
  EXPECT_EQ(zoomed.size(), full.size());
  EXPECT_EQ(zoomed, full);
}

TEST_F(ViewZoomTest, FindScrollsToTheNodeSelectsItAndF3GoesOn) {
  NodePtr web1 = f.Node("192.0.2.1", 2400, 1400, "web-1");
  f.Node("192.0.2.2", 200, 200, "db");
  NodePtr web2 = f.Node("192.0.2.3", 1200, 200, "web-2");
  f.view->SetZoom(50, QPoint(0, 0));
  // The search ignores case: "WEB" finds "web-1". At 50 % that node lies near pixel 1200, outside
  // the 800 wide window, so finding it has to scroll.
  EXPECT_TRUE(f.view->FindNext("WEB"));
  EXPECT_EQ(f.view->KeyNode(), web1);
  EXPECT_TRUE(f.view->IsMarked(web1));
  EXPECT_TRUE(f.port()->rect().contains(f.view->ToWindowRect(ToQRect(web1->rcIcon))));
  // The search goes on from the last hit with the same text, passes over "db", and moves both the
  // key node and the mark.
  EXPECT_TRUE(f.view->FindAgain());
  EXPECT_EQ(f.view->KeyNode(), web2);
  EXPECT_FALSE(f.view->IsMarked(web1));
  EXPECT_TRUE(f.port()->rect().contains(f.view->ToWindowRect(ToQRect(web2->rcIcon))));
  EXPECT_FALSE(f.view->FindNext("203.0.113"));
  EXPECT_EQ(f.view->KeyNode(), web2);  // nothing found: the selection stays
}

TEST_F(ViewZoomTest, TheTooltipNamesTheNodeUnderTheMouse) {
  NodePtr a = f.Node("192.0.2.1", 400, 300, "core");
  f.view->SetZoom(200, QPoint(0, 0));
  const QPoint at = OnScreen(Centre(a));
  // The help event is sent directly, so the test does not wait for the hover delay.
  QHelpEvent help(QEvent::ToolTip, at, f.port()->mapToGlobal(at));
  QApplication::sendEvent(f.port(), &help);
  EXPECT_EQ(QToolTip::text(), QString::fromStdString(NodeTooltipText(*a)));
  // The fixed start, name and then address, checks the wording itself; the comparison above would
  // also pass if the helper and the view were wrong together.
  EXPECT_TRUE(QToolTip::text().startsWith("core\n192.0.2.1"));
}

TEST_F(ViewZoomTest, ACheckResultSignalsTheCountsToBeRead) {
  NodePtr a = f.Node("192.0.2.1", 400, 300);
  // The spy has to listen before the check starts, or an early signal could be missed.
  QSignalSpy spy(f.view.get(), &CMeshboardView::checkResultsChanged);
  f.engine().StartNetworkCheck();
  // The scripted probes answer in 5 ms: the node counts as good once its result is in.
  ASSERT_TRUE(f.WaitFor([&] { return spy.count() > 0 && CountHealth(f.map().Nodes()).good == 1; }));
  EXPECT_EQ(HealthOf(*a), NodeHealth::kGood);
  // The check may still be running after its first results. Waiting for its end keeps it from
  // running into the fixture's teardown.
  f.WaitFor([&] { return f.engine().runFlags.checkBusy == 0; });
}

}  // namespace
}  // namespace corvane

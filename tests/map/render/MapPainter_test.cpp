#include "map/render/MapPainter.h"

#include <gtest/gtest.h>

#include "MapFixture.h"

namespace corvane {
namespace {

using test::CountColour;

const QColor kGrid(0xC0, 0xC0, 0xC0);
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 128, 0);

class MapPainterTest : public ::testing::Test {
 protected:
  test::MapFixture f;
};

TEST_F(MapPainterTest, GridLinesSolidAtFortyDottedAtTwentyFixedInTheWindow) {
  QImage image = f.Render();
  EXPECT_EQ(image.pixelColor(40, 7), kGrid);
  EXPECT_EQ(image.pixelColor(7, 40), kGrid);
  EXPECT_EQ(image.pixelColor(799, 7), QColor(Qt::white));
  // Dotted: on and off along a line at 20.
  EXPECT_GT(CountColour(image, QRect(20, 0, 1, 40), kGrid), 10);
  EXPECT_GT(CountColour(image, QRect(20, 0, 1, 40), Qt::white), 10);
  EXPECT_EQ(CountColour(image, QRect(40, 0, 1, 40), kGrid), 40);
  EXPECT_EQ(image.pixelColor(41, 7), QColor(Qt::white));

  // The grid does not move with scrolling; the background does.
  QImage background(800, 600, QImage::Format_RGB32);
  background.fill(Qt::yellow);
  background.setPixelColor(100, 100, Qt::blue);
  MapPaintOptions o;
  o.background = &background;
  o.scroll = QPoint(30, 10);
  image = f.Render(o);
  EXPECT_EQ(image.pixelColor(40, 7), kGrid);
  EXPECT_EQ(image.pixelColor(41, 7), QColor(Qt::yellow));
  EXPECT_EQ(image.pixelColor(70, 90), QColor(Qt::blue));
  o.grid = false;
  image = f.Render(o);
  EXPECT_EQ(image.pixelColor(40, 7), QColor(Qt::yellow));
}

TEST_F(MapPainterTest, NodesShowIconsLabelsAndARedFrameWhenUnreachable) {
  NodePtr up = f.Node("192.0.2.1", 101, 113, "up");
  NodePtr down = f.Node("192.0.2.2", 301, 113, "down");
  down->nRtt = -1;
  QImage image = f.Render();
  EXPECT_EQ(image.pixelColor(101 + 5, 97 + 5), test::kIconColour);
  EXPECT_EQ(image.pixelColor(301 + 5, 97 + 5), test::kIconColour);
  // The frame: the two pixels just outside the icon.
  for (int x : {299, 300}) EXPECT_EQ(image.pixelColor(x, 105), kRed) << x;
  EXPECT_EQ(image.pixelColor(298, 105), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(99, 105), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(301 + 33, 105), kRed);
  // Label below the icon: red for the unreachable node, black otherwise.
  const QRect upLabel(90, 97 + 34, 60, 14), downLabel(290, 97 + 34, 60, 14);
  EXPECT_GT(CountColour(image, upLabel, Qt::black), 5);
  EXPECT_GT(CountColour(image, downLabel, kRed), 5);
  EXPECT_EQ(CountColour(image, downLabel, Qt::black), 0);

  up->bRouteTarget = 1;
  image = f.Render();
  EXPECT_GT(CountColour(image, upLabel, QColor(0x39, 0x55, 0xC6)), 5);  // 0xC65539
}

TEST_F(MapPainterTest, PathsLinksAndTheOverlayInTheirOrderAndColours) {
  NodePtr local = f.Local(201);
  NodePtr a = f.Node("192.0.2.1", 401, 201, "a");
  a->crPath = 0xFF0000;  // COLORREF blue
  a->nHop = 1;
  ASSERT_TRUE(f.map->AppendReachedNode(local));
  ASSERT_TRUE(f.map->AppendReachedNode(a));
  QImage image = f.Render();
  // local 20..52, a 401..433, centre y 201: the segment runs from x 52 to 401.
  EXPECT_EQ(image.pixelColor(150, 201), QColor(0, 0, 255));
  EXPECT_EQ(image.pixelColor(160, 201), QColor(0, 0, 255));  // over the grid line at x 160
  EXPECT_EQ(image.pixelColor(20 + 5, 185 + 5), test::kLocalColour);
  // The hop number in the middle of the line, moved 5 left and 5 up.
  EXPECT_GT(CountColour(image, QRect((52 + 401) / 2 - 5, 196, 8, 12), Qt::black), 3);

  // History shown: only the history path, black dash-dot.
  f.map->ToggleHistory();
  image = f.Render();
  EXPECT_EQ(CountColour(image, QRect(60, 200, 300, 3), QColor(0, 0, 255)), 0);
  EXPECT_GT(CountColour(image, QRect(60, 201, 300, 1), Qt::black), 100);
  f.map->ToggleHistory();

  // A link local -> b, and the check overlay of b over it.
  NodePtr b = f.Node("192.0.2.2", 401, 401, "b");
  ASSERT_TRUE(f.map->AddLink(local, b));
  b->nRtt = 25;
  b->nLastSent = 3;
  f.map->AddChecked(b);
  image = f.Render();
  const QColor link(0x44, 0, 0);
  auto line = [&](QColor c) {
    int n = 0;
    // Centres (36, 201) and (417, 401): sample along x.
    for (int x = 60; x < 380; ++x) {
      const int y = 201 + (x - 36) * 200 / 381;
      for (int dy = -1; dy <= 1; ++dy)
        if (image.pixelColor(x, y + dy) == c) ++n, dy = 2;
    }
    return n;
  };
  EXPECT_GT(line(link), 50);
  EXPECT_EQ(line(kGreen), 0);  // the overlay is off
  MapPaintOptions o;
  o.overlay = true;
  image = f.Render(o);
  EXPECT_GT(line(kGreen), 50);  // dotted green over the solid link
  EXPECT_GT(line(link), 50);
  EXPECT_GT(CountColour(image, QRect(433 + 3, 385 + 17, 40, 14), kGreen), 5);  // "25ms  "
  EXPECT_EQ(image.pixelColor(399, 390), kGreen);                               // the frame
  // Without check lines the text and frame stay.
  o.overlayLines = false;
  image = f.Render(o);
  EXPECT_EQ(line(kGreen), 0);
  EXPECT_EQ(image.pixelColor(399, 390), kGreen);
  // Unreachable: red text, frame and line.
  b->nRtt = -1;
  o.overlayLines = true;
  image = f.Render(o);
  EXPECT_GT(CountColour(image, QRect(433 + 3, 385 + 17, 40, 14), kRed), 5);
  EXPECT_GT(line(kRed), 50);
  // Hidden links are not drawn, except in draw-topology mode.
  f.map->SetShowTopology(false);
  o.overlay = false;
  b->nRtt = 25;
  image = f.Render(o);
  EXPECT_EQ(line(link), 0);
  ASSERT_TRUE(f.map->EnterTopologyMode());
  image = f.Render(o);
  EXPECT_GT(line(link), 50);
}

TEST_F(MapPainterTest, TheLastGridLineOfA2600AreaIsSolidAt2600) {
  f.settings->MaxAreaWidth = 2601;  // one column more to see x = 2600
  QImage image(2601, 100, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  MapPaintOptions o;
  o.area = QSize(2600, 100);
  PaintMap(*f.map, *f.canvas, p, o);
  p.end();
  EXPECT_EQ(CountColour(image, QRect(2600, 0, 1, 100), kGrid), 100);
  EXPECT_EQ(CountColour(image, QRect(2560, 0, 1, 100), kGrid), 100);
  EXPECT_LT(CountColour(image, QRect(2580, 0, 1, 100), kGrid), 60);  // dotted
  EXPECT_LE(CountColour(image, QRect(2590, 0, 1, 100), kGrid), 5);   // only where rows cross
}

TEST_F(MapPainterTest, ADirtyAreaDrawsOnlyTheNodesNearIt) {
  f.Node("192.0.2.1", 101, 113, "near");
  f.Node("192.0.2.2", 701, 513, "far");
  f.Render();  // makes the icons
  MapPaintOptions o;
  o.dirty = QRect(0, 0, 300, 300);
  QImage image = f.Render(o);
  EXPECT_EQ(image.pixelColor(106, 102), test::kIconColour);
  EXPECT_EQ(image.pixelColor(706, 502), QColor(Qt::white));
}

}  // namespace
}  // namespace corvane

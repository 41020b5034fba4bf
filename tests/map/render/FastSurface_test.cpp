/*
 * Tests FastSurface, which draws lines and pictures straight into the image behind a QPainter,
 * honouring the painter's translation and clip rectangle. Ready tells whether the painter's state
 * allows this. The other tests count or compare pixels for clipping, dash phase, coordinates near
 * the 32 bit limits and agreement with a reference line walk, and the last one draws a whole map
 * with far nodes.
 */
#include "map/render/FastSurface.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <random>

#include "GuiTestEnvironment.h"
#include "MapFixture.h"

namespace corvane {
namespace {

using test::CountColour;

const QColor kBlue(0, 0, 255);  // COLORREF 0xFF0000

class FastSurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureGuiApplication();
    image.fill(Qt::white);
  }
  QImage image{200, 100, QImage::Format_RGB32};
};

TEST_F(FastSurfaceTest, ReadyOnlyForPlainThirtyTwoBitImages) {
  {
    QPainter p(&image);
    // A new surface is built for each check, after the painter has been changed.
    EXPECT_TRUE(FastSurface(&p).Ready());
    p.rotate(10);
    EXPECT_FALSE(FastSurface(&p).Ready());
  }
  {
    QPainter p(&image);
    p.setClipRegion(QRegion(0, 0, 10, 10) + QRegion(50, 50, 10, 10));
    EXPECT_FALSE(FastSurface(&p).Ready());  // only one clip rectangle is kept to
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    // With clipping off, the composition mode is the only reason left to refuse.
    p.setClipping(false);
    EXPECT_FALSE(FastSurface(&p).Ready());
  }
  QImage small(10, 10, QImage::Format_RGB555);
  QPainter p(&small);
  EXPECT_FALSE(FastSurface(&p).Ready());
}

TEST_F(FastSurfaceTest, LinesWithTranslationClipAndFarEnds) {
  QPainter p(&image);
  // The clip is set after the translation and therefore moves with it: 0..149 becomes device
  // 10..159.
  p.translate(10, 5);
  p.setClipRect(QRect(0, 0, 150, 80));  // device 10..159 x 5..84
  FastSurface s(&p);
  ASSERT_TRUE(s.Ready());
  s.Line(0, 10, 300, 10, PenStyle::kSolid, 1, 0xFF0000);  // device y 15, cut at x 159
  EXPECT_EQ(CountColour(image, QRect(0, 15, 200, 1), kBlue), 150);
  // Ends far outside the 32-bit range's middle: only the visible part is walked.
  s.Line(-2000000000, 20, 2000000000, 20, PenStyle::kSolid, 2, 0xFF0000);
  // Logical y 20 is device row 25, and a pen of width 2 also covers the row below.
  EXPECT_EQ(CountColour(image, QRect(0, 25, 200, 1), kBlue), 150);
  EXPECT_EQ(CountColour(image, QRect(0, 26, 200, 1), kBlue), 150);
  // Adding the translation to these ends would overflow 32 bits. Equal logical coordinates land at
  // device y = x - 5, so the visible part has 75 pixels, from x 10 to 84.
  s.Line(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, PenStyle::kSolid, 1, 0xFF0000);
  int onDiagonal = 0;
  for (int x = 10; x < 85; ++x) onDiagonal += image.pixelColor(x, x - 5) == kBlue;
  EXPECT_GT(onDiagonal, 70);
  // Green is used nowhere else in this test, so a single stray pixel would be counted.
  s.Line(-5000, -5000, -10, -10, PenStyle::kSolid, 1, 0x00FF00);  // wholly outside
  EXPECT_EQ(CountColour(image, image.rect(), QColor(0, 255, 0)), 0);
  // Nothing lands outside the clip.
  EXPECT_EQ(CountColour(image, QRect(0, 0, 10, 100), kBlue), 0);
  EXPECT_EQ(CountColour(image, QRect(160, 0, 40, 100), kBlue), 0);
}

TEST_F(FastSurfaceTest, DotsKeepTheirPhaseWhenTheLineStartsOutside) {
  QImage wide(400, 10, QImage::Format_RGB32);
  wide.fill(Qt::white);
  {
    QPainter p(&wide);
    FastSurface(&p).Line(0, 5, 399, 5, PenStyle::kDot, 1, 0);
  }
  {
    QPainter p(&image);
    // The image now shows pixels 100 to 299 of the same line. Pixel 100 is at 100 % 6 = 4, inside
    // a gap, so a pattern restarted at the image's edge would differ.
    p.translate(-100, 0);
    FastSurface(&p).Line(0, 5, 399, 5, PenStyle::kDot, 1, 0);
  }
  for (int x = 0; x < 200; ++x) EXPECT_EQ(image.pixelColor(x, 5), wide.pixelColor(x + 100, 5)) << x;
  // 3 on, 3 off.
  EXPECT_EQ(CountColour(wide, QRect(0, 5, 6, 1), Qt::black), 3);
  EXPECT_EQ(wide.pixelColor(3, 5), QColor(Qt::white));
}

TEST_F(FastSurfaceTest, PicturesAreClippedAtEveryEdge) {
  QImage opaque(30, 30, QImage::Format_RGB32);
  opaque.fill(Qt::red);
  QImage icon(30, 30, QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::transparent);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 15; ++x) icon.setPixelColor(x, y, QColor(0, 0, 255));
  // One half transparent pixel, in the part of the icon that is otherwise empty.
  icon.setPixelColor(20, 5, QColor(0, 0, 255, 128));
  QPainter p(&image);
  FastSurface s(&p);
  for (QPoint at : {QPoint(-15, -15), QPoint(185, 85), QPoint(-15, 85), QPoint(185, -15)})
    EXPECT_TRUE(s.Blit(at, opaque));
  // Each corner keeps a 15 x 15 quarter of its 30 x 30 picture.
  EXPECT_EQ(CountColour(image, image.rect(), Qt::red), 4 * 15 * 15);
  // Position plus size overflows an int for the first of these. All three return true without
  // drawing, so the result means the picture was handled, not that it is visible.
  for (QPoint at : {QPoint(INT32_MAX - 5, 0), QPoint(INT32_MIN, INT32_MIN), QPoint(0, 2000000000)})
    EXPECT_TRUE(s.Blit(at, opaque));
  EXPECT_EQ(CountColour(image, image.rect(), Qt::red), 4 * 15 * 15);
  EXPECT_TRUE(s.Blit(QPoint(50, 40), icon));
  EXPECT_EQ(CountColour(image, QRect(50, 40, 30, 30), kBlue), 15 * 30);
  EXPECT_EQ(image.pixelColor(60 + 5, 45), QColor(Qt::white));
  // Icon pixel 20,5 at alpha 128 over white: red falls to about 127 while blue stays at 255.
  const QColor half = image.pixelColor(70, 45);
  EXPECT_GT(half.red(), 100);
  EXPECT_LT(half.red(), 160);
  EXPECT_EQ(half.blue(), 255);
  EXPECT_FALSE(s.Blit(QPoint(0, 0), QImage(4, 4, QImage::Format_RGB555)));
}

// Random lines, many with far ends: nothing lands outside the clip; lines
// inside it match a plain Bresenham walk.
TEST_F(FastSurfaceTest, RandomLinesStayInTheClipAndFollowBresenham) {
  // The fixed seed repeats the same lines on every run, so a failure can be reproduced.
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> near(-50, 250), any(INT32_MIN, INT32_MAX), pick(0, 3);
  {
    QPainter p(&image);
    p.setClipRect(QRect(20, 10, 150, 70));
    FastSurface s(&p);
    for (int i = 0; i < 2000; ++i) {
      // About one coordinate in four comes from the whole int range, the rest from in or near the
      // image.
      auto coord = [&] { return pick(rng) == 0 ? any(rng) : near(rng); };
      const PenStyle style = i % 3 == 0 ? PenStyle::kSolid : i % 3 == 1 ? PenStyle::kDot : PenStyle::kDashDot;
      s.Line(coord(), coord(), coord(), coord(), style, 1 + i % 2, 0xFF0000);
    }
  }
  const int all = CountColour(image, image.rect(), kBlue);
  EXPECT_GT(all, 1000);
  EXPECT_EQ(CountColour(image, QRect(20, 10, 150, 70), kBlue), all);

  std::uniform_int_distribution<int> x(0, 199), y(0, 99);
  for (int i = 0; i < 200; ++i) {
    const int x1 = x(rng), y1 = y(rng), x2 = x(rng), y2 = y(rng);
    image.fill(Qt::white);
    {
      QPainter p(&image);
      FastSurface(&p).Line(x1, y1, x2, y2, PenStyle::kSolid, 1, 0xFF0000);
    }
    QImage want(image.size(), QImage::Format_RGB32);
    want.fill(Qt::white);
    const int adx = std::abs(x2 - x1), ady = std::abs(y2 - y1), sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    const bool xMajor = adx >= ady;
    // The error term starts at half the longer side. From 0,0 to 4,2 it starts at 2 and the walk
    // gives 0,0 1,0 2,1 3,1 4,2. The loop runs through the last step, so both ends are drawn and a
    // line of no length is one pixel.
    int px = x1, py = y1, err = (xMajor ? adx : ady) / 2;
    for (int step = 0; step <= std::max(adx, ady); ++step) {
      want.setPixelColor(px, py, kBlue);
      if (xMajor) {
        px += sx;
        if ((err -= ady) < 0) py += sy, err += adx;
      } else {
        py += sy;
        if ((err -= adx) < 0) px += sx, err += ady;
      }
    }
    ASSERT_EQ(image, want) << x1 << "," << y1 << " -> " << x2 << "," << y2;
  }
}

// One node lies far to the right on the local node's own height, the other far up and to the left.
TEST(FarNodes, AMapWithNodesFarOutsideDrawsItsVisiblePart) {
  test::MapFixture f;
  NodePtr local = f.Local(201);
  NodePtr far = f.Node("192.0.2.1", 2000000000, 201, "far");
  NodePtr low = f.Node("192.0.2.2", -2000000000, -2000000000, "low");
  ASSERT_TRUE(f.map->AddLink(local, far));
  ASSERT_TRUE(f.map->AddLink(local, low));
  f.map->AddChecked(far);
  far->nRtt = -1;
  MapPaintOptions o;
  o.overlay = true;
  QImage image = f.Render(o);
  // The link to the far node runs straight right from the local node.
  EXPECT_GT(CountColour(image, QRect(60, 200, 700, 3), QColor(0x44, 0, 0)) +
                CountColour(image, QRect(60, 200, 700, 3), QColor(255, 0, 0)),
            300);
}

}  // namespace
}  // namespace corvane

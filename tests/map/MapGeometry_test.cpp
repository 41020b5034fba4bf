#include "map/MapGeometry.h"

#include <gtest/gtest.h>

#include <climits>

namespace corvane {
namespace {

RECT32 IconAt(int left, int top) { return {left, top, left + 32, top + 32}; }

TEST(RoadLine, CutAtTheIconEdgesInTheFourDirections) {
  struct Case {
    const char* what;
    RECT32 a, b;
    RoadSegment expected;
  } cases[] = {
      // centres (116,116) -> (216,136): rightwards; y on the centre line from the first centre
      {"rightwards", IconAt(100, 100), IconAt(200, 120), {{132, 119}, {200, 132}}},
      {"upwards", IconAt(100, 200), IconAt(120, 100), {{119, 200}, {132, 132}}},
      {"leftwards", IconAt(200, 100), IconAt(100, 120), {{200, 119}, {132, 132}}},
      {"downwards", IconAt(100, 100), IconAt(120, 200), {{119, 132}, {132, 200}}},
      // |dy| == dx: the rightwards test comes first
      {"diagonal down-right", IconAt(0, 0), IconAt(100, 100), {{32, 32}, {100, 100}}},
      // dx == |dy| going up-right: still rightwards
      {"diagonal up-right", IconAt(0, 100), IconAt(100, 0), {{32, 100}, {100, 32}}},
      // |dx| == |dy| going up-left: upwards is tested before leftwards
      {"diagonal up-left", IconAt(100, 100), IconAt(0, 0), {{100, 100}, {32, 32}}},
      // truncating division toward zero with a negative slope: dy*h/dx = -10*16/100 = -1.6 -> -1
      {"truncation", IconAt(0, 10), IconAt(100, 0), {{32, 25}, {100, 18}}},
  };
  for (const auto& c : cases) {
    auto s = RoadLineSegment(c.a, c.b, 32, 32);
    ASSERT_TRUE(s) << c.what;
    EXPECT_EQ(*s, c.expected) << c.what << ": " << s->from.x << "," << s->from.y << " " << s->to.x << ","
                              << s->to.y;
  }
}

// Rectangles read from a hostile file: no overflow (the sanitizer build
// turns one into a failure), whatever comes out.
TEST(RoadLine, ExtremeRectanglesAreSafe) {
  const int32_t lo = INT32_MIN, hi = INT32_MAX;
  const RECT32 rects[] = {
      {lo, lo, lo, lo}, {hi, hi, hi, hi}, {lo, hi, hi, lo}, {0, 0, 32, 32}, {hi, lo, 0, 0}};
  for (const auto& a : rects) {
    for (const auto& b : rects) {
      for (int icon : {32, INT32_MAX}) {
        if (auto s = RoadLineSegment(a, b, icon, icon)) (void)RoadNumberPosition(*s);
        (void)LabelPosition(a, 255, true, icon, icon);
        (void)Grown(a, 2);
      }
    }
  }
  (void)IconRectCentred(hi, lo, 32, 32);
  (void)IconRectAt(hi, hi, 32, 32);
}

TEST(RoadLine, CoincidingCentresGiveNoLine) {
  EXPECT_FALSE(RoadLineSegment(IconAt(50, 50), IconAt(50, 50), 32, 32));
  // Different rectangles, same centre.
  EXPECT_FALSE(RoadLineSegment({50, 50, 82, 82}, {50, 50, 60, 60}, 32, 32));
}

TEST(RoadLine, NumberSitsFiveLeftAndUpOfTheMiddle) {
  EXPECT_EQ(RoadNumberPosition({{132, 119}, {200, 132}}), (MapPoint{161, 120}));
}

TEST(MapGeometry, LabelPositions) {
  const RECT32 rc = IconAt(100, 50);
  EXPECT_EQ(LabelPosition(rc, 4, true, 32, 32), (MapPoint{116 - 14, 84}));
  EXPECT_EQ(LabelPosition(rc, 9, true, 32, 32), (MapPoint{116 - 28, 84}));  // 9/2 = 4
  // An address label uses IconY/2.
  EXPECT_EQ(LabelPosition(rc, 9, false, 40, 20), (MapPoint{110 - 28, 72}));
}

TEST(MapGeometry, HitTestExcludesRightAndBottomEdges) {
  const RECT32 rc = IconAt(10, 20);
  struct Case {
    int x, y;
    bool in;
  } cases[] = {{10, 20, true},  {41, 51, true}, {42, 30, false},
               {20, 52, false}, {9, 30, false}, {20, 19, false}};
  for (auto c : cases) EXPECT_EQ(ContainsPoint(rc, c.x, c.y), c.in) << c.x << "," << c.y;
}

TEST(MapGeometry, StrictlyInsideWithCornersInAnyOrder) {
  const RECT32 rc = IconAt(10, 10);  // 10..42
  EXPECT_TRUE(StrictlyInside(rc, 9, 9, 43, 43));
  EXPECT_TRUE(StrictlyInside(rc, 43, 43, 9, 9));
  EXPECT_TRUE(StrictlyInside(rc, 43, 9, 9, 43));
  EXPECT_FALSE(StrictlyInside(rc, 10, 9, 43, 43));  // touching the left edge
  EXPECT_FALSE(StrictlyInside(rc, 9, 9, 30, 43));   // half covered
}

TEST(MapGeometry, IconRectangles) {
  EXPECT_EQ(IconRectAt(100, 50, 32, 32), (RECT32{100, 34, 132, 66}));
  EXPECT_EQ(IconRectCentred(100, 50, 32, 32), (RECT32{84, 34, 116, 66}));
  EXPECT_EQ(Grown(IconAt(10, 10), 2), (RECT32{8, 8, 44, 44}));
}

}  // namespace
}  // namespace corvane

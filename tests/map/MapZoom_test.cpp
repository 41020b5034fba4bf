#include "map/MapZoom.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(MapZoom, StepsStopAtTheBounds) {
  struct Case {
    int from, in, out;
  } cases[] = {
      {100, 125, 75}, {25, 50, 25},    {200, 200, 175}, {110, 125, 100},  // between steps
      {10, 25, 25},   {500, 200, 200},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ZoomIn(c.from), c.in) << c.from;
    EXPECT_EQ(ZoomOut(c.from), c.out) << c.from;
  }
}

TEST(MapZoom, FitTakesTheTighterSideWithinTheBounds) {
  struct Case {
    int viewW, viewH, w, h, zoom;
  } cases[] = {
      {1000, 800, 2000, 800, 50},                               // width decides
      {1000, 800, 1000, 3200, 25},                              // height decides, clamped to 25
      {1000, 800, 300, 200, 200},                               // a small group is not blown up past 200
      {1000, 800, 1000, 800, 100}, {1000, 800, 1500, 700, 66},  // whole percent, rounded down: it still fits
      {1000, 800, 0, 0, 100},                                   // no nodes
  };
  for (const auto& c : cases) EXPECT_EQ(FitZoom(c.viewW, c.viewH, c.w, c.h), c.zoom) << c.w << "x" << c.h;
}

TEST(MapZoom, WindowAndMapCoordinatesRoundTrip) {
  EXPECT_EQ(ToMap(100, 50), 200);
  EXPECT_EQ(ToMap(100, 200), 50);
  EXPECT_EQ(ToMap(-1, 200), -1);  // rounded down, not toward zero
  EXPECT_EQ(ToWindow(200, 50), 100);
  // Zoomed in, every map point has its own pixel; zoomed out, every pixel its own point.
  for (int zoom : {100, 200})
    for (int v : {-37, 0, 1, 19, 640, 2599}) EXPECT_EQ(ToMap(ToWindow(v, zoom), zoom), v) << zoom << " " << v;
  for (int zoom : {25, 50, 100})
    for (int v : {-37, 0, 1, 19, 640, 1599}) EXPECT_EQ(ToWindow(ToMap(v, zoom), zoom), v) << zoom << " " << v;
}

}  // namespace
}  // namespace corvane
